// The shared records and work arrays: definitions, allocation at start-up and release at exit.
//
// Every block comes from calloc, so it reads zero without being written: the kernel hands out
// untouched zero pages, and only the arrays with a nonzero initial value are filled. Each group
// records its blocks and the pointers that refer to them, so its release frees exactly what
// was allocated (also after a failed allocation) and clears the pointers; a released group is
// empty, so a second release does nothing.
#include "core/shared.h"

#include <cstdlib>
#include <cstring>

// ---- Definitions -----------------------------------------------------------------------------

ProjectRecord* pr_file = nullptr;
DriverRecord* OV_Driver_Data = nullptr;
// Each entry points into one common block, so no entry may be freed on its own; this holds for
// every pointer table filled by allocateTable.
ChannelNetworkBlock* gChannelNetworks[kChannelCount] = {};
// Interleaved real and imaginary parts, two floats per bin.
float* gOutputTargetResponses[kResponseArrays] = {};
float* gIrScratchSpectrum = nullptr;
float* gMinimumPhaseScratch = nullptr;
float* gOutputReferenceResponses[kResponseArrays] = {};
float* gOutputWindows[kResponseArrays] = {};
float* gPlotCurves[kPlotCurveSlots] = {};
std::complex<float>* gHbtFilterResponses[kOutputPorts] = {};
std::complex<float>* gFinalResponses[kOutputPorts] = {};

float* gDiffractionCurves[kDiffractionCurveSlots] = {};
float* gMlsCurves[kMlsCurveSlots] = {};
float* gRoomEqCurves[kRoomEqCurveSlots] = {};
float* gIrPlotCurves[kIrPlotCurveSlots] = {};
float* gProcessBuffers[kProcessBufferSlots] = {};
PreferencesRecord* gPreferences = nullptr;
DriverRecord* gCurrentDriver = nullptr;
float* gMlsLogWorkCurves[kMlsLogWorkCurves] = {};
float* gRoomMeasuredLinear = nullptr;
CalibrationCurve* gMikeCalibration = nullptr;
CalibrationCurve* gPreampCalibration = nullptr;
BaffleSetup* gBaffleSetup = nullptr;
Playlist* gPlaylist = nullptr;

float* gIrBuffers[kOutputPorts] = {};
float* gResampleScratch = nullptr;
float* gRefImpulse = nullptr;
float* gInImpulse = nullptr;
int* gHadamardPermIn = nullptr;
int* gHadamardPermOut = nullptr;
float* gHadamardWork = nullptr;
float* gWindowWorkA = nullptr;
float* gWindowWorkB = nullptr;
float* gFftWork = nullptr;
std::uint32_t* gMlsBits = nullptr;
unsigned char* gMlsStimulus = nullptr;
float* gMlsSpectrumRe = nullptr;
float* gMlsSpectrumIm = nullptr;
float* gMlsSpectrumPhase = nullptr;
float* gMlsSmoothScratch = nullptr;
float* gInputPortBuffers[kInputPortBufferCount] = {};
int* gFftBitReverseTable = nullptr;
float* gFftTwiddleTable = nullptr;
// The one table with two dimensions: each input port gets a separate block that holds its history
// slots.
float* gInputSpectrumHistory[kInputPorts][kSpectrumHistorySlots] = {};
float* gOutputAccumulators[kOutputPorts] = {};
float* gFirPartitionSpectra[kFirPartitionTable] = {};
float* gFirWorkA = nullptr;
float* gFirWorkB = nullptr;
float* gHbtWork = nullptr;
OutputDelayLine* gOutputDelayLines = nullptr;

// The baffle and edge arrays have static storage and belong to no allocation group, so releasing
// the shared records leaves their contents and counts alone.
EdgePoint gBaffleNodePoints[kBaffleNodes] = {};
EdgeElement gBaffleSides[kBaffleNodes] = {};
EdgePoint gEdgePoints[kEdgeCapacity] = {};
EdgeElement gEdgeElements[kEdgeCapacity] = {};
int gEdgePointCount = 0;
int gEdgeElementCount = 0;

std::atomic<int> gAudioRunning{0};
int gModalDialogOpen = 0;
char gBasePath[kPathSize] = {};
char gFullPath[kPathSize] = {};
int gScreenWidth = 0;
int gWorkAreaBottom = 0;
int gUsableScreenWidth = 0;
int gUsableScreenHeight = 0;
int gBassMode = kBassStandard;
int gWideWindow = 1;
int gIrOptimizationMethod = 0;
int gOutputPolarity[kOutputPorts] = {};
float gOutputFirDelayMs[kOutputPorts] = {};
unsigned gSolvedChannels = 0;
// The text and the number below start at the same scale, 80.
char gPrintScaleText[12] = "80 %";
int gPrintScalePercent = 80;
int gPrintLandscape = 0;
char gPrintOffsetXText[11] = "200";
char gPrintOffsetYText[11] = "200";
char gPrintColourCountText[11] = "65536";
char gPlotTopDbText[11] = "90";
char gPlotDbStepText[11] = "5";
std::int64_t gPerfFrequency = 0;
double gMsPerTick = 0.0;

// ---- Allocation bookkeeping -------------------------------------------------------------------

namespace {

// One calloc'ed block and the pointer (or table of pointers) that refers to it.
struct Allocation {
  void* block;
  // Address of the global pointer or table itself, not of the memory it points to, so it has to
  // stay valid until the release.
  void* owner;  // cleared on release
  // Size of one pointer for a single array, or of the whole table, so that one memset clears every
  // slot.
  std::size_t ownerBytes;
};

// Counts blocks, not pointers: a table uses one entry however many slots it has. The largest group
// is the third, with 25 entries plus one per input port.
constexpr int kMaxAllocationsPerGroup = 64;

struct AllocationGroup {
  Allocation entries[kMaxAllocationsPerGroup];
  int count;
};

// Static storage starts the three groups with count 0, so releasing one before its allocation has
// run does nothing.
AllocationGroup sProjectAndSolverGroup;
AllocationGroup sCurveAndRecordGroup;
AllocationGroup sDspAndMeasurementGroup;

// Does not check for room; both allocate functions test the count before they call it.
void remember(AllocationGroup& group, void* block, void* owner, std::size_t ownerBytes) {
  group.entries[group.count++] = {block, owner, ownerBytes};
}

// One zeroed array of `count` elements behind a single pointer.
template <class T>
bool allocateArray(AllocationGroup& group, T*& pointer, std::size_t count) {
  // Tested before calloc, so a block that could not be recorded is never obtained.
  if (group.count == kMaxAllocationsPerGroup) return false;
  // No constructor runs on this memory, so T has to be a type for which all-zero bytes are a
  // usable start.
  void* block = std::calloc(count, sizeof(T));
  if (block == nullptr) return false;
  pointer = static_cast<T*>(block);
  // The pointer parameter is a reference, so this records the address of the caller's global. A
  // local pointer variable must not be passed, since the release writes to this address later.
  remember(group, block, &pointer, sizeof(pointer));
  return true;
}

// One zeroed block cut into the slots of a pointer table, `perSlot` elements each.
template <class T, std::size_t Slots>
bool allocateTable(AllocationGroup& group, T* (&table)[Slots], std::size_t perSlot) {
  if (group.count == kMaxAllocationsPerGroup) return false;
  // On failure the table is left as it was and nothing is recorded.
  T* block = static_cast<T*>(std::calloc(Slots * perSlot, sizeof(T)));
  if (block == nullptr) return false;
  // The slots lie back to back: with perSlot = 10, table[3] is block + 30. Writing past the end of
  // one slot therefore changes the next one.
  for (std::size_t i = 0; i < Slots; ++i) table[i] = block + i * perSlot;
  // Only the start of the block is recorded, and a single free releases all slots together.
  remember(group, block, table, sizeof(table));
  return true;
}

// Goes from the newest entry to the oldest, and always returns 0.
int releaseGroup(AllocationGroup& group) {
  for (int i = group.count - 1; i >= 0; --i) {
    std::free(group.entries[i].block);
    // Zeroes the global pointer or the whole table, so later code sees null instead of an address
    // that was just freed.
    std::memset(group.entries[i].owner, 0, group.entries[i].ownerBytes);
  }
  // Empties the group, so a second release finds no entries and a new allocation starts again at
  // entry 0.
  group.count = 0;
  return 0;
}

// The array must hold 2 * bins floats. Bin 3, for example, writes its real part to index 6 and its
// imaginary part to index 7.
void fillComplex(float* array, std::size_t bins, float re) {
  for (std::size_t k = 0; k < bins; ++k) {
    array[2 * k] = re;
    array[2 * k + 1] = 0.0f;
  }
}

// Process-page buffers: slot pairs (0,1) .. (10,11) are complex buffers that start as 1 + 0j,
// real parts in the even slot; slots 0..11 carry a white pen in their trailer.
void initialiseProcessBuffers() {
  constexpr int kComplexPairSlots = 12;
  // Steps over the even slots only; the odd ones keep the zeros from calloc, which are the
  // imaginary parts.
  for (int slot = 0; slot < kComplexPairSlots; slot += 2) {
    float* values = gProcessBuffers[slot];
    // Fills the entire slot, including the trailer behind the curve points.
    for (int i = 0; i < kCurveSlotFloats; ++i) values[i] = 1.0f;
  }
  // Has to follow the loop above, which would otherwise overwrite the pen colours of the even
  // slots with 1.
  for (int slot = 0; slot < kComplexPairSlots; ++slot) {
    // The trailer begins right after the kLinearCurvePoints values, and the colour constants are
    // offsets into it.
    float* trailer = gProcessBuffers[slot] + kLinearCurvePoints;
    trailer[kCurveRed] = trailer[kCurveGreen] = trailer[kCurveBlue] = 255.0f;
  }
}

}  // namespace

// ---- Group 1 ------------------------------------------------------------------------------------

int allocateProjectAndSolverBuffers() {
  AllocationGroup& g = sProjectAndSolverGroup;
  // The first failure returns 1 at once and leaves the earlier blocks allocated and recorded; the
  // matching free function then releases exactly those. The other two groups work the same way.
  if (!allocateArray(g, pr_file, 1)) return 1;
  if (!allocateArray(g, OV_Driver_Data, 1)) return 1;
  if (!allocateTable(g, gChannelNetworks, 1)) return 1;
  if (!allocateTable(g, gOutputTargetResponses, 2 * kResponseBins)) return 1;
  // The target starts as 1 + 0j in every bin, a flat response of magnitude 1, where calloc alone
  // would leave magnitude 0.
  for (float* target : gOutputTargetResponses) fillComplex(target, kResponseBins, 1.0f);
  if (!allocateArray(g, gIrScratchSpectrum, 2 * kResponseBins)) return 1;
  if (!allocateArray(g, gMinimumPhaseScratch, 2 * kResponseBins)) return 1;
  if (!allocateTable(g, gOutputReferenceResponses, 2 * kResponseBins)) return 1;
  // Starts at a small nonzero magnitude, 1e-7, which is -140 dB relative to 1; a zero magnitude
  // would have no finite level in dB.
  for (float* reference : gOutputReferenceResponses) fillComplex(reference, kResponseBins, 1e-7f);
  // One real float per bin, unlike the interleaved responses above, which need two.
  if (!allocateTable(g, gOutputWindows, kResponseBins)) return 1;
  if (!allocateTable(g, gPlotCurves, kCurveSlotFloats)) return 1;
  // The element type is already complex here, so the size is given in bins without the factor 2.
  if (!allocateTable(g, gHbtFilterResponses, kFinalResponseBins)) return 1;
  if (!allocateTable(g, gFinalResponses, kFinalResponseBins)) return 1;
  return 0;
}

int freeProjectAndSolverBuffers() { return releaseGroup(sProjectAndSolverGroup); }

// ---- Group 2 ------------------------------------------------------------------------------------

int allocateCurveAndRecordBuffers() {
  AllocationGroup& g = sCurveAndRecordGroup;
  if (!allocateTable(g, gDiffractionCurves, kCurveSlotFloats)) return 1;
  if (!allocateTable(g, gMlsCurves, kCurveSlotFloats)) return 1;
  if (!allocateTable(g, gRoomEqCurves, kCurveSlotFloats)) return 1;
  if (!allocateTable(g, gIrPlotCurves, kIrPlotSlotFloats)) return 1;
  if (!allocateTable(g, gProcessBuffers, kCurveSlotFloats)) return 1;
  // Writes through gProcessBuffers, so it can only run once that table has been allocated.
  initialiseProcessBuffers();
  if (!allocateArray(g, gPreferences, 1)) return 1;
  if (!allocateArray(g, gCurrentDriver, 1)) return 1;
  if (!allocateTable(g, gMlsLogWorkCurves, 2 * kLogGridPoints)) return 1;
  if (!allocateArray(g, gRoomMeasuredLinear, 2 * kRoomMeasuredPairs)) return 1;
  if (!allocateArray(g, gMikeCalibration, 1)) return 1;
  if (!allocateArray(g, gPreampCalibration, 1)) return 1;
  if (!allocateArray(g, gBaffleSetup, 1)) return 1;
  if (!allocateArray(g, gPlaylist, 1)) return 1;
  return 0;
}

int freeCurveAndRecordBuffers() { return releaseGroup(sCurveAndRecordGroup); }

// ---- Group 3 ------------------------------------------------------------------------------------

int allocateDspAndMeasurementBuffers() {
  AllocationGroup& g = sDspAndMeasurementGroup;
  if (!allocateTable(g, gIrBuffers, kIrBufferFloats)) return 1;
  if (!allocateArray(g, gResampleScratch, kResampleScratchFloats)) return 1;
  if (!allocateArray(g, gRefImpulse, kImpulseFloats)) return 1;
  if (!allocateArray(g, gInImpulse, kImpulseFloats)) return 1;
  if (!allocateArray(g, gHadamardPermIn, kHadamardPermEntries)) return 1;
  if (!allocateArray(g, gHadamardPermOut, kHadamardPermEntries)) return 1;
  if (!allocateArray(g, gHadamardWork, kMlsWorkFloats)) return 1;
  if (!allocateArray(g, gWindowWorkA, kImpulseFloats)) return 1;
  if (!allocateArray(g, gWindowWorkB, kImpulseFloats)) return 1;
  if (!allocateArray(g, gFftWork, kMlsWorkFloats)) return 1;
  if (!allocateArray(g, gMlsBits, kMlsBitWords)) return 1;
  if (!allocateArray(g, gMlsStimulus, kMlsStimulusBytes)) return 1;
  if (!allocateArray(g, gMlsSpectrumRe, kImpulseFloats)) return 1;
  if (!allocateArray(g, gMlsSpectrumIm, kImpulseFloats)) return 1;
  if (!allocateArray(g, gMlsSpectrumPhase, kImpulseFloats)) return 1;
  if (!allocateArray(g, gMlsSmoothScratch, kImpulseFloats)) return 1;
  if (!allocateTable(g, gInputPortBuffers, kInputPortBufferFloats)) return 1;
  if (!allocateArray(g, gFftBitReverseTable, kFftTableEntries)) return 1;
  if (!allocateArray(g, gFftTwiddleTable, kFftTableEntries)) return 1;
  // Each port's row is passed as a table of its own and takes one entry in the group. If a later
  // port fails, the rows already allocated stay recorded for the release.
  for (auto& portHistory : gInputSpectrumHistory)
    if (!allocateTable(g, portHistory, kSpectrumFloats)) return 1;
  if (!allocateTable(g, gOutputAccumulators, kSpectrumFloats)) return 1;
  if (!allocateTable(g, gFirPartitionSpectra, kSpectrumFloats)) return 1;
  if (!allocateArray(g, gFirWorkA, kFirWorkFloats)) return 1;
  if (!allocateArray(g, gFirWorkB, kFirWorkFloats)) return 1;
  if (!allocateArray(g, gHbtWork, kHbtWorkFloats)) return 1;
  // A single array with one delay line per output port, indexed by port, not a table of pointers.
  if (!allocateArray(g, gOutputDelayLines, kOutputPorts)) return 1;
  return 0;
}

int freeDspAndMeasurementBuffers() { return releaseGroup(sDspAndMeasurementGroup); }

// Also fits a start-up that stopped halfway, because each group frees only what it recorded.
// Nothing may still be using the buffers when this runs: the memory is gone and the pointers are
// null afterwards.
void releaseSharedRecords() {
  freeProjectAndSolverBuffers();
  freeCurveAndRecordBuffers();
  freeDspAndMeasurementBuffers();
}
