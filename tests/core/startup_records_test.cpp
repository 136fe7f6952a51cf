// The shared records as start-up leaves them, before and after the preferences file.
#include <gtest/gtest.h>

#include <cstring>

#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/record_defaults.h"
#include "core/shared.h"
#include "core/startup_records.h"

namespace {

// Every test gets newly initialised records and releases them afterwards, so a test may overwrite
// preferences, project or driver fields without restoring them.
class StartupRecords : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown, so
  // releaseSharedRecords is called after a failed initialisation too.
  void SetUp() override {
    gUsableScreenWidth = 1900;
    gUsableScreenHeight = 1000;
    ASSERT_EQ(initialiseSharedRecords(), 0);
  }
  void TearDown() override { releaseSharedRecords(); }
};

}  // namespace

// The marker is compared as ten raw bytes, so no terminator is assumed. Index 131071 is 2^17 - 1,
// far into the table, so a fill that stops early shows up.
TEST_F(StartupRecords, RecordsHoldTheirDefaultsBeforeThePreferencesAreRead) {
  for (const DriverRecord* driver : {OV_Driver_Data, gCurrentDriver}) {
    EXPECT_EQ(std::memcmp(driver->marker, "##########", 10), 0);
    EXPECT_EQ(driver->dr.Sampling, kRate48000);
    EXPECT_EQ(driver->dr.Buffer_Size, kBlock1024);
    EXPECT_EQ(driver->linSplDb[131071], 90.0f);
    EXPECT_EQ(driver->linHbtRe[0], 1.0f);
  }
  EXPECT_STREQ(gCurrentDriver->diameterText, "25.0");
  EXPECT_EQ(pr_file->settings.OV_Sampling, kRate48000);
  EXPECT_EQ(pr_file->settings.outputMode, kOutputs16);
  EXPECT_EQ(pr_file->settings.capture24Bit, 1);  // the running default, not the file default
  EXPECT_EQ(gPreferences->capture24Bit, 0);
  EXPECT_EQ(gPreferences->plotRangeStart, 3);
  EXPECT_EQ(gPlaylist->songCount, 0);
  EXPECT_STREQ(gPlaylist->songs[127].path, " ");
  EXPECT_EQ(gBaffleSetup->nodeCount, 4);
  EXPECT_EQ(gCurveFamilyVisible[0], 1);
  EXPECT_EQ(gCurveFamilyVisible[1], 0);
  EXPECT_EQ(gPreferences->curveFamilyFlags[8], 0);  // the record keeps its own default
}

// Only the preferences record is edited, so the new range has to pass through applyPreferences
// before the grids are built. The linear step 5.859375 equals 48000 / 8192 and is exact in a
// float, hence EXPECT_EQ; the chosen limits land on log points 699 and 2699, 2000 steps apart.
TEST_F(StartupRecords, GridsFollowThePlotRangeOfThePreferences) {
  gPreferences->plotRangeStart = 5;  // 50 Hz
  gPreferences->plotRangeEnd = 4;    // 10 kHz
  applyPreferences();
  buildStartupGrids();
  EXPECT_EQ(gBlockSize, 1024);
  EXPECT_EQ(gLinearFreqGrid[1], 5.859375f);
  EXPECT_FLOAT_EQ(gPlotFreqAxis[0], 50.0f);
  EXPECT_FLOAT_EQ(gLogFreqGrid[699], 50.0f);
  EXPECT_FLOAT_EQ(gLogFreqGrid[2699], 10000.0f);
}

// Neither project rate tried is 48 kHz, so a reset that copied the project's rate would fail here.
TEST_F(StartupRecords, DriverKeepsFortyEightKilohertzWhateverTheProjectRate) {
  for (int rate : {kRate44100, kRate96000}) {
    pr_file->settings.OV_Sampling = rate;
    resetDriverRecord(gCurrentDriver);
    EXPECT_EQ(gCurrentDriver->dr.Sampling, kRate48000) << "project rate " << rate;
  }
}
