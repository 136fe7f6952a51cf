// The reference/measurement level meter read back pixel by pixel in the controls of the two
// dialogs that show it, and the impulse-file dialog record as a save dialog shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/frame_gdi.h"
#include "measure/impulse_files.h"
#include "measure/level_meter.h"
#include "resources/room_eq_dialog.h"
#include "testkit/testkit.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int kColumnX[2] = {5, 22};   // the left ("In"/"Ri") and right ("Ref"/"Li") column
constexpr int kColumnWidth = 13;

// The ramp colours from the bottom segment up.
constexpr uint32_t kSegmentColours[18] = {0x00E400, 0x40FF00, 0x60FF00, 0x80FF00, 0xA4FF00, 0xC4FF00,
                                          0xE4FF00, 0xFFFF00, 0xFFE400, 0xFFC000, 0xFFA400, 0xFF8000,
                                          0xFF6000, 0xFF4000, 0xFF2000, 0xE40000, 0xC40000, 0x800000};

// The meter in each of the two dialogs that show it, built from their own templates: the
// control's size and the captions' places are the dialogs' own.
struct MeterDialog {
  const char* testName;
  const char* templateName;
  bool child;   // the MLS page is a child of the control dialog's tab
  int captionIds[2];
  const char* captions[2];
  const char* picture;
};
constexpr MeterDialog kDialogs[] = {
    {"RoomEq", "Room_EQ", false, {101, 102}, {"Ri", "Li"}, "level_meter_room_eq.png"},
    {"MlsPage", "TAB_MLS_Acquire", true, {83, 84}, {"In", "Ref"}, "level_meter_mls_page.png"},
};

INT_PTR CALLBACK quietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// One column read from the pixels, bottom up: the interiors between the black segment edges.
struct Column {
  std::vector<uint32_t> interiors;   // each segment's inside colour, bottom segment first
  std::vector<int> tops;             // the row of each segment's top edge line
  int bottomEdge = -1;               // the row of the bottom segment's lower edge line
};

class LevelMeter : public ::testing::TestWithParam<MeterDialog> {
 protected:
  void SetUp() override {
    ui.start();
    const MeterDialog& d = GetParam();
    ui.run([&] {
      createSharedGdiObjects();
      if (d.child)
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 400, 760, nullptr, nullptr, nullptr,
                               nullptr);
      dialog = CreateDialogParamA(nullptr, d.templateName, host, quietDialogProc, 0);
      ShowWindow(dialog, SW_SHOW);
      meter = GetDlgItem(dialog, room_eq_dialog::kLevelMeter);   // the same id on the MLS page
    });
    ASSERT_NE(meter, nullptr);
  }
  void TearDown() override {
    ui.run([this] {
      DestroyWindow(dialog);
      if (host) DestroyWindow(host);
      deleteSharedGdiObjects();
    });
    ui.stop();
  }

  RECT client() {
    RECT r{};
    ui.run([&] { GetClientRect(meter, &r); });
    return r;
  }

  // Walks up the middle of a column from the control's bottom row: every segment lies whole
  // inside the control, edge lines black, insides of at least two rows.
  Column readColumn(int x) {
    const RECT r = client();
    const int mid = x + kColumnWidth / 2;
    Column c;
    int y = r.bottom - 1;
    while (y >= 0 && (ui.pixel(meter, mid, y) & 0xFFFFFF) != kBlack) --y;
    c.bottomEdge = y;
    while (y > 0) {
      int top = y - 1;
      while (top >= 0 && (ui.pixel(meter, mid, top) & 0xFFFFFF) != kBlack) --top;
      if (top < 0 || y - top - 1 < 2) break;   // no further segment: the rule or the control's top
      const uint32_t inside = ui.pixel(meter, mid, top + 1) & 0xFFFFFF;
      for (int row = top + 1; row < y; ++row) EXPECT_EQ(ui.pixel(meter, mid, row) & 0xFFFFFF, inside) << row;
      EXPECT_EQ(ui.pixel(meter, x, top + 1) & 0xFFFFFF, kBlack) << "left edge of segment " << c.tops.size();
      EXPECT_EQ(ui.pixel(meter, x + kColumnWidth - 1, top + 1) & 0xFFFFFF, kBlack);
      c.interiors.push_back(inside);
      c.tops.push_back(top);
      y = top;
    }
    return c;
  }

  // Lit segments of a column from the bottom, each checked for its own ramp colour.
  int litSegments(int x) {
    const Column c = readColumn(x);
    EXPECT_EQ(c.interiors.size(), 18u) << "segments inside the control";
    int lit = 0;
    for (std::size_t k = 0; k < c.interiors.size(); ++k) {
      if (c.interiors[k] == kWhite) continue;
      EXPECT_EQ(c.interiors[k], kSegmentColours[k]) << "segment " << k;
      EXPECT_EQ(lit, static_cast<int>(k)) << "segments light from the bottom without gaps";
      ++lit;
    }
    return lit;
  }

  testkit::UiThread ui;
  HWND host = nullptr;
  HWND dialog = nullptr;
  HWND meter = nullptr;
};

TEST_P(LevelMeter, SegmentsLightFromTwoPerSegmentWithTheMeasuredLevelOnTheLeft) {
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
    EXPECT_EQ(litSegments(kColumnX[0]), c.left);
    EXPECT_EQ(litSegments(kColumnX[1]), c.right);
  }
}

// At full scale all 18 segments of both columns show inside the control, evenly spaced, with the
// rule above the top one and the captions under their columns.
TEST_P(LevelMeter, FullScaleShowsEverySegmentAndTheRuleInsideTheControl) {
  const MeterDialog& d = GetParam();
  ui.run([&] { drawRefInLevelMeter(meter, 34.0f, 34.0f); });
  const RECT r = client();
  Column columns[2];
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    columns[side] = readColumn(kColumnX[side]);
    const Column& c = columns[side];
    ASSERT_EQ(c.interiors.size(), 18u);
    for (int k = 0; k < 18; ++k) EXPECT_EQ(c.interiors[k], kSegmentColours[k]) << k;
    const int pitch = c.bottomEdge - c.tops[0];
    EXPECT_GE(pitch, 4) << "a colour a person can see";
    for (int k = 1; k < 18; ++k) EXPECT_EQ(c.tops[k - 1] - c.tops[k], pitch) << k;
    EXPECT_LT(c.bottomEdge, r.bottom);
    EXPECT_GT(c.tops[17], 0);
  }
  EXPECT_EQ(columns[0].tops, columns[1].tops);
  // The rule: a black line across the whole control above the top segment, clear of it.
  int rule = columns[0].tops[17] - 1;
  while (rule >= 0 && (ui.pixel(meter, 1, rule) & 0xFFFFFF) != kBlack) --rule;
  ASSERT_GE(rule, 0) << "no rule above the segments";
  EXPECT_LT(rule, columns[0].tops[17] - 1);
  for (int x = 0; x < r.right; x += 3) EXPECT_EQ(ui.pixel(meter, x, rule) & 0xFFFFFF, kBlack) << x;

  // Captions under the meter, each under its own column.
  RECT meterRect{};
  ui.run([&] { GetWindowRect(meter, &meterRect); });
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(d.captions[side]);
    HWND caption = ui.control(dialog, d.captionIds[side]);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(ui.text(caption), d.captions[side]);
    RECT c{};
    ui.run([&] { GetWindowRect(caption, &c); });
    EXPECT_GE(c.top, meterRect.bottom);
    EXPECT_LT(c.top, meterRect.bottom + 10);
    const int middle = (c.left + c.right) / 2 - meterRect.left;
    EXPECT_GE(middle, kColumnX[side]);
    EXPECT_LE(middle, kColumnX[side] + kColumnWidth);
  }
  EXPECT_TRUE(ui.textFitProblems(dialog).empty());
  // The check repainted the dialog blank; the real dialogs redraw the meter on their paint.
  ui.run([&] { drawRefInLevelMeter(meter, 34.0f, 34.0f); });
  ui.writePng(dialog, testkit::pictureFolder() / d.picture);
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, LevelMeter, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.testName); });

TEST(ImpulseFileDialog, OffersTheFourKindsAndSavesCapturesAsRes) {
  testkit::UiThread ui;
  ui.start();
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
  ui.stop();
}

}  // namespace
