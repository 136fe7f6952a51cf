// The reference/measurement level meter read back pixel by pixel, and the impulse-file dialog
// record as a save dialog shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/frame_gdi.h"
#include "measure/impulse_files.h"
#include "measure/level_meter.h"
#include "testkit/testkit.h"

namespace {

constexpr int kMeterWidth = 40;
constexpr int kMeterHeight = 200;
constexpr uint32_t kWhite = 0xFFFFFF;

// The ramp colours from the bottom segment up.
constexpr uint32_t kSegmentColours[18] = {0x00E400, 0x40FF00, 0x60FF00, 0x80FF00, 0xA4FF00, 0xC4FF00,
                                          0xE4FF00, 0xFFFF00, 0xFFE400, 0xFFC000, 0xFFA400, 0xFF8000,
                                          0xFF6000, 0xFF4000, 0xFF2000, 0xE40000, 0xC40000, 0x800000};

class LevelMeter : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    ui.run([this] {
      createSharedGdiObjects();
      // The meter is a static control on a page, as on the MLS page and in the room equaliser.
      page = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 120, 260, nullptr, nullptr, nullptr,
                             nullptr);
      meter = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 20, 20, kMeterWidth, kMeterHeight, page, nullptr,
                              nullptr, nullptr);
    });
  }
  void TearDown() override {
    ui.run([this] {
      DestroyWindow(page);
      deleteSharedGdiObjects();
    });
    ui.stop();
  }

  // Lit segments of a column from the bottom, each checked for its own ramp colour; an unlit
  // segment is white inside and black on its outline.
  int litSegments(int columnX) {
    int lit = 0;
    for (int k = 0; k < 18; ++k) {
      const int top = kMeterHeight - 10 * k - 13;
      const uint32_t inside = ui.pixel(meter, columnX + 6, top + 5) & 0xFFFFFF;
      EXPECT_EQ(ui.pixel(meter, columnX, top + 5) & 0xFFFFFF, 0u) << "outline of segment " << k;
      if (inside == kWhite) continue;
      EXPECT_EQ(inside, kSegmentColours[k]) << "segment " << k;
      EXPECT_EQ(lit, k) << "segments light from the bottom without gaps";
      ++lit;
    }
    return lit;
  }

  testkit::UiThread ui;
  HWND page = nullptr;
  HWND meter = nullptr;
};

TEST_F(LevelMeter, SegmentsLightFromTwoPerSegmentWithTheMeasuredLevelOnTheLeft) {
  const struct {
    float in, ref;
    int left, right;
  } cases[] = {
      {0.0f, 0.0f, 1, 1},        // a level of exactly 0 reaches the first threshold
      {33.9f, 34.0f, 17, 18},
      {1000.0f, -0.01f, 18, 0},
      {10.0f, 2.0f, 6, 2},       // the measured level first, in the left ("In") column
      {1.99f, 4.0f, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " / " << c.ref);
    ui.run([&] { drawRefInLevelMeter(meter, c.in, c.ref); });
    EXPECT_EQ(litSegments(5), c.left);
    EXPECT_EQ(litSegments(22), c.right);
    // The rule across the top.
    EXPECT_EQ(ui.pixel(meter, 30, 11) & 0xFFFFFF, 0u);
  }
  ui.run([&] { drawRefInLevelMeter(meter, 21.0f, 9.0f); });
  ui.writePng(page, testkit::pictureFolder() / "level_meter.png");
}

TEST_F(LevelMeter, ImpulseFileDialogOffersTheFourKindsAndSavesCapturesAsRes) {
  std::strcpy(gImpulseFilePath, "/keep/this.res");
  gImpulseFileDialog.Flags = 0x1234;
  ui.run([] { setupImpulseFileDialog(nullptr); });
  const OPENFILENAMEA& d = gImpulseFileDialog;
  EXPECT_EQ(d.lStructSize, sizeof(OPENFILENAMEA));
  EXPECT_EQ(d.hwndOwner, nullptr);
  EXPECT_EQ(d.Flags, 0u);
  EXPECT_EQ(d.nFilterIndex, 0u);
  EXPECT_EQ(d.lpstrFile, nullptr);
  EXPECT_EQ(d.nMaxFile, 2048u);
  EXPECT_EQ(d.nMaxFileTitle, 2048u);
  EXPECT_STREQ(d.lpstrDefExt, "res");
  std::string filter;
  for (const char* p = d.lpstrFilter; *p; p += std::strlen(p) + 1) filter += std::string(p) + "|";
  EXPECT_EQ(filter, "MLS Impulse (*.RES)|*.res|Text Files (*.txt)|*.txt|WAV Files (*.wav)|*.wav|All Files (*.*)|*.*|");
  // The last path stays for the next dialog.
  EXPECT_STREQ(gImpulseFilePath, "/keep/this.res");
}

}  // namespace
