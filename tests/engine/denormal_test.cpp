// Denormals on the audio threads: a thread that calls enableDenormalFlush (as every audio thread
// does first) flushes denormal results and inputs to zero, and on it a block of silence after a
// loud signal, through filters whose taps decay into the denormal range, costs no more than a
// block of the signal. Times are the thread's CPU time, medians of many runs, so other work of
// the machine does not count; the limit (1.5 times) leaves room for cache effects only, where
// denormal arithmetic costs many times more on processors that trap it.
#include <time.h>

#include <algorithm>
#include <thread>

#include "engine_fixture.h"

namespace {

using namespace enginetest;

double threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

class Denormals : public EngineRecords {};

TEST_F(Denormals, SilenceAfterADecayingSignalCostsNoMoreThanSignal) {
  gOutputMode = kOutputs8;
  const int n = gBlockSize;
  for (int o = 0; o < 8; ++o) {
    gRoutingMatrix.routes[o % 2 == 0 ? 0 : 2][o] = 1;
    std::vector<double> taps = randomTaps(8 * n, o + 1);
    for (int t = 0; t < 8 * n; ++t) taps[t] *= std::exp(-std::log(1e43) * t / (8.0 * n));   // to 1e-44
    setFilterTaps(o + 1, taps);
  }
  prepareEngineBlock();
  clearEngineDspState();

  double signalUs = 0.0, silenceUs = 0.0;
  float flushedProduct = 1.0f;
  std::thread audio([&] {
    enableDenormalFlush();
    volatile float small = 1e-37f;
    flushedProduct = small * 0.01f;   // 1e-39 is denormal: flushed to 0
    Noise noise(7);
    std::vector<double> signal, silence;
    auto block = [&](bool loud) {
      for (int port : {1, 3}) {
        float* x = inputPortBuffer(port);
        for (int j = 0; j < n; ++j) {
          x[2 * j] = loud ? static_cast<float>(noise.next() * 4e6) : 0.0f;
          x[2 * j + 1] = 0.0f;
        }
      }
      const double start = threadCpuUs();
      inputSpectrumBlock(false);
      inputSpectrumBlock(true);
      outputConvolutionBlock(false);
      return threadCpuUs() - start;
    };
    for (int round = 0; round < 15; ++round) {
      for (int b = 0; b < 8; ++b) signal.push_back(block(true));
      for (int b = 0; b < 8; ++b) silence.push_back(block(false));
    }
    auto median = [](std::vector<double>& v) {
      std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
      return v[v.size() / 2];
    };
    signalUs = median(signal);
    silenceUs = median(silence);
  });
  audio.join();
  EXPECT_EQ(flushedProduct, 0.0f);
  EXPECT_LE(silenceUs, 1.5 * signalUs) << "signal " << signalUs << " us, silence " << silenceUs << " us";
}

}  // namespace
