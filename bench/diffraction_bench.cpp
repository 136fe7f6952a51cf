// A whole "Plot" of the diffraction calculator: 131,072 bins of the piston average of one driver
// (list entry "1", 5 source points, and entry "5", 37 points) on a 60 x 80 baffle of 56 edge
// elements with a square edge, the SPL and phase curves written. The model's own cost per call
// is measured in edge_diffraction_bench; this adds the averaging loop and the curve writes.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "design/diffraction.h"
#include "design/edge_diffraction.h"

namespace {

struct Point {
  float x, y;
};

void setUp() {
  static const bool ready = [] {
    if (initialiseSharedRecords() != 0) return false;
    buildStartupGrids();
    const Point corners[4] = {{0, 0}, {60, 0}, {60, 80}, {0, 80}};
    const int cuts[4] = {12, 16, 12, 16};
    std::vector<Point> points;
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < cuts[c]; ++k)
        points.push_back({corners[c].x + (corners[(c + 1) % 4].x - corners[c].x) * k / cuts[c],
                          corners[c].y + (corners[(c + 1) % 4].y - corners[c].y) * k / cuts[c]});
    const int count = static_cast<int>(points.size());
    for (int e = 0; e < count; ++e) {
      const Point a = points[e];
      const Point b = points[(e + 1) % count];
      gEdgeElements[e] = {e, (e + 1) % count, {a.x, a.y, {0, 0}}, {b.x, b.y, {0, 0}}, 0.5f * (a.x + b.x),
                          0.5f * (a.y + b.y), {0, 0}};
    }
    gEdgePointCount = gEdgeElementCount = count;
    setText(gBaffleSetup->rasterText, "1.0");
    gBaffleSetup->micX = 30.0f;
    gBaffleSetup->micY = 50.0f;
    gBaffleSetup->drivers[0] = {30.0f, 50.0f, 0, 1};
    gCurrentDriver->micDistanceCm = 100.0f;
    setText(gCurrentDriver->diameterText, "16");
    setText(gCurrentDriver->enclosureTexts[0], "60");
    setText(gCurrentDriver->enclosureTexts[1], "80");
    gCurrentDriver->diffractionDriverCount = 0;
    gEdgeProfile = kEdgeSquare;
    return true;
  }();
  (void)ready;
}

void BM_diffractionPlot(benchmark::State& state) {
  setUp();
  gPistonDivisions = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(computeDiffractionCurves(nullptr));
    benchmark::DoNotOptimize(gDiffractionCurves[0][1000]);
  }
}
BENCHMARK(BM_diffractionPlot)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
