// Block size and frequency grids. N follows from the buffer-size index `OV_Buffer_Size`, the
// linear grid from N and the project's sample-rate index `ProjectSettings.OV_Sampling`, the
// logarithmic grid and the plot axis from the plot range.
#pragma once

#include "core/records.h"

inline constexpr int kLinearFreqBins = 131072;
inline constexpr int kLogFreqPoints = 3100;
inline constexpr int kPlotAxisPoints = 2000;
inline constexpr int kLogGridStartPoint = 699;  // the plot range's start; its end is at 2699
inline constexpr int kBlockSizes[kBufferSizeCount] = {512, 1024, 2048, 4096};
inline constexpr float kPlotRangeStartHz[kPlotRangeCount] = {1, 2, 5, 10, 20, 50, 100, 200};
inline constexpr float kPlotRangeEndHz[kPlotRangeCount] = {500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

extern int OV_Buffer_Size;                      // `BufferSizeIndex`, 1 at start
extern int gBlockSize;                          // N; 0 until the first derivation
extern int gBlockSizeX2;                        // 2N
extern int gBlockSizeX4;                        // 4N
extern float gLinearFreqGrid[kLinearFreqBins];  // Hz of linear bin k
extern float gLogFreqGrid[kLogFreqPoints];      // Hz of log-grid point j
extern float gPlotFreqAxis[kPlotAxisPoints];    // Hz of plot-axis point i

// Sets N, 2N and 4N from OV_Buffer_Size. An index outside 0..3 (only a project file can bring
// one) keeps the current N, or takes index 1 when there is none yet; OV_Buffer_Size is then set
// to the index of the N in use, so the rest of the program never sees a size it cannot stream.
void deriveBlockSize();

// Fills gLinearFreqGrid: f[k] = k * fs / (8N) in single precision, f[0] = 0.01 Hz. A sample-rate
// index outside 0..2 is replaced by the last valid one (48 kHz at first) and the function
// returns false so the caller can warn; true otherwise. Derives N first if there is none yet.
bool buildLinearFreqGrid();

// Empties all frequency-plot curves and resets bins 0..65,535 of the solved responses of output
// ports 1..16: targets to (0, 0), references to (1e-7, 0).
void resetSolvedResults();

// The preferences window's rate and buffer-size choices. Both are ignored while audio runs and
// for an index out of range; otherwise they relabel the current driver, rebuild the grid (a
// buffer-size change derives N first and clears the impulse-response buffers) and reset the
// solved results.
void changeSampleRate(int rateIndex);
void changeBufferSize(int bufferSizeIndex);

// gPlotFreqAxis: f[i] = fmin * 10^(i / k), k = 2000 / log10(fmax / fmin) over the plot range.
void buildPlotFreqAxis();

// gLogFreqGrid: f[j] = fmin * 10^((j - startPoint) / k) for j < pointCount, so that startPoint
// holds fmin and startPoint + 2000 holds fmax. The players use 699 and all 3,100 points; the file
// player writes the first 2,700 points with fmin at 349.
void buildLogFreqGrid(int startPoint = kLogGridStartPoint, int pointCount = kLogFreqPoints);
