// Text: fonts realised through FreeType, glyph caches, TextOutA/ExtTextOutA/DrawTextA, text
// metrics and extents, and the log of drawn texts.
//
// Face names map to metric-compatible fonts: Arial, Helv, MS Sans Serif, MS Shell Dlg and System
// to Liberation Sans; Times New Roman to Liberation Serif; Courier New to Liberation Mono; any
// other name to DejaVu Sans. An empty name picks by family (roman, modern or fixed pitch, else
// Liberation Sans). A weight of 600 or more takes the bold face.
//
// Heights follow the LOGFONT rules: a negative height is the character (em) height in pixels,
// a positive one the cell height (ascent + descent), 0 a 16-pixel cell. A nonzero width scales
// the glyphs horizontally so that the average character width is that many pixels.
// Glyphs are antialiased and blended over the destination in the text colour, except for fonts
// asking for NONANTIALIASED_QUALITY, whose pixels are the text colour or untouched.
//
// System, Helv and MS Sans Serif are bitmap faces on the platform the program was written for:
// they come in fixed sizes, cannot shrink below the smallest and are drawn without antialiasing.
// The stand-ins keep that: System is always the 16-pixel cell with an average character width of
// 7 and an alphabet as wide as its dialog base unit of 8 says (52 letters, 416 pixels); Helv and
// MS Sans Serif asked for less than their smallest size (8 point: an 11-pixel em, a 13-pixel
// cell) get that size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "platform/code_page.h"
#include "platform/gdi_debug.h"

namespace platform::detail::gdi {

struct Glyph {
  int left = 0;  // bitmap offset from the pen position
  int top = 0;   // rows above the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

struct RealFont {
  FT_Face face = nullptr;
  std::string reportedFace;
  int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0, weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false, fixedPitch = false;
  bool aliased = false;  // NONANTIALIASED_QUALITY: glyph pixels are on or off
  int underlinePos = 1, underlineThickness = 1, strikePos = 0;
  std::unordered_map<unsigned, std::shared_ptr<const Glyph>> glyphs;
};

namespace {

std::mutex sText;  // serialises every FreeType call and the caches
FT_Library sLibrary = nullptr;
// Realised fonts and font files live as long as the process (never destroyed).
std::map<std::string, std::shared_ptr<RealFont>>& fontCache() {
  static auto* fonts = new std::map<std::string, std::shared_ptr<RealFont>>;
  return *fonts;
}
std::map<std::string, std::vector<FT_Byte>>& fileCache() {  // font files read once; faces share them
  static auto* files = new std::map<std::string, std::vector<FT_Byte>>;
  return *files;
}

// A face of the font file, from memory (no file stays open per face).
FT_Face openFace(const std::string& file) {
  auto& files = fileCache();
  auto it = files.find(file);
  if (it == files.end()) {
    std::vector<FT_Byte> bytes;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      long n = std::ftell(f);
      std::fseek(f, 0, SEEK_SET);
      if (n > 0) {
        bytes.resize(size_t(n));
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
      }
      std::fclose(f);
    }
    it = files.emplace(file, std::move(bytes)).first;
  }
  FT_Face face = nullptr;
  if (it->second.empty() || FT_New_Memory_Face(sLibrary, it->second.data(), FT_Long(it->second.size()), 0, &face) != 0)
    return nullptr;
  return face;
}

bool fileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::string fontFile(const LOGFONTA& lf) {
  enum { Sans, Serif, Mono, DejaVu } family = DejaVu;
  const char* n = lf.lfFaceName;
  static const char* sans[] = {"Arial", "Helv", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "System",
                               "Helvetica", "Liberation Sans"};
  static const char* serif[] = {"Times New Roman", "Times", "Tms Rmn", "Liberation Serif"};
  static const char* mono[] = {"Courier New", "Courier", "Liberation Mono"};
  if (!*n) {
    int fam = lf.lfPitchAndFamily & 0xF0;
    if (fam == FF_ROMAN) family = Serif;
    else if (fam == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) family = Mono;
    else family = Sans;
  } else {
    for (auto* s : sans)
      if (strcasecmp(n, s) == 0) family = Sans;
    for (auto* s : serif)
      if (strcasecmp(n, s) == 0) family = Serif;
    for (auto* s : mono)
      if (strcasecmp(n, s) == 0) family = Mono;
  }
  bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
  std::vector<std::string> candidates;
  if (family != DejaVu) {
    const char* base = family == Sans ? "LiberationSans" : family == Serif ? "LiberationSerif" : "LiberationMono";
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    for (const char* dir : {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"})
      candidates.push_back(std::string(dir) + base + "-" + style + ".ttf");
  }
  const char* dv = bold ? (italic ? "DejaVuSans-BoldOblique.ttf" : "DejaVuSans-Bold.ttf")
                        : (italic ? "DejaVuSans-Oblique.ttf" : "DejaVuSans.ttf");
  candidates.push_back(std::string("/usr/share/fonts/truetype/dejavu/") + dv);
  candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  candidates.push_back("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  for (auto& c : candidates)
    if (fileExists(c)) return c;
  return std::string();
}

enum class BitmapFace { None, System, SansSerif };

BitmapFace bitmapFace(const char* name) {
  if (strcasecmp(name, "System") == 0) return BitmapFace::System;
  if (strcasecmp(name, "Helv") == 0 || strcasecmp(name, "MS Sans Serif") == 0) return BitmapFace::SansSerif;
  return BitmapFace::None;
}

constexpr int kSystemCell = 16, kSystemAveWidth = 7, kSystemMaxWidth = 14, kSystemAlphabet = 416;
constexpr int kSansSerifSmallestEm = 11, kSansSerifSmallestCell = 13;

FT_Int32 hinting(const RealFont& f) { return f.aliased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT; }

// The pixel advance of the letters A-Z and a-z at the face's current size.
int alphabetAdvance(const RealFont& f) {
  int sum = 0;
  for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; *c; ++c)
    if (FT_Load_Char(f.face, FT_ULong(*c), FT_LOAD_DEFAULT | hinting(f)) == 0)
      sum += int((f.face->glyph->advance.x + 32) >> 6);
  return sum;
}

std::shared_ptr<RealFont> realizeLocked(const LOGFONTA& lf, const std::string& reported) {
  std::string key = std::string(lf.lfFaceName) + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(lf.lfWidth) +
                    "|" + std::to_string(lf.lfWeight) + "|" + std::to_string(lf.lfItalic) + "|" +
                    std::to_string(lf.lfUnderline) + "|" + std::to_string(lf.lfStrikeOut) + "|" +
                    std::to_string(lf.lfPitchAndFamily) + "|" + std::to_string(lf.lfQuality);
  auto& fonts = fontCache();
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  auto rf = std::make_shared<RealFont>();
  rf->reportedFace = reported;
  rf->weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  rf->italic = lf.lfItalic;
  rf->underline = lf.lfUnderline;
  rf->strikeOut = lf.lfStrikeOut;
  rf->aliased = lf.lfQuality == NONANTIALIASED_QUALITY;
  const BitmapFace bitmap = bitmapFace(lf.lfFaceName);
  // A bitmap face neither shrinks below its smallest size nor narrows below its natural width.
  LONG height = lf.lfHeight, width = lf.lfWidth;
  if (bitmap != BitmapFace::None) {
    rf->aliased = true;
    width = 0;
  }
  if (bitmap == BitmapFace::System) {
    height = kSystemCell;
  } else if (bitmap == BitmapFace::SansSerif) {
    if (height < 0 ? -height < kSansSerifSmallestEm : height <= kSansSerifSmallestCell) height = -kSansSerifSmallestEm;
  }
  if (!sLibrary && FT_Init_FreeType(&sLibrary) != 0) sLibrary = nullptr;
  std::string file = fontFile(lf);
  if (sLibrary && !file.empty()) rf->face = openFace(file);
  double upem = 2048, winAsc = 1854, winDesc = 434, lineGap = 67, hheaAsc = 1854, hheaDesc = 434, avg = 1176;
  double bboxW = 4096;
  if (rf->face) {
    upem = rf->face->units_per_EM;
    hheaAsc = rf->face->ascender;
    hheaDesc = -rf->face->descender;
    winAsc = hheaAsc;
    winDesc = hheaDesc;
    bboxW = double(rf->face->bbox.xMax - rf->face->bbox.xMin);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(rf->face, FT_SFNT_OS2));
    if (os2) {
      winAsc = os2->usWinAscent;
      winDesc = os2->usWinDescent;
      avg = os2->xAvgCharWidth;
    }
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(rf->face, FT_SFNT_HHEA));
    lineGap = hhea ? hhea->Line_Gap : 0;
    rf->fixedPitch = FT_IS_FIXED_WIDTH(rf->face);
  }
  double em;
  if (height < 0) em = -double(height);
  else em = (height > 0 ? height : 16) * upem / (winAsc + winDesc);
  double scale = em / upem;
  double ascF = winAsc * scale, descF = winDesc * scale;
  if (height > 0) {
    rf->ascent = int(std::lround(ascF));
    rf->descent = height - rf->ascent;
  } else {
    rf->ascent = int(std::ceil(ascF - 0.02));
    rf->descent = int(std::ceil(descF - 0.02));
  }
  rf->height = rf->ascent + rf->descent;
  rf->internalLeading = std::max(0, rf->height - int(std::lround(em)));
  double extra = lineGap - ((winAsc + winDesc) - (hheaAsc + hheaDesc));
  rf->externalLeading = std::max(0, int(std::lround(extra * scale)));
  double naturalAvg = avg * scale;
  double xscale = 1.0;
  if (width > 0 && naturalAvg > 0) xscale = width / naturalAvg;
  rf->aveCharWidth = width > 0 ? int(width) : std::max(1, int(std::lround(naturalAvg)));
  rf->maxCharWidth = std::max(1, int(std::lround(bboxW * scale * xscale)));
  if (rf->face) {
    FT_F26Dot6 h = FT_F26Dot6(std::lround(em * 64)), w = FT_F26Dot6(std::lround(em * xscale * 64));
    FT_Set_Char_Size(rf->face, std::max<FT_F26Dot6>(w, 16), std::max<FT_F26Dot6>(h, 16), 72, 72);
    if (bitmap == BitmapFace::System) {
      // Narrow the glyphs until the alphabet has the width of the real face's.
      for (int pass = 0; pass < 4; ++pass) {
        const int alphabet = alphabetAdvance(*rf);
        if (alphabet <= 0 || std::abs(alphabet - kSystemAlphabet) <= 2) break;
        xscale *= double(kSystemAlphabet) / alphabet;
        w = FT_F26Dot6(std::lround(em * xscale * 64));
        FT_Set_Char_Size(rf->face, std::max<FT_F26Dot6>(w, 16), std::max<FT_F26Dot6>(h, 16), 72, 72);
      }
      rf->aveCharWidth = kSystemAveWidth;
      rf->maxCharWidth = kSystemMaxWidth;
    }
    rf->underlinePos = std::max(1, int(std::lround(-rf->face->underline_position * scale)));
    rf->underlineThickness = std::max(1, int(std::lround(rf->face->underline_thickness * scale)));
  }
  rf->strikePos = std::max(1, int(std::lround(rf->ascent * 0.3)));
  fonts.emplace(key, rf);
  return rf;
}

std::shared_ptr<const Glyph> glyphLocked(RealFont& f, unsigned char c) {
  auto it = f.glyphs.find(c);
  if (it != f.glyphs.end()) return it->second;
  auto g = std::make_shared<Glyph>();
  FT_Int32 flags = FT_LOAD_RENDER | hinting(f);
  if (f.face && FT_Load_Char(f.face, platform::unicodeOfAnsi(c), flags) == 0) {
    FT_GlyphSlot s = f.face->glyph;
    g->left = s->bitmap_left;
    g->top = s->bitmap_top;
    g->width = int(s->bitmap.width);
    g->rows = int(s->bitmap.rows);
    g->advance = int((s->advance.x + 32) >> 6);
    g->coverage.resize(size_t(g->width) * g->rows);
    for (int y = 0; y < g->rows; ++y)
      for (int x = 0; x < g->width; ++x) {
        uint8_t v;
        if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (s->bitmap.buffer[y * s->bitmap.pitch + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        else
          v = s->bitmap.buffer[y * s->bitmap.pitch + x];
        g->coverage[size_t(y) * g->width + x] = v;
      }
  } else {
    g->advance = f.aveCharWidth;
  }
  if (f.fixedPitch) g->advance = std::max(g->advance, 1);
  f.glyphs.emplace(c, g);
  return g;
}

// A font and the glyphs of one string, gathered under the text lock.
struct Run {
  std::shared_ptr<RealFont> font;
  std::vector<std::shared_ptr<const Glyph>> glyphs;
  std::vector<int> advances;
  int width = 0;
};

std::shared_ptr<RealFont> realize(Font* f) {
  if (!f) f = stockFont(SYSTEM_FONT);
  std::lock_guard<std::mutex> hold(sText);
  if (!f->real) f->real = realizeLocked(f->lf, f->reportedFace);
  return f->real;
}

std::atomic<int64_t> sMeasuredCharacters{0};  // platform::measuredCharacters()

Run layout(Dc* dc, const char* s, int n, const INT* dx) {
  sMeasuredCharacters.fetch_add(n, std::memory_order_relaxed);
  Run r;
  r.font = realize(dc->st.font);
  std::lock_guard<std::mutex> hold(sText);
  r.glyphs.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    auto g = glyphLocked(*r.font, static_cast<unsigned char>(s[i]));
    int adv = dx ? dx[i] : g->advance + dc->st.charExtra;
    r.glyphs.push_back(std::move(g));
    r.advances.push_back(adv);
    r.width += adv;
  }
  return r;
}

inline uint32_t blend(uint32_t dst, uint32_t fg, unsigned a) {
  if (a >= 255) return fg;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int d = (dst >> sh) & 0xff, f = (fg >> sh) & 0xff;
    int v = d + ((f - d) * int(a) + 127) / 255;
    out |= uint32_t(v & 0xff) << sh;
  }
  return out;
}

std::mutex sRecordLock;
std::deque<platform::TextRecord> sRecords;
constexpr size_t kMaxRecords = 20000;

// The box of the pixels the run's glyphs cover, for a run whose cell box is `box`.
RECT inkBox(const Run& run, const RECT& box) {
  RECT ink{0, 0, 0, 0};
  bool any = false;
  int pen = box.left;
  const int baseline = box.top + run.font->ascent;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const Glyph& g = *run.glyphs[i];
    if (g.width > 0 && g.rows > 0) {
      const RECT r{pen + g.left, baseline - g.top, pen + g.left + g.width, baseline - g.top + g.rows};
      if (!any) ink = r;
      ink = RECT{std::min(ink.left, r.left), std::min(ink.top, r.top), std::max(ink.right, r.right),
                 std::max(ink.bottom, r.bottom)};
      any = true;
    }
    pen += run.advances[i];
  }
  return ink;
}

void record(Dc* dc, const char* s, int n, int x, int y, const RECT& box, const Run& run) {
  if (!drawingLogged()) return;
  platform::TextRecord r;
  r.hdc = dcHandle(dc);
  r.hwnd = dc->hwnd;
  r.wholeWindow = dc->wholeWindow;
  r.text.assign(s, size_t(n));
  r.x = x;
  r.y = y;
  r.box = box;
  r.ink = inkBox(run, box);
  Font* f = dc->st.font ? dc->st.font : stockFont(SYSTEM_FONT);
  r.face = f->reportedFace;
  r.height = f->lf.lfHeight;
  r.weight = f->lf.lfWeight;
  r.textColor = dc->st.textColor;
  r.bkColor = dc->st.bkColor;
  r.bkMode = dc->st.bkMode;
  std::lock_guard<std::mutex> hold(sRecordLock);
  sRecords.push_back(std::move(r));
  while (sRecords.size() > kMaxRecords) sRecords.pop_front();
}

// Draws a laid-out run with its cell's top-left corner at (left, top) in canvas coordinates.
// underlineIndex >= 0 underlines that one character (menu and button prefixes).
void paintRun(DrawTarget& t, const Run& run, int left, int top, const RECT& clip, uint32_t color, bool glyphs,
              int underlineIndex) {
  const RealFont& f = *run.font;
  int baseline = top + f.ascent;
  int pen = left;
  auto hline = [&](int x0, int x1, int y, int thick) {
    for (int yy = y; yy < y + thick; ++yy)
      for (int x = x0; x < x1; ++x)
        if (x >= clip.left && x < clip.right && yy >= clip.top && yy < clip.bottom) t.canvas.set(x, yy, color);
  };
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const Glyph& g = *run.glyphs[i];
    if (glyphs) {
      int gx = pen + g.left, gy = baseline - g.top;
      for (int y = 0; y < g.rows; ++y) {
        int cy = gy + y;
        if (cy < clip.top || cy >= clip.bottom) continue;
        for (int x = 0; x < g.width; ++x) {
          int cx = gx + x;
          if (cx < clip.left || cx >= clip.right) continue;
          unsigned a = g.coverage[size_t(y) * g.width + x];
          if (a) t.canvas.set(cx, cy, blend(t.canvas.get(cx, cy), color, a));
        }
      }
    }
    if (int(i) == underlineIndex) hline(pen, pen + run.advances[i], baseline + f.underlinePos, f.underlineThickness);
    pen += run.advances[i];
  }
  if (glyphs && f.underline) hline(left, pen, baseline + f.underlinePos, f.underlineThickness);
  if (glyphs && f.strikeOut) hline(left, pen, baseline - f.strikePos, f.underlineThickness);
}

bool extTextOut(Dc* dc, int x, int y, UINT options, const RECT* rect, const char* s, int n, const INT* dx) {
  if (n < 0) return false;
  Run run = layout(dc, s ? s : "", s ? n : 0, dx);
  const RealFont& f = *run.font;
  UINT align = dc->st.textAlign;
  if (align & TA_UPDATECP) {
    x = dc->st.pos.x;
    y = dc->st.pos.y;
  }
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER) left = x - run.width / 2;
  else if (align & TA_RIGHT) left = x - run.width;
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE) top = y - f.ascent;
  else if (align & TA_BOTTOM) top = y - f.height;
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      dc->st.pos.x = x - run.width;
    } else {
      dc->st.pos.x = x + run.width;
    }
  }
  RECT box{devX(dc, left), devY(dc, top), devX(dc, left + run.width), devY(dc, top + f.height)};
  if (n > 0) record(dc, s, n, x, y, box, run);
  DrawTarget t;
  if (!lockTarget(dc, t)) return true;
  RECT clip = t.clip;
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    RECT r = normalized(RECT{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy});
    if (options & ETO_OPAQUE) {
      RECT o = intersect(r, t.clip);
      uint32_t bk = pixelFromColorref(dc->st.bkColor);
      for (int yy = o.top; yy < o.bottom; ++yy)
        for (int xx = o.left; xx < o.right; ++xx) t.canvas.set(xx, yy, bk);
    }
    if (options & ETO_CLIPPED) clip = intersect(clip, r);
  }
  int cl = left + t.dx, ct = top + t.dy;
  if (dc->st.bkMode == OPAQUE && n > 0) {
    RECT o = intersect(RECT{cl, ct, cl + run.width, ct + f.height}, clip);
    uint32_t bk = pixelFromColorref(dc->st.bkColor);
    for (int yy = o.top; yy < o.bottom; ++yy)
      for (int xx = o.left; xx < o.right; ++xx) t.canvas.set(xx, yy, bk);
  }
  paintRun(t, run, cl, ct, clip, pixelFromColorref(dc->st.textColor), true, -1);
  return true;
}

}  // namespace
}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

std::vector<platform::TextRecord> platform::recordedTexts(HWND hwnd) {
  std::lock_guard<std::mutex> hold(sRecordLock);
  std::vector<TextRecord> out;
  for (auto& r : sRecords)
    if (!hwnd || r.hwnd == hwnd) out.push_back(r);
  return out;
}

int64_t platform::measuredCharacters() { return sMeasuredCharacters.load(std::memory_order_relaxed); }

void platform::clearRecordedTexts() {
  std::lock_guard<std::mutex> hold(sRecordLock);
  sRecords.clear();
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (!text && count > 0) || count < 0) return FALSE;
  return extTextOut(dc, x, y, 0, nullptr, text, count, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (!text && count > 0)) return FALSE;
  return extTextOut(dc, x, y, options, rect, text, int(count), dx) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  Run run = layout(dc, text ? text : "", count, nullptr);
  size->cx = run.width;
  size->cy = run.font->height;
  return TRUE;
}

BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT partialExtents,
                           LPSIZE size) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  Run run = layout(dc, text ? text : "", count, nullptr);
  int extent = 0, fitting = 0;
  for (int i = 0; i < count; ++i) {
    extent += run.advances[size_t(i)];
    if (partialExtents) partialExtents[i] = extent;
    if (extent <= maxExtent && fitting == i) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  size->cx = run.width;
  size->cy = run.font->height;
  return TRUE;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !tm) return FALSE;
  auto f = realize(dc->st.font);
  std::memset(tm, 0, sizeof *tm);
  tm->tmHeight = f->height;
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmInternalLeading = f->internalLeading;
  tm->tmExternalLeading = f->externalLeading;
  tm->tmAveCharWidth = f->aveCharWidth;
  tm->tmMaxCharWidth = f->maxCharWidth;
  tm->tmWeight = f->weight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->italic;
  tm->tmUnderlined = f->underline;
  tm->tmStruckOut = f->strikeOut;
  // The low bit set means a variable pitch font (the documented inversion).
  tm->tmPitchAndFamily = BYTE((f->fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                              (dc->st.font ? (dc->st.font->lf.lfPitchAndFamily & 0xF0) : FF_SWISS));
  tm->tmCharSet = ANSI_CHARSET;
  return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR face) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return 0;
  Font* f = dc->st.font ? dc->st.font : stockFont(SYSTEM_FONT);
  const std::string& name = f->reportedFace;
  if (!face) return int(name.size()) + 1;
  if (count <= 0) return 0;
  int n = std::min<int>(count - 1, int(name.size()));
  std::memcpy(face, name.data(), size_t(n));
  face[n] = 0;
  return n + 1;
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !widths || last < first || last > 255) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    char ch = char(c);
    Run run = layout(dc, &ch, 1, nullptr);
    widths[c - first] = run.width;
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// DrawTextA.

namespace {

struct DtLine {
  std::string text;
  int prefix = -1;  // index of the underlined character
  int width = 0;
};

int measure(Dc* dc, const std::string& s) {
  if (s.empty()) return 0;
  return layout(dc, s.data(), int(s.size()), nullptr).width;
}

// A word (begin, end in para) wider than the line, as a multiline edit control breaks it: its
// head is cut off as a word of its own, after the last '/' or '\' that still fits (a path breaks
// between its folders), or else after the most characters that fit, one at least. The rest
// follows as the next word, broken again in its turn.
void breakLongWord(Dc* dc, const std::string& para, std::vector<std::pair<size_t, size_t>>& words, size_t index,
                   int width) {
  const auto [begin, end] = words[index];
  if (end - begin < 2 || measure(dc, para.substr(begin, end - begin)) <= width) return;
  size_t fits = 1, tooMany = end - begin;  // fits characters fit, tooMany do not
  while (tooMany - fits > 1) {
    const size_t middle = (fits + tooMany) / 2;
    (measure(dc, para.substr(begin, middle)) <= width ? fits : tooMany) = middle;
  }
  size_t cut = begin + fits;
  const size_t separator = para.substr(begin, fits).find_last_of("/\\");
  if (separator != std::string::npos && separator > 0) cut = begin + separator + 1;
  words[index].second = cut;
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(index) + 1, {cut, end});
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return 0;
  if (!text) text = "";
  std::string src = count < 0 ? std::string(text) : std::string(text, size_t(count));
  auto font = realize(dc->st.font);
  int lineHeight = font->height;

  // Prefix characters: "&x" underlines x, "&&" is a literal '&'.
  std::string plain;
  int prefixAt = -1;
  if (format & DT_NOPREFIX) {
    plain = src;
  } else {
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == '&' && i + 1 < src.size()) {
        ++i;
        if (src[i] != '&') prefixAt = int(plain.size());
      } else if (src[i] == '&') {
        continue;
      }
      plain.push_back(src[i]);
    }
  }
  if (format & DT_EXPANDTABS) {
    std::string e;
    for (char c : plain) {
      if (c == '\t') {
        do e.push_back(' ');
        while (e.size() % 8);
      } else {
        e.push_back(c);
      }
    }
    plain = e;
  }

  // Lines.
  std::vector<DtLine> lines;
  int rectWidth = rect->right - rect->left;
  auto addLine = [&](const std::string& s, size_t startInPlain) {
    DtLine l;
    l.text = s;
    if (prefixAt >= int(startInPlain) && prefixAt < int(startInPlain + s.size())) l.prefix = prefixAt - int(startInPlain);
    l.width = measure(dc, s);
    lines.push_back(l);
  };
  if (format & DT_SINGLELINE) {
    std::string s;
    for (char c : plain)
      if (c != '\r' && c != '\n') s.push_back(c);
    addLine(s, 0);
  } else {
    size_t start = 0;
    while (start <= plain.size()) {
      size_t nl = plain.find('\n', start);
      size_t end = nl == std::string::npos ? plain.size() : nl;
      std::string para = plain.substr(start, end - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if ((format & DT_WORDBREAK) && measure(dc, para) > rectWidth) {
        // Greedy wrap at blanks; a word wider than the rectangle stays whole on its own line, or
        // is broken within as an edit control breaks it (DT_EDITCONTROL).
        std::vector<std::pair<size_t, size_t>> words;
        for (size_t p = 0; p < para.size();) {
          while (p < para.size() && para[p] == ' ') ++p;
          if (p >= para.size()) break;
          size_t e = para.find(' ', p);
          if (e == std::string::npos) e = para.size();
          words.emplace_back(p, e);
          p = e;
        }
        size_t first = 0;
        while (first < words.size()) {
          if (format & DT_EDITCONTROL) breakLongWord(dc, para, words, first, rectWidth);
          size_t last = first;
          while (last + 1 < words.size() &&
                 measure(dc, para.substr(words[first].first, words[last + 1].second - words[first].first)) <= rectWidth)
            ++last;
          addLine(para.substr(words[first].first, words[last].second - words[first].first), start + words[first].first);
          first = last + 1;
        }
        if (words.empty()) addLine("", start);
      } else {
        addLine(para, start);
      }
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  if ((format & DT_END_ELLIPSIS) && lines.size() == 1 && lines[0].width > rectWidth) {
    std::string s = lines[0].text;
    while (!s.empty() && measure(dc, s + "...") > rectWidth) s.pop_back();
    lines[0].text = s + "...";
    lines[0].width = measure(dc, lines[0].text);
  }

  int total = lineHeight * int(lines.size());
  int maxWidth = 0;
  for (auto& l : lines) maxWidth = std::max(maxWidth, l.width);
  if (format & DT_CALCRECT) {
    rect->right = rect->left + maxWidth;
    rect->bottom = rect->top + total;
    return total;
  }

  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  bool hidePrefix = (format & DT_HIDEPREFIX) != 0, prefixOnly = (format & DT_PREFIXONLY) != 0;
  for (auto& l : lines) {
    // As an edit control, no line is shown in part: the text ends with the last whole line.
    if ((format & DT_EDITCONTROL) && !(format & (DT_NOCLIP | DT_SINGLELINE)) && y + lineHeight > rect->bottom) break;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rectWidth - l.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - l.width;
    Run run = layout(dc, l.text.data(), int(l.text.size()), nullptr);
    if (!prefixOnly && !l.text.empty())
      record(dc, l.text.data(), int(l.text.size()), x, y,
             RECT{devX(dc, x), devY(dc, y), devX(dc, x + l.width), devY(dc, y + lineHeight)}, run);
    DrawTarget t;
    if (lockTarget(dc, t)) {
      RECT clip = t.clip;
      if (!(format & DT_NOCLIP))
        clip = intersect(clip, RECT{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy});
      int cl = x + t.dx, ct = y + t.dy;
      if (dc->st.bkMode == OPAQUE && !prefixOnly && !l.text.empty()) {
        RECT o = intersect(RECT{cl, ct, cl + l.width, ct + lineHeight}, clip);
        uint32_t bk = pixelFromColorref(dc->st.bkColor);
        for (int yy = o.top; yy < o.bottom; ++yy)
          for (int xx = o.left; xx < o.right; ++xx) t.canvas.set(xx, yy, bk);
      }
      paintRun(t, run, cl, ct, clip, pixelFromColorref(dc->st.textColor), !prefixOnly, hidePrefix ? -1 : l.prefix);
    }
    y += lineHeight;
  }
  if (format & (DT_VCENTER | DT_BOTTOM)) return (format & DT_SINGLELINE) ? y - rect->top : total;
  return total;
}
