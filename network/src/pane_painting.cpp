// Painting of the channel panes: channel K's stored block on a white sheet with an optional dot
// raster, the wires, the symbols, each component's values, the net numbers and the channel
// label. The paint also writes the input terminal's and the output ports' nets into the block,
// which is what the solver reads after a load.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "network/panes.h"
#include "network/symbols.h"

// Paints one channel's network from its stored block, back to front: the white sheet with raster,
// wires and symbols first, then the value texts, then the net numbers and the channel label. The
// sheet covers whatever was there, so it has to come before everything else. The steps share the
// block's slot numbering, in which a component and its values have the same index, and place their
// texts relative to the component's terminals. The value step also stores the derived nets in the
// block, so it does more than draw. Numbered wrappers at the end bind each step to a fixed
// channel.
int gShowNodes = 1;
// Both switches are compared with exactly 1; another value turns the net numbers or the raster
// off.
int gShowRaster = 1;

namespace {

constexpr COLORREF kRed = RGB(228, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kBrightGreen = RGB(0, 164, 0);
constexpr COLORREF kDarkRed = RGB(164, 0, 0);
constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kRasterDot = RGB(112, 112, 112);
// Includes the terminator, so a printed text holds at most 255 characters.
constexpr int kTextSize = 256;
constexpr int kNoSymbolX = 1000;  // components this far right keep their texts but get no symbol

// Channels count from 1 and the array from 0. The pointer is dereferenced unchecked, so the
// channel's block must exist before a paint.
ChannelNetworkBlock& block(int channel) { return *gChannelNetworks[channel - 1]; }

// The block's counts bounded to the arrays, whatever a damaged project file put there.
int usedSlots(std::int32_t count) { return std::clamp<std::int32_t>(count, 0, kMaxComponents); }

// Slots from 0 while the kind is positive, never past the last slot.
int listEnd(const ChannelNetworkBlock& network) {
  // A free slot ends the list even when used ones follow: kinds 2, 3, 0, 5 give 2.
  int end = 0;
  while (end < kMaxComponents && network.components[end].kind > 0) ++end;
  return end;
}

// Texts of one paint step: a font and a colour selected for their lifetime.
class TextStyle {
 public:
  // SelectObject returns the font that was selected before, which is kept for the destructor. The
  // old text colour is not kept.
  TextStyle(HDC dc, HFONT font, COLORREF colour) : dc_(dc), font_(SelectObject(dc, font)) { SetTextColor(dc, colour); }
  // Puts back the font alone; the colour stays in the DC until someone sets another.
  ~TextStyle() { SelectObject(dc_, font_); }
  // A copy would restore the old font a second time, possibly while another style is still in use.
  TextStyle(const TextStyle&) = delete;
  TextStyle& operator=(const TextStyle&) = delete;

  template <class... Args>
  void print(int x, int y, const char* format, Args... args) {
    char text[kTextSize];
    // Cuts a longer text to the buffer and still terminates it, so strlen below is bounded.
    std::snprintf(text, sizeof(text), format, args...);
    TextOutA(dc_, x, y, text, static_cast<int>(std::strlen(text)));
  }
  // Takes the text literally: a percent sign in a driver title is printed, not read as a format.
  void put(int x, int y, const char* text) { TextOutA(dc_, x, y, text, static_cast<int>(std::strlen(text))); }

 private:
  HDC dc_;
  HGDIOBJ font_;
};

// Returns null when there is no label, and paintPane then draws none. Channels 5 and 7 are named
// by the bass mode: channel 5 in mode 1 gives "Sub 1 QLM".
const char* channelLabel(int channel) {
  static constexpr const char* kFixed[kChannelCount] = {"Front-Left", "Center",    "Front-Right", "Rear-Left", nullptr,
                                                        "Rear-Right", nullptr,     "Side Left",   "Side Right"};
  static constexpr const char* kSub1[kBassModeCount] = {"Subwoofer 1", "Sub 1 QLM", "Sub 1 SUM", "S1 CABS+QLM"};
  static constexpr const char* kSub2[kBassModeCount] = {"Subwoofer 2", "Sub 2 QLM", "Sub 2 SUM", "S2 CABS+QLM"};
  if (channel != 5 && channel != 7) return kFixed[channel - 1];
  // Checked before the mode indexes either table.
  if (gBassMode < 0 || gBassMode >= kBassModeCount) return nullptr;
  return channel == 5 ? kSub1[gBassMode] : kSub2[gBassMode];
}

// The port's texts beside its speaker: the port number, the driver's title and seven value lines
// 9 px apart (the 8-px letters of the 12-px face with a blank row between), so that the block
// ends above the wire of a port placed 100 px below this one.
void drawOutputPortTexts(HDC dc, const ComponentValues& v, const char* driverTitle, int x, int y) {
  constexpr int kLine = 9;
  // The seventh line starts at y + 34 + 6 * 9 = y + 88, and its 8-px letters end at about y + 96,
  // within the 100 px.
  const int top = y + 34;  // the first value line, a blank row below the title's descenders
  {
    TextStyle t(dc, gFontArial24Bold, kDarkRed);
    t.print(x + 15, y + 4, "Out%.0f", v.outputPort);
  }
  {
    // A title longer than the text buffer (only a damaged file holds one) is cut to fit.
    char title[kTextSize];
    // The precision also stops the reading after 255 characters, even if no terminator has come by
    // then.
    std::snprintf(title, sizeof(title), "%.*s", kTextSize - 1, driverTitle);
    TextStyle t(dc, gFontHelv6, kMaroon);
    t.put(x + 15, y + 22, title);
  }
  TextStyle t(dc, gFontArial12, kGreen);
  t.put(x + 15, top, v.includeInPlots == 1.0f ? "OK To Plot" : "Do NOT Plot");
  t.print(x + 15, top + kLine, "F1: %.1f Hz", v.f1Hz);
  t.print(x + 15, top + 2 * kLine, "F2: %.1f Hz", v.f2Hz);
  // Label and number are printed separately so that the number starts at a fixed x, whatever the
  // label's width.
  t.put(x + 15, top + 3 * kLine, "Del:");
  t.print(x + 35, top + 3 * kLine, "%.3f ms", v.delayMs);
  t.print(x + 15, top + 5 * kLine, "Gain: %.1f dB", v.outputGainDb);
  t.put(x + 15, top + 6 * kLine, "CABS:");
  t.print(x + 45, top + 6 * kLine, "%.3f ms", v.cabsDelayMs);
  // The phase line is drawn last although it sits between delay and gain: this way the colour
  // changes once and the green lines need no second setting.
  SetTextColor(dc, kMaroon);
  t.put(x + 15, top + 4 * kLine, v.polarity == 1.0f ? "IN Phase" : "OUT of Phase");
}

void drawBypassed(HDC dc, int x, int y) {
  TextStyle t(dc, gFontHelv6, kMaroon);
  t.put(x - 5, y + 17, "By-Passed");
}

void drawFilterTexts(HDC dc, const ComponentValues& v, int x, int y) {
  if (v.bypass == 1.0f) return drawBypassed(dc, x, y);
  const float type = v.filterType;
  // The type is stored as a float and must be a whole number in range. The negated test also
  // rejects NaN, and the range is tested before the cast because casting a float outside int's
  // range is undefined. A type of 2.5 casts to 2, differs from it and gets no text.
  if (!(type >= 0.0f && type < kFilterTypeCount) || type != static_cast<float>(static_cast<int>(type))) return;
  const int filterType = static_cast<int>(type);
  {
    TextStyle t(dc, gFontHelv6, kMaroon);
    t.put(x - 5, y + 17, kFilterTypeNames[filterType]);
  }
  TextStyle t(dc, gFontArial12, kNavy);
  switch (filterType) {
    case kFilterBessel:
    case kFilterButterworth:
    case kFilterLinkwitz: {
      // A slope outside the ten named ones has no name and gets no text.
      const float slope = v.filterSlope;
      // The cast drops the fraction, so anything above -1 gives index 0 or more: -0.5 becomes 0
      // and 3.7 becomes 3. NaN fails the comparison.
      if (slope > -1.0f && slope < kFilterSlopeCount) t.put(x + 5, y + 30, kFilterSlopeNames[static_cast<int>(slope)]);
      t.print(x + 5, y + 40, "Fo: %.1f Hz", v.frequencyHz);
      break;
    }
    case kFilterQParametric:
      // The same field is shown as Q here and as R in the default case; the filter type decides
      // its meaning.
      t.print(x + 5, y + 30, "Q: %.3f", v.qOrR);
      t.print(x + 5, y + 40, "Gain: %.2f", v.gainDb);
      t.print(x + 5, y + 50, "Fo: %.1f Hz", v.frequencyHz);
      break;
    case kFilterShelvingMinus6:
    case kFilterShelvingMinus12:
    case kFilterShelvingPlus6:
    case kFilterShelvingPlus12:
      t.print(x + 5, y + 30, "Gain: %.1f", v.gainDb);
      t.print(x + 5, y + 40, "Fc: %.1f Hz", v.frequencyHz);
      break;
    default:
      t.print(x + 5, y + 30, "R: %.1f", v.qOrR);
      t.print(x + 5, y + 40, "Fc: %.1f Hz", v.frequencyHz);
      break;
  }
}

void drawRoomEqTexts(HDC dc, const ComponentValues& v, int x, int y) {
  if (v.bypass == 1.0f) return drawBypassed(dc, x, y);
  TextStyle t(dc, gFontArial12, kMaroon);
  t.put(x - 5, y + 18, "RoomEQ");
  SetTextColor(dc, kNavy);
  t.print(x + 5, y + 30, "F1: %.1f Hz", v.f1Hz);
  t.print(x + 5, y + 40, "F2: %.1f Hz", v.f2Hz);
}

}  // namespace

// Works on the stored block without drawing. The first input terminal in the list takes the net of
// its terminal A; each output port takes the net on the side opposite a ground.
void deriveComponentNets(ChannelNetworkBlock& network) {
  const int end = listEnd(network);
  for (int slot = 0; slot < end; ++slot) {
    if (network.components[slot].kind != kKindInputTerminal) continue;
    network.values[slot].inputNet = static_cast<float>(network.components[slot].netA);
    break;
  }
  for (int slot = 0; slot < end; ++slot) {
    const NetworkComponent& port = network.components[slot];
    if (port.kind != kKindOutputPort) continue;
    // Looks through all slots, including those beyond the list's end. The first ground that
    // touches the port decides; if none does, outputNet keeps its previous value.
    for (const NetworkComponent& ground : network.components) {
      if (ground.kind != kKindGround) continue;
      if (port.netA == ground.netA || port.netA == ground.netB) {
        network.values[slot].outputNet = static_cast<float>(port.netB);
        break;
      }
      // With port nets A = 3 and B = 0 and a ground on net 0, side B matches and outputNet becomes
      // 3.
      if (port.netB == ground.netA || port.netB == ground.netB) {
        network.values[slot].outputNet = static_cast<float>(port.netA);
        break;
      }
    }
  }
}

void drawPaneSchematic(int channel, HWND hwnd, HDC dc) {
  const ChannelNetworkBlock& network = block(channel);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  {
    HGDIOBJ previous = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Fills with the brush just selected and draws the border with the DC's current pen.
    Rectangle(dc, 0, 0, width, height);
    SelectObject(dc, previous);
  }
  if (gShowRaster == 1) {
    // Dots start 10 px in and stay off the far edges: a width of 95 gives i = 1 to 8, so x = 10 to
    // 80.
    for (int i = 1; i < width / 10; ++i)
      for (int j = 1; j < height / 10; ++j) SetPixel(dc, 10 * i, 10 * j, kRasterDot);
  }
  {
    HGDIOBJ previous = SelectObject(dc, gPenBlue1);
    for (int i = 0; i < usedSlots(network.wireCount); ++i) {
      const Wire& wire = network.wires[i];
      MoveToEx(dc, wire.start.x, wire.start.y, nullptr);
      // A wire is an L, horizontal first: from (10, 20) to (50, 80) it turns at (50, 20).
      LineTo(dc, wire.end.x, wire.start.y);
      LineTo(dc, wire.end.x, wire.end.y);
    }
    SelectObject(dc, previous);
  }
  // Symbols go by the stored count, while the value texts go by listEnd, so count and kinds must
  // agree for a component to get both.
  for (int k = 0; k < usedSlots(network.componentCount); ++k) {
    const NetworkComponent& c = network.components[k];
    if (c.terminalA.x >= kNoSymbolX) continue;
    drawComponentSymbol(c.kind, dc, c.terminalA.x, c.terminalA.y);
  }
}

// The block is not const here because the nets are written at the end.
void drawPaneComponentValues(int channel, HDC dc) {
  ChannelNetworkBlock& network = block(channel);
  SetBkMode(dc, TRANSPARENT);
  const int end = listEnd(network);
  for (int slot = 0; slot < end; ++slot) {
    const NetworkComponent& c = network.components[slot];
    const ComponentValues& v = network.values[slot];
    const int x = c.terminalA.x;
    const int y = c.terminalA.y;
    switch (c.kind) {
      case kKindOutputPort: drawOutputPortTexts(dc, v, network.driverTitles[slot], x, y); break;
      case kKindInputTerminal: {
        TextStyle t(dc, gFontArial24Bold, kBrightGreen);
        // A terminal at x = 20 (the presets' column) keeps its name clear of the sheet's border.
        t.print(x - 18, y - 30, "In%.0f", v.inputPort);
        break;
      }
      case kKindFilter: drawFilterTexts(dc, v, x, y); break;
      case kKindRoomEqualiser: drawRoomEqTexts(dc, v, x, y); break;
      default: break;
    }
  }
  // Runs on every call, whatever was drawn. A repaint through drawPaneSchematic alone leaves the
  // stored nets as they were.
  deriveComponentNets(network);
}

void drawPaneNetNumbers(int channel, HDC dc) {
  const ChannelNetworkBlock& network = block(channel);
  // Where each kind prints the nets of terminals A and B, relative to that terminal.
  struct Place {
    int ax, ay;
    bool showB;
    int bx, by;
  };
  // Indexed by kind, so the rows must keep the order of the kind constants. A new kind needs a row
  // here and a wider range test in the loop.
  static constexpr Place kPlaces[] = {
      {0, 0, false, 0, 0},      // free
      {4, -5, true, -12, -6},   // output port
      {0, 0, true, 0, 0},       // input terminal
      {-8, -12, true, -5, -12}, // filter
      {2, 0, false, 0, 0},      // joint
      {-12, 0, true, -12, 0},   // ground
      {-8, -12, true, -5, -12}, // room equaliser
  };
  SetBkMode(dc, TRANSPARENT);
  {
    TextStyle t(dc, gFontArial12, kMaroon);
    for (int slot = 0; slot < kMaxComponents; ++slot) {
      const NetworkComponent& c = network.components[slot];
      // This list ends by position, not by kind: the first slot after slot 0 with x at or below 0
      // stops it. Slot 0 is examined in any case.
      if (slot > 0 && c.terminalA.x <= 0) break;
      // Keeps the index inside the table and skips free slots without ending the loop.
      if (c.kind < kKindOutputPort || c.kind > kKindRoomEqualiser) continue;
      const Place& place = kPlaces[c.kind];
      // A negative net prints nothing; net 0 is printed.
      if (c.netA >= 0) t.print(c.terminalA.x + place.ax, c.terminalA.y + place.ay, "%d", c.netA);
      // Offsets count from terminal B itself: an output port's B at (120, 80) prints its net at
      // (108, 74).
      if (place.showB && c.netB >= 0) t.print(c.terminalB.x + place.bx, c.terminalB.y + place.by, "%d", c.netB);
    }
  }
  // The style restored only the font, so the maroon would otherwise carry over to later text.
  SetTextColor(dc, RGB(0, 0, 0));
}

// The full paint of a pane. The label comes last, so it lies over the schematic.
void paintPane(int channel, HWND hwnd, HDC dc) {
  drawPaneSchematic(channel, hwnd, dc);
  drawPaneComponentValues(channel, dc);
  if (gShowNodes == 1) drawPaneNetNumbers(channel, dc);
  if (const char* label = channelLabel(channel)) {
    RECT client{};
    GetClientRect(hwnd, &client);
    SetBkMode(dc, TRANSPARENT);
    // The current pane's label is red, the others' green.
    TextStyle t(dc, gFontArial24Bold, gCurrentPane == channel ? kRed : kGreen);
    // Placed from the bottom edge: in a pane 400 px high the label starts at y = 370.
    t.put(2, client.bottom - client.top - 30, label);
  }
}

void paintPane1(HWND hwnd, HDC dc) { paintPane(1, hwnd, dc); }
void paintPane2(HWND hwnd, HDC dc) { paintPane(2, hwnd, dc); }
void paintPane3(HWND hwnd, HDC dc) { paintPane(3, hwnd, dc); }
void paintPane4(HWND hwnd, HDC dc) { paintPane(4, hwnd, dc); }
void paintPane5(HWND hwnd, HDC dc) { paintPane(5, hwnd, dc); }
void paintPane6(HWND hwnd, HDC dc) { paintPane(6, hwnd, dc); }
void paintPane7(HWND hwnd, HDC dc) { paintPane(7, hwnd, dc); }
void paintPane8(HWND hwnd, HDC dc) { paintPane(8, hwnd, dc); }
void paintPane9(HWND hwnd, HDC dc) { paintPane(9, hwnd, dc); }
// These draw sheet, wires and symbols, with no texts and no update of the nets.
void drawPaneSchematic1(HWND hwnd, HDC dc) { drawPaneSchematic(1, hwnd, dc); }
void drawPaneSchematic2(HWND hwnd, HDC dc) { drawPaneSchematic(2, hwnd, dc); }
void drawPaneSchematic3(HWND hwnd, HDC dc) { drawPaneSchematic(3, hwnd, dc); }
void drawPaneSchematic4(HWND hwnd, HDC dc) { drawPaneSchematic(4, hwnd, dc); }
void drawPaneSchematic5(HWND hwnd, HDC dc) { drawPaneSchematic(5, hwnd, dc); }
void drawPaneSchematic6(HWND hwnd, HDC dc) { drawPaneSchematic(6, hwnd, dc); }
void drawPaneSchematic7(HWND hwnd, HDC dc) { drawPaneSchematic(7, hwnd, dc); }
void drawPaneSchematic8(HWND hwnd, HDC dc) { drawPaneSchematic(8, hwnd, dc); }
void drawPaneSchematic9(HWND hwnd, HDC dc) { drawPaneSchematic(9, hwnd, dc); }
// These also store the derived nets in their channel's block.
void drawPaneComponentValues1(HDC dc) { drawPaneComponentValues(1, dc); }
void drawPaneComponentValues2(HDC dc) { drawPaneComponentValues(2, dc); }
void drawPaneComponentValues3(HDC dc) { drawPaneComponentValues(3, dc); }
void drawPaneComponentValues4(HDC dc) { drawPaneComponentValues(4, dc); }
void drawPaneComponentValues5(HDC dc) { drawPaneComponentValues(5, dc); }
void drawPaneComponentValues6(HDC dc) { drawPaneComponentValues(6, dc); }
void drawPaneComponentValues7(HDC dc) { drawPaneComponentValues(7, dc); }
void drawPaneComponentValues8(HDC dc) { drawPaneComponentValues(8, dc); }
void drawPaneComponentValues9(HDC dc) { drawPaneComponentValues(9, dc); }
// These print the numbers whatever gShowNodes says, since paintPane is where it is tested.
void drawPaneNetNumbers1(HDC dc) { drawPaneNetNumbers(1, dc); }
void drawPaneNetNumbers2(HDC dc) { drawPaneNetNumbers(2, dc); }
void drawPaneNetNumbers3(HDC dc) { drawPaneNetNumbers(3, dc); }
void drawPaneNetNumbers4(HDC dc) { drawPaneNetNumbers(4, dc); }
void drawPaneNetNumbers5(HDC dc) { drawPaneNetNumbers(5, dc); }
void drawPaneNetNumbers6(HDC dc) { drawPaneNetNumbers(6, dc); }
void drawPaneNetNumbers7(HDC dc) { drawPaneNetNumbers(7, dc); }
void drawPaneNetNumbers8(HDC dc) { drawPaneNetNumbers(8, dc); }
void drawPaneNetNumbers9(HDC dc) { drawPaneNetNumbers(9, dc); }
