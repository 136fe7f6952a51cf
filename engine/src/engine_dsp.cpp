// The block work of the four workers: input spectra and partitioned convolution.
//
// Every signal here is real, so every spectrum is conjugate-symmetric: the engine keeps points
// 0..N of the 2N-point spectra only (split into re and im rows, for the vector units) and
// multiplies only those. Each real block of 2N samples goes through a complex transform of N
// points, its even samples as the real and its odd samples as the imaginary parts, and one pass
// that splits (forward) or joins (inverse) the two halves with the twiddles e^(i pi k / N). So
// each input and each output has a transform of its own: a quiet output keeps its precision next
// to a loud one, and a transform costs what half of a 2N-point one does. The scale is that of
// the 2N-point transforms (forward unscaled, inverse 1/2N), so the filters' spectra are used as
// they stand.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analysis/fft.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "engine/engine.h"
#include "engine_internal.h"
#include "multiply_accumulate.h"


// The hot loops are compiled for AVX-512, AVX2 and the baseline, chosen when the program loads.
// ThreadSanitizer's runtime is not ready when the loader runs those choosers, so its builds keep
// the baseline only.
#if defined(__SANITIZE_THREAD__)
#define ORVANTA_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANTA_CLONES
#endif
#endif
#ifndef ORVANTA_CLONES
#define ORVANTA_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif

namespace {

constexpr int kRowFloats = kMaxBlockSize + kMacTile;   // one row of points 0..N in whole tiles
constexpr int kFftFloats = 2 * kMaxBlockSize;          // one N-point complex transform

// The filters in tile-major form, one 64-byte aligned run per output.
alignas(64) float sTiledFilters[kOutputPorts][tiledFilterFloats(kMaxBlockSize)];
// e^(i pi k / N), k = 0..N, for the current N.
float sTwiddleCos[kMaxBlockSize + 1];
float sTwiddleSin[kMaxBlockSize + 1];
MacKernel sMacKernel = MacKernel::scalar;
// Newest history slot of each port (ring of eight; index into gInputSpectrumHistory's slots).
int sNewestSlot[kInputPorts + 1];
// Per output: the routed input port (0: none), the sample delay, the delay line's read position.
int sRoutedPort[kOutputPorts];
int sDelay[kOutputPorts];
int sDelayBase[kOutputPorts];
// Input ports with at least one route (the others are never read, so never transformed).
bool sPortUsed[kInputPorts + 1];

struct alignas(64) InputScratch {
  float z[kFftFloats];
};
struct alignas(64) OutputScratch {
  float sums[kMacMaxOutputs][2][kRowFloats];   // spectra of the outputs of one multiply-accumulate
};
InputScratch sInputScratch[2];
OutputScratch sOutputScratch[2];

// gInputPortBuffers index of each input port 1..9 (ports 1, 3, 2, 4, 6, 7, 8, two spare, 5, 9).
constexpr int kPortBufferIndex[kInputPorts + 1] = {0, 0, 2, 1, 3, 9, 4, 5, 6, 10};
// gInputSpectrumHistory index of each input port (ports 3, 1, 6, 4, 5, 9, 2, 8, 7).
constexpr int kHistoryIndex[kInputPorts + 1] = {0, 1, 6, 0, 3, 4, 2, 8, 7, 5};

float* historySlotArray(int port, int ringSlot) { return gInputSpectrumHistory[kHistoryIndex[port]][ringSlot]; }

// Pushes a new spectrum: the oldest ring slot becomes the newest.
float* nextHistorySlot(int port) {
  sNewestSlot[port] = (sNewestSlot[port] + 1) & 7;
  return historySlotArray(port, sNewestSlot[port]);
}

// Z = FFT_N of the 2N-point real block r (even samples real, odd imaginary) into points 0..N of
// R = FFT_2N(r): with E and O the spectra of the even and odd samples, E = (Z[k] + conj Z[N-k])/2,
// i O = (Z[k] - conj Z[N-k])/2 and R[k] = E[k] + e^(-i pi k/N) O[k].
ORVANTA_CLONES void splitRealSpectrum(const float* __restrict z, int n,
                                                                          float* __restrict re,
                                                                          float* __restrict im) {
  re[0] = z[0] + z[1];
  im[0] = 0.0f;
  re[n] = z[0] - z[1];
  im[n] = 0.0f;
  // Points k and N - k from the same two values: E[N-k] = conj E[k], O[N-k] = conj O[k], and the
  // twiddle of N - k is -conj of that of k.
  for (int k = 1; k <= n / 2; ++k) {
    const float ar = z[2 * k], ai = z[2 * k + 1];
    const float br = z[2 * (n - k)], bi = z[2 * (n - k) + 1];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
    const float dr = 0.5f * (ar - br), di = 0.5f * (ai + bi);
    const float c = sTwiddleCos[k], s = sTwiddleSin[k];
    const float p = c * di - s * dr, q = -c * dr - s * di;
    re[n - k] = er - p;
    im[n - k] = q - ei;
    re[k] = er + p;
    im[k] = ei + q;
  }
}

// The inverse of splitRealSpectrum: points 0..N of a real block's spectrum into Z = E + i O with
// O = e^(i pi k/N) (R[k] - conj R[N-k])/2; the inverse FFT_N of Z is the block (scale 1/N on the
// even and odd halves equals 1/2N on the whole). The im parts of points 0 and N are dropped.
ORVANTA_CLONES void joinRealSpectrum(const float* __restrict re,
                                                                         const float* __restrict im, int n,
                                                                         float* __restrict z) {
  z[0] = 0.5f * (re[0] + re[n]);
  z[1] = 0.5f * (re[0] - re[n]);
  for (int k = 1; k < n; ++k) {
    const float ar = re[k], ai = im[k];
    const float br = re[n - k], bi = -im[n - k];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float dr = 0.5f * (ar - br), di = 0.5f * (ai - bi);
    const float c = sTwiddleCos[k], s = sTwiddleSin[k];
    const float orr = dr * c - di * s, oi = dr * s + di * c;
    z[2 * k] = er - oi;
    z[2 * k + 1] = ei + orr;
  }
}

void transformPort(int port, float* z, int n) {
  if (!sPortUsed[port]) return;
  const float* x = inputPortBuffer(port);
  for (int t = 0; t < n; ++t) z[t] = x[2 * t];   // time halves are (sample, 0) pairs
  std::memset(z + n, 0, sizeof(float) * n);
  complexFft(2 * n, -1, z, gFftBitReverseTable, gFftTwiddleTable);
  float* h = nextHistorySlot(port);
  splitRealSpectrum(z, n, h, h + 2 * n);
}

struct OutputRange {
  int first;   // output index, from 0
  int count;
  int stride;  // slots per frame
};

OutputRange outputRange(bool threadB) {
  if (threadB) return {8, 8, 16};
  switch (gOutputMode) {
    case kOutputs16: return {0, 8, 16};
    case kOutputs8PlusSpdif: return {0, 10, 10};
    default: return {0, 8, 8};
  }
}

// Truncation toward zero, limited to +-8,388,607 (NaN plays 0), shifted into the render format.
inline std::int32_t convertSample(float y) {
  float limited = y > 8388607.0f ? 8388607.0f : y;
  limited = limited < -8388607.0f ? -8388607.0f : limited;
  return y == y ? static_cast<std::int32_t>(limited) * 256 : 0;
}

// Output o's blocks of 2N samples: the current one and the one before it, whose second half is
// the overlap tail; the two take turns. The accumulators of all outputs start at the same offset
// within a page, so each output's blocks are moved on by whole cache lines of their own: walked
// side by side, they fall into different sets of the first-level cache.
int sCurrentBlock[kOutputPorts];   // 0 or 1
float* outputBlock(int o, int which, int n) { return gOutputAccumulators[o] + 32 * o + 2 * n * which; }
float* currentBlock(int o, int n) { return outputBlock(o, sCurrentBlock[o], n); }
const float* overlapTail(int o, int n) { return outputBlock(o, sCurrentBlock[o] ^ 1, n) + n; }

// The gains are read afresh for every run of this many samples, so a change is heard within it.
constexpr int kGainRun = 16;

// One run of an output's frames j0..j0+count-1: overlap-add of its new block `a` and the tail of
// the one before, the gain, the conversion to the render format into run[]. Returns the samples
// limited.
[[gnu::always_inline]] inline int convertRun(const float* __restrict a, const float* __restrict tail, int j0,
                                             int count, float gain, std::int32_t* __restrict run) {
  int clipped = 0;
  if (count == kGainRun) {
    for (int j = 0; j < kGainRun; ++j) {
      const float y = (a[j0 + j] + tail[j0 + j]) * gain;
      clipped += (y > 8388607.0f) | (y < -8388607.0f);
      run[j] = convertSample(y);
    }
  } else {
    for (int j = 0; j < count; ++j) {
      const float y = (a[j0 + j] + tail[j0 + j]) * gain;
      clipped += (y > 8388607.0f) | (y < -8388607.0f);
      run[j] = convertSample(y);
    }
  }
  return clipped;
}

float outputGain(int o) {
  return gMasterGain.load(std::memory_order_relaxed) * gOutputTrims[o].load(std::memory_order_relaxed);
}

// Frames from..to-1 of a delayed output into its delay line (contiguous from `line`).
ORVANTA_CLONES int convertIntoLine(int o, int n, int from, int to,
                                                                       std::int32_t* __restrict line) {
  int clipped = 0;
  for (int j0 = from; j0 < to; j0 += kGainRun)
    clipped += convertRun(currentBlock(o, n), overlapTail(o, n), j0, std::min(kGainRun, to - j0),
                          outputGain(o), line + (j0 - from));
  return clipped;
}

// The outputs of a worker into the frame block, a few runs of frames at a time so that those
// frames stay in the first-level cache while every output writes its slot: an output without a
// delay straight from its block, a delayed one from its delay line's read position. Returns the
// samples limited.
ORVANTA_CLONES int playFrames(OutputRange range, int n) {
  constexpr int kFramesAtATime = 4 * kGainRun;
  const int stride = range.stride;
  const float* blocks[kOutputPorts];
  const float* tails[kOutputPorts];
  const std::int32_t* lines[kOutputPorts];   // null: no delay
  for (int i = 0; i < range.count; ++i) {
    const int o = range.first + i;
    blocks[i] = currentBlock(o, n);
    tails[i] = overlapTail(o, n);
    lines[i] = sDelay[o] ? gOutputDelayLines[o].samples + sDelayBase[o] : nullptr;   // N divides the line
  }
  int clipped = 0;
  for (int f0 = 0; f0 < n; f0 += kFramesAtATime)
    for (int i = 0; i < range.count; ++i) {
      const int o = range.first + i;
      for (int j0 = f0; j0 < f0 + kFramesAtATime; j0 += kGainRun) {
        alignas(64) std::int32_t run[kGainRun];
        const std::int32_t* from = run;
        if (lines[i])
          from = lines[i] + j0;
        else
          clipped += convertRun(blocks[i], tails[i], j0, kGainRun, outputGain(o), run);
        std::int32_t* __restrict slot = gOutputFrames + j0 * stride + o;
        for (int j = 0; j < kGainRun; ++j) slot[j * stride] = from[j];
      }
    }
  return clipped;
}

// The delayed outputs' blocks into their delay lines (rings of 32,768 samples: the sample of frame
// j with delay d goes d frames after the read position of frame j). Every position of a line is
// written before it is read again, so a line needs no clearing while its delay stays.
int fillDelayLines(const OutputRange& range, int n) {
  constexpr int kLineMask = kDelayLineSamples - 1;
  int clipped = 0;
  for (int o = range.first; o < range.first + range.count; ++o) {
    if (sDelay[o] == 0) continue;
    std::int32_t* line = gOutputDelayLines[o].samples;
    const int start = (sDelayBase[o] + sDelay[o]) & kLineMask;
    const int first = std::min(n, kDelayLineSamples - start);
    clipped += convertIntoLine(o, n, 0, first, line + start);
    clipped += convertIntoLine(o, n, first, n, line);
  }
  return clipped;
}

}  // namespace

float* inputPortBuffer(int port) { return gInputPortBuffers[kPortBufferIndex[port]]; }

const float* inputSpectrumSlot(int port, int slot) { return historySlotArray(port, (sNewestSlot[port] - (7 - slot)) & 7); }

int engineOutputDelay(int outputIndex) { return sDelay[outputIndex]; }

const float* engineConvolutionBlock(int outputIndex) { return currentBlock(outputIndex, gBlockSize); }

float liveQlmGain() { return std::atomic_ref<float>(pr_file->settings.qlmGain).load(std::memory_order_relaxed); }
void setLiveQlmGain(float gain) { std::atomic_ref<float>(pr_file->settings.qlmGain).store(gain, std::memory_order_relaxed); }

void prepareEngineBlock() {
  const int n = gBlockSize;
  prepareComplexFft(4 * kMaxBlockSize);
  sMacKernel = bestMacKernel();
  for (int k = 0; k <= n; ++k) {
    const double angle = std::numbers::pi * k / n;
    sTwiddleCos[k] = static_cast<float>(std::cos(angle));
    sTwiddleSin[k] = static_cast<float>(std::sin(angle));
  }
  for (int p = 1; p <= kInputPorts; ++p) sPortUsed[p] = false;
  for (int o = 0; o < kOutputPorts; ++o) {
    sRoutedPort[o] = 0;
    for (int r = 1; r <= kInputPorts; ++r)
      if (gRoutingMatrix.routes[r - 1][o] != 0) sRoutedPort[o] = r;   // the highest-numbered stands
    if (sRoutedPort[o]) sPortUsed[sRoutedPort[o]] = true;
    layOutTiledFilter(gFirPartitionSpectra + kFirPartitions * o, n, sTiledFilters[o]);
    // Delays are limited to what the five-block line reproduces exactly.
    int d = gOutputSampleDelayOn[o] == 1 ? gOutputSampleDelay[o] : 0;
    sDelay[o] = std::clamp(d, 0, 4 * n);
  }
}

void clearEngineDspState() {
  const int n = gBlockSize;
  for (int o = 0; o < kOutputPorts; ++o) {
    // The accumulators hold each output's current and previous block, so its overlap tail too.
    std::memset(gOutputAccumulators[o], 0, sizeof(float) * (4 * n + 32 * kOutputPorts));
    sCurrentBlock[o] = 0;
    sDelayBase[o] = 0;
  }
  std::memset(gOutputDelayLines, 0, sizeof(OutputDelayLine) * kOutputPorts);
  for (int p = 1; p <= kInputPorts; ++p) {
    // Whole slots: the multiply-accumulate reads the rows on to the end of their last tile.
    for (int s = 0; s < kFirPartitions; ++s) std::memset(historySlotArray(p, s), 0, sizeof(float) * 4 * n);
    sNewestSlot[p] = 7;
  }
  if (gOutputFifo) std::memset(gOutputFifo, 0, std::size_t{1360} * n);
  if (gOutputFrames) std::memset(gOutputFrames, 0, std::size_t{136} * n);
  if (gCaptureBlock) std::memset(gCaptureBlock, 0, std::size_t{48} * n);
}

void inputSpectrumBlock(bool threadB) {
  const int n = gBlockSize;
  float* z = sInputScratch[threadB ? 1 : 0].z;
  static constexpr int kPortsA[] = {1, 2, 3, 5, 9};
  static constexpr int kPortsB[] = {4, 6, 7, 8};
  if (!threadB) {
    for (int port : kPortsA) transformPort(port, z, n);
  } else {
    for (int port : kPortsB) transformPort(port, z, n);
  }
}

void outputConvolutionBlock(bool threadB) {
  const int n = gBlockSize;
  const OutputRange range = outputRange(threadB);
  OutputScratch& s = sOutputScratch[threadB ? 1 : 0];
  for (int o = range.first; o < range.first + range.count; ++o) sCurrentBlock[o] ^= 1;

  // 1-2. The outputs of each port, up to eight at a time: their spectra in one multiply-accumulate
  // (the history read once for all), then each one's inverse transform into its accumulator
  // (2N samples). An output no port routes to gets a zero block.
  for (int port = 0; port <= kInputPorts; ++port) {
    int outputs[10];
    int count = 0;
    for (int i = 0; i < range.count; ++i)
      if (sRoutedPort[range.first + i] == port) outputs[count++] = range.first + i;
    if (port == 0) {
      for (int c = 0; c < count; ++c) std::memset(currentBlock(outputs[c], n), 0, sizeof(float) * 2 * n);
      continue;
    }
    for (int first = 0; first < count; first += kMacMaxOutputs) {
      MacJob job;
      job.n = n;
      job.outputs = std::min(kMacMaxOutputs, count - first);
      for (int k = 0; k < kFirPartitions; ++k) {
        const float* slot = historySlotArray(port, (sNewestSlot[port] - k) & 7);
        job.historyRe[k] = slot;
        job.historyIm[k] = slot + 2 * n;
      }
      for (int c = 0; c < job.outputs; ++c) {
        job.filters[c] = sTiledFilters[outputs[first + c]];
        job.sumRe[c] = s.sums[c][0];
        job.sumIm[c] = s.sums[c][1];
      }
      multiplyAccumulate(job, sMacKernel);
      for (int c = 0; c < job.outputs; ++c) {
        const int o = outputs[first + c];
        float* a = currentBlock(o, n);
        joinRealSpectrum(s.sums[c][0], s.sums[c][1], n, a);
        complexFft(2 * n, 1, a, gFftBitReverseTable, gFftTwiddleTable);
      }
    }
  }

  // 3. "QLM Output": twice the QLM gain times a source output into its sub port, both in range.
  if (gBassMode == kBassQlmOutput) {
    const int points = 2 * n;
    auto inRange = [&](int port) { return port >= range.first + 1 && port <= range.first + range.count; };
    const int s1 = gQlmSourcePorts[0], s2 = gQlmSourcePorts[1], u1 = gSubPorts[0], u2 = gSubPorts[1];
    float* src1 = inRange(s1) ? currentBlock(s1 - 1, n) : nullptr;
    float* src2 = inRange(s2) ? currentBlock(s2 - 1, n) : nullptr;
    float* sub1 = inRange(u1) ? currentBlock(u1 - 1, n) : nullptr;
    float* sub2 = inRange(u2) ? currentBlock(u2 - 1, n) : nullptr;
    for (int i = 0; i < points; ++i) {
      const float t1 = src1 ? static_cast<float>(2.0 * liveQlmGain() * src1[i]) : 0.0f;
      if (sub1) sub1[i] += t1;
      const float t2 = src2 ? static_cast<float>(2.0 * liveQlmGain() * src2[i]) : 0.0f;
      if (sub2) sub2[i] += t2;
    }
  }

  // 4. Overlap-add, gains, conversion to the render format, into the frames (by way of the delay
  // line for an output with a delay).
  int clipped = fillDelayLines(range, n);   // samples beyond +-8,388,607 (NaN is not counted: it plays 0)
  clipped += playFrames(range, n);
  if (clipped) gClippedSamples.fetch_add(static_cast<std::uint64_t>(clipped), std::memory_order_relaxed);

  // 5. The delay lines' read positions move on by one block.
  for (int i = 0; i < range.count; ++i) {
    const int o = range.first + i;
    sDelayBase[o] = (sDelayBase[o] + n) & (kDelayLineSamples - 1);
  }
}
