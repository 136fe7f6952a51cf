// The driver icon drawn into a bitmap and read back by pixels: the front ring, the cone and the
// dust cap where the projection puts them and in their shades, at two sizes, the magnet hidden
// face-on, the outline in the current pen, and the degenerate picture of a driver of no size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/frame_gdi.h"
#include "design/driver_icon.h"
#include "platform/png.h"
#include "testkit/testkit.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(164, 164, 164);
constexpr COLORREF kMidGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr double kPi = 3.14159265358979323846;

class DriverIcon : public ::testing::Test {
 protected:
  static constexpr int kSize = 200;
  static constexpr int kCentre = 100;

  void SetUp() override {
    createSharedGdiObjects();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, kSize, kSize);  // colour, not the memory DC's monochrome
    ReleaseDC(nullptr, screen);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, kSize, kSize};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    deleteSharedGdiObjects();
  }

  void draw(float scale) {
    gDriverIconScale[0] = scale;
    buildDriverIconMesh(dc_, 1, 0);
    renderDriverIcon(dc_, 0, 0, 0, kCentre, kCentre, 620, 1, 0);
  }

  // The pixel at screen radius r in the middle of ring segment `segment`, away from the radial
  // outlines between the quadrilaterals.
  COLORREF at(double r, int segment) const {
    const double angle = (segment + 0.5) * 11.25 * kPi / 180.0;
    const int x = static_cast<int>(std::lround(kCentre - r * std::cos(angle)));
    const int y = static_cast<int>(std::lround(kCentre - r * std::sin(angle)));
    return GetPixel(dc_, x, y);
  }

  void savePng(const char* name) const {
    std::vector<std::uint32_t> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        pixels[y * kSize + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
    const auto path = testkit::pictureFolder() / name;
    EXPECT_TRUE(platform::writePng(path.string().c_str(), kSize, kSize, pixels.data()));
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

// Screen radius of a ring of radius rho at depth z, seen from 620.
double projected(double rho, double z) { return 500.0 * rho / (620.0 + z); }

TEST_F(DriverIcon, FaceOnPictureAtTwoSizes) {
  for (float scale : {60.0f, 25.0f}) {
    SCOPED_TRACE(scale);
    RECT all{0, 0, kSize, kSize};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(scale);
    const double r = scale;
    const double outer = projected(1.2 * r, -0.05 * r);           // front ring, outside
    const double ringInner = projected(0.833 * 1.2 * r, -0.05 * r);
    const double coneOuter = projected(r, 0);                       // hidden under the frame face
    const double capOuter = projected(1.2 * r / 3, r / 3);
    const double coneInner = projected(r / 3, 0.4 * r);
    if (scale == 60.0f) {
      EXPECT_NEAR(outer, 58.3, 0.1);  // 500 x 72 / 617
    }
    ASSERT_LT(coneInner, capOuter);  // the dust cap covers the cone's inner edge and the pole
    for (int segment : {0, 5, 11, 20, 29}) {
      SCOPED_TRACE(segment);
      EXPECT_EQ(at(outer + 3, segment), kWhite);
      EXPECT_EQ(at(0.5 * (outer + ringInner), segment), kGrey);        // front ring
      EXPECT_EQ(at(0.5 * (coneOuter + capOuter) - 1, segment), kMidGrey);  // cone
    }
    // The ring's outer edge is outlined with the current (black) pen; nothing of the dark-grey
    // magnet shows.
    int black = 0, dark = 0, capGrey = 0, capCone = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        const double radius = std::hypot(x - kCentre, y - kCentre);
        if (c == kBlack && std::abs(radius - outer) < 1.5) {
          ++black;
        }
        if (c == RGB(64, 64, 64)) ++dark;
        if (radius < capOuter - 2.5) {  // the dust cap: grey between its outlines, no cone
          capGrey += c == kGrey;
          capCone += c == kMidGrey;
        }
        if (radius > outer + 2.5) {  // truncation moves the left and top edges out by a pixel
          ASSERT_EQ(c, kWhite) << x << "," << y;
        }
      }
    EXPECT_GT(black, 4 * outer);  // most of the circumference 2 pi outer
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(capCone, 0);
    EXPECT_GT(capGrey, 0.2 * capOuter * capOuter);  // the interior between the radial outlines
    if (scale == 60.0f) savePng("driver_icon_60.png");
  }
}

TEST_F(DriverIcon, RestoresTheBrushAndIgnoresOtherModels) {
  HBRUSH mine = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ before = SelectObject(dc_, mine);
  draw(40.0f);
  EXPECT_EQ(SelectObject(dc_, before), mine);
  DeleteObject(mine);

  RECT all{0, 0, kSize, kSize};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  renderDriverIcon(dc_, 0, 0, 0, kCentre, kCentre, 620, 2, 0);
  renderDriverIcon(dc_, 0, 0, 0, kCentre, kCentre, 620, 1, kDriverIconInstances);
  buildDriverIconMesh(dc_, 1, -1);
  for (int x = 0; x < kSize; x += 7) EXPECT_EQ(GetPixel(dc_, x, kCentre), kWhite);
}

TEST_F(DriverIcon, NoSizeDrawsOnlyAtTheCentre) {
  draw(0.0f);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (std::abs(x - kCentre) > 1 || std::abs(y - kCentre) > 1) {
        ASSERT_EQ(GetPixel(dc_, x, y), kWhite);
      }
}

}  // namespace
