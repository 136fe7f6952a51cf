// The engine's multiply-accumulate: the spectrum of up to eight outputs fed by one input, each the
// sum over the partitions k = 0..7 of the input's spectrum of k blocks ago times the output's
// filter partition k, at points 0..N.
//
// The points are walked in tiles of 16; for each tile the running sums of every output stay in
// registers while the partitions go by, and each load of the input's history serves all of the
// outputs. The filters are stored tile-major for that walk: tile, partition, then the re and im
// parts of the tile's 16 points, one 64-byte aligned run per output. Points past N are zeros.
//
// Three kernels compute the same sums in the same partition order: the scalar one (the reference),
// AVX2 with FMA, and AVX-512; bestMacKernel picks the widest the processor runs.
#pragma once

#include "core/shared_sizes.h"

inline constexpr int kMacTile = 16;          // points per tile
inline constexpr int kMacMaxOutputs = 8;     // outputs of one call

// Tiles that cover points 0..n.
constexpr int macTiles(int n) { return n / kMacTile + 1; }
// Floats of one output's tile-major filter at block size n.
constexpr int tiledFilterFloats(int n) { return macTiles(n) * kFirPartitions * 2 * kMacTile; }

// Lays out one output's filter: `spectra[k]` is partition k's spectrum, interleaved complex, points
// 0..n read (null: a zero partition). `tiled` holds tiledFilterFloats(n) floats.
void layOutTiledFilter(const float* const* spectra, int n, float* tiled);

struct MacJob {
  int n = 0;
  int outputs = 0;                        // 1..kMacMaxOutputs
  const float* historyRe[kFirPartitions]; // partition k: the input's spectrum k blocks ago,
  const float* historyIm[kFirPartitions]; //   re and im rows, readable to macTiles(n) * 16 floats
  const float* filters[kMacMaxOutputs];   // tile-major filters, 64-byte aligned
  float* sumRe[kMacMaxOutputs];           // results, rows of macTiles(n) * 16 floats
  float* sumIm[kMacMaxOutputs];
};

enum class MacKernel { scalar, avx2, avx512 };

// The widest kernel this processor runs.
MacKernel bestMacKernel();
// Whether `kernel` runs here (the scalar one always does).
bool macKernelRuns(MacKernel kernel);
void multiplyAccumulate(const MacJob& job, MacKernel kernel);
