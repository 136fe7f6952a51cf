// The MLS generator, the Hadamard permutations, the fast Walsh-Hadamard transform and the
// stimulus builder.
#include "measure/mls.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "analysis/fft.h"
#include "core/math_constants.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "platform/win32.h"

int gMlsOrder = kMlsMaxOrder;

namespace {

constexpr int kPreEmphasisImpulse = 40;   // height of the impulse the pre-emphasis filter shapes

int sequenceLength(int order) { return (1 << order) - 1; }

template <typename T>
T saturate(double v) {
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  return static_cast<T>(std::clamp(v, lo, hi));   // conversion truncates toward zero
}

int outputLevel() { return std::clamp(gMlsOutputLevel, 0, 100); }

bool sharedBuffersReady() {
  return gMlsBits && gHadamardPermIn && gHadamardPermOut && gHadamardWork && gMlsStimulus;
}

void setImpulseViewTitle(int order) {
  if (!gMlsImpulseWindow) return;
  const int* row = kMlsTapTable[order - 1];
  char title[128];
  std::snprintf(title, sizeof title, "MLS %d,  Taps [ %d,%d,%d,%d ],  Length = %d   ", mlsTapCount(order), row[0],
                row[1], row[2], row[3], sequenceLength(order));
  SetWindowTextA(gMlsImpulseWindow, title);
}

// The pre-emphasised sequence p[0..L-1]: the circular convolution of one period of the +-1
// sequence with g, the half-spectrum impulse response of the first-order high-pass jx / (1 + jx)
// of time constant tauMs. Work arrays: the three spectrum arrays of the frequency response (2N
// floats each; each calculation clears them before use), gRefImpulse and gHadamardWork. Returns
// where p[n] can be read as out[L - 1 - n].
const float* preEmphasisedSequence(int order, double tauMs) {
  const int n = 1 << order;
  const int length = n - 1;
  float* response = gMlsSpectrumRe;
  float* impulse = gMlsSpectrumIm;
  float* filtered = gMlsSpectrumPhase;

  const double df = static_cast<double>(mlsSampleRateHz()) / n;
  for (int k = 0; k < n; ++k) {
    const double x = 0.001 * tauMs * 2.0 * kPi * k * df;
    const double d = 1.0 + x * x;
    response[2 * k] = static_cast<float>(x * x / d);
    response[2 * k + 1] = static_cast<float>(x / d);
  }

  std::memset(impulse, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
  impulse[0] = static_cast<float>(kPreEmphasisImpulse);
  complexFft(2 * n, -1, impulse, gFftBitReverseTable, gFftTwiddleTable);
  // Only the lower half of the spectrum: g is half the real impulse response of 40 x H.
  std::memset(filtered, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
  for (int k = 0; k < n / 2; ++k) {
    const float hr = response[2 * k], hi = response[2 * k + 1];
    const float ir = impulse[2 * k], ii = impulse[2 * k + 1];
    filtered[2 * k] = hr * ir - hi * ii;
    filtered[2 * k + 1] = hr * ii + hi * ir;
  }
  complexFft(2 * n, 1, filtered, gFftBitReverseTable, gFftTwiddleTable);

  // Time-reversed g through the deconvolution machinery is the circular convolution, reversed.
  for (int i = 0; i < length; ++i) gRefImpulse[length - 1 - i] = filtered[2 * i];
  hadamardDeconvolve({gHadamardPermIn, static_cast<std::size_t>(length)},
                     {gHadamardPermOut, static_cast<std::size_t>(length)},
                     {gHadamardWork, static_cast<std::size_t>(n)}, {gRefImpulse, static_cast<std::size_t>(length)},
                     {impulse, static_cast<std::size_t>(length)});
  return impulse;
}

}  // namespace

// ---- Kernels --------------------------------------------------------------------------------------

int mlsTapCount(int order) {
  if (order < 1 || order > kMlsTapRows) return 0;
  int t = 0;
  while (t < 4 && kMlsTapTable[order - 1][t] >= 0) ++t;
  return t;
}

void generateMlsBits(int order, std::span<std::uint32_t> bits) {
  if (order < 1 || order > kMlsTapRows) return;
  const int length = sequenceLength(order);
  const int taps = mlsTapCount(order);
  const int* row = kMlsTapTable[order - 1];
  std::fill_n(bits.begin(), (static_cast<std::size_t>(length) + 31) / 32, 0u);
  std::uint32_t state = 1;
  for (int a = 0; a < length; ++a) {
    std::uint32_t bit = 0;
    for (int t = 0; t < taps; ++t) bit ^= (state >> row[t]) & 1u;
    state = (state << 1) | bit;
    bits[static_cast<std::size_t>(a) >> 5] |= bit << (a & 31);
  }
}

void buildHadamardPermutations(int order, std::span<const std::uint32_t> bits, std::span<int> permIn,
                               std::span<int> permOut) {
  const int length = sequenceLength(order);
  std::fill_n(permIn.begin(), length, 0);
  std::fill_n(permOut.begin(), length, 0);
  auto element = [&](int a) { return mlsElement(bits, ((a % length) + length) % length); };

  // Window of elements i (weight 2^(o-1)) down to i - o + 1 (weight 1), rolled forward.
  int window = 0;
  for (int j = 0; j < order; ++j) window |= element(-j) << (order - 1 - j);
  permIn[0] = window;
  for (int i = 1; i < length; ++i) {
    window = (window >> 1) | (element(i) << (order - 1));
    permIn[i] = window;
  }

  // A window with a single set element, at lag m, gives column m of every output index: the
  // output bit 2^(o-1-m) of index i' is the element at j - i'.
  std::uint32_t marked = 0;
  const std::uint32_t all = order >= 32 ? ~0u : (1u << order) - 1;
  for (int j = 0; j < length && marked != all; ++j) {
    const int w = permIn[j];
    if (std::popcount(static_cast<unsigned>(w)) != 1) continue;
    const int m = order - 1 - std::countr_zero(static_cast<unsigned>(w));
    if (marked & (1u << m)) continue;
    const int weight = 1 << (order - 1 - m);
    for (int i = 0, a = j; i < length; ++i, a = a > 0 ? a - 1 : length - 1)
      if (mlsElement(bits, a)) permOut[i] |= weight;
    marked |= 1u << m;
  }
}

namespace {

// Butterfly stages of span s = first, 2 first, ... below last over data[0..n).
void hadamardStages(float* data, std::size_t n, std::size_t first, std::size_t last) {
  for (std::size_t s = first; s < last; s <<= 1) {
    for (std::size_t k = 0; k < n; k += 2 * s) {
      float* a = data + k;
      float* b = data + k + s;
      for (std::size_t i = 0; i < s; ++i) {
        const float x = a[i], y = b[i];
        a[i] = x + y;
        b[i] = x - y;
      }
    }
  }
}

// Stages whose butterflies stay inside blocks of this many floats (16 KB) run block by block,
// while the block is in the first-level cache; the result is the same, butterfly for butterfly.
constexpr std::size_t kHadamardBlockFloats = 4096;

}  // namespace

void walshHadamard(std::span<float> w) {
  const std::size_t n = w.size();
  if (n < 2) return;
  const std::size_t block = std::min(n, kHadamardBlockFloats);
  for (std::size_t k = 0; k + block <= n; k += block) hadamardStages(w.data() + k, block, 1, block);
  hadamardStages(w.data(), n, block, n);
}

void hadamardDeconvolve(std::span<const int> permIn, std::span<const int> permOut, std::span<float> work,
                        std::span<const float> y, std::span<float> h) {
  const std::size_t length = permIn.size();
  for (std::size_t i = 0; i < length; ++i) work[static_cast<std::size_t>(permIn[i])] = y[i];
  work[0] = 0.0f;
  walshHadamard(work.first(length + 1));
  for (std::size_t i = 0; i < length; ++i) h[i] = work[static_cast<std::size_t>(permOut[i])];
}

// ---- Operations -----------------------------------------------------------------------------------

int fastHadamardTransform(int n) {
  if (n < 1 || n > kMlsWorkFloats || !std::has_single_bit(static_cast<unsigned>(n)) || !gHadamardWork) return 0;
  walshHadamard({gHadamardWork, static_cast<std::size_t>(n)});
  return 1;
}

int mlsSampleRateHz() {
  const int index = gMlsRateIndex >= 0 && gMlsRateIndex < kSampleRateCount ? gMlsRateIndex : kRate48000;
  return std::atoi(kSampleRateTexts[index]);
}

int mlsStimulusOffset(int sequenceLength, bool thirtyTwoBit) {
  const long limit = (thirtyTwoBit ? kMlsStimulusValues32 : kMlsStimulusValues16) - 2L * sequenceLength - 2;
  const long d = std::strtol(gMlsOutputDelayText, nullptr, 10);
  // Even, so the sequence starts on a left value: an odd offset would swap the two channels.
  return static_cast<int>(std::clamp(d, 0L, std::max(limit, 0L)) & ~1L);
}

bool prepareMlsSequence(int order) {
  if (order < 2 || order > kMlsMaxOrder || !sharedBuffersReady()) return false;
  const int length = sequenceLength(order);
  std::memset(gMlsBits, 0, sizeof(std::uint32_t) * kHadamardPermEntries);
  generateMlsBits(order, {gMlsBits, static_cast<std::size_t>(kHadamardPermEntries)});
  buildHadamardPermutations(order, {gMlsBits, static_cast<std::size_t>(kHadamardPermEntries)},
                            {gHadamardPermIn, static_cast<std::size_t>(kHadamardPermEntries)},
                            {gHadamardPermOut, static_cast<std::size_t>(kHadamardPermEntries)});
  std::fill_n(gHadamardPermIn + length, kHadamardPermEntries - length, 0);
  std::fill_n(gHadamardPermOut + length, kHadamardPermEntries - length, 0);
  setImpulseViewTitle(order);

  std::memset(gMlsStimulus, 0, kMlsStimulusBytes);
  auto* values = reinterpret_cast<std::int16_t*>(gMlsStimulus);
  const int d = mlsStimulusOffset(length, false);
  const auto amplitude = static_cast<std::int16_t>(kMlsPlainAmplitude16 * outputLevel());
  const std::span<const std::uint32_t> bits{gMlsBits, static_cast<std::size_t>(kHadamardPermEntries)};
  for (int i = 0; i < length; ++i)
    values[d + i] = static_cast<std::int16_t>(mlsElement(bits, i) ? -amplitude : amplitude);
  return true;
}

bool prepareMlsStimulus(int order) {
  if (!prepareMlsSequence(order)) return false;
  const int length = sequenceLength(order);
  const bool thirtyTwo = gCapture24Bit == 1;
  const int d = mlsStimulusOffset(length, thirtyTwo);
  const int level = outputLevel();
  const std::span<const std::uint32_t> bits{gMlsBits, static_cast<std::size_t>(kHadamardPermEntries)};
  std::memset(gMlsStimulus, 0, kMlsStimulusBytes);
  auto* v16 = reinterpret_cast<std::int16_t*>(gMlsStimulus);
  auto* v32 = reinterpret_cast<std::int32_t*>(gMlsStimulus);

  // The plain sequence into one channel (0 left, 1 right); 16-bit keeps a silent tail when asked.
  auto writePlain = [&](int channel, bool zeroTail) {
    const std::int32_t a32 = kMlsPlainAmplitude32 * level;
    const auto a16 = static_cast<std::int16_t>(kMlsPlainAmplitude16 * level);
    const int last = zeroTail ? length - kMlsZeroTail16 : length;
    for (int i = 0; i < length; ++i) {
      const int index = 2 * i + d + channel;
      const bool one = mlsElement(bits, i) != 0;
      if (thirtyTwo)
        v32[index] = one ? -a32 : a32;
      else
        v16[index] = i < last ? static_cast<std::int16_t>(one ? -a16 : a16) : 0;
    }
  };

  const double tauMs = std::strtod(gPreEmphasisText, nullptr);
  if (!(tauMs > 0.0)) {
    writePlain(0, !thirtyTwo);
    writePlain(1, !thirtyTwo);
    return true;
  }
  if (!gMlsSpectrumRe || !gMlsSpectrumIm || !gMlsSpectrumPhase || !gRefImpulse ||
      !gFftBitReverseTable || !gFftTwiddleTable)
    return false;
  const float* reversed = preEmphasisedSequence(order, tauMs);
  // The products are stored as the sample format allows: a time constant far outside the useful
  // range could carry p beyond it, so they saturate instead of wrapping.
  auto writeEmphasised = [&](int channel) {
    for (int i = 0; i < length; ++i) {
      const float p = reversed[length - 1 - i];
      const int index = 2 * i + d + channel;
      if (thirtyTwo)
        v32[index] = saturate<std::int32_t>(p * 83386.0f * 256.0f);
      else
        v16[index] = saturate<std::int16_t>(p * static_cast<float>(kMlsPlainAmplitude16));
    }
  };
  if (gPreEmphasisBothChannels == 1) {
    writeEmphasised(0);
  } else {
    writePlain(0, false);
  }
  writeEmphasised(1);
  return true;
}
