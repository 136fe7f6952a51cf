// The room equaliser's computation and its transfer table; see room_equaliser.h.
#include "measure/room_equaliser.h"

#include <cmath>
#include <span>

#include "core/curve_buffer.h"
#include "core/shared.h"
#include "design/hilbert_bode.h"
#include "platform/win32.h"

int gRoomEqThresholdPos = kRoomEqThresholdStart;

namespace {

constexpr int kBins = kLinearFreqBins;   // 131,072 curve values per slot
constexpr double kRadiansPerDegree = 0.017455662616952945;   // 1 / 57.288
constexpr double kMsPerDegreePerHz = 1000.0 / 360.0;

enum RoomEqSlot : int {
  kEqLevel = 24,
  kEqPhase = 25,
  kEqualisedLevel = 26,
  kMinusMinimumPhase = 27,
  kExcessPhase = 28,
  kUnwrappedExcess = 29,
  kUnwrappedExcessCopy = 30,
  kExcessGroupDelay = 31,
  kAverageLevel = 32,
  kAveragePhase = 33,
};
enum RoomEqPen : int {
  kPenEqualisedRoom = 12,
  kPenEqLevel = 13,
  kPenEqPhase = 14,
  kPenGroupDelay = 16,
};

float* slot(int s) { return gRoomEqCurves[s]; }

void writeTrailer(int s, int pen)
{
  writeCurveTrailer(std::span<float>(gRoomEqCurves[s], kCurveSlotFloats), kLinearCurvePoints, gPenTable[pen], 1.0f);
}

void presetScratch()
{
  for (int k = 0; k < kBins; ++k) {
    gMinimumPhaseScratch[2 * k] = 1.0f;
    gMinimumPhaseScratch[2 * k + 1] = 0.0f;
  }
}

// Phase in degrees of scratch entry k; entries left at the preset (1, 0) give 0.
double scratchPhaseDeg(int k)
{
  return std::atan2(static_cast<double>(gMinimumPhaseScratch[2 * k + 1]),
                    static_cast<double>(gMinimumPhaseScratch[2 * k])) * kRoomEqDegreesPerRadian;
}

// Slot 24: T - average where the average lies above the threshold T inside From < f <= To, else 0;
// slot 26 the average with it applied.
void computeEqLevel(const ComponentValues& values)
{
  const float threshold = static_cast<float>(70 - gRoomEqThresholdPos);
  const float* average = slot(kAverageLevel);
  float* eq = slot(kEqLevel);
  float* equalised = slot(kEqualisedLevel);
  for (int k = 0; k < kBins; ++k) {
    const float f = gLinearFreqGrid[k];
    const bool inBand = values.f1Hz < f && f <= values.f2Hz;
    eq[k] = threshold < average[k] && inBand ? threshold - average[k] : 0.0f;
    equalised[k] = average[k] + eq[k];
  }
  writeTrailer(kEqLevel, kPenEqLevel);
  writeTrailer(kEqualisedLevel, kPenEqualisedRoom);
}

// Slot 25: the minimum phase of the equaliser level (0 where the transform wrote nothing).
void computeEqPhase(int component)
{
  presetScratch();
  computeEqMinimumPhase(component);
  float* phase = slot(kEqPhase);
  for (int k = 0; k < kBins; ++k) phase[k] = static_cast<float>(scratchPhaseDeg(k));
  writeTrailer(kEqPhase, kPenEqPhase);
}

// Slots 27 and 28: minus the minimum phase of the average, and the average's phase less its
// minimum phase (with "Scalar Average" the average phase itself).
void computeExcessPhase(int component, bool scalarAverage)
{
  presetScratch();
  computeRoomMinimumPhase(component);
  float* minusMinimum = slot(kMinusMinimumPhase);
  float* excess = slot(kExcessPhase);
  const float* measured = slot(kAveragePhase);
  for (int k = 0; k < kBins; ++k) {
    minusMinimum[k] = static_cast<float>(-scratchPhaseDeg(k));
    excess[k] = scalarAverage ? measured[k] : measured[k] + minusMinimum[k];
  }
}

// Slots 29 and 30: the excess phase with jumps above 270 degrees taken out, one turn per bin.
void unwrapExcessPhase()
{
  const float* excess = slot(kExcessPhase);
  float* unwrapped = slot(kUnwrappedExcess);
  float* copy = slot(kUnwrappedExcessCopy);
  double previous = 0.0;
  double offset = 0.0;
  for (int k = 0; k < kBins; ++k) {
    double v = excess[k] + offset;
    if (k > 0 && std::abs(previous - v) > 270.0) {
      const double turn = previous < v ? -360.0 : 360.0;
      v += turn;
      offset += turn;
    }
    unwrapped[k] = copy[k] = static_cast<float>(v);
    previous = v;
  }
  unwrapped[kLinearCurvePoints + kCurveVisible] = 1.0f;
}

// Slot 31: |d(phase) / df| in ms, phase in degrees: 1000 / 360 ms per degree per Hz.
void computeExcessGroupDelay()
{
  const float* u = slot(kUnwrappedExcessCopy);
  float* delay = slot(kExcessGroupDelay);
  for (int k = 0; k + 1 < kBins; ++k) {
    const double du = static_cast<double>(u[k + 1]) - u[k];
    const double df = static_cast<double>(gLinearFreqGrid[k + 1]) - gLinearFreqGrid[k];
    delay[k] = static_cast<float>(std::abs(du * kMsPerDegreePerHz / df));
  }
  writeTrailer(kExcessGroupDelay, kPenGroupDelay);
}

bool componentSlot(int s) { return s >= 0 && s < kMaxComponents; }

}  // namespace

int computeRoomEqualiser()
{
  const int component = gSelectedComponent;
  if (!componentSlot(component)) return 1;
  const ComponentValues& values = gWorkComponentValues[component];
  computeEqLevel(values);
  computeEqPhase(component);
  computeExcessPhase(component, values.scalarAverage == 1.0f);
  unwrapExcessPhase();
  computeExcessGroupDelay();
  static const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);   // a shared system cursor
  SetCursor(arrow);
  return 0;
}

int writeRoomEqTransferTable()
{
  const int component = gSelectedComponent;
  if (!componentSlot(component) || gWorkComponents[component].kind != kKindRoomEqualiser) return 1;
  const bool amplitudeOnly = gWorkComponentValues[component].amplitudeOnly == 1.0f;
  const float* level = slot(kEqLevel);
  const float* phase = slot(kEqPhase);
  ComplexBin* bins = gWorkTransferTables[component].bins;
  for (int k = 0; k < kTransferBins; ++k) {
    const double m = std::pow(10.0, 0.05 * level[k]);
    const double phi = phase[k] * kRadiansPerDegree;
    double re = m * std::cos(phi);
    double im = m * std::sin(phi);
    if (amplitudeOnly) {
      const double c = std::cos(phi), s = -std::sin(phi);
      const double r = re * c - im * s;
      im = re * s + im * c;
      re = r;
    }
    bins[k] = {static_cast<float>(re), static_cast<float>(im)};
  }
  return 0;
}
