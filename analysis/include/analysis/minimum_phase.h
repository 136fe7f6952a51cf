// The driver minimum-phase response: from the magnitude of an output port's driver response alone,
// the minimum-phase response with that magnitude, by the Hilbert-Bode gain-phase integral on the
// linear frequency grid. Its inverse becomes the port's HBT correction.
#pragma once

#include <complex>
#include <span>

// The correction (the inverse of the minimum-phase response) boosts by at most this much over the
// driver's own loudest level within F1..F2: levels further below it are raised to it before the
// transform, so a deep notch or an empty stretch gets a 20 dB lift instead of up to 160 dB, and the
// phase stays that of the limited magnitude. The limit follows the driver's level, so a driver
// measured at any level is corrected alike.
inline constexpr float kMaxHbtBoostDb = 20.0f;
// A response whose flattened level lies nowhere above this is empty: there is nothing to correct.
inline constexpr float kEmptyDriverLevelDb = -150.0f;

// Where the boost limit raised the driver's level within F1..F2: stretches of the band, each with
// the most it was raised there (the correction misses flat there by that much). A driver whose
// level stays within the limit has none.
struct HbtBoostLimit {
  static constexpr int kMaxStretches = 4;  // further stretches are merged into the last
  struct Stretch {
    float fromHz;
    float toHz;
    float raisedDb;
  };
  int stretchCount = 0;
  Stretch stretches[kMaxStretches] = {};
  float loudestDb = 0.0f;  // the driver's loudest level within the band, dB re 1.0
};

// The summation of the integral: the scalar loop is the reference; the vectorised one runs
// several output bins per vector, each summing its terms in the same order with the same
// single-precision rounding, so the two give identical results.
enum class MinimumPhaseKernel { kScalarReference, kVectorised };

// Minimum-phase response of a driver on the first n = response.size() bins of gridHz (n >= 4097).
//   re, im:   the driver's response, at least n bins
//   f1Hz, f2Hz: the band; the level below F1 and above F2 (each limited to 1.02..49,000 Hz) is
//             held at the band edge's
//   levelDb:  work array of at least n + 1 floats: the flattened, limited level in dB
//   limit:    when given, receives where the boost limit raised the level
// Writes 10^(dB/20) e^(j phi) into response. Returns false, with response all 1 + 0j, when the
// driver response is empty. Runs the output bins on the worker pool; allocates its tables.
bool driverMinimumPhase(std::span<const float> re, std::span<const float> im, std::span<const float> gridHz,
                        float f1Hz, float f2Hz, std::span<float> levelDb, std::span<std::complex<float>> response,
                        MinimumPhaseKernel kernel = MinimumPhaseKernel::kVectorised, HbtBoostLimit* limit = nullptr);

// The output-port dialog's transform of working-network slot `slot` (0..31): reads its driver
// response, `ComponentValues.f1Hz` and `ComponentValues.f2Hz`, and writes bins 0..16N-1 of
// `gMinimumPhaseScratch` (later bins keep what the caller put there) with `gHbtWork` as the level
// array. An empty driver response leaves 1 + 0j and shows "Driver Response Is Empty" first. `limit`,
// when given, receives where the boost limit raised the level. Returns 0.
int computeDriverMinimumPhase(int slot, HbtBoostLimit* limit = nullptr);
