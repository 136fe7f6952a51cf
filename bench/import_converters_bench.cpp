// The import converters' averaging onto the linear grid of N = 4,096 (32,769 points), the largest
// grid a conversion fills:
//   BM_averageImportRows/<rows>   averageImportRows on a text of that many rows, 15 Hz to 22 kHz;
//   BM_literalRescan/<rows>       the reference: every point reads the rows again from the first
//                                 (already parsed, so only the rescanning is timed), the work the
//                                 plain description of the averaging does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/import_converters.h"

namespace {

constexpr int kGridPoints = 32769;  // 8N + 1 bins at N = 4,096

struct Row {
  float hz, db, degrees;
};

std::vector<Row> makeRows(int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({static_cast<float>(15.0 * std::pow(22000.0 / 15.0, i / (count - 1.0))),
                    static_cast<float>(80.0 + 10.0 * std::sin(i / 7.0)), static_cast<float>(170.0 * std::sin(i / 5.0))});
  return rows;
}

std::string makeText(const std::vector<Row>& rows) {
  std::string text;
  char line[96];
  for (const Row& row : rows) {
    std::snprintf(line, sizeof(line), "%.3f\t%.2f\t%.2f\r\n", row.hz, row.db, row.degrees);
    text += line;
  }
  return text;
}

std::vector<float> linearEdges() {
  std::vector<float> edges(kGridPoints + 1);
  for (int i = 0; i <= kGridPoints; ++i) edges[i] = i * (48000.0f / 32768.0f);
  edges[0] = 0.01f;
  return edges;
}

void BM_averageImportRows(benchmark::State& state) {
  const std::string text = makeText(makeRows(static_cast<int>(state.range(0))));
  const std::vector<float> edges = linearEdges();
  std::vector<float> db(kGridPoints), degrees(kGridPoints);
  for (auto _ : state) {
    averageImportRows(text, ImportColumns{3, 0, 1, 2}, edges, ImportCorrections{0.0f, 0.0f}, db, degrees);
    benchmark::DoNotOptimize(db.data());
  }
}
BENCHMARK(BM_averageImportRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_literalRescan(benchmark::State& state) {
  const std::vector<Row> rows = makeRows(static_cast<int>(state.range(0)));
  const std::vector<float> edges = linearEdges();
  std::vector<float> db(kGridPoints), degrees(kGridPoints);
  for (auto _ : state) {
    for (int k = 0; k < kGridPoints; ++k) {
      double sum = 0.0;
      int count = 0;
      float phase = 0.0f;
      for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].hz >= edges[k] && rows[j].hz <= edges[k + 1]) sum += rows[j].db, ++count, phase = rows[j].degrees;
        if (rows[j].hz > edges[k + 1]) break;
      }
      db[k] = count > 0 ? static_cast<float>(sum / count) : 1.0f;
      degrees[k] = phase;
    }
    benchmark::DoNotOptimize(db.data());
  }
}
BENCHMARK(BM_literalRescan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
