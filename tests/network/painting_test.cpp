// What a pane paints from its channel's stored block, the nets the paint writes back, the
// component symbols, the palette, the mode buttons and the XOR feedback of the gestures.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_gdi.h"
#include "network/symbols.h"
#include "pane_fixture.h"
#include "platform/gdi_debug.h"
#include "testkit/testkit.h"

namespace {

using panetest::PaneProgram;

// Pictures for a person to look at go where the test was started; the program itself runs in a
// temporary start directory.
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

// program.pixel returns colours with red in the high byte, so 0x0000C0 is blue and 0x00FFFF is
// cyan. GetPixel, used by the symbol tests further down, returns a COLORREF with red in the low
// byte; compare its results with RGB() values, never with these constants.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRasterGrey = 0x707070;
constexpr uint32_t kWireBlue = 0x0000C0;
constexpr uint32_t kCyan = 0x00FFFF;

// Repaints a pane and reads back the texts it drew, or creates a pane of an exact client size for
// tests that check positions near its edges. Windows are created and invalidated on the UI thread,
// since only the thread that owns a window receives its messages.
class PanePainting : public PaneProgram {
 protected:
  // Invalidates the pane and returns the texts of the paint that follows.
  std::vector<platform::TextRecord> repaintTexts(HWND pane) {
    // Paints still pending must finish before the record is cleared, or their texts would mix with
    // those of the forced paint. The second wait lets that paint run before the record is read.
    program.waitIdle();
    platform::clearRecordedTexts();
    program.run([pane] { InvalidateRect(pane, nullptr, TRUE); });
    program.waitIdle();
    return platform::recordedTexts(pane);
  }

  // A pane of the channel whose client area is exactly width x height, in the layout window.
  HWND paneOfSize(int channel, int width, int height) {
    return onUi([=] {
      const std::string className = "Pane " + std::to_string(channel);
      HWND pane = CreateWindowExA(0, className.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 470, width, height,
                                  gConfigurationWindows[kStereoLayout], nullptr, gInstance, nullptr);
      RECT client{};
      GetClientRect(pane, &client);
      // The window was created with the wanted size as its outer size, so width - client.right is
      // what the borders take, and adding it to width gives the outer size needed. With a width of
      // 500 and a client area of 496 the new outer width is 1000 - 496 = 504.
      SetWindowPos(pane, HWND_TOP, 0, 470, 2 * width - client.right, 2 * height - client.bottom, 0);
      // The pane is entered under its channel, so SubwooferLabelsFollowTheBassMode finds it again
      // instead of creating a second one for the same channel.
      gPaneWindows[channel - 1] = pane;
      return pane;
    });
  }
};

// Returns the first record whose whole text matches, or nullptr. The pointer leads into the
// caller's vector, so that vector must be a named variable that outlives it. As partial matches
// don't count, a search for net "4" can't hit a longer text that contains a 4.
const platform::TextRecord* findText(const std::vector<platform::TextRecord>& texts, const std::string& text) {
  auto it = std::find_if(texts.begin(), texts.end(), [&](const platform::TextRecord& t) { return t.text == text; });
  return it == texts.end() ? nullptr : &*it;
}

TEST_F(PanePainting, TwoWayPresetPaintsAsACleanSchematic) {
  HWND left = stereoPane(1);
  HWND right = stereoPane(3);
  program.rightClick(left, 460, 440);  // channel 1 current: its label turns red
  const auto texts = repaintTexts(left);
  ASSERT_TRUE(program.writePng(left, kPictureDirectory / "pane_two_way_preset.png", false));

  for (const char* expected : {"In1", "Out1", "Out2", "Q-Parametric", "Q: 0.000", "Gain: 0.00", "Butterworth",
                               "HP +6dB/oct", "LP -6dB/oct", "Fo: 1000.0 Hz", "OK To Plot", "F1: 500.0 Hz",
                               "F2: 15000.0 Hz", "IN Phase", "Gain: 0.0 dB", "CABS:", "No File Loaded"})
    EXPECT_NE(findText(texts, expected), nullptr) << expected;
  const platform::TextRecord* out1 = findText(texts, "Out1");
  ASSERT_NE(out1, nullptr);
  // The name stands 15 pixels right of the port's terminal A and 4 below it: 330 + 15 = 345 and 30
  // + 4 = 34.
  EXPECT_EQ(out1->x, 345);  // port at (330, 30)
  EXPECT_EQ(out1->y, 34);
  EXPECT_EQ(out1->textColor, RGB(164, 0, 0));
  // The driver title stands beside the speaker symbol, under the port's name, not across the symbol.
  const platform::TextRecord* title = findText(texts, "No File Loaded");
  ASSERT_NE(title, nullptr);
  EXPECT_GE(title->ink.left, out1->ink.left);
  EXPECT_EQ(program.textFitProblems(left), std::vector<std::string>{});
  const platform::TextRecord* label = findText(texts, "Front-Left");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textColor, RGB(228, 0, 0));
  EXPECT_NE(findText(texts, "7"), nullptr);  // net numbers: the upper port's signal net
  const auto rightTexts = repaintTexts(right);
  ASSERT_NE(findText(rightTexts, "Front-Right"), nullptr);
  // Channel 3 is not the current one, so its label stays green while that of channel 1 is red.
  EXPECT_EQ(findText(rightTexts, "Front-Right")->textColor, RGB(0, 128, 0));

  EXPECT_EQ(program.pixel(left, 0, 0), 0u);             // the sheet's frame
  EXPECT_EQ(program.pixel(left, 460, 300), kRasterGrey);  // a raster dot on the empty sheet
  // Half a grid step beside the dot at x = 460, so the sheet's own white must show.
  EXPECT_EQ(program.pixel(left, 465, 300), kWhite);
  EXPECT_EQ(program.pixel(left, 85, 90), kWireBlue);      // wire (70,90)-(100,90)
  EXPECT_EQ(program.pixel(left, 45, 100), kCyan);         // body of the filter at (30, 90)

  // The paint wrote each port's signal net and the input's net into the painted block.
  for (int channel : {1, 3}) {
    // Slot 0 is the input terminal and slots 8 and 9 are the two output ports. Both channels are
    // checked because each has been repainted above, and the nets are written only into the block
    // being painted.
    SCOPED_TRACE(channel);
    EXPECT_EQ(storedValues(channel, 0).inputNet, 0.0f);
    EXPECT_EQ(storedValues(channel, 8).outputNet, 7.0f);
    EXPECT_EQ(storedValues(channel, 9).outputNet, 8.0f);
  }
}

// Works on a block in memory, without a pane. Grounds are taken in slot order, and the first one
// whose net equals a pole's net makes the other pole the output net. With poles 3 and 5 and
// grounds 5 then 3, the ground on net 5 decides and the result is 3; the reverse order would give
// 5. Unconnected terminals carry -1 and compare equal like any other net, so a loose ground
// matches a loose pole.
TEST(PaneNets, OutputNetIsThePoleOffTheFirstGroundNet) {
  struct Case {
    const char* name;
    int portA, portB;
    std::vector<int> groundNets;  // one ground per entry, in slot order
    float previous, expected;
  };
  const Case kCases[] = {
      {"A grounded", 3, 5, {3}, 0, 5},
      {"B grounded", 3, 5, {5}, 0, 3},
      {"no ground on either pole keeps the old value", 3, 5, {4}, 42, 42},
      {"no ground at all keeps the old value", 3, 5, {}, 42, 42},
      {"A unconnected, a ground unconnected", -1, 5, {-1}, 0, 5},
      {"both poles grounded: the first ground found decides", 3, 5, {5, 3}, 0, 3},
  };
  auto network = std::make_unique<ChannelNetworkBlock>();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The block is reused, so grounds left by a longer case would otherwise decide a shorter one.
    // componentCount stays 0 as well: the expected nets can't depend on a scan that stops at the
    // count.
    std::memset(network.get(), 0, sizeof(ChannelNetworkBlock));
    int slot = 0;
    network->components[slot] = {{20, 20}, {20, 20}, kKindInputTerminal, 2, 2};
    network->components[++slot] = {{100, 20}, {100, 60}, kKindOutputPort, c.portA, c.portB};
    // Set after the clearing, so the value 42 shows whether a port without a matching ground keeps
    // what it had.
    network->values[slot].outputNet = c.previous;
    const int port = slot;
    for (int net : c.groundNets) network->components[++slot] = {{200, 20 + 20 * slot}, {200, 20 + 20 * slot}, kKindGround, net, net};
    deriveComponentNets(*network);
    EXPECT_EQ(network->values[port].outputNet, c.expected);
    EXPECT_EQ(network->values[0].inputNet, 2.0f);
  }
}

TEST_F(PanePainting, ValueTextsFollowTheKindAndTheFilterType) {
  struct FilterCase {
    float type, bypass;
    std::vector<std::string> texts;  // in drawing order, below terminal A
  };
  // One filter per slot, all with the same Q, gain and frequency, so the differences in wording
  // and decimals come from the type alone: 0.707 is written as 0.707 for type 3 but as 0.7 for
  // type 9. Bypass replaces the value texts, and a type that is unknown or not whole draws none.
  const FilterCase kFilters[] = {
      {3, 0, {"Q-Parametric", "Q: 0.707", "Gain: -3.00", "Fo: 1000.0 Hz"}},
      {5, 0, {"Shelving-12dB", "Gain: -3.0", "Fc: 1000.0 Hz"}},
      {9, 0, {"Keele HP-N", "R: 0.7", "Fc: 1000.0 Hz"}},
      {1, 1, {"By-Passed"}},
      {12, 0, {}},
      {2.5f, 0, {}},
  };
  program.run([&] {
    ChannelNetworkBlock& b = *gChannelNetworks[1];
    int slot = 0;
    for (const FilterCase& f : kFilters) {
      b.components[slot] = {{30 + 70 * slot, 60}, {70 + 70 * slot, 60}, kKindFilter, -1, -1};
      b.values[slot].filterType = f.type;
      b.values[slot].bypass = f.bypass;
      b.values[slot].qOrR = 0.707f;
      b.values[slot].gainDb = -3.0f;
      ++slot;
    }
    // The loop leaves slot at 6, the first free one. The port then takes slot 7 and the joints 8
    // and 9, which makes the count 10.
    b.components[slot] = {{30, 200}, {70, 200}, kKindRoomEqualiser, -1, -1};
    b.components[++slot] = {{150, 200}, {150, 240}, kKindOutputPort, 4, 5};
    b.values[slot].includeInPlots = 0.0f;
    b.values[slot].polarity = -1.0f;
    // Net numbers stop at the first later slot whose terminal A lies at x = 0.
    b.components[++slot] = {{0, 300}, {0, 300}, kKindJoint, 6, 6};
    // This joint has an ordinary position, but it comes after the one at x = 0, so its net 9 must
    // stay unpainted too.
    b.components[++slot] = {{300, 300}, {300, 300}, kKindJoint, 9, 9};
    b.componentCount = slot + 1;
  });
  const auto texts = repaintTexts(paneOfSize(2, 500, 400));
  for (int slot = 0; slot < static_cast<int>(std::size(kFilters)); ++slot) {
    SCOPED_TRACE(slot);
    const int x = 30 + 70 * slot;
    // Gathers the texts starting within 5 pixels of terminal A's column and 17 to 50 pixels below
    // it. Neighbouring filters are 70 pixels apart, so none of their texts fall into the same
    // strip, and the recording order gives the drawing order to compare.
    std::vector<std::string> below;
    for (const auto& t : texts)
      if (t.x >= x - 5 && t.x <= x + 5 && t.y >= 60 + 17 && t.y <= 60 + 50) below.push_back(t.text);
    EXPECT_EQ(below, kFilters[slot].texts);
  }
  for (const char* expected : {"RoomEQ", "F1: 100.0 Hz", "F2: 10000.0 Hz", "Do NOT Plot", "OUT of Phase", "4", "5"})
    EXPECT_NE(findText(texts, expected), nullptr) << expected;
  EXPECT_EQ(findText(texts, "6"), nullptr);
  EXPECT_EQ(findText(texts, "9"), nullptr);
}

TEST_F(PanePainting, SubwooferLabelsFollowTheBassMode) {
  struct Case {
    int channel, bassMode;
    const char* label;  // nullptr: none
  };
  constexpr Case kCases[] = {{5, 0, "Subwoofer 1"}, {5, 3, "S1 CABS+QLM"}, {7, 1, "Sub 2 QLM"},
                             {7, 2, "Sub 2 SUM"},   {7, 4, nullptr},       {8, 4, "Side Left"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.bassMode);
    program.run([&] { gBassMode = c.bassMode; });
    // A channel that occurs in several cases keeps the pane of its first case; only a missing one
    // is created. The bass mode is already set by now, so the repaint below uses the new value.
    HWND pane = onUi([&] { return gPaneWindows[c.channel - 1]; });
    if (pane == nullptr) pane = paneOfSize(c.channel, 300, 200);
    const auto texts = repaintTexts(pane);
    // The label is recognised by its column, x = 2, not by its wording, so a wrong label fails the
    // comparison and an unwanted one is noticed where none is expected.
    const auto label = std::find_if(texts.begin(), texts.end(), [](const platform::TextRecord& t) { return t.x == 2; });
    if (c.label == nullptr) {
      EXPECT_EQ(label, texts.end());
    } else {
      ASSERT_NE(label, texts.end());
      EXPECT_EQ(label->text, c.label);
      EXPECT_EQ(label->textColor, RGB(0, 128, 0));
    }
  }
}

TEST_F(PanePainting, RasterCoversTheInnerGridPointsOnly) {
  program.run([] { gBassMode = 7; });  // pane 5 then has no label over the dots
  // Grid points at x = 90 and y = 50 still lie inside a 95 x 55 pane, yet they must stay white:
  // the dots end at 80 and 40. The frame takes the last pixel, 94 and 54.
  HWND pane = paneOfSize(5, 95, 55);
  program.waitIdle();
  EXPECT_EQ(program.pixel(pane, 10, 10), kRasterGrey);
  EXPECT_EQ(program.pixel(pane, 80, 40), kRasterGrey);
  EXPECT_EQ(program.pixel(pane, 90, 40), kWhite);
  EXPECT_EQ(program.pixel(pane, 80, 50), kWhite);
  EXPECT_EQ(program.pixel(pane, 94, 54), 0u);  // frame
  program.run([pane] {
    gShowRaster = 0;
    InvalidateRect(pane, nullptr, TRUE);
  });
  program.waitIdle();
  EXPECT_EQ(program.pixel(pane, 10, 10), kWhite);
  program.run([] { gShowRaster = 1; });
}

// Client pixels of the pane in a box around (x, y).
std::vector<uint32_t> around(testkit::UiThread& ui, HWND pane, int x, int y, int radius = 45) {
  // Row by row, a square of 2 * radius + 1 pixels a side: 91 x 91 for the default radius. Two
  // results can be compared only when taken with the same centre and radius.
  std::vector<uint32_t> box;
  for (int j = y - radius; j <= y + radius; ++j)
    for (int i = x - radius; i <= x + radius; ++i) box.push_back(ui.pixel(pane, i, j));
  return box;
}

TEST_F(PanePainting, GestureFeedbackFollowsThePointerAndLeavesNoTrace) {
  program.run([] { resetChannelNetwork1(); });
  HWND pane = stereoPane(1);
  program.rightClick(pane, 460, 440);
  const auto sheetAt300 = around(program, pane, 300, 300);

  // The armed kind's outline follows the pointer in grid steps.
  arm(kKindFilter);
  program.mouseMove(pane, 300, 300);
  EXPECT_NE(around(program, pane, 300, 300), sheetAt300);
  // Snaps to (400, 400). The square around (300, 300) reaches only to x = 345, so the new outline
  // can't touch it, and equality proves that the old one was taken away.
  program.mouseMove(pane, 402, 398);
  EXPECT_EQ(around(program, pane, 300, 300), sheetAt300);
  EXPECT_NE(program.pixel(pane, 420, 383), kWhite);  // the outline's box edge at (400, 400)
  // Disarms the kind and repaints, so that no outline is left in the next reference picture or
  // joins the wire gesture.
  program.run([] { gDragActive = 0; });
  program.run([pane] { InvalidateRect(pane, nullptr, TRUE); });
  program.waitIdle();

  // The wire's rubber band: an L from the start, inverted and inverted back.
  const auto sheetRight = around(program, pane, 205, 190, 40);  // clear of the column x = 150
  program.post(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 150));
  // The band runs right to (200, 150) and then down to (200, 200), both legs inside the square
  // just recorded. The next move goes to x = 150, outside it, so the square must look untouched
  // again.
  program.mouseMove(pane, 200, 200, MK_LBUTTON);
  EXPECT_NE(program.pixel(pane, 180, 150), kWhite);
  EXPECT_NE(program.pixel(pane, 200, 180), kWhite);
  program.mouseMove(pane, 150, 250, MK_LBUTTON);
  EXPECT_EQ(around(program, pane, 205, 190, 40), sheetRight);
  EXPECT_NE(program.pixel(pane, 150, 200), kWhite);  // the band now runs straight down
  program.post(pane, WM_LBUTTONUP, 0, MAKELPARAM(150, 250));
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gWireDrawing; }), 0);
}

// ---- Symbols on a memory DC ---------------------------------------------------------------------

class Symbols : public PaneProgram {
 protected:
  void SetUp() override {
    PaneProgram::SetUp();
    program.run([this] {
      dc = CreateCompatibleDC(nullptr);
      // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
      // compatible with it would have no colours.
      bitmap = CreateCompatibleBitmap(GetDC(nullptr), kSize, kSize);
      previousBitmap = SelectObject(dc, bitmap);
    });
  }
  void TearDown() override {
    program.run([this] {
      // A bitmap can't be deleted while it is selected into a DC, so the original one goes back
      // first.
      SelectObject(dc, previousBitmap);
      DeleteObject(bitmap);
      DeleteDC(dc);
    });
    PaneProgram::TearDown();
  }
  void clear() {
    program.run([this] { PatBlt(dc, 0, 0, kSize, kSize, WHITENESS); });
  }
  std::vector<COLORREF> picture() {
    // The whole picture is read in one call on the UI thread, rather than one call for each of its
    // 90,000 pixels.
    return onUi([this] {
      std::vector<COLORREF> p;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) p.push_back(GetPixel(dc, x, y));
      return p;
    });
  }
  COLORREF at(int x, int y) {
    return onUi([=, this] { return GetPixel(dc, x, y); });
  }

  static constexpr int kSize = 300;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
};

TEST_F(Symbols, EverySymbolLeavesTheDcAsItFoundIt) {
  using Draw = void (*)(int, HDC, int, int);
  for (Draw draw : {drawComponentSymbol, drawComponentOutline}) {
    for (int kind = 0; kind <= 7; ++kind) {
      SCOPED_TRACE(kind);
      clear();
      const auto blank = picture();
      const bool same = onUi([&, this] {
        // Colours no symbol is expected to use, in objects made for this check: a drawing function
        // that puts back a stock pen or brush instead of the caller's is caught by the handle
        // comparison.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
        HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
        HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
        HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
        SetBkMode(dc, OPAQUE);
        draw(kind, dc, 100, 100);
        // Must be read before the old pen and brush are selected again below, which would hide a
        // change. Those in turn must be back before the test's own objects are deleted.
        const bool kept = GetCurrentObject(dc, OBJ_PEN) == pen && GetCurrentObject(dc, OBJ_BRUSH) == brush &&
                          GetCurrentObject(dc, OBJ_FONT) == font && GetBkMode(dc) == OPAQUE;
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        return kept;
      });
      EXPECT_TRUE(same);
      // Kinds run from 1 to 6; the values just outside must draw nothing at all.
      if (kind == 0 || kind == 7) EXPECT_EQ(picture(), blank);
      else EXPECT_NE(picture(), blank);
    }
  }
}

TEST_F(Symbols, TerminalCirclesSitOnTheGridPointsWiresEndOn) {
  struct Case {
    int kind;
    POINT top, bottom;  // top and bottom of terminal B's circle, for A at (100, 100)
  };
  // Each pair lies 2 pixels either side of a point 40 pixels from A, below it for the port and to
  // its right for the other two: (100, 138) and (100, 142) centre on (100, 140).
  constexpr Case kCases[] = {
      {kKindOutputPort, {100, 138}, {100, 142}},
      {kKindFilter, {140, 98}, {140, 102}},
      {kKindRoomEqualiser, {140, 98}, {140, 102}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    clear();
    program.run([&, this] { drawComponentSymbol(c.kind, dc, 100, 100); });
    EXPECT_EQ(at(c.top.x, c.top.y), RGB(0, 0, 0));
    EXPECT_EQ(at(c.bottom.x, c.bottom.y), RGB(0, 0, 0));
  }
}

TEST_F(Symbols, RoomEqualiserAndFilterDifferOnlyWhenFilled) {
  clear();
  program.run([this] { drawFilterOutline(dc, 100, 100); });
  const auto filterOutline = picture();
  clear();
  program.run([this] { drawRoomEqOutline(dc, 100, 100); });
  EXPECT_EQ(picture(), filterOutline);

  clear();
  program.run([this] { drawFilterSymbol(dc, 100, 100); });
  // The filter's box begins further right than the room equaliser's, so this pixel is still blank
  // here and black for the other symbol.
  EXPECT_EQ(at(105, 90), RGB(255, 255, 255));
  clear();
  program.run([this] { drawRoomEqSymbol(dc, 100, 100); });
  EXPECT_EQ(at(105, 90), RGB(0, 0, 0));  // the wider box's left edge
  EXPECT_EQ(at(120, 110), RGB(0, 255, 255));
}

TEST_F(Symbols, PaletteHasOneCellPerKindWithItsSymbol) {
  clear();
  program.run([this] { drawComponentPalette(dc); });
  // Cells are 40 pixels square, stacked from the top: cell 3 starts at y = 80 and its sides are
  // probed at y = 117. The sixth ends at 240.
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(at(35, 40 * (k - 1)), RGB(0, 0, 0));  // top edge of cell k
    EXPECT_EQ(at(0, 40 * k - 3), RGB(0, 0, 0));      // left edge
    EXPECT_EQ(at(39, 40 * k - 3), RGB(0, 0, 0));     // right edge
  }
  EXPECT_EQ(at(17, 140), RGB(0, 0, 0));        // the joint's circle in the middle of cell 4
  EXPECT_EQ(at(20, 113), RGB(0, 255, 255));    // the filter's cyan box in cell 3, below "Filt"
  EXPECT_EQ(at(20, 236), RGB(0, 255, 255));    // the room equaliser's in cell 6, below "EQ"
  EXPECT_EQ(at(39, 241), RGB(255, 255, 255));  // nothing below the column
}

TEST_F(Symbols, MovedSelectionDrawnTwiceUnderXorRestoresThePixels) {
  clear();
  program.run([this] {
    drawComponentPalette(dc);  // something underneath
    resetWorkingNetwork();
    gWorkComponents[0] = {{20, 100}, {60, 100}, kKindFilter, -1, -1};
    gWorkComponents[0].selected = 1;
    gComponentCount = 1;
    gWorkWires[0] = {{0, 0}, {20, 100}, 2, 0};
    gWorkWires[1] = {{60, 100}, {200, 200}, 3, 0};
    gWireCount = 2;
  });
  const auto before = picture();
  for (auto draw : {drawWiresAndSelection, drawWiresAndSelectionPlain}) {
    program.run([&, this] {
      // This mode writes the inverse of pen XOR screen, which undoes itself when repeated: a black
      // pen turns white to black, then black to white. It stays set in the DC between the two
      // runs, so the second drawing must use it too before the normal mode returns.
      SetROP2(dc, R2_NOTXORPEN);
      draw(dc);
    });
    EXPECT_NE(picture(), before);
    program.run([&, this] {
      draw(dc);
      SetROP2(dc, R2_COPYPEN);
    });
    EXPECT_EQ(picture(), before);
  }
}

TEST_F(Symbols, EditModeButtonsFollowTheMode) {
  HWND dialog = onUi([] { return gSystemDesignDialog; });
  ASSERT_NE(dialog, nullptr);
  struct Case {
    int mode, checkedButton;  // 0: none
  };
  // Mode 7 follows a mode that checked a button, so it also shows that an unknown mode clears the
  // old check instead of leaving it.
  constexpr Case kCases[] = {{kModeDraw, panetest::kDrawButton}, {kModeMove, panetest::kMoveButton},
                             {kModeWipeComp, panetest::kWipeCompButton}, {kModeWipeWire, panetest::kWipeWireButton},
                             {7, 0}, {kModeNone, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    program.run([&] {
      gEditorMode = c.mode;
      updateEditModeButtons(dialog);
    });
    for (int id : {panetest::kDrawButton, panetest::kMoveButton, panetest::kWipeCompButton, panetest::kWipeWireButton})
      EXPECT_EQ(program.checked(dialog, id), id == c.checkedButton) << id;
  }
}

}  // namespace
