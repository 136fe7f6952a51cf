// Block size, the linear frequency grid, the solved-result reset, the rate and size changes and
// the logarithmic grids.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"

namespace {

// Checks the block size and the frequency grids through the program's global buffers and settings,
// which the calls under test read and write in place. The usual path is to set a size or rate
// index, derive N with deriveBlockSize, build a grid and read its bins back. The buffers are
// allocated once for the suite, and SetUp returns the size index, rate index and audio flag to
// 1024 points, 48 kHz and stopped. Curves, grid contents and the plot range carry over from test
// to test, so a test must set up what it later reads.
class FrequencyGrids : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must succeed before SetUp runs, because SetUp dereferences pr_file and the tests index the
    // shared buffers.
    ASSERT_EQ(allocateProjectAndSolverBuffers(), 0);
    ASSERT_EQ(allocateCurveAndRecordBuffers(), 0);
    ASSERT_EQ(allocateDspAndMeasurementBuffers(), 0);
  }
  static void TearDownTestSuite() { releaseSharedRecords(); }
  void SetUp() override {
    OV_Buffer_Size = kBlock1024;
    pr_file->settings.OV_Sampling = kRate48000;
    // Comes after the index is set: N is derived from OV_Buffer_Size, and would otherwise keep the
    // previous test's value.
    deriveBlockSize();
    gAudioRunning = 0;
  }
  // A reference, so that tests can store an index and also see one that the grid builder has put
  // back.
  static int& sampling() { return pr_file->settings.OV_Sampling; }
};

}  // namespace

// f[k] = k fs / (8N) rounded once to single precision: fs / 8N is exact in binary for every
// rate and size, so the double product rounded to float is the closed form.
TEST_F(FrequencyGrids, LinearGridForEveryRateAndBlockSize) {
  struct Case {
    int rate;
    int size;
    double fs;
    int n;
    float spacing;  // f[1], from the table of bin spacings
  };
  constexpr Case kCases[] = {
      {0, 0, 44100, 512, 10.7666015625f},    {0, 1, 44100, 1024, 5.38330078125f}, {0, 2, 44100, 2048, 2.691650390625f},
      {0, 3, 44100, 4096, 1.3458251953125f}, {1, 0, 48000, 512, 11.71875f},       {1, 1, 48000, 1024, 5.859375f},
      {1, 2, 48000, 2048, 2.9296875f},       {1, 3, 48000, 4096, 1.46484375f},    {2, 0, 96000, 512, 23.4375f},
      {2, 1, 96000, 1024, 11.71875f},        {2, 2, 96000, 2048, 5.859375f},      {2, 3, 96000, 4096, 2.9296875f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz, N = " << c.n);
    sampling() = c.rate;
    OV_Buffer_Size = c.size;
    deriveBlockSize();
    EXPECT_EQ(gBlockSize, c.n);
    EXPECT_EQ(gBlockSizeX2, 2 * c.n);
    EXPECT_EQ(gBlockSizeX4, 4 * c.n);
    EXPECT_TRUE(buildLinearFreqGrid());
    // Bin 0 holds 0.01 where the formula gives 0, which is why the loop below starts at k = 1.
    EXPECT_EQ(gLinearFreqGrid[0], 0.01f);
    EXPECT_EQ(gLinearFreqGrid[1], c.spacing);
    // Bin 4N is half the sampling rate and bin 8N the full rate. The grid length is fixed, so for
    // small N it runs on far above the rate.
    EXPECT_EQ(gLinearFreqGrid[4 * c.n], static_cast<float>(c.fs / 2));
    EXPECT_EQ(gLinearFreqGrid[8 * c.n], static_cast<float>(c.fs));
    for (int k = 1; k < kLinearFreqBins; ++k)
      ASSERT_EQ(gLinearFreqGrid[k], static_cast<float>(k * c.fs / (8.0 * c.n))) << "bin " << k;
  }
}

TEST_F(FrequencyGrids, BlockSizeIndexOutOfRangeNeverLeavesNZero) {
  struct Case {
    int blockBefore;  // N before the derivation (0: never derived)
    int index;
    int blockAfter;
    int indexAfter;
  };
  constexpr Case kCases[] = {
      {0, 7, 1024, 1}, {0, -1, 1024, 1}, {2048, 4, 2048, 2}, {512, 99, 512, 0}, {0, 3, 4096, 3},
  };
  for (const Case& c : kCases) {
    // Overwrites the 1024 that SetUp derived, to stand for the state before the call.
    gBlockSize = c.blockBefore;
    OV_Buffer_Size = c.index;
    deriveBlockSize();
    EXPECT_EQ(gBlockSize, c.blockAfter) << "index " << c.index;
    // A rejected index still refreshes the multiples: in the third case N is set to 2048 by hand
    // while X4 still holds 4096 from the case before, and 8192 is expected.
    EXPECT_EQ(gBlockSizeX4, 4 * c.blockAfter);
    EXPECT_EQ(OV_Buffer_Size, c.indexAfter);
  }
  // A grid built before any derivation derives N first instead of dividing by zero.
  gBlockSize = 0;
  OV_Buffer_Size = 1;
  // N becomes 1024 from index 1, and 48000 / 8192 gives 5.859375.
  buildLinearFreqGrid();
  EXPECT_EQ(gLinearFreqGrid[1], 5.859375f);
}

TEST_F(FrequencyGrids, RateIndexOutOfRangeKeepsTheLastValidRate) {
  sampling() = kRate96000;
  // This successful build establishes the rate that the bad indices below must fall back to.
  ASSERT_TRUE(buildLinearFreqGrid());
  for (int bad : {3, -1, 1000}) {
    sampling() = bad;
    EXPECT_FALSE(buildLinearFreqGrid()) << bad;
    EXPECT_EQ(sampling(), kRate96000);
    // 96000 / (8 * 1024) = 11.71875, so the grid still belongs to the restored rate.
    EXPECT_EQ(gLinearFreqGrid[1], 11.71875f);
  }
}

TEST_F(FrequencyGrids, ResetSolvedResultsTouchesOnlyTheSolvedBins) {
  // Marks both ends of each slot, so a reset that stops short or starts late is caught.
  for (float* slot : gPlotCurves) slot[0] = slot[kCurveSlotFloats - 1] = 3.0f;
  for (int port = 0; port < kResponseArrays; ++port)
    for (int k : {0, 65535, 65536}) {
      // A bin is two consecutive floats. Bin 65535 is the last one to be reset and 65536 the first
      // that must survive.
      gOutputTargetResponses[port][2 * k] = gOutputTargetResponses[port][2 * k + 1] = 2.0f;
      gOutputReferenceResponses[port][2 * k] = gOutputReferenceResponses[port][2 * k + 1] = 2.0f;
    }
  resetSolvedResults();
  for (float* slot : gPlotCurves) {
    ASSERT_EQ(slot[0], 0.0f);
    ASSERT_EQ(slot[kCurveSlotFloats - 1], 0.0f);
  }
  for (int port = 0; port < kResponseArrays; ++port) {
    // The arrays from kOutputPorts upward are not solved results and must keep their 2.0.
    const bool solved = port < kOutputPorts;
    for (int k : {0, 65535}) {
      EXPECT_EQ(gOutputTargetResponses[port][2 * k], solved ? 0.0f : 2.0f) << "port " << port << " bin " << k;
      EXPECT_EQ(gOutputTargetResponses[port][2 * k + 1], solved ? 0.0f : 2.0f);
      // A solved reference bin restarts at 1e-7 in its first float, so filling it with plain zeros
      // would fail here.
      EXPECT_EQ(gOutputReferenceResponses[port][2 * k], solved ? 1e-7f : 2.0f);
      EXPECT_EQ(gOutputReferenceResponses[port][2 * k + 1], solved ? 0.0f : 2.0f);
    }
    EXPECT_EQ(gOutputTargetResponses[port][2 * 65536], 2.0f);
    EXPECT_EQ(gOutputReferenceResponses[port][2 * 65536], 2.0f);
  }
}

TEST_F(FrequencyGrids, RateAndSizeChangesRelabelTheDriverAndClearTheirResults) {
  gCurrentDriver->linSplDb[100] = 77.0f;
  // A size change clears the first 524288 floats, so 524287 is the last one cleared and 524288 the
  // first one kept.
  for (float* buffer : gIrBuffers) buffer[0] = buffer[524287] = buffer[524288] = 5.0f;
  gPlotCurves[3][10] = 1.0f;
  changeSampleRate(kRate48000);  // choosing the rate already set still empties the results
  EXPECT_EQ(gPlotCurves[3][10], 0.0f);
  gPlotCurves[3][10] = 1.0f;

  changeSampleRate(kRate44100);
  EXPECT_EQ(sampling(), kRate44100);
  EXPECT_EQ(gCurrentDriver->dr.Sampling, kRate44100);
  EXPECT_EQ(gLinearFreqGrid[1], 5.38330078125f);
  EXPECT_EQ(gPlotCurves[3][10], 0.0f);
  EXPECT_EQ(gIrBuffers[0][0], 5.0f);  // a rate change keeps the impulse responses

  changeBufferSize(kBlock4096);
  EXPECT_EQ(OV_Buffer_Size, kBlock4096);
  EXPECT_EQ(gBlockSize, 4096);
  EXPECT_EQ(gCurrentDriver->dr.Buffer_Size, kBlock4096);
  // The size change keeps the 44.1 kHz chosen above: 44100 / (8 * 4096) = 1.3458251953125.
  EXPECT_EQ(gLinearFreqGrid[1], 1.3458251953125f);
  for (float* buffer : gIrBuffers) {
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[524287], 0.0f);
    EXPECT_EQ(buffer[524288], 5.0f);
  }
  EXPECT_EQ(gCurrentDriver->linSplDb[100], 77.0f);  // relabelled, not resampled
}

TEST_F(FrequencyGrids, ChangesAreIgnoredWhileAudioRunsOrOutOfRange) {
  // Builds the 48 kHz grid afresh, since an earlier test may have left another one in the shared
  // buffer.
  buildLinearFreqGrid();
  gPlotCurves[0][0] = 4.0f;
  gAudioRunning = 1;
  changeSampleRate(kRate96000);
  changeBufferSize(kBlock512);
  // With audio stopped again, the range check alone can refuse the next two calls; 3 and 4 are the
  // first indices past the valid rates and sizes.
  gAudioRunning = 0;
  changeSampleRate(3);
  changeBufferSize(4);
  EXPECT_EQ(sampling(), kRate48000);
  EXPECT_EQ(OV_Buffer_Size, kBlock1024);
  EXPECT_EQ(gBlockSize, 1024);
  EXPECT_EQ(gLinearFreqGrid[1], 5.859375f);
  EXPECT_EQ(gPlotCurves[0][0], 4.0f);
}

TEST_F(FrequencyGrids, LogGridAndPlotAxisSpanThePlotRange) {
  struct Case {
    int start, end;
    double fmin, fmax;
  };
  // Start and end indices look up different frequencies: 7 is 200 as a start but 100000 as an end.
  constexpr Case kCases[] = {{3, 6, 10, 50000}, {0, 7, 1, 100000}, {7, 0, 200, 500}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fmin << " .. " << c.fmax);
    gPlotRangeStart = c.start;
    gPlotRangeEnd = c.end;
    buildPlotFreqAxis();
    buildLogFreqGrid();
    // The plot range is cut into 2000 equal logarithmic steps. For 10 to 50000 that is 3.699 /
    // 2000, about 0.00185 decades a step.
    const double decadesPerPoint = std::log10(c.fmax / c.fmin) / 2000.0;
    // Relative tolerance: one single-precision rounding of each value.
    auto near = [](double expected) { return testing::FloatNear(static_cast<float>(expected), expected * 1.2e-7); };
    EXPECT_THAT(gPlotFreqAxis[0], near(c.fmin));
    // The axis has 2000 points starting at fmin, so its last point lies one step short of fmax.
    EXPECT_THAT(gPlotFreqAxis[1999], near(c.fmin * std::pow(10.0, 1999 * decadesPerPoint)));
    // The log grid shares the step but extends beyond the plot: 699 points lie below fmin and 400
    // above fmax. For 10 to 50000 it runs from about 0.51 to about 275000.
    EXPECT_THAT(gLogFreqGrid[699], near(c.fmin));
    EXPECT_THAT(gLogFreqGrid[2699], near(c.fmax));
    EXPECT_THAT(gLogFreqGrid[0], near(c.fmin * std::pow(10.0, -699 * decadesPerPoint)));
    EXPECT_THAT(gLogFreqGrid[3099], near(c.fmin * std::pow(10.0, 2400 * decadesPerPoint)));
  }
  gPlotRangeStart = 3;
  gPlotRangeEnd = 6;
  // A marker just past the 2700 points requested next; a build that ignored the count would
  // overwrite it.
  gLogFreqGrid[2700] = -1.0f;
  buildLogFreqGrid(349, 2700);  // the file player's layout
  EXPECT_FLOAT_EQ(gLogFreqGrid[349], 10.0f);
  EXPECT_FLOAT_EQ(gLogFreqGrid[2349], 50000.0f);
  EXPECT_EQ(gLogFreqGrid[2700], -1.0f);
}
