// The frame's shared fonts, pens and brushes.
#include "core/frame_gdi.h"

#include <array>

// Holds the pens, brushes and fonts that drawing code shares as global handles, so painting need
// not create its own. They start as null, are filled together by one creating call and are
// released together by one deleting call, which sets them back to null. Drawing has to happen
// between the two. Colours that belong to a numbered series come from constant tables whose index
// is also the index of the handle.
HFONT gFontHelv6 = nullptr;
HFONT gFontArial24Bold = nullptr;
HFONT gFontArial12 = nullptr;
HFONT gSystemFont = nullptr;
HPEN gPenBlack1 = nullptr;
HPEN gPenDarkRed1 = nullptr;
HPEN gPenBlue1 = nullptr;
HPEN gPenBlue2 = nullptr;
HPEN gPenGreen2 = nullptr;
HPEN gPenGreen1 = nullptr;
HPEN gPenRed2 = nullptr;
HPEN gPenMagenta4 = nullptr;
HPEN gPenMagenta2 = nullptr;
HPEN gMeterPens[kMeterPenCount] = {};
HBRUSH gBrushCyan = nullptr;
HBRUSH gBrushYellow = nullptr;
HBRUSH gBrushGrey = nullptr;
HBRUSH gBrushDarkGrey = nullptr;
HBRUSH gBrushMidGrey = nullptr;
HBRUSH gBrushWhite = nullptr;
HBRUSH gLevelBrushes[kRampBrushCount] = {};
HBRUSH gBlueRampBrushes[kRampBrushCount] = {};

namespace {

struct Rgb {
  BYTE r, g, b;
};

// clang-format off
constexpr std::array<Rgb, kMeterPenCount> kMeterColours = {
    {{0, 164, 0}, {192, 0, 0}, {0, 128, 255}, {255, 164, 0}, {255, 0, 255}, {128, 0, 128}}};

// Runs from dark red at index 0 through orange to full yellow at index 10, then to green at index
// 17. The array length is tied to the brush count, so extra entries do not compile, while omitted
// ones would silently become black.
constexpr std::array<Rgb, kRampBrushCount> kLevelColours = {
    {{128, 0, 0},   {196, 0, 0},   {228, 0, 0},   {255, 32, 0},  {255, 64, 0},  {255, 96, 0},
     {255, 128, 0}, {255, 164, 0}, {255, 192, 0}, {255, 228, 0}, {255, 255, 0}, {228, 255, 0},
     {196, 255, 0}, {164, 255, 0}, {128, 255, 0}, {96, 255, 0},  {64, 255, 0},  {0, 228, 0}}};

// Runs from dark blue through cyan at index 10 and ends in the same green as the level ramp.
constexpr std::array<Rgb, kRampBrushCount> kBlueRampColours = {
    {{0, 0, 128},   {0, 0, 196},   {0, 0, 228},   {0, 32, 255},  {0, 64, 255},  {0, 96, 255},
     {0, 128, 255}, {0, 164, 255}, {0, 196, 255}, {0, 228, 255}, {0, 255, 255}, {0, 255, 228},
     {0, 255, 196}, {0, 255, 164}, {0, 255, 128}, {0, 255, 96},  {0, 255, 64},  {0, 228, 0}}};
// clang-format on

HFONT createSwissFont(const char* face, int height, int width, int weight) {
  // A non-zero width makes GDI scale the glyphs to it instead of keeping the face's own
  // proportions for that height.
  return CreateFontA(height, width, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_SWISS, face);
}

// Takes the handle by reference so that the global itself becomes null. A null handle, from a
// failed creation or an earlier deletion, is skipped, which makes a second call harmless.
template <class Handle>
void deleteObject(Handle& object) {
  if (object != nullptr) DeleteObject(object);
  object = nullptr;
}

}  // namespace

// Overwrites the handles without releasing earlier ones, so a repeated call needs
// deleteSharedGdiObjects first. Results are not checked: an object that could not be created stays
// null.
void createSharedGdiObjects() {
  gFontHelv6 = createSwissFont("Helv", 6, 4, FW_THIN);
  gFontArial24Bold = createSwissFont("Arial", 24, 14, FW_BOLD);
  gFontArial12 = createSwissFont("Arial", 12, 5, FW_THIN);
  gSystemFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));

  gPenBlack1 = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  gPenDarkRed1 = CreatePen(PS_SOLID, 1, RGB(164, 0, 0));
  gPenBlue1 = CreatePen(PS_SOLID, 1, RGB(0, 0, 192));
  gPenBlue2 = CreatePen(PS_SOLID, 2, RGB(0, 0, 192));
  gPenGreen2 = CreatePen(PS_SOLID, 2, RGB(0, 164, 0));
  gPenGreen1 = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
  gPenRed2 = CreatePen(PS_SOLID, 2, RGB(192, 0, 0));
  gPenMagenta4 = CreatePen(PS_SOLID, 4, RGB(255, 0, 255));
  gPenMagenta2 = CreatePen(PS_SOLID, 2, RGB(255, 0, 255));
  for (int i = 0; i < kMeterPenCount; ++i)
    gMeterPens[i] = CreatePen(PS_SOLID, 5, RGB(kMeterColours[i].r, kMeterColours[i].g, kMeterColours[i].b));

  gBrushCyan = CreateSolidBrush(RGB(0, 255, 255));
  gBrushYellow = CreateSolidBrush(RGB(255, 255, 0));
  gBrushGrey = CreateSolidBrush(RGB(164, 164, 164));
  gBrushDarkGrey = CreateSolidBrush(RGB(64, 64, 64));
  gBrushMidGrey = CreateSolidBrush(RGB(128, 128, 128));
  gBrushWhite = CreateSolidBrush(RGB(255, 255, 255));
  // One loop can fill both ramps because they have the same number of steps.
  for (int i = 0; i < kRampBrushCount; ++i) {
    gLevelBrushes[i] = CreateSolidBrush(RGB(kLevelColours[i].r, kLevelColours[i].g, kLevelColours[i].b));
    gBlueRampBrushes[i] = CreateSolidBrush(RGB(kBlueRampColours[i].r, kBlueRampColours[i].g, kBlueRampColours[i].b));
  }
}

void deleteSharedGdiObjects() {
  // The list holds addresses, not handles, so deleteObject clears the globals and not copies of
  // them.
  for (HFONT* font : {&gFontHelv6, &gFontArial24Bold, &gFontArial12}) deleteObject(*font);
  // A stock object belongs to the system, so it is only forgotten here, not deleted.
  gSystemFont = nullptr;
  for (HPEN* pen : {&gPenBlack1, &gPenDarkRed1, &gPenBlue1, &gPenBlue2, &gPenGreen2, &gPenGreen1, &gPenRed2,
                    &gPenMagenta4, &gPenMagenta2})
    deleteObject(*pen);
  for (HPEN& pen : gMeterPens) deleteObject(pen);
  for (HBRUSH* brush : {&gBrushCyan, &gBrushYellow, &gBrushGrey, &gBrushDarkGrey, &gBrushMidGrey, &gBrushWhite})
    deleteObject(*brush);
  for (HBRUSH& brush : gLevelBrushes) deleteObject(brush);
  for (HBRUSH& brush : gBlueRampBrushes) deleteObject(brush);
}
