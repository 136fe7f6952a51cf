// synthesizeOutputFirPartitions: windows, then per output port (on the worker pool) the target's
// spectrum with phase removal, delay and polarity, one inverse transform of 8N points, the
// pre-delay rotation, the windows, and eight forward transforms of 2N points.
#include "analysis/fir_synthesis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>

#include "core/math_constants.h"
#include "analysis/fft.h"
#include "analysis/parallel_for.h"
#include "analysis_common.h"
#include "platform/run_mode.h"

namespace {

constexpr double kLinearPhaseOffset = 0.001;   // rad added at every bin in linear-phase mode
constexpr int kWindowTypeCount = 10;
constexpr int kMethod1PreDelay = 128;         // samples

using Complex = std::complex<float>;

// 1 minus the 4-term Blackman-Harris sum: 0.99994 at 0, 0 at pi.
double complementaryBlackmanHarris(double x)
{
  return 0.64125 + 0.48829 * std::cos(x) - 0.14128 * std::cos(2 * x) + 0.01168 * std::cos(3 * x);
}

// `IrWindowType` fade-in shapes; x runs from 0 to about pi over the fade.
double fadeInShape(int type, double x)
{
  const auto powerOfHalfSine = [&](int power) { return std::pow(static_cast<double>(static_cast<float>(std::sin(x / 2))), power); };
  switch (type) {
    case 0:
    case 1: return 1.0 - (0.42323 + 0.49755 * std::cos(x) + 0.07922 * std::cos(2 * x));
    case 2:
    case 3: return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    case 4:
      return 0.27105 - 0.43329 * std::cos(x) + 0.21812 * std::cos(2 * x) - 0.06592 * std::cos(3 * x) +
             0.01081 * std::cos(4 * x) - 0.00077 * std::cos(5 * x) + 0.000013 * std::cos(6 * x);
    case 5: return std::sin(x / 2);
    case 6: return 0.5 - 0.5 * std::cos(x);
    case 7: return 0.355768 - 0.487396 * std::cos(x) + 0.144232 * std::cos(2 * x) - 0.012604 * std::cos(3 * x);
    case 8: return powerOfHalfSine(3);
    default: return powerOfHalfSine(9);
  }
}

// Windows hold one value per time sample, stored for its real and its imaginary float.
void setSample(float* window, int m, double value)
{
  window[2 * m] = window[2 * m + 1] = static_cast<float>(value);
}

// Per-port windows: 1 everywhere; in SPL-only mode a fade-in over the first L/8 samples, ending
// at the pre-delay at the latest.
void buildPortWindows(int taps, bool splOnly, int preDelaySamples)
{
  for (int port = 0; port < kOutputPorts; ++port) {
    float* window = gOutputWindows[port];
    std::fill_n(window, kResponseBins, 1.0f);
    if (!splOnly) continue;
    const IrWindowSetting& setting = pr_file->settings.irWindows[port];
    const int length = firFadeInWindowLength(setting.windowLength, preDelaySamples);
    const int faded = std::min(length / 8, taps);
    if (faded <= 0 || setting.windowType < 0 || setting.windowType >= kWindowTypeCount) continue;
    const float step = static_cast<float>(2.0 * kPi / (length / 4 - 1));
    for (int m = 0; m < faded; ++m) setSample(window, m, fadeInShape(setting.windowType, m * static_cast<double>(step)));
  }
}

void buildGlobalWindow(int n, bool splOnly, bool wide)
{
  float* window = gWindowWorkA;
  const int taps = 8 * n;
  std::fill_n(window, 2 * taps, 0.0f);
  const auto taper = [&](int m, float step, int offset) {
    setSample(window, m, complementaryBlackmanHarris(static_cast<double>(step) * offset));
  };
  if (!splOnly && !wide) {
    // A bell with its top at 4N, falling to 0 at both ends.
    const float step = static_cast<float>(kPi / (4 * n - 1));
    for (int m = 0; m < taps; ++m) taper(m, step, m < 4 * n ? m + 4 * n : m - 4 * n);
  } else if (!splOnly) {
    const float step = static_cast<float>(2.0 * kPi / (2 * n - 1));
    for (int m = 1; m <= n; ++m) taper(m, step, n - m);
    for (int m = n + 1; m < 7 * n; ++m) setSample(window, m, 1.0);
    for (int m = 7 * n; m < taps; ++m) taper(m, step, m - 7 * n);
  } else if (!wide) {
    const float step = static_cast<float>(2.0 * kPi / (taps - 1));
    for (int m = 0; m < 4 * n; ++m) taper(m, step, m);
  } else {
    const float step = static_cast<float>(2.0 * kPi / (2 * n - 1));
    for (int m = 0; m < 3 * n; ++m) setSample(window, m, 1.0);
    for (int m = 3 * n; m < 4 * n; ++m) taper(m, step, m - 3 * n);
  }
}

struct Synthesis {
  int n = 0;                  // N
  bool splOnly = false;
  float binStepHz = 0.0f;     // fs / 8N
  double fs = 0.0;
  int preDelaySamples = 0;    // R: where an undelayed main tap lands
  int lastTap = 0;            // the main tap may move up to here (the window's last tap)
};

void synthesizePort(const Synthesis& s, int port)
{
  const int n = s.n;
  const int half = 4 * n;
  const int taps = 8 * n;
  Complex* spectrum = reinterpret_cast<Complex*>(gFftWork + static_cast<std::size_t>(port) * 2 * taps);
  const Complex* target = reinterpret_cast<const Complex*>(gOutputTargetResponses[port]);
  const Complex* reference = reinterpret_cast<const Complex*>(gOutputReferenceResponses[port]);
  const float polarity = static_cast<float>(gOutputPolarity[port]);
  const double delayMs = limitedFirDelayMs(gOutputFirDelayMs[port], s.fs, s.preDelaySamples, s.lastTap);

  for (int k = 0; k <= half; ++k) {
    Complex z = target[k];
    if (!s.splOnly) {
      const Complex r = reference[k];
      const float phase = r.real() == 0.0f ? 0.0f : static_cast<float>(-std::atan2(r.imag(), r.real()));
      const double angle = phase + kLinearPhaseOffset;
      z = complexProduct(z, {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))});
    }
    const float theta = static_cast<float>(2.0 * kPi * s.binStepHz * k * delayMs * 0.001);
    z = complexProduct(z, {static_cast<float>(std::cos(theta)), -static_cast<float>(std::sin(theta))});
    spectrum[k] = {polarity * z.real(), polarity * z.imag()};
  }
  for (int k = half + 1; k < taps; ++k) spectrum[k] = std::conj(spectrum[taps - k]);
  float* time = reinterpret_cast<float*>(spectrum);
  complexFft(2 * taps, 1, time, gFftBitReverseTable, gFftTwiddleTable);

  // Tap m is the real part of time sample m - R/2 (circularly), times both windows.
  for (int p = 0; p < kFirPartitions; ++p) {
    float* partition = gFirPartitionSpectra[kFirPartitions * port + p];
    std::fill_n(partition, 4 * n, 0.0f);
    for (int k = 0; k < n; ++k) {
      const int m = p * n + k;
      const int source = (m - s.preDelaySamples % taps + taps) % taps;
      partition[2 * k] = time[2 * source] * gWindowWorkA[2 * m] * gOutputWindows[port][2 * m];
    }
    complexFft(4 * n, -1, partition, gFftBitReverseTable, gFftTwiddleTable);
  }
}

}  // namespace

int firPreDelaySamples(int blockSize, bool splOnly, int method)
{
  if (!splOnly) return 4 * blockSize;
  return method == 0 ? kMethod1PreDelay : blockSize / 4;
}

int firLastMainTap(int blockSize, bool splOnly) { return (splOnly ? 4 : 8) * blockSize - 1; }

double limitedFirDelayMs(double delayMs, double sampleRateHz, int preDelaySamples, int lastTap)
{
  const double samples = delayMs * sampleRateHz / 1000.0;
  const double lowest = -preDelaySamples;
  const double highest = lastTap - preDelaySamples;
  if (samples >= lowest && samples <= highest) return delayMs;
  return std::clamp(std::isnan(samples) ? 0.0 : samples, lowest, highest) * 1000.0 / sampleRateHz;
}

int firFadeInWindowLength(int windowLength, int preDelaySamples)
{
  return windowLength / 8 > preDelaySamples ? 8 * preDelaySamples : windowLength;
}

int synthesizeOutputFirPartitions(HWND)
{
  const auto began = std::chrono::steady_clock::now();
  Synthesis s;
  s.n = gBlockSize;
  s.fs = projectSampleRateHz();
  s.binStepHz = static_cast<float>(s.fs / (8.0 * s.n));
  s.splOnly = pr_file->settings.splOnlyEq != 0;
  const int taps = 8 * s.n;
  s.preDelaySamples = firPreDelaySamples(s.n, s.splOnly, gIrOptimizationMethod);
  s.lastTap = firLastMainTap(s.n, s.splOnly);

  buildPortWindows(taps, s.splOnly, s.preDelaySamples);
  buildGlobalWindow(s.n, s.splOnly, gWideWindow != 0);
  prepareComplexFft(2 * taps);
  auto body = [&](int begin, int end) {
    for (int port = begin; port < end; ++port) synthesizePort(s, port);
  };
  parallelFor(kOutputPorts, 1, body);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  platform::report(platform::ReportLevel::Verbose, "filters of %d outputs synthesised (%d taps each) in %.0f ms",
                   kOutputPorts, taps, took.count());
  return 0;
}
