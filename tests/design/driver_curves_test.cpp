// Driver curve preparation: the efficiency check and the filling of holes (SPL of 1 dB or less,
// phase of exactly 0) on both grids, with the phase-wrap marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "core/window_handles.h"
#include "design/driver_curves.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

class DriverCurves : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override
  {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
    DriverRecord& d = *gCurrentDriver;
    setText(d.efficiencyText, "90");
    std::fill(std::begin(d.logSplDb), std::end(d.logSplDb), 90.0f);
    std::fill(std::begin(d.linSplDb), std::end(d.linSplDb), 90.0f);
    std::fill(std::begin(d.logPhaseDeg), std::end(d.logPhaseDeg), 45.0f);
    std::fill(std::begin(d.linPhaseDeg), std::end(d.linPhaseDeg), 45.0f);
  }
  void TearDown() override { platform::clearUiAutomation(); }

  std::vector<platform::MessageBoxRequest> boxes;
};

}  // namespace

// Efficiency above 50 dB is accepted; 50, less, or no number gives the box and changes nothing.
TEST_F(DriverCurves, EfficiencyMustExceedFiftyDb)
{
  DriverRecord& d = *gCurrentDriver;
  for (const char* text : {"50", "12", "", "dB"}) {
    SCOPED_TRACE(text);
    boxes.clear();
    setText(d.efficiencyText, text);
    d.logSplDb[5] = 0.0f;
    d.linPhaseDeg[5] = 0.0f;
    EXPECT_EQ(prepareDriverCurves(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Efficiency Error");
    EXPECT_EQ(boxes[0].caption, "OV MEssage");
    EXPECT_EQ(boxes[0].owner, gHbtEditorWindow);
    EXPECT_EQ(boxes[0].flags & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(d.logSplDb[5], 0.0f);
    EXPECT_EQ(d.linPhaseDeg[5], 0.0f);
  }
  boxes.clear();
  setText(d.efficiencyText, "50.1");
  EXPECT_EQ(prepareDriverCurves(), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(d.logSplDb[5], 90.0f);
  EXPECT_EQ(d.linPhaseDeg[5], 45.0f);
}

// SPL holes (1 dB or less) on both grids: leading, inner and trailing runs.
TEST_F(DriverCurves, SplHolesAreFilled)
{
  DriverRecord& d = *gCurrentDriver;
  struct Case {
    const char* name;
    std::vector<float> before;  // points 0.. of the curve; the rest is 90 dB
    std::vector<float> after;
  };
  const Case cases[] = {
      {"leading run takes the first valid value", {1.0f, -3.0f, 0.5f, 80.0f, 90.0f}, {80.0f, 80.0f, 80.0f, 80.0f, 90.0f}},
      {"1.01 dB is valid", {1.01f, 1.0f, 3.01f}, {1.01f, 2.01f, 3.01f}},
      {"inner run is a straight line in index", {70.0f, 0.0f, 0.0f, 1.0f, 86.0f}, {70.0f, 74.0f, 78.0f, 82.0f, 86.0f}},
      {"two inner runs", {60.0f, 0.0f, 62.0f, 0.0f, 0.0f, 68.0f}, {60.0f, 61.0f, 62.0f, 64.0f, 66.0f, 68.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (float* curve : {d.logSplDb, d.linSplDb}) {
      std::fill(curve, curve + 10, 90.0f);
      std::copy(c.before.begin(), c.before.end(), curve);
    }
    ASSERT_EQ(prepareDriverCurves(), 0);
    for (const float* curve : {d.logSplDb, d.linSplDb})
      EXPECT_EQ(std::vector<float>(curve, curve + c.after.size()), c.after);
  }

  // A 90 dB curve with points 10 to 19 at 0 dB is 90 dB throughout again.
  std::fill(std::begin(d.logSplDb), std::end(d.logSplDb), 90.0f);
  std::fill(d.logSplDb + 10, d.logSplDb + 20, 0.0f);
  ASSERT_EQ(prepareDriverCurves(), 0);
  for (float v : d.logSplDb) ASSERT_EQ(v, 90.0f);
}

// Trailing runs take the last valid value; a curve whose only valid point is point 0 takes its
// value everywhere; a curve without any valid point stays as it was.
TEST_F(DriverCurves, TrailingRunsAndEmptyCurves)
{
  DriverRecord& d = *gCurrentDriver;
  std::fill(d.logSplDb + 3000, d.logSplDb + kLogGridPoints, 0.5f);
  d.logSplDb[2999] = 77.0f;
  std::fill(d.linSplDb + 1, d.linSplDb + kLinearGridBins, 1.0f);
  d.linSplDb[0] = 66.0f;
  std::fill(d.logPhaseDeg, d.logPhaseDeg + kLogGridPoints, 0.0f);
  for (int k = 0; k < kLinearGridBins; ++k) d.linPhaseDeg[k] = 0.0f;
  d.linPhaseDeg[kLinearGridBins - 1] = -20.0f;
  ASSERT_EQ(prepareDriverCurves(), 0);
  for (int j = 2999; j < kLogGridPoints; ++j) ASSERT_EQ(d.logSplDb[j], 77.0f) << j;
  for (float v : d.linSplDb) ASSERT_EQ(v, 66.0f);
  for (float v : d.logPhaseDeg) ASSERT_EQ(v, 0.0f);
  for (float v : d.linPhaseDeg) ASSERT_EQ(v, -20.0f);

  std::fill(std::begin(d.logSplDb), std::end(d.logSplDb), 0.0f);
  d.logSplDb[7] = -4.0f;
  ASSERT_EQ(prepareDriverCurves(), 0);
  for (int j = 0; j < kLogGridPoints; ++j) ASSERT_EQ(d.logSplDb[j], j == 7 ? -4.0f : 0.0f) << j;
}

// Phase holes: a hole before a value above 130 degrees is marked from the nearest point below
// -130 (or point 0) as -179 / 179, so the fill does not pass through 0.
TEST_F(DriverCurves, PhaseWrapsAndHoles)
{
  DriverRecord& d = *gCurrentDriver;
  struct Case {
    const char* name;
    std::vector<float> before;
    std::vector<float> after;
  };
  const Case cases[] = {
      {"hole across the wrap", {-170.0f, 0.0f, 0.0f, 0.0f, 170.0f}, {-179.0f, 179.0f, 176.0f, 173.0f, 170.0f}},
      {"only zero at point 0", {0.0f, 150.0f, 140.0f}, {-179.0f, 179.0f, 140.0f}},
      {"wrap point below -130 inside", {10.0f, 20.0f, -150.0f, 0.0f, 0.0f, 0.0f, 171.0f},
       {10.0f, 20.0f, -179.0f, 179.0f, 176.33333f, 173.66667f, 171.0f}},
      {"no point below -130: points 0 and 1 are marked", {10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 150.0f},
       {-179.0f, 179.0f, 30.0f, 70.0f, 110.0f, 150.0f}},
      {"hole before a value up to 130 is interpolated", {-100.0f, 0.0f, 0.0f, 130.0f}, {-100.0f, -23.33333f, 53.33333f, 130.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (float* curve : {d.logPhaseDeg, d.linPhaseDeg}) {
      std::fill(curve, curve + 10, 45.0f);
      std::copy(c.before.begin(), c.before.end(), curve);
    }
    ASSERT_EQ(prepareDriverCurves(), 0);
    for (const float* curve : {d.logPhaseDeg, d.linPhaseDeg}) {
      const std::vector<float> got(curve, curve + c.after.size());
      for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_NEAR(got[i], c.after[i], 1e-4f) << i;
    }
  }
}
