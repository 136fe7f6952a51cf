// complexFft: the program's one FFT, an in-place transform of interleaved single-precision complex
// values. Every caller passes the two shared tables gFftBitReverseTable and gFftTwiddleTable.
//
// Conventions (n counts floats, two per complex point, P = n/2 points):
//   sign <  0  forward:  X[k] = sum_j x[j] e^(-2 pi i j k / P), unscaled
//   sign >= 0  inverse:  x[j] = (1/P) sum_k X[k] e^(+2 pi i j k / P), the 1/P (= 2/n) applied last
// so a forward transform followed by an inverse one of the same size returns the input.
//
// The cosine/sine table (the first nw = n/4 floats of the float table, laid out in bit-reversed
// order so that a table built for a large transform serves every smaller one as a prefix) is built
// for the largest transform asked so far and only grows. Element 0 of the integer table holds nw of
// the table last built (0 before the first call), element 1 is 1 once a table was built; the
// transform keeps no scratch in the shared tables, so calls of any sizes may run concurrently.
// A call that grows the table only appends entries no smaller transform reads; growing is
// serialised inside, and the transforms themselves never lock, allocate or wait.
#pragma once

inline constexpr int kComplexFftMinFloats = 4;          // two points
inline constexpr int kComplexFftMaxFloats = 4194304;    // 2^21 points; n/4 fits the 1,310,720-float table

// Transforms data (n floats) in place. Does nothing when n is not a power of two between
// kComplexFftMinFloats and kComplexFftMaxFloats or a pointer is null. The twiddle table must hold
// n/4 floats of the largest n used with it, the integer table at least 2 elements.
void complexFft(int n, int sign, float* data, int* bitReverseTable, float* twiddleTable);

// Builds the cosine/sine table for transforms of up to 4 nw floats if the tables hold a smaller
// one; never shrinks it. complexFft calls it itself; callers call it ahead to keep the build off
// a time-critical thread.
void makeTwiddleTable(int nw, int* bitReverseTable, float* twiddleTable);

// Builds the program's shared tables (gFftBitReverseTable, gFftTwiddleTable) for every transform
// of up to maxFloats floats. The engine calls it before its worker threads start, so the workers
// only read the tables. Returns false, building nothing, if maxFloats is out of range or not a
// power of two, or the shared tables are not allocated.
bool prepareComplexFft(int maxFloats);
