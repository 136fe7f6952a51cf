// complexFft against FFTW (single precision, in place, FFTW_MEASURE plans made before timing) at
// 1,024 to 65,536 complex points: compare BM_complexFft/<P> with BM_fftwComplex/<P>. The two are
// registered size by size, next to each other, so a change in machine load between them skews
// the ratio as little as possible; both work on 64-byte aligned data.
//
// Each iteration times four round trips (forward, inverse) on the same data in one window, so
// the clock reads cost little, and reports the mean time of one transform. FFTW's inverse is
// unscaled; its data grows by P per round trip (at most 2^64 over a window) and is scaled back
// exactly by a power of two outside the timed window.
#include "analysis/fft.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#if HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace {

constexpr int kTableFloats = 1310720;
constexpr int kRoundTripsPerWindow = 4;
constexpr int kAlignBytes = 64;

struct FreeFloats {
  void operator()(float* p) const { std::free(p); }
};
using AlignedFloats = std::unique_ptr<float[], FreeFloats>;

// Parts uniform in [-1, 1] in fresh 64-byte aligned storage.
AlignedFloats alignedFloats(int count)
{
  return AlignedFloats(static_cast<float*>(std::aligned_alloc(kAlignBytes, sizeof(float) * count)));
}

void fillRandom(float* data, int count)
{
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> part(-1.0f, 1.0f);
  for (int i = 0; i < count; ++i) data[i] = part(rng);
}

template <class RoundTrip, class Rescale>
void timeRoundTrips(benchmark::State& state, RoundTrip roundTrip, Rescale rescale)
{
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < kRoundTripsPerWindow; ++r) roundTrip();
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    rescale();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count()
                           / (2 * kRoundTripsPerWindow));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_complexFft(benchmark::State& state)
{
  const int points = static_cast<int>(state.range(0));
  std::vector<int> bitReverse(kTableFloats, 0);
  std::vector<float> twiddle(kTableFloats, 0.0f);
  makeTwiddleTable(points / 2, bitReverse.data(), twiddle.data());
  AlignedFloats data = alignedFloats(2 * points);
  fillRandom(data.get(), 2 * points);
  timeRoundTrips(
      state,
      [&] {
        complexFft(2 * points, -1, data.get(), bitReverse.data(), twiddle.data());
        complexFft(2 * points, 1, data.get(), bitReverse.data(), twiddle.data());
      },
      [] {});
}

#if HAVE_FFTW3F
void BM_fftwComplex(benchmark::State& state)
{
  const int points = static_cast<int>(state.range(0));
  AlignedFloats floats = alignedFloats(2 * points);
  auto* data = reinterpret_cast<fftwf_complex*>(floats.get());
  fftwf_plan forward = fftwf_plan_dft_1d(points, data, data, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan inverse = fftwf_plan_dft_1d(points, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  fillRandom(floats.get(), 2 * points);    // planning overwrote the data
  const float unscale = std::ldexp(1.0f, -kRoundTripsPerWindow * static_cast<int>(std::log2(points)));
  timeRoundTrips(
      state,
      [&] {
        fftwf_execute(forward);
        fftwf_execute(inverse);
      },
      [&] {
        for (int i = 0; i < 2 * points; ++i) floats[i] *= unscale;
      });
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
}
#endif

const bool registered = [] {
  for (int points = 1024; points <= 65536; points *= 2) {
    benchmark::RegisterBenchmark("BM_complexFft", BM_complexFft)->Arg(points)->UseManualTime();
#if HAVE_FFTW3F
    benchmark::RegisterBenchmark("BM_fftwComplex", BM_fftwComplex)->Arg(points)->UseManualTime();
#endif
  }
  return true;
}();

}  // namespace
