// The block work of the four workers: input spectra and partitioned convolution.
//
// Every signal here is real, so every spectrum is conjugate-symmetric: the engine keeps points
// 0..N only (split into real and imaginary rows, for the vector units), transforms two real
// blocks with one complex transform (x1 + i x2 forward; Y1 + i Y2 inverse gives y1 + i y2), and
// multiplies only the N + 1 points that carry information. The results equal the full-spectrum
// arithmetic within single-precision rounding.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "analysis/fft.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "engine/engine.h"
#include "engine_internal.h"

namespace {

constexpr int kHalfStride = kMaxBlockSize + 8;   // floats of one row of N + 1 points, padded
constexpr int kFftFloats = 4 * kMaxBlockSize;     // one 2N-point complex scratch

// The filters in the engine's form: output, partition, then re row and im row of points 0..N.
alignas(64) float sFilters[kOutputPorts][kFirPartitions][2][kHalfStride];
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
  float y[2][2][kHalfStride];   // two outputs' spectra, re and im rows
  float z[kFftFloats];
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

// x1 + i x2, zero-padded to 2N points, in z; either input may be null (zeros).
void packRealPair(const float* x1, const float* x2, float* z, int n) {
  for (int j = 0; j < n; ++j) {
    z[2 * j] = x1 ? x1[2 * j] : 0.0f;      // time halves are (sample, 0) pairs
    z[2 * j + 1] = x2 ? x2[2 * j] : 0.0f;
  }
  std::memset(z + 2 * n, 0, sizeof(float) * 2 * n);
}

// Splits Z = FFT(x1 + i x2) into points 0..N of X1 and X2 (the history layout).
void unpackSpectra(const float* z, int n, float* h1, float* h2) {
  const int points = 2 * n;
  for (int k = 0; k <= n; ++k) {
    const int mk = (points - k) & (points - 1);
    const float ar = z[2 * k], ai = z[2 * k + 1];
    const float br = z[2 * mk], bi = -z[2 * mk + 1];   // conj Z[-k]
    if (h1) {
      h1[k] = 0.5f * (ar + br);
      h1[points + k] = 0.5f * (ai + bi);
    }
    if (h2) {
      h2[k] = 0.5f * (ai - bi);
      h2[points + k] = -0.5f * (ar - br);
    }
  }
}

void transformPortPair(int p1, int p2, float* z, int n) {
  const bool use1 = p1 && sPortUsed[p1], use2 = p2 && sPortUsed[p2];
  if (!use1 && !use2) return;
  packRealPair(use1 ? inputPortBuffer(p1) : nullptr, use2 ? inputPortBuffer(p2) : nullptr, z, n);
  complexFft(4 * n, -1, z, gFftBitReverseTable, gFftTwiddleTable);
  unpackSpectra(z, n, use1 ? nextHistorySlot(p1) : nullptr, use2 ? nextHistorySlot(p2) : nullptr);
}

// Y = sum over k of H(port, slot 7 - k) C(o, k), points 0..N, into yr/yi. One body, built for the
// baseline and for AVX2 with FMA; the choice is made once at start.
[[gnu::always_inline]] inline void multiplyAccumulateBody(int output, int port, int n, float* __restrict yr,
                                                           float* __restrict yi) {
  const int points = 2 * n;
  const float* hr[kFirPartitions];
  const float* hi[kFirPartitions];
  for (int k = 0; k < kFirPartitions; ++k) {
    const float* slot = historySlotArray(port, (sNewestSlot[port] - k) & 7);
    hr[k] = slot;
    hi[k] = slot + points;
  }
  const int count = n + 1;
  for (int m = 0; m < count; ++m) {
    float sr = 0.0f, si = 0.0f;
    for (int k = 0; k < kFirPartitions; ++k) {
      const float cr = sFilters[output][k][0][m], ci = sFilters[output][k][1][m];
      const float xr = hr[k][m], xi = hi[k][m];
      sr += xr * cr - xi * ci;
      si += xr * ci + xi * cr;
    }
    yr[m] = sr;
    yi[m] = si;
  }
}

// Two outputs fed by the same port: the history is read once for both.
[[gnu::always_inline]] inline void multiplyAccumulatePairBody(int o1, int o2, int port, int n, float* __restrict y1r,
                                                               float* __restrict y1i, float* __restrict y2r,
                                                               float* __restrict y2i) {
  const int points = 2 * n;
  const float* hr[kFirPartitions];
  const float* hi[kFirPartitions];
  for (int k = 0; k < kFirPartitions; ++k) {
    const float* slot = historySlotArray(port, (sNewestSlot[port] - k) & 7);
    hr[k] = slot;
    hi[k] = slot + points;
  }
  const int count = n + 1;
  for (int m = 0; m < count; ++m) {
    float ar = 0.0f, ai = 0.0f, br = 0.0f, bi = 0.0f;
    for (int k = 0; k < kFirPartitions; ++k) {
      const float xr = hr[k][m], xi = hi[k][m];
      const float cr = sFilters[o1][k][0][m], ci = sFilters[o1][k][1][m];
      const float dr = sFilters[o2][k][0][m], di = sFilters[o2][k][1][m];
      ar += xr * cr - xi * ci;
      ai += xr * ci + xi * cr;
      br += xr * dr - xi * di;
      bi += xr * di + xi * dr;
    }
    y1r[m] = ar;
    y1i[m] = ai;
    y2r[m] = br;
    y2i[m] = bi;
  }
}

[[gnu::target("avx2,fma")]] void multiplyAccumulateAvx2(int output, int port, int n, float* yr, float* yi) {
  multiplyAccumulateBody(output, port, n, yr, yi);
}
void multiplyAccumulateBaseline(int output, int port, int n, float* yr, float* yi) {
  multiplyAccumulateBody(output, port, n, yr, yi);
}
[[gnu::target("avx2,fma")]] void multiplyAccumulatePairAvx2(int o1, int o2, int port, int n, float* y1r, float* y1i,
                                                            float* y2r, float* y2i) {
  multiplyAccumulatePairBody(o1, o2, port, n, y1r, y1i, y2r, y2i);
}
void multiplyAccumulatePairBaseline(int o1, int o2, int port, int n, float* y1r, float* y1i, float* y2r, float* y2i) {
  multiplyAccumulatePairBody(o1, o2, port, n, y1r, y1i, y2r, y2i);
}
bool sUseAvx2 = false;

void multiplyAccumulate(int output, int port, int n, float* yr, float* yi) {
  if (sUseAvx2)
    multiplyAccumulateAvx2(output, port, n, yr, yi);
  else
    multiplyAccumulateBaseline(output, port, n, yr, yi);
}

void multiplyAccumulatePair(int o1, int o2, int port, int n, float* y1r, float* y1i, float* y2r, float* y2i) {
  if (sUseAvx2)
    multiplyAccumulatePairAvx2(o1, o2, port, n, y1r, y1i, y2r, y2i);
  else
    multiplyAccumulatePairBaseline(o1, o2, port, n, y1r, y1i, y2r, y2i);
}

// Z = Y1 + i Y2 over all 2N points (Y at -m is conj Y at m; points 0 and N are real).
void packSpectraPair(const float* __restrict y1r, const float* __restrict y1i, const float* __restrict y2r,
                     const float* __restrict y2i, float* __restrict z, int n) {
  const int points = 2 * n;
  z[0] = y1r[0];
  z[1] = y2r[0];
  z[2 * n] = y1r[n];
  z[2 * n + 1] = y2r[n];
  for (int m = 1; m < n; ++m) {
    z[2 * m] = y1r[m] - y2i[m];
    z[2 * m + 1] = y1i[m] + y2r[m];
  }
  for (int mm = n + 1; mm < points; ++mm) {
    const int m = points - mm;
    z[2 * mm] = y1r[m] + y2i[m];
    z[2 * mm + 1] = y2r[m] - y1i[m];
  }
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

// The gains are read afresh for every run of this many samples, so a change is heard within it.
constexpr int kGainRun = 16;

}  // namespace

float* inputPortBuffer(int port) { return gInputPortBuffers[kPortBufferIndex[port]]; }

const float* inputSpectrumSlot(int port, int slot) { return historySlotArray(port, (sNewestSlot[port] - (7 - slot)) & 7); }

int engineOutputDelay(int outputIndex) { return sDelay[outputIndex]; }

float liveQlmGain() { return std::atomic_ref<float>(pr_file->settings.qlmGain).load(std::memory_order_relaxed); }
void setLiveQlmGain(float gain) { std::atomic_ref<float>(pr_file->settings.qlmGain).store(gain, std::memory_order_relaxed); }

void prepareEngineBlock() {
  const int n = gBlockSize;
  prepareComplexFft(4 * kMaxBlockSize);
  sUseAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  for (int p = 1; p <= kInputPorts; ++p) sPortUsed[p] = false;
  for (int o = 0; o < kOutputPorts; ++o) {
    sRoutedPort[o] = 0;
    for (int r = 1; r <= kInputPorts; ++r)
      if (gRoutingMatrix.routes[r - 1][o] != 0) sRoutedPort[o] = r;   // the highest-numbered stands
    if (sRoutedPort[o]) sPortUsed[sRoutedPort[o]] = true;
    for (int k = 0; k < kFirPartitions; ++k) {
      const float* c = gFirPartitionSpectra[kFirPartitions * o + k];
      for (int m = 0; m <= n; ++m) {
        sFilters[o][k][0][m] = c ? c[2 * m] : 0.0f;
        sFilters[o][k][1][m] = c ? c[2 * m + 1] : 0.0f;
      }
    }
    // Delays are limited to what the five-block line reproduces exactly.
    int d = gOutputSampleDelayOn[o] == 1 ? gOutputSampleDelay[o] : 0;
    sDelay[o] = std::clamp(d, 0, 4 * n);
  }
}

void clearEngineDspState() {
  const int n = gBlockSize;
  for (int o = 0; o < kOutputPorts; ++o) {
    std::memset(gOutputAccumulators[o], 0, sizeof(float) * 4 * n);
    std::memset(gOutputOverlapTails[o], 0, sizeof(float) * 131072);
    sDelayBase[o] = 0;
  }
  std::memset(gOutputDelayLines, 0, sizeof(OutputDelayLine) * kOutputPorts);
  for (int p = 1; p <= kInputPorts; ++p) {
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
  if (!threadB) {
    transformPortPair(1, 2, z, n);
    transformPortPair(3, 5, z, n);
    transformPortPair(9, 0, z, n);
  } else {
    transformPortPair(4, 6, z, n);
    transformPortPair(7, 8, z, n);
  }
}

void outputConvolutionBlock(bool threadB) {
  const int n = gBlockSize;
  const int points = 2 * n;
  const OutputRange range = outputRange(threadB);
  OutputScratch& s = sOutputScratch[threadB ? 1 : 0];

  // 1-2. Spectra of the outputs two at a time, one inverse transform per two; time blocks (real
  // parts, 2N floats) into the accumulators. Outputs fed by the same port go together, so their
  // multiply-add reads the history once. An output no port routes to gets a zero spectrum.
  int order[10];
  int count = 0;
  for (int p = 0; p <= kInputPorts; ++p)
    for (int i = 0; i < range.count; ++i)
      if (sRoutedPort[range.first + i] == p) order[count++] = range.first + i;
  for (int i = 0; i < count; i += 2) {
    const int o1 = order[i], o2 = order[i + 1];
    const int p1 = sRoutedPort[o1], p2 = sRoutedPort[o2];
    float* a1 = gOutputAccumulators[o1];
    float* a2 = gOutputAccumulators[o2];
    if (!p1 && !p2) {
      std::memset(a1, 0, sizeof(float) * points);
      std::memset(a2, 0, sizeof(float) * points);
      continue;
    }
    if (p1 == p2) {
      multiplyAccumulatePair(o1, o2, p1, n, s.y[0][0], s.y[0][1], s.y[1][0], s.y[1][1]);
    } else {
      for (int t = 0; t < 2; ++t) {
        const int o = t ? o2 : o1;
        if (sRoutedPort[o]) {
          multiplyAccumulate(o, sRoutedPort[o], n, s.y[t][0], s.y[t][1]);
        } else {
          std::memset(s.y[t][0], 0, sizeof(float) * (n + 1));
          std::memset(s.y[t][1], 0, sizeof(float) * (n + 1));
        }
      }
    }
    packSpectraPair(s.y[0][0], s.y[0][1], s.y[1][0], s.y[1][1], s.z, n);
    complexFft(4 * n, 1, s.z, gFftBitReverseTable, gFftTwiddleTable);
    for (int j = 0; j < points; ++j) {
      a1[j] = s.z[2 * j];
      a2[j] = s.z[2 * j + 1];
    }
  }

  // 3. "QLM Output": twice the QLM gain times a source output into its sub port, both in range.
  if (gBassMode == kBassQlmOutput) {
    auto inRange = [&](int port) { return port >= range.first + 1 && port <= range.first + range.count; };
    const int s1 = gQlmSourcePorts[0], s2 = gQlmSourcePorts[1], u1 = gSubPorts[0], u2 = gSubPorts[1];
    float* src1 = inRange(s1) ? gOutputAccumulators[s1 - 1] : nullptr;
    float* src2 = inRange(s2) ? gOutputAccumulators[s2 - 1] : nullptr;
    float* sub1 = inRange(u1) ? gOutputAccumulators[u1 - 1] : nullptr;
    float* sub2 = inRange(u2) ? gOutputAccumulators[u2 - 1] : nullptr;
    for (int i = 0; i < points; ++i) {
      const float t1 = src1 ? static_cast<float>(2.0 * liveQlmGain() * src1[i]) : 0.0f;
      if (sub1) sub1[i] += t1;
      const float t2 = src2 ? static_cast<float>(2.0 * liveQlmGain() * src2[i]) : 0.0f;
      if (sub2) sub2[i] += t2;
    }
  }

  // 4. Overlap-add, gains, 24-bit conversion, into the delay lines (rings of 32,768 samples: the
  // sample of frame j with delay d goes d frames after the read position of frame j).
  constexpr int kLineMask = kDelayLineSamples - 1;
  alignas(64) std::int32_t converted[kMaxBlockSize];
  for (int i = 0; i < range.count; ++i) {
    const int o = range.first + i;
    const float* __restrict a = gOutputAccumulators[o];
    float* __restrict tail = gOutputOverlapTails[o];
    for (int j0 = 0; j0 < n; j0 += kGainRun) {
      const float gain = gMasterGain.load(std::memory_order_relaxed) * gOutputTrims[o].load(std::memory_order_relaxed);
      for (int j = j0; j < j0 + kGainRun; ++j) {
        converted[j] = convertSample((a[j] + tail[j]) * gain);
        tail[j] = a[n + j];
      }
    }
    std::int32_t* line = gOutputDelayLines[o].samples;
    const int start = (sDelayBase[o] + sDelay[o]) & kLineMask;
    const int first = std::min(n, kDelayLineSamples - start);
    std::memcpy(line + start, converted, sizeof(std::int32_t) * first);
    std::memcpy(line, converted + first, sizeof(std::int32_t) * (n - first));
  }

  // 5. Frames: each line's read position plays (frame by frame, so the frame block is written in
  // order) and is cleared for the writes five blocks on.
  const std::int32_t* lines[10];
  for (int i = 0; i < range.count; ++i) lines[i] = gOutputDelayLines[range.first + i].samples + sDelayBase[range.first + i];
  std::int32_t* frame = gOutputFrames + range.first;
  for (int j = 0; j < n; ++j, frame += range.stride)
    for (int i = 0; i < range.count; ++i) frame[i] = lines[i][j];
  for (int i = 0; i < range.count; ++i) {
    const int o = range.first + i;
    std::memset(gOutputDelayLines[o].samples + sDelayBase[o], 0, sizeof(std::int32_t) * n);   // N divides the line
    sDelayBase[o] = (sDelayBase[o] + n) & kLineMask;
  }
}
