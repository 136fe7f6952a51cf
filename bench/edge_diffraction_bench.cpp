// The edge-diffraction model as the diffraction plot drives it: one bin of a 37-point piston
// (list entry "5") on the 80 x 80 square of 160 edge elements, for each edge profile.
//   BM_addDiffractionContribution/<profile>  bins above 0: the prepared secondary sources summed;
//   BM_diffractionPreparedEveryCall/<profile> the same calls at bin 0, which prepare each point's
//                                           geometry afresh: the cost of a model that refills its
//                                           path table on every call, the reference for the ratio.
// A whole plot makes 131,072 such bins per driver.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "design/edge_diffraction.h"

namespace {

struct Point {
  float x, y;
};

std::vector<Point> gPiston;

void setUpModel(int profile) {
  static const bool ready = [] {
    if (initialiseSharedRecords() != 0) return false;
    buildStartupGrids();
    // The 80 x 80 square cut every 2 grid units, as the outline preparation leaves it.
    const Point corners[4] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}};
    std::vector<Point> points;
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 40; ++k)
        points.push_back({corners[c].x + (corners[(c + 1) % 4].x - corners[c].x) * k / 40.0f,
                          corners[c].y + (corners[(c + 1) % 4].y - corners[c].y) * k / 40.0f});
    const int count = static_cast<int>(points.size());
    for (int e = 0; e < count; ++e) {
      const Point a = points[e];
      const Point b = points[(e + 1) % count];
      gEdgeElements[e] = {e, (e + 1) % count, {a.x, a.y, {0, 0}}, {b.x, b.y, {0, 0}}, 0.5f * (a.x + b.x),
                          0.5f * (a.y + b.y), {0, 0}};
    }
    gEdgePointCount = gEdgeElementCount = count;
    // Piston of 12.5 cm radius around (40, 40), 7 steps: 37 points.
    const float r = 12.5f;
    const float step = 2.0f * r / 7.0f;
    for (float u = -r; u < 1.1f * r; u += step)
      for (float v = -r; v < 1.1f * r; v += step)
        if (std::sqrt(u * u + v * v + 1e-7f) <= 1.075f * r) gPiston.push_back({40 + u, 40 + v});
    setText(gBaffleSetup->rasterText, "1.0");
    gBaffleSetup->micX = 40.0f;
    gBaffleSetup->micY = 40.0f;
    gCurrentDriver->micDistanceCm = 100.0f;
    return true;
  }();
  (void)ready;
  gEdgeProfile = profile;
}

void BM_addDiffractionContribution(benchmark::State& state) {
  setUpModel(static_cast<int>(state.range(0)));
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  for (Point p : gPiston) addDiffractionContribution(p.x, p.y, 0);
  int bin = 1;
  for (auto _ : state) {
    gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
    for (Point p : gPiston) addDiffractionContribution(p.x, p.y, bin);
    benchmark::DoNotOptimize(gDiffractionSum);
    bin = bin < kLinearFreqBins - 1 ? bin + 1 : 1;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(gPiston.size()));
}
BENCHMARK(BM_addDiffractionContribution)->DenseRange(kEdgeSquare, kEdgeRound);

void BM_diffractionPreparedEveryCall(benchmark::State& state) {
  setUpModel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
    for (Point p : gPiston) addDiffractionContribution(p.x, p.y, 0);
    benchmark::DoNotOptimize(gDiffractionSum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(gPiston.size()));
}
BENCHMARK(BM_diffractionPreparedEveryCall)->DenseRange(kEdgeSquare, kEdgeRound);

}  // namespace
