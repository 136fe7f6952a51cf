// Text: fonts of the three families at the sizes the program uses, metrics, extents, alignment,
// background boxes, DrawTextA layout and the log of drawn texts.
#include <cstring>

#include "gdi_fixture.h"

namespace {

// The values go straight to CreateFontA. A positive height is the cell height and a negative one
// the character height without internal leading; a width of 0 leaves the width to the face. Weight
// 400 is normal and 700 bold.
struct FontSpec {
  const char* face;
  int height, width, weight;
};

// The caller owns the returned font and has to deselect it before deleting it. The fixed-pitch
// hint is passed for proportional faces too, so the face name has to decide;
// StockFontsAndFaceNames expects "Arial" back in spite of it.
HFONT makeFont(const FontSpec& f) {
  return CreateFontA(f.height, f.width, 0, 0, f.weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_SWISS, f.face);
}

// How close a pixel is to pure red over white: red stays, green and blue drop.
int redness(uint32_t p) { return int((p >> 16) & 0xff) - int(std::max((p >> 8) & 0xff, p & 0xff)); }

// ExtentExGivesEveryPrefixsExtentAndWhatFits picks entries 0, 3 and 8 by index, so new fonts
// belong at the end.
const FontSpec kProgramFonts[] = {
    {"Arial", 24, 14, 700},          {"Arial", 12, 5, 100},         {"Helv", 6, 4, 100},
    {"Times New Roman", -13, 0, 400}, {"Times New Roman", 24, 0, 700}, {"Courier New", 12, 0, 400},
    {"Courier New", -11, 0, 700},     {"Arial", -11, 0, 400},        {"MS Shell Dlg", -11, 0, 400},
    {"Symbol Sans Whatever", 16, 0, 400},
};

TEST(GdiText, TextLandsInsideItsExtentBoxInTheTextColour) {
  for (const FontSpec& f : kProgramFonts) {
    DibCanvas cv(300, 80);
    HFONT font = makeFont(f);
    Selected s(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    SetTextColor(cv.dc, RGB(255, 0, 0));
    const char* text = "Hg0 dB Test";
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, text, int(strlen(text)), &ext));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(cv.dc, &tm));
    // The extent's height comes from the font's cell and not from the letters in the string, so it
    // must equal tmHeight.
    EXPECT_EQ(ext.cy, tm.tmHeight) << f.face << " " << f.height;
    EXPECT_GT(ext.cx, 0);
    ASSERT_TRUE(TextOutA(cv.dc, 20, 30, text, int(strlen(text))));
    RECT b = cv.bounds();
    ASSERT_FALSE(b.right <= b.left) << f.face << " " << f.height << ": nothing drawn";
    // One pixel of slack is allowed on the left and right, where a glyph may overhang its cell.
    // Above and below there is none: ink has to stay within the cell rows.
    EXPECT_GE(b.left, 20 - 1) << f.face << " " << f.height;
    EXPECT_LE(b.right, 20 + ext.cx + 1) << f.face << " " << f.height;
    EXPECT_GE(b.top, 30) << f.face << " " << f.height;
    EXPECT_LE(b.bottom, 30 + ext.cy) << f.face << " " << f.height;
    EXPECT_GT(b.right - b.left, ext.cx * 3 / 4) << f.face << " " << f.height << ": text spans its extent";
    // redness() gives 0 for white, 255 for pure red and 127 for the half blend 0xFF8080. Its
    // lowest possible value is -255, so the first pixel replaces this start value.
    int best = -255;
    for (auto& p : cv.changed()) {
      uint32_t px = cv.at(p.first, p.second);
      best = std::max(best, redness(px));
      // Red and white both have a full red byte, so any blend of them keeps it. A lower value
      // would mean that the blend used another colour or mixed up the channels.
      EXPECT_EQ((px >> 16) & 0xff, 0xFFu) << "antialiased red over white keeps full red";
    }
    EXPECT_GT(best, f.height == 6 ? 100 : 200) << f.face << " " << f.height;
    // The font must leave the DC before DeleteObject can succeed, and the loop is about to select
    // another one.
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
}

TEST(GdiText, HeightsFollowTheLogfontRules) {
  DibCanvas cv(10, 10);
  for (int h : {6, 12, 16, 24}) {
    HFONT font = makeFont({"Arial", h, 0, 400});
    Selected s(cv.dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    EXPECT_EQ(tm.tmHeight, h) << "a positive height is the cell height";
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
  for (int h : {-11, -13, -20}) {
    HFONT font = makeFont({"Times New Roman", h, 0, 400});
    Selected s(cv.dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    // The cell height is the character height plus the internal leading, so for -11 the difference
    // has to be 11, however much leading the face adds.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -h) << "a negative height is the character height";
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
}

TEST(GdiText, WidthScalesGlyphsAndWeightThickensThem) {
  DibCanvas cv(400, 60);
  const char* text = "abcdefghij";
  // Measures the ten letters in a font that lives just for this call, and fills tm if the caller
  // passes one. The old font is put back before the new one is deleted, so calls can follow in any
  // order.
  auto extentWith = [&](FontSpec f, TEXTMETRICA* tm = nullptr) {
    HFONT font = makeFont(f);
    HGDIOBJ old = SelectObject(cv.dc, font);
    SIZE e{};
    GetTextExtentPoint32A(cv.dc, text, 10, &e);
    if (tm) GetTextMetricsA(cv.dc, tm);
    SelectObject(cv.dc, old);
    DeleteObject(font);
    return e.cx;
  };
  TEXTMETRICA tm{};
  int w5 = extentWith({"Arial", 12, 5, 100}, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  int w10 = extentWith({"Arial", 12, 10, 100});
  // Doubling the requested average width should roughly double the text. Rounding of single
  // advances at these small sizes is why the ratio may lie anywhere from 1.65 to 2.35.
  EXPECT_NEAR(double(w10) / w5, 2.0, 0.35);
  int w14 = extentWith({"Arial", 24, 14, 700}, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 14);
  // Ten letters at an average width of 14 should measure about 140 pixels. The letters are not the
  // face's average, so 35 percent of deviation is accepted.
  EXPECT_NEAR(w14 / 10.0, 14.0, 14.0 * 0.35);

  // Ink is the sum of how much darker than white each changed pixel is: 255 for a fully black one
  // and less for a grey edge. Counting pixels alone would rate faint edges as high as solid
  // strokes. The canvas is cleared first so that an earlier weight does not add to the sum.
  auto inkOf = [&](int weight) {
    cv.clear(0xFFFFFF);
    HFONT font = makeFont({"Arial", -20, 0, weight});
    HGDIOBJ old = SelectObject(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    TextOutA(cv.dc, 5, 5, "Weight", 6);
    SelectObject(cv.dc, old);
    DeleteObject(font);
    long ink = 0;
    for (auto& p : cv.changed()) ink += 255 - (cv.at(p.first, p.second) & 0xff);
    return ink;
  };
  // The factor 6 / 5 asks for at least a fifth more ink, so a difference of a few edge pixels is
  // not enough.
  EXPECT_GT(inkOf(700), inkOf(400) * 6 / 5) << "bold puts down more ink";
}

TEST(GdiText, NonAntialiasedQualityDrawsOnlyTheTextColour) {
  DibCanvas cv(200, 40);
  HFONT font = CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, 0, "Arial");
  Selected s(cv.dc, font);
  SetBkMode(cv.dc, TRANSPARENT);
  SetTextColor(cv.dc, RGB(0, 0, 128));
  TextOutA(cv.dc, 5, 5, "Sharp edges 42", 14);
  Pixels ink = cv.changed();
  // Without this, drawing nothing would make the next comparison pass with two empty sets. That
  // comparison then says each changed pixel has exactly the text colour.
  EXPECT_GT(ink.size(), 50u);
  EXPECT_EQ(cv.withColour(0x000080), ink);
  SelectObject(cv.dc, s.previous);
  DeleteObject(font);
}

TEST(GdiText, CourierNewIsMonospaced) {
  DibCanvas cv(10, 10);
  for (int h : {12, -11, 24}) {
    HFONT font = makeFont({"Courier New", h, 0, 400});
    Selected s(cv.dc, font);
    SIZE a{}, b{}, c{};
    GetTextExtentPoint32A(cv.dc, "iiiiii", 6, &a);
    GetTextExtentPoint32A(cv.dc, "WWWWWW", 6, &b);
    GetTextExtentPoint32A(cv.dc, "1.5 dB", 6, &c);
    EXPECT_EQ(a.cx, b.cx) << h;
    EXPECT_EQ(a.cx, c.cx) << h;
    // Characters 32 to 126 are 95 in number, and the range given to GetCharWidth32A is inclusive
    // at both ends, so the array must have 95 places.
    INT widths[95];
    ASSERT_TRUE(GetCharWidth32A(cv.dc, 32, 126, widths));
    for (int i = 1; i < 95; ++i) EXPECT_EQ(widths[i], widths[0]) << "char " << char(32 + i);
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, so a monospaced face has
    // to leave it clear.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the fixed-pitch bit is clear for a fixed font";
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
  // The loop has put the original font back, so these calls measure the one a new DC starts with.
  SIZE a{}, b{};
  GetTextExtentPoint32A(cv.dc, "iiiiii", 6, &a);
  GetTextExtentPoint32A(cv.dc, "WWWWWW", 6, &b);
  EXPECT_LT(a.cx, b.cx) << "the system font is proportional";
}

// GetTextExtentExPointA gives, from one layout, what GetTextExtentPoint32A gives for each prefix
// of the text, and how many characters fit a width: exactly at a prefix's extent it fits, one
// pixel less it does not. Character spacing counts as it does for the whole text.
TEST(GdiText, ExtentExGivesEveryPrefixsExtentAndWhatFits) {
  DibCanvas cv(10, 10);
  for (const FontSpec& f : {kProgramFonts[0], kProgramFonts[3], kProgramFonts[8]}) {
    SCOPED_TRACE(f.face);
    HFONT font = makeFont(f);
    Selected s(cv.dc, font);
    for (int extra : {0, 3}) {
      // Character spacing is state of the DC and applies to the measuring calls as well. It is set
      // back to 0 below, before the next font is measured.
      SetTextCharacterExtra(cv.dc, extra);
      const char* text = "Wil 1.5 dB";
      const int n = int(strlen(text));
      INT partial[16] = {};
      SIZE whole{}, ex{};
      GetTextExtentPoint32A(cv.dc, text, n, &whole);
      // Starting at -1 shows that the call really writes the count, since 0 is the expected
      // answer.
      int fit = -1;
      // A width of 0 fits no character, yet the array must still receive the extents of all ten
      // prefixes: the limit governs the count, not how far the measuring goes.
      ASSERT_TRUE(GetTextExtentExPointA(cv.dc, text, n, 0, &fit, partial, &ex));
      EXPECT_EQ(ex.cx, whole.cx);
      EXPECT_EQ(ex.cy, whole.cy);
      EXPECT_EQ(fit, 0);
      for (int i = 1; i <= n; ++i) {
        SIZE prefix{};
        GetTextExtentPoint32A(cv.dc, text, i, &prefix);
        EXPECT_EQ(partial[i - 1], prefix.cx) << i;
        // The limit is inclusive. If three characters measure 20, a width of 20 fits three and a
        // width of 19 fits two.
        ASSERT_TRUE(GetTextExtentExPointA(cv.dc, text, n, prefix.cx, &fit, nullptr, &ex));
        EXPECT_EQ(fit, i) << "at the extent of " << i << " characters";
        ASSERT_TRUE(GetTextExtentExPointA(cv.dc, text, n, prefix.cx - 1, &fit, nullptr, &ex));
        EXPECT_EQ(fit, i - 1) << "a pixel short of " << i << " characters";
      }
    }
    SetTextCharacterExtra(cv.dc, 0);
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
  SIZE ex{};
  // The count and the array are optional, and empty text succeeds with a width of 0. A negative
  // length or a missing SIZE makes the call fail.
  EXPECT_TRUE(GetTextExtentExPointA(cv.dc, "", 0, 10, nullptr, nullptr, &ex));
  EXPECT_EQ(ex.cx, 0);
  EXPECT_FALSE(GetTextExtentExPointA(cv.dc, "abc", -1, 10, nullptr, nullptr, &ex));
  EXPECT_FALSE(GetTextExtentExPointA(cv.dc, "abc", 3, 10, nullptr, nullptr, nullptr));
}

TEST(GdiText, OpaqueModeFillsTheCellBoxWithTheBackgroundColour) {
  DibCanvas cv(200, 60);
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, RGB(255, 255, 0));
  SetTextColor(cv.dc, RGB(0, 0, 255));
  SIZE e{};
  GetTextExtentPoint32A(cv.dc, "Filt", 4, &e);
  TextOutA(cv.dc, 10, 12, "Filt", 4);
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 12);
  // The background box covers the whole cell area, so the changed region equals the measured
  // extent exactly, without the slack that bare glyphs need.
  EXPECT_EQ(b.right, 10 + e.cx);
  EXPECT_EQ(b.bottom, 12 + e.cy);
  EXPECT_EQ(cv.at(10, 12), 0xFFFF00u);
  EXPECT_FALSE(cv.withColour(0x0000FF).empty()) << "glyph cores in the text colour";
}

TEST(GdiText, AlignmentMovesTheCellBox) {
  DibCanvas cv(300, 100);
  HFONT font = makeFont({"Arial", -16, 0, 400});
  Selected s(cv.dc, font);
  // A DC starts in OPAQUE mode, so a green box is painted behind the text. bounds() then gives the
  // cell box, whose edges can be computed, and not the irregular edges of the ink.
  SetBkColor(cv.dc, RGB(0, 255, 0));
  SIZE e{};
  GetTextExtentPoint32A(cv.dc, "Legend", 6, &e);
  TEXTMETRICA tm{};
  GetTextMetricsA(cv.dc, &tm);
  struct Case {
    UINT align;
    int left, top;
  };
  // The reference point is (150, 50) throughout, and the alignment says which part of the cell box
  // lies on it. With a text 41 wide, TA_CENTER would start at 150 - 20 = 130, the half being
  // rounded down.
  const Case cases[] = {{TA_LEFT | TA_TOP, 150, 50},
                        {TA_RIGHT | TA_TOP, 150 - e.cx, 50},
                        {TA_CENTER | TA_TOP, 150 - e.cx / 2, 50},
                        {TA_LEFT | TA_BASELINE, 150, 50 - tm.tmAscent},
                        {TA_LEFT | TA_BOTTOM, 150, 50 - tm.tmHeight}};
  for (const Case& c : cases) {
    cv.clear(0xFFFFFF);
    SetTextAlign(cv.dc, c.align);
    TextOutA(cv.dc, 150, 50, "Legend", 6);
    RECT b = cv.bounds();
    EXPECT_EQ(b.left, c.left) << c.align;
    EXPECT_EQ(b.top, c.top) << c.align;
    EXPECT_EQ(b.right - b.left, e.cx) << c.align;
  }
  // TA_UPDATECP draws at the current position and moves it on.
  cv.clear(0xFFFFFF);
  SetTextAlign(cv.dc, TA_UPDATECP);
  MoveToEx(cv.dc, 30, 20, nullptr);
  // The coordinates passed here are ignored under TA_UPDATECP. The text starts at the 30, 20 set
  // above, and the position then advances by the width of the text.
  TextOutA(cv.dc, 0, 0, "Legend", 6);
  POINT pos;
  GetCurrentPositionEx(cv.dc, &pos);
  EXPECT_EQ(pos.x, 30 + e.cx);
  EXPECT_EQ(cv.bounds().left, 30);
  SetTextAlign(cv.dc, TA_LEFT | TA_TOP);
  SelectObject(cv.dc, s.previous);
  DeleteObject(font);
}

TEST(GdiText, ExtTextOutOpaqueRectangleAndClipping) {
  DibCanvas cv(200, 60);
  SetBkColor(cv.dc, RGB(0, 0, 255));
  // The background mode concerns the box behind the glyphs. ETO_OPAQUE fills the rectangle with
  // the background colour regardless, so the two do not conflict.
  SetBkMode(cv.dc, TRANSPARENT);
  RECT r{5, 5, 40, 30};
  // The text starts at column 10 and is much longer than the 30 columns left, so ETO_CLIPPED is
  // what keeps the right bound at 40.
  ExtTextOutA(cv.dc, 10, 8, ETO_OPAQUE | ETO_CLIPPED, &r, "Clipped text that is long", 25, nullptr);
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 5);
  EXPECT_EQ(b.right, 40);
  EXPECT_EQ(b.bottom, 30);
  EXPECT_EQ(cv.at(5, 29), 0x0000FFu);
}

// System, Helv and MS Sans Serif are bitmap faces where the program was written: the System
// font is one size with an average width of 7 and an alphabet as wide as its dialog base unit
// says; Helv and MS Sans Serif never shrink below 8 point nor narrow below their natural width;
// all three draw without antialiasing.
TEST(GdiText, BitmapFacesKeepTheirSizesAndDrawSharp) {
  DibCanvas cv(400, 40);
  struct Metrics {
    int height, aveWidth, alphabet;
  };
  // Reads the cell height, the average width and the extent of the 52 letters for a font the
  // caller owns, and leaves the DC with the font it had.
  auto metricsOf = [&](HGDIOBJ font) {
    HGDIOBJ old = SelectObject(cv.dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    SIZE alphabet{};
    GetTextExtentPoint32A(cv.dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    SelectObject(cv.dc, old);
    return Metrics{tm.tmHeight, tm.tmAveCharWidth, alphabet.cx};
  };
  const Metrics system = metricsOf(GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(system.height, 16);
  EXPECT_EQ(system.aveWidth, 7);
  // This is the average width of the 52 letters, rounded to the nearest pixel: an extent of 390
  // gives 15 per pair of letters, and (15 + 1) / 2 is 8. It can differ from tmAveCharWidth, which
  // is checked separately above.
  EXPECT_EQ((system.alphabet / 26 + 1) / 2, LOWORD(GetDialogBaseUnits()));
  EXPECT_EQ(system.height, HIWORD(GetDialogBaseUnits()));

  HFONT sans8 = makeFont({"MS Sans Serif", -11, 0, 400});
  const Metrics reference = metricsOf(sans8);
  EXPECT_EQ(reference.height, 13);
  // These requests lie below what the faces offer. The Helv and MS Sans Serif ones must come out
  // like the 8 point reference and the System one like the stock font. The lower-case "helv" shows
  // that the face name is matched without regard to case.
  for (const FontSpec& small : {FontSpec{"Helv", 6, 4, 100}, FontSpec{"MS Sans Serif", -5, 0, 400},
                                FontSpec{"helv", 0, 0, 400}, FontSpec{"System", 8, 3, 400}}) {
    SCOPED_TRACE(std::string(small.face) + " " + std::to_string(small.height));
    HFONT font = makeFont(small);
    const Metrics m = metricsOf(font);
    const Metrics& expected = std::string(small.face) == "System" ? system : reference;
    EXPECT_EQ(m.height, expected.height);
    // Eight pixels over 52 letters is well under one pixel per letter, so a face that had been
    // narrowed would be caught.
    EXPECT_NEAR(m.alphabet, expected.alphabet, 8);

    cv.clear(0xFFFFFF);
    Selected s(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    SetTextColor(cv.dc, RGB(0, 0, 128));
    TextOutA(cv.dc, 5, 5, "-180 20k Hz", 11);
    Pixels ink = cv.changed();
    EXPECT_GT(ink.size(), 40u);
    EXPECT_EQ(cv.withColour(0x000080), ink) << "no grey edge pixels";
    SelectObject(cv.dc, s.previous);
    DeleteObject(font);
  }
  HFONT large = makeFont({"MS Sans Serif", -16, 0, 400});
  EXPECT_GT(metricsOf(large).height, reference.height) << "larger sizes stay larger";
  DeleteObject(large);
  DeleteObject(sans8);
}

TEST(GdiText, StockFontsAndFaceNames) {
  DibCanvas cv(10, 10);
  char face[64];
  EXPECT_GT(GetTextFaceA(cv.dc, sizeof face, face), 0);
  EXPECT_STREQ(face, "System");
  TEXTMETRICA tm{};
  GetTextMetricsA(cv.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 16) << "the system font has a 16-pixel cell";
  EXPECT_GE(tm.tmWeight, 700);
  SelectObject(cv.dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetricsA(cv.dc, &tm);
  // The character height is the cell without its internal leading, so the GUI font is equivalent
  // to a request for -11.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
  HFONT arial = makeFont({"Arial", 12, 5, 100});
  SelectObject(cv.dc, arial);
  GetTextFaceA(cv.dc, sizeof face, face);
  EXPECT_STREQ(face, "Arial");
  // The buffer size includes the terminator, so three bytes hold "Ar" and the NUL, and the
  // returned 3 counts the NUL as well.
  EXPECT_EQ(GetTextFaceA(cv.dc, 3, face), 3);
  EXPECT_STREQ(face, "Ar");
  SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(arial);
}

TEST(GdiText, DrawTextPlacesLinesInItsRectangle) {
  DibCanvas cv(300, 120);
  HFONT font = makeFont({"Arial", -11, 0, 400});
  Selected s(cv.dc, font);
  SetBkMode(cv.dc, TRANSPARENT);
  SIZE e{};
  GetTextExtentPoint32A(cv.dc, "Centre", 6, &e);
  TEXTMETRICA tm{};
  GetTextMetricsA(cv.dc, &tm);

  // The rectangle starts empty. DT_CALCRECT keeps its left and top and moves right and bottom out
  // to fit, so the differences checked below are the size of the text.
  RECT calc{10, 10, 10, 10};
  EXPECT_EQ(DrawTextA(cv.dc, "Centre", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(calc.right - calc.left, e.cx);
  EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
  EXPECT_TRUE(cv.changed().empty()) << "DT_CALCRECT draws nothing";

  // Opaque mode makes bounds() show the cell box, so the positions below can be checked to the
  // pixel.
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, RGB(0, 255, 0));
  RECT box{100, 20, 200, 60};
  DrawTextA(cv.dc, "Centre", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT b = cv.bounds();
  // The rectangle is 100 wide and 40 high, and half of the space left over goes before the text in
  // each direction.
  EXPECT_EQ(b.left, 100 + (100 - e.cx) / 2);
  EXPECT_EQ(b.top, 20 + (40 - tm.tmHeight) / 2);
  cv.clear(0xFFFFFF);
  DrawTextA(cv.dc, "Centre", -1, &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  b = cv.bounds();
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.bottom, 60);

  // Word wrap: every line fits the width and the lines stack by the cell height.
  const char* para = "the quick brown fox jumps over the lazy dog again and again";
  // For measuring with word wrap only the width of 80 is an input; the height may be 0, as the
  // call works it out.
  RECT wrap{0, 0, 80, 0};
  int h = DrawTextA(cv.dc, para, -1, &wrap, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 3 * tm.tmHeight);
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_LE(wrap.right, 80);
  cv.clear(0xFFFFFF);
  RECT area{0, 0, 80, 120};
  DrawTextA(cv.dc, para, -1, &area, DT_WORDBREAK);
  b = cv.bounds();
  EXPECT_LE(b.right, 80);
  // The height measured by the first call has to match what is drawn by the second. This relies on
  // the opaque mode set above, since the box of the last line reaches the bottom of its cell.
  EXPECT_EQ(b.bottom, h);

  // A line too long for its rectangle ends in an ellipsis and stays inside.
  platform::clearRecordedTexts();
  cv.clear(0xFFFFFF);
  RECT narrow{0, 0, 60, 20};
  DrawTextA(cv.dc, "C:\\measurements\\left speaker.frd", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  EXPECT_LE(cv.bounds().right, 60);
  auto log = platform::recordedTexts();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.substr(log[0].text.size() - 3), "...");
  EXPECT_EQ(log[0].text.substr(0, 3), "C:\\");
  SelectObject(cv.dc, s.previous);
  DeleteObject(font);
}

// A word longer than the line, as a multiline edit control breaks it (DT_EDITCONTROL): after the
// last '/' or '\\' that fits, else after the most characters that fit; blanks still come first. Without
// DT_EDITCONTROL the word stays whole on a line of its own. Every line fits, nothing is lost, and
// a line the rectangle's bottom would cut is not drawn.
TEST(GdiText, DrawTextAsAnEditControlBreaksAWordLongerThanTheLine) {
  DibCanvas cv(400, 200);
  SetBkMode(cv.dc, TRANSPARENT);
  // An empty list of lines means that the break positions depend on the font. Such a case is
  // checked for fitting, for completeness and for at least two lines.
  const struct {
    const char* name;
    const char* text;
    UINT format;
    std::vector<std::string> lines;
  } cases[] = {
      {"a path breaks after its folders", "/music/loudspeakers/left.wav", DT_EDITCONTROL,
       {"/music/", "loudspeakers/", "left.wav"}},
      {"backslashes too", "C:\\music\\loudspeakers\\left.wav", DT_EDITCONTROL, {"C:\\music\\", "loudspeakers\\", "left.wav"}},
      {"a word without separators at characters", "abcdefghijklmnopqrstuvwxyz", DT_EDITCONTROL, {}},
      {"blanks first", "open /music/loudspeakers/left.wav now", DT_EDITCONTROL,
       {"open", "/music/", "loudspeakers/", "left.wav now"}},
      {"without DT_EDITCONTROL the word stays whole", "/music/loudspeakers/left.wav", 0,
       {"/music/loudspeakers/left.wav"}},
  };
  SIZE wide{};
  GetTextExtentPoint32A(cv.dc, "loudspeakers/", 13, &wide);
  const int width = wide.cx + 2;  // "loudspeakers/" fits, "loudspeakers/left.wav" does not
  TEXTMETRICA tm{};
  GetTextMetricsA(cv.dc, &tm);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RECT calc{0, 0, width, 0};
    // Measuring comes first and with the same flags, and the log is cleared after it, so that the
    // records read below belong to the drawing call.
    DrawTextA(cv.dc, c.text, -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | c.format);
    platform::clearRecordedTexts();
    RECT area{0, 0, width, 200};
    DrawTextA(cv.dc, c.text, -1, &area, DT_WORDBREAK | DT_NOPREFIX | c.format);
    std::vector<std::string> lines;
    std::string joined;
    for (const platform::TextRecord& t : platform::recordedTexts()) {
      lines.push_back(t.text);
      // A blank at which a line breaks is not drawn, so blanks are left out here and in the
      // expected text. What remains must match letter for letter, which shows that no break drops
      // or repeats a character.
      for (char ch : t.text)
        if (ch != ' ') joined += ch;
      SIZE e{};
      GetTextExtentPoint32A(cv.dc, t.text.c_str(), static_cast<int>(t.text.size()), &e);
      // A format of 0 is the case without DT_EDITCONTROL, where the long word is meant to run past
      // the width.
      if (c.format) {
        EXPECT_LE(e.cx, width) << t.text;
      }
    }
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    } else {
      EXPECT_GE(lines.size(), 2u);
    }
    std::string expected = c.text;
    std::erase(expected, ' ');
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(calc.bottom, static_cast<LONG>(lines.size()) * tm.tmHeight) << "measured as drawn";
  }
  // Two whole lines in a rectangle of two and a half: the third is not drawn in part.
  platform::clearRecordedTexts();
  // With a cell of 16 pixels the rectangle is 40 high: two lines take rows 0..31, and the third
  // would need rows 32..47. The word breaks into three lines at this width, so a count of 2 shows
  // that the last was left out.
  RECT shortArea{0, 0, width, tm.tmHeight * 5 / 2};
  DrawTextA(cv.dc, "/music/loudspeakers/left.wav", -1, &shortArea, DT_WORDBREAK | DT_EDITCONTROL);
  EXPECT_EQ(platform::recordedTexts().size(), 2u);
}

TEST(GdiText, DrawTextPrefixUnderlinesTheMarkedLetter) {
  DibCanvas cv(200, 40);
  SetBkMode(cv.dc, TRANSPARENT);
  SIZE plain{}, amp{};
  GetTextExtentPoint32A(cv.dc, "File", 4, &plain);
  GetTextExtentPoint32A(cv.dc, "&File", 5, &amp);
  RECT calc{0, 0, 0, 0};
  DrawTextA(cv.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, plain.cx) << "the prefix character takes no room";
  calc = RECT{0, 0, 0, 0};
  DrawTextA(cv.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(calc.right, amp.cx);

  RECT r{10, 5, 190, 35};
  DrawTextA(cv.dc, "&File", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  auto withUnderline = cv.snapshot();
  cv.clear(0xFFFFFF);
  DrawTextA(cv.dc, "F&&ile", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  RECT b = cv.bounds();
  cv.clear(0xFFFFFF);
  DrawTextA(cv.dc, "File", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  auto without = cv.snapshot();
  int extra = 0, below = 0;
  TEXTMETRICA tm{};
  GetTextMetricsA(cv.dc, &tm);
  INT fw = 0;
  GetCharWidth32A(cv.dc, 'F', 'F', &fw);
  // The two pictures differ just by the prefix, so the pixels that differ are the underline. The
  // index runs row by row, 200 pixels to a row, which gives x as the remainder and y as the
  // quotient.
  for (int i = 0; i < 200 * 40; ++i)
    if (withUnderline[i] != without[i]) {
      ++extra;
      int x = i % 200, y = i / 200;
      EXPECT_GE(x, 10);
      EXPECT_LT(x, 10 + fw) << "only under the F";
      // The text starts at row 5, so the baseline is tmAscent rows below it. Counting these pixels
      // apart and comparing with the total shows that none of the difference lies higher up, in
      // the glyph itself.
      if (y > 5 + tm.tmAscent) ++below;
    }
  EXPECT_GT(extra, 0);
  EXPECT_EQ(below, extra) << "the underline sits below the baseline";
  EXPECT_GT(b.right - b.left, plain.cx) << "&& draws a literal &";
}

TEST(GdiText, DrawnTextsAreLogged) {
  platform::clearRecordedTexts();
  DibCanvas cv(200, 40);
  HFONT font = makeFont({"Arial", 24, 14, 700});
  Selected s(cv.dc, font);
  SetTextColor(cv.dc, RGB(1, 2, 3));
  SetBkMode(cv.dc, TRANSPARENT);
  TextOutA(cv.dc, 12, 7, "EQ", 2);
  RECT r{0, 0, 200, 40};
  DrawTextA(cv.dc, "two\nlines", -1, &r, DT_LEFT);
  auto log = platform::recordedTexts();
  // The log holds one record per drawn line, not per call: one from TextOutA, and two from
  // DrawTextA, which splits its text at the newline.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "EQ");
  EXPECT_EQ(log[0].x, 12);
  EXPECT_EQ(log[0].y, 7);
  EXPECT_EQ(log[0].face, "Arial");
  EXPECT_EQ(log[0].height, 24);
  EXPECT_EQ(log[0].weight, 700);
  EXPECT_EQ(log[0].textColor, RGB(1, 2, 3));
  EXPECT_EQ(log[0].bkMode, TRANSPARENT);
  // The canvas DC belongs to a bitmap and not to a window, so the record has no window handle.
  EXPECT_EQ(log[0].hwnd, nullptr);
  EXPECT_EQ(log[1].text, "two");
  EXPECT_EQ(log[2].text, "lines");
  // Lines are stacked by the cell height, which for this font is the requested 24.
  EXPECT_EQ(log[2].y - log[1].y, 24);
  SelectObject(cv.dc, s.previous);
  DeleteObject(font);
}

}  // namespace
