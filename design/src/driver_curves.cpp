// Driver curve preparation: measurements and imports leave holes where nothing was measured
// (SPL of 1 dB or less, phase of exactly 0). They are filled in place: a leading run takes the
// first valid value, a trailing run the last, and inner runs are interpolated linearly in the
// point index between their valid neighbours. Phase jumps from below -130 to above 130 degrees
// across a hole are marked first, so the hole is filled without passing through 0.
#include "design/driver_curves.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/shared.h"
#include "core/window_handles.h"

namespace {

constexpr double kMinimumEfficiencyDb = 50.0;
constexpr float kSplHoleDb = 1.0f;
constexpr float kWrapAboveDeg = 130.0f;
constexpr float kWrapBelowDeg = -130.0f;

bool validSpl(float db) { return db > kSplHoleDb; }
bool validPhase(float deg) { return deg != 0.0f; }

// The leading decimal number of a text slot, read only within the slot; 0 when there is none.
template <std::size_t N>
double slotNumber(const char (&slot)[N])
{
  char text[N + 1];
  std::memcpy(text, slot, N);
  text[N] = '\0';
  const double value = std::strtod(text, nullptr);
  return std::isfinite(value) ? value : 0.0;
}

template <class Valid>
void fillHoles(float* p, int n, Valid valid)
{
  int first = 0;
  while (first < n && !valid(p[first])) ++first;
  if (first == n) return;
  for (int k = 0; k < first; ++k) p[k] = p[first];

  int last = n - 1;
  while (last > 0 && !valid(p[last])) --last;
  for (int k = last + 1; k < n; ++k) p[k] = p[last];

  int g = 0;
  float v = p[0];
  for (int i = 1; i < n; ++i) {
    if (!valid(p[i])) continue;
    for (int j = g + 1; j < i; ++j) p[j] = v + static_cast<float>(j - g) * (p[i] - v) / static_cast<float>(i - g);
    g = i;
    v = p[i];
  }
}

// A hole right before a phase above 130 degrees: the nearest point at or below it whose phase
// is below -130 (point 0 when none of points 1.. is) becomes -179 and the point after it 179.
void markPhaseWraps(float* p, int n)
{
  for (int k = 0; k + 1 < n; ++k) {
    if (!(p[k + 1] > kWrapAboveDeg && p[k] == 0.0f)) continue;
    int d = k;
    while (d > 0 && !(p[d] < kWrapBelowDeg)) --d;
    p[d] = -179.0f;
    p[d + 1] = 179.0f;
  }
}

}  // namespace

int prepareDriverCurves()
{
  if (gCurrentDriver == nullptr) return 1;
  DriverRecord& d = *gCurrentDriver;
  if (!(slotNumber(d.efficiencyText) > kMinimumEfficiencyDb)) {
    MessageBoxA(gHbtEditorWindow, "Efficiency Error", "OV MEssage", MB_ICONWARNING | MB_OK);
    return 1;
  }
  fillHoles(d.logSplDb, kLogGridPoints, validSpl);
  fillHoles(d.linSplDb, kLinearGridBins, validSpl);
  markPhaseWraps(d.logPhaseDeg, kLogGridPoints);
  fillHoles(d.logPhaseDeg, kLogGridPoints, validPhase);
  markPhaseWraps(d.linPhaseDeg, kLinearGridBins);
  fillHoles(d.linPhaseDeg, kLinearGridBins, validPhase);
  return 0;
}
