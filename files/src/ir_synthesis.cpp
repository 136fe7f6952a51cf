// Impulse-response synthesis: windows, the three synthesis variants, the driver convolution and
// the log-grid analysis, all in the shared work arrays.
#include "files/ir_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/fft.h"
#include "analysis/fir_synthesis.h"
#include "analysis/solver.h"
#include "core/curve_buffer.h"
#include "core/math_constants.h"
#include "core/shared.h"

// Turns an output's target spectrum into a windowed impulse response and, on request, convolves it
// with the driver. synthesizeOutputIr builds the windows, inverse transforms the target in
// gFirWorkA, rotates it into gFftWork and multiplies it back into gFirWorkA. convolveIrWithDriver
// takes that result as its input, so a synthesis for the same output has to come first; its
// product goes to gFirWorkB and, through analyzeIrOnLogGrid, to two plot slots. These steps
// overwrite the same global arrays, so a caller must draw or copy a result before starting the
// next one.
int gIrOptLength = kIrDefaultWindowLength;
int gIrWindowType = kIrDefaultWindowType;
int gIrSummaryOutput = 0;

namespace {

constexpr int kGlobalWindowClearFloats = 268000;
constexpr int kRotationClearFloats = 268000;
constexpr int kAnalysisClearFloats = 536000;
constexpr int kScratchClearPoints = 65536;
// Slots of gIrPlotCurves; ir_windows.cpp defines the same two numbers for drawing, so change both
// together.
constexpr int kDriverSplSlot = 136;
constexpr int kDriverPhaseSlot = 137;
// Marks a log-grid point that no bin has reached. The analysis adds 1e-16 to the power, and 10 *
// log10(1e-16) is -160, so a bin without energy counts as empty as well.
constexpr float kEmptyDb = -160.0f;

// cos(m x) as the window sums take it.
double shiftedCos(double mx) { return -std::cos(mx + kPi); }

double sampleRateHz()
{
  // Without a project, or with an index outside the table, the rate falls back to the 48 kHz
  // entry.
  const int index = pr_file != nullptr ? pr_file->settings.OV_Sampling : kRate48000;
  return std::strtod(kSampleRateTexts[index >= 0 && index < kSampleRateCount ? index : kRate48000], nullptr);
}

// Needs a loaded project; the fallback of sampleRateHz for a null pr_file does not exist here.
bool splOnlyMode() { return pr_file->settings.splOnlyEq != 0; }

bool validOutput(int output) { return output >= 0 && output < kOutputPorts; }

// Both floats of the complex sample get the value, because the synthesis multiplies window and
// signal float by float.
void setSample(float* window, int k, float value) { window[2 * k] = window[2 * k + 1] = value; }

// Steps 2 to 6 of the synthesis: the target's bins 0..4N with the reference phase removed (when
// asked), polarity and FIR delay, extended to 8N Hermitian points in gIrScratchSpectrum, copied
// to gFirWorkA and inverse transformed there.
void inverseTransformTarget(int output, bool removeReferencePhase)
{
  const int n = gBlockSize;
  const int half = 4 * n;
  const int points = 8 * n;
  float* s = gIrScratchSpectrum;
  std::fill_n(gFirWorkA, 32 * n, 0.0f);
  std::fill_n(s, 2 * kScratchClearPoints, 0.0f);
  std::copy_n(gOutputTargetResponses[output], 2 * (half + 1), s);

  if (removeReferencePhase) {
    const float* reference = gOutputReferenceResponses[output];
    for (int k = 0; k <= half; ++k) {
      const float re = reference[2 * k];
      // A bin whose reference has a real part of exactly 0 keeps its phase. Otherwise the bin is
      // multiplied by e^(-i phi): a reference of 1 + 1i has phi = 45 degrees and turns the target
      // back by 45 degrees.
      const float phi = re == 0.0f ? 0.0f : std::atan2(reference[2 * k + 1], re);
      const float c = static_cast<float>(std::cos(phi));
      const float si = static_cast<float>(-std::sin(phi));
      const float a = s[2 * k];
      const float b = s[2 * k + 1];
      s[2 * k] = a * c - b * si;
      s[2 * k + 1] = a * si + b * c;
    }
  }

  const float polarity = static_cast<float>(gOutputPolarity[output]);
  const double fs = sampleRateHz();
  const float binStepHz = static_cast<float>(fs / points);
  const bool splOnly = splOnlyMode();
  const double delayMs = limitedFirDelayMs(gOutputFirDelayMs[output], fs, irRotationSamples(), firLastMainTap(n, splOnly));
  for (int k = 0; k <= half; ++k) {
    // A delay of t seconds is a phase of -2 pi f t. With 1 ms, the bin at 250 Hz turns by a
    // quarter circle; the factor 0.001 converts milliseconds to seconds.
    const double theta = 2.0 * kPi * k * static_cast<double>(binStepHz) * delayMs * 0.001;
    const float c = static_cast<float>(std::cos(theta));
    const float si = static_cast<float>(-std::sin(theta));
    const float a = s[2 * k];
    const float b = s[2 * k + 1];
    s[2 * k] = polarity * (a * c - b * si);
    s[2 * k + 1] = polarity * (a * si + b * c);
  }
  // The upper half is the conjugate mirror of the lower, which makes the time signal real. With N
  // = 1024, bin 4097 copies bin 4095 and bin 8191 copies bin 1. Bins 0 and 4N have no partner and
  // stay as computed, so the callers still clear the imaginary floats afterwards.
  for (int k = half + 1; k < points; ++k) {
    s[2 * k] = s[2 * (points - k)];
    s[2 * k + 1] = -s[2 * (points - k) + 1];
  }
  std::copy_n(s, 2 * points, gFirWorkA);
  complexFft(2 * points, 1, gFirWorkA, gFftBitReverseTable, gFftTwiddleTable);
}

// Moves the 16N floats of gFirWorkA circularly by `samples` complex samples towards higher indices
// into gFftWork.
void rotateIntoFftWork(int samples)
{
  const int floats = 16 * gBlockSize;
  std::fill_n(gFftWork, kRotationClearFloats, 0.0f);
  // Two floats per complex sample, modulo the array length. With N = 1024 a rotation of 4096
  // samples gives 8192 of 16384 floats, which swaps the halves. `samples` must not be negative,
  // since % would keep the sign and the copies would start before the arrays.
  const int shift = (2 * samples) % floats;
  std::copy_n(gFirWorkA, floats - shift, gFftWork + shift);
  std::copy_n(gFirWorkA + floats - shift, shift, gFftWork);
}

}  // namespace

// Since shiftedCos(mx) equals cos(mx), x = 0 is the foot of the window and x = pi its top: Hanning
// gives 0.5 - 0.5 = 0 and 0.5 + 0.5 = 1. The caller walks just this rising half. The "Modified"
// types share the formula of their plain forms, and an unknown type gives 1, which leaves the
// signal unchanged.
float irWindowValue(int type, double x)
{
  // Equals sin(x / 2), so it rises from 0 at x = 0 to 1 at x = pi; the 3 and 9 types raise it to
  // that power for a later, steeper rise.
  const auto halfSine = [&] { return static_cast<float>(-std::cos(x / 2 + kPi - kPi / 2)); };
  switch (type) {
    case kIrWindowBlackman3:
    case kIrWindowBlackman3Modified:
      return static_cast<float>(1.0 - (0.42323 + 0.49755 * shiftedCos(x) + 0.07922 * shiftedCos(2 * x)));
    case kIrWindowBlackmanHarris4:
    case kIrWindowBlackmanHarris4Modified:
      return static_cast<float>(0.35875 - 0.48829 * shiftedCos(x) + 0.14128 * shiftedCos(2 * x) -
                                0.01168 * shiftedCos(3 * x));
    case kIrWindowBlackmanHarris7:
      return static_cast<float>(0.27105 - 0.43329 * shiftedCos(x) + 0.21812 * shiftedCos(2 * x) -
                                0.06592 * shiftedCos(3 * x) + 0.01081 * shiftedCos(4 * x) -
                                0.00077 * shiftedCos(5 * x) + 0.000013 * shiftedCos(6 * x));
    case kIrWindowCosine: return halfSine();
    case kIrWindowHanning: return static_cast<float>(0.5 - 0.5 * shiftedCos(x));
    case kIrWindowNuttall:
      return static_cast<float>(0.355768 - 0.487396 * shiftedCos(x) + 0.144232 * shiftedCos(2 * x) -
                                0.012604 * shiftedCos(3 * x));
    case kIrWindowCosine3: return static_cast<float>(std::pow(static_cast<double>(halfSine()), 3));
    case kIrWindowCosine9: return static_cast<float>(std::pow(static_cast<double>(halfSine()), 9));
    default: return 1.0f;
  }
}

// One minus the four-term Blackman-Harris sum, so it runs the other way round: 0.99994 at x = 0,
// falling to 0 at x = pi. Falling edges therefore count their offset upwards and rising edges
// count it downwards or start beyond pi.
float irGlobalTaper(double x)
{
  return static_cast<float>(0.64125 - 0.48829 * std::cos(x + kPi) + 0.14128 * std::cos(2 * x + kPi) -
                            0.01168 * std::cos(3 * x + kPi));
}

// The rotation, the FIR delay limit and the delay taken out of the driver phase all use this one
// value; they must agree, or the phase curve would gain a slope.
int irRotationSamples() { return firPreDelaySamples(gBlockSize, splOnlyMode(), gIrOptimizationMethod); }

void buildIrGlobalWindow(bool splOnly, bool wide)
{
  const int n = gBlockSize;
  float* window = gWindowWorkA;
  // Samples that no branch below writes must be 0: in SPL-only mode this cuts the response off
  // from sample 4N on, and in the wide linear-phase window it silences sample 0.
  std::fill_n(window, kGlobalWindowClearFloats, 0.0f);
  const auto taper = [](float step, int offset) { return irGlobalTaper(static_cast<double>(step) * offset); };
  if (splOnly && wide) {
    const float step = static_cast<float>(2.0 * kPi / (2 * n - 1));
    for (int k = 0; k < 3 * n; ++k) setSample(window, k, 1.0f);
    for (int k = 3 * n; k < 4 * n; ++k) setSample(window, k, taper(step, k - 3 * n));
  } else if (splOnly) {
    const float step = static_cast<float>(2.0 * kPi / (8 * n - 1));
    for (int k = 0; k < 4 * n; ++k) setSample(window, k, taper(step, k));
  } else if (wide) {
    // Rising edge k = 1..N: the imaginary float holds the value of sample k + 1.
    const float step = static_cast<float>(2.0 * kPi / (2 * n - 1));
    // Sample N is the last of the edge; its imaginary float would need offset -1, so it takes the
    // flat part's 1.0 directly.
    for (int k = 1; k <= n; ++k) {
      window[2 * k] = taper(step, n - k);
      window[2 * k + 1] = k < n ? taper(step, n - k - 1) : 1.0f;
    }
    for (int k = n + 1; k < 7 * n; ++k) setSample(window, k, 1.0f);
    for (int k = 7 * n; k < 8 * n; ++k) setSample(window, k, taper(step, k - 7 * n));
  } else {
    const float step = static_cast<float>(kPi / (4 * n - 1));
    // Peak at sample 4N. The first half uses offsets 4N to 8N - 1, where x runs from about pi to 2
    // pi and the taper rises; the second half uses 0 to 4N - 1, where it falls to 0.
    for (int k = 0; k < 8 * n; ++k) setSample(window, k, taper(step, k < 4 * n ? k + 4 * n : k - 4 * n));
  }
}

// Writes the output's fade-in over 16N samples. In linear-phase mode it is 1 throughout, so the
// global window alone shapes the response.
void buildOutputIrWindow(int output, int windowLength, int windowType, bool splOnly)
{
  if (!validOutput(output)) return;
  const int samples = 16 * gBlockSize;
  float* window = gOutputWindows[output];
  // An unknown type (only a damaged project file brings one) fades nothing, as in the real-time
  // filter, rather than keeping whatever an earlier window left.
  const bool known = windowType >= 0 && windowType < kIrWindowTypeCount;
  const int length = firFadeInWindowLength(windowLength, firPreDelaySamples(gBlockSize, true, gIrOptimizationMethod));
  // The fade covers an eighth of the length, the rising half of a window of length / 4 points. A
  // length of 256 gives 32 samples with a step of 2 pi / 63, ending at x = 0.98 pi, after which
  // the window is 1. The upper clamp keeps the fade inside the 16N samples.
  const int rising = splOnly && known ? std::clamp(length / 8, 0, samples) : 0;
  for (int k = rising; k < samples; ++k) setSample(window, k, 1.0f);
  // Leaving here also keeps short lengths away from the division below, where a length of 4 would
  // give a divisor of 0.
  if (rising == 0) return;
  // L >= 8 here, so L/4 - 1 >= 1.
  const float step = static_cast<float>(2.0 * kPi / (length / 4 - 1));
  for (int k = 0; k < rising; ++k) setSample(window, k, irWindowValue(windowType, k * static_cast<double>(step)));
}

void buildIrWindows(int output, int windowLength, int windowType)
{
  const bool splOnly = splOnlyMode();
  buildIrGlobalWindow(splOnly, gWideWindow != 0);
  buildOutputIrWindow(output, windowLength, windowType, splOnly);
}

// Leaves the real, windowed response in gFirWorkA, and its global window in gWindowWorkA. Returns
// false, with nothing written, for an invalid output or before a block size is set.
bool synthesizeOutputIr(int output, IrSynthesis variant)
{
  if (!validOutput(output) || gBlockSize <= 0) return false;
  const int n = gBlockSize;
  const int floats = 16 * n;

  if (variant == IrSynthesis::kMinimumPhase) {
    // The minimum-phase variant takes the SPL-only window whatever the project's mode, keeps the
    // reference phase and rotates by one sample, so the last sample wraps round to index 0. The
    // output's own window is neither rebuilt nor applied.
    buildIrGlobalWindow(true, gWideWindow != 0);
    inverseTransformTarget(output, false);
    rotateIntoFftWork(1);
    for (int j = 0; j < floats; ++j) gFirWorkA[j] = gFftWork[j] * gWindowWorkA[j];
    for (int k = 0; k < 16 * n; ++k) gFirWorkA[2 * k + 1] = 0.0f;
    return true;
  }

  int length = gIrOptLength;
  int type = gIrWindowType;
  // The summary and the stored export follow the window saved with the project for this output;
  // the other variants follow the dialog's current choice in the globals.
  if (variant == IrSynthesis::kSummary || variant == IrSynthesis::kExportStored) {
    length = pr_file->settings.irWindows[output].windowLength;
    type = pr_file->settings.irWindows[output].windowType;
  }
  buildIrWindows(output, length, type);
  inverseTransformTarget(output, !splOnlyMode());
  // The inverse transform leaves the part before time zero at the end of the array. The rotation
  // joins it to the rest ahead of the main peak, and it has to happen before the windows are
  // applied, as they are laid out for the rotated order.
  rotateIntoFftWork(irRotationSamples());
  const float* window = gOutputWindows[output];
  for (int j = 0; j < floats; ++j) gFirWorkA[j] = gFftWork[j] * gWindowWorkA[j] * window[j];
  for (int k = 0; k < 32 * n; ++k) gFirWorkA[2 * k + 1] = 0.0f;
  // The export variants also keep the result per output, where it outlives the next synthesis; the
  // arrow-key read-out takes its level from this copy.
  if (variant == IrSynthesis::kExport || variant == IrSynthesis::kExportStored) {
    float* buffer = gIrBuffers[output];
    std::copy_n(gFirWorkA, floats, buffer);
    for (int k = 0; k < 32 * n; ++k) buffer[2 * k + 1] = 0.0f;
  }
  return true;
}

// Returns the first match in network order, or null if no output port component feeds this output.
// The pointer leads into the network block, so it must not be freed or kept beyond the block's
// life.
const OutputDriverResponse* outputDriverResponse(int output)
{
  if (!validOutput(output)) return nullptr;
  for (const ChannelNetworkBlock* block : gChannelNetworks) {
    if (block == nullptr) continue;
    // The first component without a positive kind ends the list; slots behind such a gap are not
    // searched.
    for (int slot = 0; slot < kMaxComponents && block->components[slot].kind > 0; ++slot) {
      const float port = block->values[slot].outputPort;
      // Ports are stored as floats counted from 1, so port 3 belongs to output 2. The range is
      // tested before the cast because converting a NaN or an oversized float to int is undefined.
      if (block->components[slot].kind == kKindOutputPort && port >= 1.0f && port < kOutputPorts + 1.0f &&
          static_cast<int>(port) == output + 1)
        return &block->driverResponses[slot];
    }
  }
  return nullptr;
}

bool convolveIrWithDriver(int output)
{
  if (gBlockSize <= 0) return false;
  const int n = gBlockSize;
  const int half = 4 * n;
  const int points = 8 * n;
  float* spl = gIrPlotCurves[kDriverSplSlot];
  float* phase = gIrPlotCurves[kDriverPhaseSlot];
  std::fill_n(gFirWorkB, 32 * n, 0.0f);
  std::fill_n(gIrScratchSpectrum, 2 * kScratchClearPoints, 0.0f);
  std::fill_n(spl, kLogCurvePoints, kEmptyDb);
  // The phase slot is emptied too, so no point of an earlier run survives into this one.
  std::fill_n(phase, kLogCurvePoints, 0.0f);
  const OutputDriverResponse* found = outputDriverResponse(output);
  // The plot slots are already emptied at this point, so an output without a driver does not keep
  // the curves of the previous one.
  if (found == nullptr) return false;

  // Transforms in place: from here on gFirWorkA holds a spectrum and no longer the impulse
  // response, so that curve has to be drawn before this call.
  complexFft(2 * points, -1, gFirWorkA, gFftBitReverseTable, gFftTwiddleTable);
  const OutputDriverResponse& driver = *found;
  float* c = gIrScratchSpectrum;
  for (int k = 0; k <= half; ++k) {
    const float a = gFirWorkA[2 * k];
    const float b = gFirWorkA[2 * k + 1];
    c[2 * k] = a * driver.re[k] - b * driver.im[k];
    c[2 * k + 1] = a * driver.im[k] + b * driver.re[k];
  }
  for (int k = half + 1; k < points; ++k) {
    c[2 * k] = c[2 * (points - k)];
    c[2 * k + 1] = -c[2 * (points - k) + 1];
  }
  std::copy_n(c, 2 * points, gFirWorkB);
  complexFft(2 * points, 1, gFirWorkB, gFftBitReverseTable, gFftTwiddleTable);
  // Just the rotation is taken out of the phase; a FIR delay set for the output remains visible in
  // it.
  const double delay = irRotationSamples() / sampleRateHz();
  return analyzeIrOnLogGrid(gFirWorkB, points, points, IrBinFrequency::kLinearGrid, false, delay, spl, phase);
}

// Fills just those grid points that a bin reaches, then interpolates between them. The caller must
// preset spl to -160 and phase to 0, the values that mark a point as empty; anything else left
// there would be taken for a result.
bool analyzeIrOnLogGrid(const float* source, int sourceSamples, int transformPoints,
                        IrBinFrequency binFrequency, bool nyquistLimit, double delaySeconds,
                        float* spl, float* phase)
{
  const int m = transformPoints;
  // The transform length must be a power of two: m & (m - 1) is 0 for 8192 but not for 6144.
  if (m < 2 || m > kIrAnalysisMaxPoints || (m & (m - 1)) != 0) return false;
  if (sourceSamples < 0 || sourceSamples > m) return false;
  if (binFrequency == IrBinFrequency::kLinearGrid && m > kLinearFreqBins) return false;

  float* work = gFftWork;
  std::fill_n(work, kAnalysisClearFloats, 0.0f);
  // The imaginary floats of the source are ignored, and a source shorter than the transform is
  // padded with zeros.
  for (int k = 0; k < sourceSamples; ++k) work[2 * k] = source[2 * k];
  complexFft(2 * m, -1, work, gFftBitReverseTable, gFftTwiddleTable);

  const double fs = sampleRateHz();
  const double nyquist = fs / 2;
  const float* grid = gLogFreqGrid;
  for (int c = 0; c < m; ++c) {
    const double f = binFrequency == IrBinFrequency::kLinearGrid ? gLinearFreqGrid[c] : c * fs / m;
    const auto above = [](double value, float point) { return value < point; };
    // Finds the first grid point strictly above f. Where bins are denser than the grid, several
    // reach the same point and the last one wins; where they are sparser, points in between stay
    // empty for the interpolation below.
    const int i = static_cast<int>(std::upper_bound(grid, grid + kLogFreqPoints, f, above) - grid);
    if (i >= kLogFreqPoints) continue;
    // The loop covers the whole transform, whose upper half mirrors the lower; the limit keeps
    // grid points from half the sample rate upwards untouched.
    if (nyquistLimit && !(grid[i] < nyquist)) continue;
    const double re = work[2 * c];
    const double im = work[2 * c + 1];
    spl[i] = static_cast<float>(10.0 * std::log10(re * re + im * im + 1e-16));
    // Turning the bin forward by 2 pi f t cancels the lag of a response that starts t seconds
    // late.
    const double turn = 2.0 * kPi * f * delaySeconds;
    double rr = re * std::cos(turn) - im * std::sin(turn);
    const double ri = re * std::sin(turn) + im * std::cos(turn);
    if (rr == 0.0) rr = 1e-12;
    phase[i] = static_cast<float>(57.288 * std::atan2(ri, rr));
  }

  // p and v are the last filled point and its level. With -20 dB at point 10 and -12 dB at point
  // 14, point 11 becomes -20 + 1 * 8 / 4 = -18. Empty points before the first filled one ramp up
  // from the value at point 0, and those after the last stay empty.
  int p = 0;
  float v = spl[0];
  for (int i = 0; i < kLogFreqPoints; ++i) {
    if (!(spl[i] > kEmptyDb)) continue;
    for (int j = p; j < i; ++j) spl[j] = v + static_cast<float>(j - p) * (spl[i] - v) / static_cast<float>(i - p);
    p = i;
    v = spl[i];
  }
  // The same for the phase, where exactly 0 means empty and the ramp to the first filled point
  // starts at 0 degrees.
  p = 0;
  v = 0.0f;
  for (int i = 0; i < kLogFreqPoints; ++i) {
    if (phase[i] == 0.0f) continue;
    for (int j = p; j < i; ++j) phase[j] = v + static_cast<float>(j - p) * (phase[i] - v) / static_cast<float>(i - p);
    p = i;
    v = phase[i];
  }
  return true;
}
