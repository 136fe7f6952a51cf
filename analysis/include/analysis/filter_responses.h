// Responses of the filter elements ("Filt" components) of a channel network: analogue prototypes
// evaluated on the imaginary axis, so nothing depends on the sample rate.
//
// The kernel works on FilterElementSettings, read from a component's words once per solve; the
// solver evaluates it at every bin. filterElementResponse is the same response for one slot of
// the working network, for callers that evaluate single frequencies.
#pragma once

#include <complex>
#include <span>

#include "core/network_records.h"

// Ratios of frequency to cut-off (and their inverses) beyond this are taken as this: every family
// is then at its asymptote to within 1e-18 (-360 dB), and the 16th powers of the eighth-order
// forms stay inside double range, so no response ever overflows.
inline constexpr double kMaxFrequencyRatio = 1e18;

// One filter element as the kernel reads it.
struct FilterElementSettings {
  int type = -1;              // `FilterType` 0..11; -1 for a word that is no whole value in range
  int slope = -1;             // `FilterSlope` 0..9; -1 likewise
  bool bypassed = true;       // by-pass word exactly 1.0, or a cut-off that is not above 0 Hz
  double cutoffHz = 0.0;      // fc, the cut-off or centre frequency
  float qOrR = 0.0f;          // Q of "Q-Parametric"; R of the Keele types, already clamped
  float gainDb = 0.0f;        // gain of "Q-Parametric" and the shelving types
  double rampStartLevel = 0;  // S of "Keele LP-N" and "Keele TWE": the ramp's level at x = R
};

// Reads a filter component's words. For the Keele types R is clamped to its range (2..4 for
// "Keele LP-W"/"Keele HP-N", 1..3 for "Keele LP-N"/"Keele TWE") unless the element is by-passed;
// the caller decides whether to write it back. The ramp level starts as the middle-range level at
// x = R; setKeeleRampStart ties it to a frequency grid.
FilterElementSettings readFilterElement(const ComponentValues& values);

// For "Keele LP-N" and "Keele TWE": S becomes the middle-range level at the highest frequency of
// the grid (ascending) with 1 < f/fc <= R, the last middle-range bin an evaluation in rising
// frequency meets; with no such frequency it stays the level at x = R, so the ramp starts where
// the middle range would end. Other types are left alone.
void setKeeleRampStart(FilterElementSettings& element, std::span<const float> gridHz);

// The element's complex response at freqHz (double evaluation, rounded once to single precision).
// Never returns a non-finite value: a non-finite frequency gives 0.
std::complex<float> evaluateFilterElement(const FilterElementSettings& element, float freqHz);

// The response of working-network slot `slot` (a filter component) at freqHz. Writes the clamped
// Keele R back into the slot's `ComponentValues.qOrR`. For "Keele LP-N"/"Keele TWE" the slot's ramp
// level follows the last middle-range evaluation since resetFilterRampLevels, else the level at
// x = R. A slot outside 0..31 gives 1 + 0j.
std::complex<float> filterElementResponse(float freqHz, int slot);

// Forgets the ramp levels of every slot; each solve starts with this.
void resetFilterRampLevels();
