// The engine's per-block work against zita-convolver on the same filters: two inputs routed to
// 8 or 16 outputs (outputs alternate between the inputs), 8N-tap filters, partitions of N.
//
//   BM_engineBlock/<N>/<outputs>/<port>  input spectra and output convolution of one block, both
//                                   workers of each stage run one after the other in one thread;
//                                   the inputs are ports 1 and <port> (2: two-port, 3: stereo capture)
//   BM_zitaConvolver/<N>/<outputs>  Convproc with one partition level of N (process() in the
//                                   calling thread), vector mode, FFTW_MEASURE plans
//   BM_engineBlockSilenceAfterSignal/<flush>/<silence>  8 blocks through filters that decay into
//                                   the denormal range, with or without flush-to-zero
//
// Compare the two times of the same <N>/<outputs>: ours/zita is the figure. The output of one
// includes the 24-bit conversion, delay lines and frame interleaving the engine does as well.
//
// With ENGINE_BENCH_BLOCKS=<count> in the environment only the engine and zita benchmarks run,
// each for exactly that many blocks (bench/engine_callgrind.sh counts their instructions).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xmmintrin.h>

#include "analysis/fft.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "engine/engine.h"

#if HAVE_ZITA_CONVOLVER
#include <zita-convolver.h>
#endif

namespace {

struct Noise {
  std::uint64_t state;
  explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  float next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<float>(static_cast<double>((state * 0x2545F4914F6CDD1DULL) >> 11) * (2.0 / 9007199254740992.0) -
                              1.0);
  }
};

std::vector<float> filterTaps(int length, int seed) {
  Noise noise(static_cast<std::uint64_t>(seed));
  std::vector<float> taps(length);
  for (int t = 0; t < length; ++t) taps[t] = noise.next() * std::exp(-6.0f * t / length) * 0.1f;
  return taps;
}

int blockSizeIndex(int n) { return n == 512 ? 0 : n == 1024 ? 1 : n == 2048 ? 2 : 3; }

bool recordsReady() {
  static const bool ready = initialiseSharedRecords() == 0 && allocateEngineDialogBuffers();
  return ready;
}

// One block of all four workers, one after the other (callgrind counts from here in).
[[gnu::noinline]] void runEngineBlock(int outputs) {
  inputSpectrumBlock(false);
  inputSpectrumBlock(true);
  outputConvolutionBlock(false);
  if (outputs == 16) outputConvolutionBlock(true);
}

void BM_engineBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int outputs = static_cast<int>(state.range(1));
  const int ports[2] = {1, static_cast<int>(state.range(2))};
  if (!recordsReady()) {
    state.SkipWithError("records");
    return;
  }
  OV_Buffer_Size = blockSizeIndex(n);
  deriveBlockSize();
  gOutputMode = outputs == 16 ? kOutputs16 : kOutputs8;
  gBassMode = kBassStandard;
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  // FIR partition spectra from the taps (the transform the synthesis does).
  std::vector<float> spectrum(4 * n);
  for (int o = 0; o < outputs; ++o) {
    gRoutingMatrix.routes[ports[o % 2] - 1][o] = 1;
    const std::vector<float> taps = filterTaps(8 * n, o + 1);
    for (int k = 0; k < 8; ++k) {
      float* c = gFirPartitionSpectra[8 * o + k];
      std::memset(c, 0, sizeof(float) * 4 * n);
      for (int t = 0; t < n; ++t) c[2 * t] = taps[k * n + t];
      complexFft(4 * n, -1, c, gFftBitReverseTable, gFftTwiddleTable);
    }
  }
  prepareEngineBlock();
  clearEngineDspState();
  Noise noise(99);
  for (auto _ : state) {
    for (int port : ports) {
      float* x = inputPortBuffer(port);
      for (int j = 0; j < n; ++j) {
        x[2 * j] = noise.next() * 100000.0f;
        x[2 * j + 1] = 0.0f;
      }
    }
    runEngineBlock(outputs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#if HAVE_ZITA_CONVOLVER
void BM_zitaConvolver(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int outputs = static_cast<int>(state.range(1));
  Convproc convolver;
  convolver.set_options(Convproc::OPT_VECTOR_MODE | Convproc::OPT_FFTW_MEASURE);
  if (convolver.configure(2, outputs, 8 * n, n, n, n, 0.5f) != 0) {
    state.SkipWithError("configure");
    return;
  }
  for (int o = 0; o < outputs; ++o) {
    std::vector<float> taps = filterTaps(8 * n, o + 1);
    convolver.impdata_create(o % 2, o, 1, taps.data(), 0, 8 * n);
  }
  convolver.start_process(0, 0);
  Noise noise(99);
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      float* x = convolver.inpdata(i);
      for (int j = 0; j < n; ++j) x[j] = noise.next() * 100000.0f;
    }
    convolver.process(false);
    benchmark::DoNotOptimize(convolver.outdata(0)[0]);
    benchmark::ClobberMemory();
  }
  convolver.stop_process();
  convolver.cleanup();
  state.SetItemsProcessed(state.iterations() * n);
}
#endif

// A decaying signal's cost: filters whose taps decay from 0.1 into the denormal range (1e-44 at
// the last tap), 8 outputs, N = 512; each iteration is 8 blocks, all loud noise (range(1) 0) or one
// loud block and 7 silent ones (range(1) 1), with denormals flushed on the thread (range(0) 1, as
// on the audio threads) or not. With the flush the silent blocks cost what loud ones do.
void BM_engineBlockSilenceAfterSignal(benchmark::State& state) {
  const bool flush = state.range(0) != 0;
  const bool silence = state.range(1) != 0;
  constexpr int n = 512;
  if (!recordsReady()) {
    state.SkipWithError("records");
    return;
  }
  OV_Buffer_Size = blockSizeIndex(n);
  deriveBlockSize();
  gOutputMode = kOutputs8;
  gBassMode = kBassStandard;
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  for (int o = 0; o < 8; ++o) {
    gRoutingMatrix.routes[o % 2][o] = 1;
    Noise noise(static_cast<std::uint64_t>(o + 1));
    for (int k = 0; k < 8; ++k) {
      float* c = gFirPartitionSpectra[8 * o + k];
      std::memset(c, 0, sizeof(float) * 4 * n);
      for (int t = 0; t < n; ++t)
        c[2 * t] = noise.next() * 0.1f * std::exp(-static_cast<float>(std::log(1e43)) * static_cast<float>(k * n + t) / (8 * n));
      complexFft(4 * n, -1, c, gFftBitReverseTable, gFftTwiddleTable);
    }
  }
  prepareEngineBlock();
  clearEngineDspState();
  const unsigned savedCsr = _mm_getcsr();
  _mm_setcsr(flush ? savedCsr | 0x8040 : savedCsr & ~0x8040u);
  Noise noise(99);
  for (auto _ : state) {
    for (int b = 0; b < 8; ++b) {
      const bool loud = b == 0 || !silence;
      for (int port = 1; port <= 2; ++port) {
        float* x = inputPortBuffer(port);
        for (int j = 0; j < n; ++j) {
          x[2 * j] = loud ? noise.next() * 100000.0f : 0.0f;
          x[2 * j + 1] = 0.0f;
        }
      }
      inputSpectrumBlock(false);
      inputSpectrumBlock(true);
      outputConvolutionBlock(false);
    }
    benchmark::ClobberMemory();
  }
  _mm_setcsr(savedCsr);
  state.SetItemsProcessed(state.iterations() * 8 * n);
}

// Registered size by size, ours next to zita's, so a change of machine load skews the ratio least.
void registerAll() {
  const char* fixedBlocks = std::getenv("ENGINE_BENCH_BLOCKS");
  const int blocks = fixedBlocks ? std::atoi(fixedBlocks) : 0;
  for (int n : {512, 1024, 2048, 4096})
    for (int outputs : {8, 16}) {
      // With 16 outputs the stereo capture mode (ports 1 and 3) follows the two-port mode.
      for (int port : {2, 3}) {
        if (port == 3 && outputs != 16) continue;
        auto* engine = benchmark::RegisterBenchmark("BM_engineBlock", BM_engineBlock)->Args({n, outputs, port});
        engine->Unit(benchmark::kMicrosecond);
        if (blocks > 0) engine->Iterations(blocks);
      }
#if HAVE_ZITA_CONVOLVER
      auto* zita = benchmark::RegisterBenchmark("BM_zitaConvolver", BM_zitaConvolver)->Args({n, outputs});
      zita->Unit(benchmark::kMicrosecond);
      if (blocks > 0) zita->Iterations(blocks);
#endif
    }
  if (blocks > 0) return;
  for (int flush : {1, 0})
    for (int silence : {0, 1})
      benchmark::RegisterBenchmark("BM_engineBlockSilenceAfterSignal", BM_engineBlockSilenceAfterSignal)
          ->Args({flush, silence})
          ->Unit(benchmark::kMicrosecond);
}

const bool registered = (registerAll(), true);

}  // namespace
