// Allocation and release of the shared records and work arrays.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/shared.h"

namespace {

long residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

void allocateAll() {
  ASSERT_EQ(allocateProjectAndSolverBuffers(), 0);
  ASSERT_EQ(allocateCurveAndRecordBuffers(), 0);
  ASSERT_EQ(allocateDspAndMeasurementBuffers(), 0);
}

// A zeroed array reads zero in its first and last bytes; calloc guarantees the rest.
template <class T>
void expectZeroEnds(const T* array, std::size_t count, const char* name) {
  ASSERT_NE(array, nullptr) << name;
  const auto* bytes = reinterpret_cast<const unsigned char*>(array);
  const std::size_t size = count * sizeof(T);
  for (std::size_t i = 0; i < 64 && i < size; ++i) {
    ASSERT_EQ(bytes[i], 0) << name << " byte " << i;
    ASSERT_EQ(bytes[size - 1 - i], 0) << name << " byte " << size - 1 - i;
  }
}

// The slots of a table lie one after the other without overlap.
template <class T, std::size_t N>
void expectContiguousSlots(T* const (&table)[N], std::size_t perSlot, const char* name) {
  for (std::size_t i = 0; i < N; ++i) {
    ASSERT_NE(table[i], nullptr) << name << " slot " << i;
    if (i > 0) {
      ASSERT_EQ(table[i] - table[i - 1], static_cast<std::ptrdiff_t>(perSlot)) << name << " slot " << i;
    }
  }
}

class SharedAllocation : public ::testing::Test {
 protected:
  void TearDown() override { releaseSharedRecords(); }
};

}  // namespace

TEST_F(SharedAllocation, EveryBufferExistsWithItsInitialContent) {
  allocateAll();
  expectZeroEnds(pr_file, 1, "pr_file");
  expectZeroEnds(OV_Driver_Data, 1, "OV_Driver_Data");
  expectContiguousSlots(gChannelNetworks, 1, "gChannelNetworks");
  expectZeroEnds(gIrScratchSpectrum, 2 * 262144, "gIrScratchSpectrum");
  expectZeroEnds(gMinimumPhaseScratch, 2 * 262144, "gMinimumPhaseScratch");
  expectContiguousSlots(gOutputWindows, 262144, "gOutputWindows");
  expectContiguousSlots(gPlotCurves, kCurveSlotFloats, "gPlotCurves");
  expectContiguousSlots(gFinalResponses, 131074, "gFinalResponses");
  expectContiguousSlots(gDiffractionCurves, kCurveSlotFloats, "gDiffractionCurves");
  expectContiguousSlots(gMlsCurves, kCurveSlotFloats, "gMlsCurves");
  expectContiguousSlots(gRoomEqCurves, kCurveSlotFloats, "gRoomEqCurves");
  expectContiguousSlots(gIrPlotCurves, 3110, "gIrPlotCurves");
  expectZeroEnds(gPreferences, 1, "gPreferences");
  expectZeroEnds(gCurrentDriver, 1, "gCurrentDriver");
  expectZeroEnds(gRoomMeasuredLinear, 2 * 131080, "gRoomMeasuredLinear");
  expectZeroEnds(gMikeCalibration, 1, "gMikeCalibration");
  expectZeroEnds(gBaffleSetup, 1, "gBaffleSetup");
  expectZeroEnds(gPlaylist, 1, "gPlaylist");
  expectContiguousSlots(gIrBuffers, 532480, "gIrBuffers");
  expectZeroEnds(gResampleScratch, 4289024, "gResampleScratch");
  expectZeroEnds(gMlsBits, 2144000, "gMlsBits");
  expectZeroEnds(gMlsStimulus, 4288000, "gMlsStimulus");
  expectZeroEnds(gMlsSpectrumPhase, 1072000, "gMlsSpectrumPhase");
  expectZeroEnds(gFftTwiddleTable, 1310720, "gFftTwiddleTable");
  for (auto& history : gInputSpectrumHistory) expectContiguousSlots(history, 32768, "gInputSpectrumHistory");
  expectContiguousSlots(gFirPartitionSpectra, 32768, "gFirPartitionSpectra");
  expectZeroEnds(gFirWorkB, 532480, "gFirWorkB");
  expectZeroEnds(gHbtWork, 131073, "gHbtWork");
  expectZeroEnds(gOutputDelayLines, 16, "gOutputDelayLines");

  for (int port = 0; port < kResponseArrays; ++port)
    for (int k = 0; k < 262144; ++k) {
      ASSERT_EQ(gOutputTargetResponses[port][2 * k], 1.0f) << "port " << port << " bin " << k;
      ASSERT_EQ(gOutputTargetResponses[port][2 * k + 1], 0.0f);
      ASSERT_EQ(gOutputReferenceResponses[port][2 * k], 1e-7f);
      ASSERT_EQ(gOutputReferenceResponses[port][2 * k + 1], 0.0f);
    }
}

TEST_F(SharedAllocation, ProcessBuffersStartAsUnitComplexBuffersWithWhitePens) {
  allocateAll();
  for (int slot = 0; slot < kProcessBufferSlots; ++slot) {
    const float* s = gProcessBuffers[slot];
    const bool ones = slot < 12 && slot % 2 == 0;
    const float white = slot < 12 ? 255.0f : 0.0f;
    EXPECT_EQ(s[0], ones ? 1.0f : 0.0f) << "slot " << slot;
    EXPECT_EQ(s[131072], ones ? 1.0f : 0.0f) << "slot " << slot;
    EXPECT_EQ(s[131073], ones ? 1.0f : 0.0f) << "slot " << slot;  // visible word
    for (int word = 131074; word <= 131076; ++word) EXPECT_EQ(s[word], white) << "slot " << slot;
    EXPECT_EQ(s[131079], ones ? 1.0f : 0.0f) << "slot " << slot;
  }
}

// The 1.1 GB stay untouched zero pages: only the arrays with nonzero initial contents (about
// 70 MB of solved responses and 3 MB of process buffers) are written. The bound leaves room for
// a sanitizer's shadow memory.
TEST_F(SharedAllocation, AllocationTouchesOnlyTheInitialisedArrays) {
  const long before = residentBytes();
  allocateAll();
  const long after = residentBytes();
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 400L * 1024 * 1024);
}

TEST_F(SharedAllocation, ReleaseClearsEveryPointerAndRunsOnce) {
  allocateAll();
  releaseSharedRecords();
  EXPECT_EQ(pr_file, nullptr);
  EXPECT_EQ(gChannelNetworks[8], nullptr);
  EXPECT_EQ(gPlotCurves[169], nullptr);
  EXPECT_EQ(gFinalResponses[15], nullptr);
  EXPECT_EQ(gPreferences, nullptr);
  EXPECT_EQ(gProcessBuffers[0], nullptr);
  EXPECT_EQ(gInputSpectrumHistory[8][15], nullptr);
  EXPECT_EQ(gFirPartitionSpectra[255], nullptr);
  EXPECT_EQ(gOutputDelayLines, nullptr);
  releaseSharedRecords();  // a second release (the frame's destruction after Exit) frees nothing
  EXPECT_EQ(freeCurveAndRecordBuffers(), 0);

  allocateAll();  // the groups can be built again after a release
  EXPECT_NE(gFirWorkA, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With too little address space the routine stops at the failing block and reports it; what it
// allocated before stays until the release, which frees it.
TEST_F(SharedAllocation, FailedAllocationStopsAndIsReleasedLater) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
  std::fclose(statm);
  const rlim_t inUse = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE);
  // Room for the project image and the driver record, not for the nine channel blocks.
  rlimit tight = original;
  tight.rlim_cur = inUse + 400ull * 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const int result = allocateProjectAndSolverBuffers();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &original), 0);

  EXPECT_NE(result, 0);
  EXPECT_NE(pr_file, nullptr);
  EXPECT_NE(OV_Driver_Data, nullptr);
  EXPECT_EQ(gChannelNetworks[0], nullptr);
  EXPECT_EQ(gPlotCurves[0], nullptr);
  freeProjectAndSolverBuffers();
  EXPECT_EQ(pr_file, nullptr);
  EXPECT_EQ(allocateProjectAndSolverBuffers(), 0);
}
#endif
