// Block size, the linear frequency grid, the logarithmic grid and the plot axis.
#include "core/frequency_grids.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/preferences.h"
#include "core/shared.h"

// Turns the chosen buffer size, sample rate and plot range into the block sizes and frequency
// tables that other code reads as globals. The linear grid depends on rate and block size, so the
// block size has to be derived before it. The two logarithmic tables depend only on the plot
// range. Changing the rate or buffer size rebuilds the linear grid and clears solved results,
// since their bins would then stand for other frequencies.
int OV_Buffer_Size = kBlock1024;
int gBlockSize = 0;
int gBlockSizeX2 = 0;
int gBlockSizeX4 = 0;
float gLinearFreqGrid[kLinearFreqBins] = {};
float gLogFreqGrid[kLogFreqPoints] = {};
float gPlotFreqAxis[kPlotAxisPoints] = {};

namespace {

int sLastGridRateIndex = kRate48000;  // rate of the last grid built from a valid index

constexpr int kSolvedBins = 65536;

int bufferSizeIndexOf(int blockSize) {
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == blockSize) return i;
  return -1;
}

// Each end falls back to its default separately, and the stored choice is left uncorrected.
void plotRange(double& fmin, double& fmax) {
  const int start =
      gPlotRangeStart >= 0 && gPlotRangeStart < kPlotRangeCount ? gPlotRangeStart : kPlotRangeStartDefault;
  const int end = gPlotRangeEnd >= 0 && gPlotRangeEnd < kPlotRangeCount ? gPlotRangeEnd : kPlotRangeEndDefault;
  fmin = kPlotRangeStartHz[start];
  fmax = kPlotRangeEndHz[end];
}

}  // namespace

// An index out of range is replaced by that of the block size in use, or by kBlock1024 when none
// matches, and written back.
void deriveBlockSize() {
  int index = OV_Buffer_Size;
  if (index < 0 || index >= kBufferSizeCount) {
    const int inUse = bufferSizeIndexOf(gBlockSize);
    index = inUse >= 0 ? inUse : kBlock1024;
    OV_Buffer_Size = index;
  }
  gBlockSize = kBlockSizes[index];
  gBlockSizeX2 = 2 * gBlockSize;
  gBlockSizeX4 = 4 * gBlockSize;
}

// Returns false when the project's rate index had to be replaced; the grid is built even then.
bool buildLinearFreqGrid() {
  if (gBlockSize <= 0) deriveBlockSize();
  bool valid = true;
  int rateIndex = pr_file != nullptr ? pr_file->settings.OV_Sampling : sLastGridRateIndex;
  if (rateIndex < 0 || rateIndex >= kSampleRateCount) {
    valid = false;
    rateIndex = sLastGridRateIndex;
    // pr_file cannot be null here: without a project the index comes from sLastGridRateIndex,
    // which only takes checked values.
    pr_file->settings.OV_Sampling = rateIndex;
  }
  sLastGridRateIndex = rateIndex;

  const double fs = std::strtod(kSampleRateTexts[rateIndex], nullptr);
  // At 48000 Hz and a block of 1024 the step is 48000 / 8192 = 5.859375 Hz.
  const float step = static_cast<float>(fs / (8.0 * gBlockSize));
  for (int k = 0; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k) * step;
  // Bin 0 would be 0 Hz; a small positive value keeps its logarithm finite.
  gLinearFreqGrid[0] = 0.01f;
  return valid;
}

void resetSolvedResults() {
  gSolvedChannels = 0;
  for (float* slot : gPlotCurves)
    if (slot != nullptr) std::memset(slot, 0, kCurveSlotFloats * sizeof(float));
  for (int port = 0; port < kOutputPorts; ++port) {
    float* target = gOutputTargetResponses[port];
    float* reference = gOutputReferenceResponses[port];
    if (target == nullptr || reference == nullptr) continue;
    for (int k = 0; k < kSolvedBins; ++k) {
      target[2 * k] = 0.0f;
      target[2 * k + 1] = 0.0f;
      // Bins are pairs of real and imaginary parts. The tiny real part keeps a division by the
      // reference finite.
      reference[2 * k] = 1e-7f;
      reference[2 * k + 1] = 0.0f;
    }
  }
}

// Ignored while audio runs or when the index is out of range. Otherwise both pr_file and
// gCurrentDriver must be set.
void changeSampleRate(int rateIndex) {
  if (gAudioRunning.load(std::memory_order_acquire) == 1) return;
  if (rateIndex < 0 || rateIndex >= kSampleRateCount) return;
  pr_file->settings.OV_Sampling = rateIndex;
  gCurrentDriver->dr.Sampling = rateIndex;
  buildLinearFreqGrid();
  resetSolvedResults();
}

void changeBufferSize(int bufferSizeIndex) {
  if (gAudioRunning.load(std::memory_order_acquire) == 1) return;
  if (bufferSizeIndex < 0 || bufferSizeIndex >= kBufferSizeCount) return;
  OV_Buffer_Size = bufferSizeIndex;
  gCurrentDriver->dr.Buffer_Size = bufferSizeIndex;
  // Must precede the grid, which derives the block size itself only when none is set.
  deriveBlockSize();
  buildLinearFreqGrid();
  constexpr std::size_t kClearedIrFloats = 524288;
  for (float* buffer : gIrBuffers)
    if (buffer != nullptr) std::memset(buffer, 0, kClearedIrFloats * sizeof(float));
  resetSolvedResults();
}

void buildPlotFreqAxis() {
  double fmin = 0.0, fmax = 0.0;
  plotRange(fmin, fmax);
  // Index kPlotAxisPoints would land on fmax, so the last point lies one step below it.
  const double pointsPerDecade = kPlotAxisPoints / std::log10(fmax / fmin);
  for (int i = 0; i < kPlotAxisPoints; ++i)
    gPlotFreqAxis[i] = static_cast<float>(fmin * std::pow(10.0, i / pointsPerDecade));
}

// Uses the plot axis spacing, shifted so that startPoint falls on fmin: with startPoint 10, entry
// 0 lies ten steps below. Entries past the capped count keep their old values.
void buildLogFreqGrid(int startPoint, int pointCount) {
  double fmin = 0.0, fmax = 0.0;
  plotRange(fmin, fmax);
  const double pointsPerDecade = kPlotAxisPoints / std::log10(fmax / fmin);
  const int count = pointCount < kLogFreqPoints ? pointCount : kLogFreqPoints;
  for (int j = 0; j < count; ++j)
    gLogFreqGrid[j] = static_cast<float>(fmin * std::pow(10.0, (j - startPoint) / pointsPerDecade));
}
