// The maximum-length sequence every acoustic measurement plays, its two Hadamard permutations, the
// fast Walsh-Hadamard transform that turns one captured period into an impulse response, and the
// stereo stimulus buffer the measurement render thread plays.
//
// Conventions: element a of the sequence of order o (L = 2^o - 1 elements, transform length
// N = 2^o) is bit (a mod 32) of word a / 32 of the bit set; the stimulus is +A for bit 0 and -A
// for bit 1. Deconvolving one period y[0..L-1] (permute in, transform, permute out, divide by L)
// gives, for a system with impulse response h shorter than a period,
//   hEst[i] = ((L + 1) h[i] - sum(h)) / L,
// so the unchanged stimulus yields A at index 0 and -A/L everywhere else.
#pragma once

#include <cstdint>
#include <span>

// ---- Limits ---------------------------------------------------------------------------------------

inline constexpr int kMlsTapRows = 24;
inline constexpr int kMlsMinOrder = 13;             // the orders the measurement dialogs offer
inline constexpr int kMlsMaxOrder = 18;             // the largest the shared tables hold
inline constexpr int kMlsStimulusValues16 = 2144000;  // 16-bit values of the stimulus buffer
inline constexpr int kMlsStimulusValues32 = 1072000;  // 32-bit values of the stimulus buffer
inline constexpr int kMlsPlainAmplitude16 = 320;       // per per cent of level
inline constexpr int kMlsPlainAmplitude32 = 21346816;  // per per cent of level
inline constexpr int kMlsZeroTail16 = 1500;            // 16-bit plain stimulus: last elements kept 0

// Feedback taps per order (row o - 1 for order o); -1 marks an empty entry.
inline constexpr int kMlsTapTable[kMlsTapRows][4] = {
    {-1, -1, -1, -1}, {0, 1, -1, -1},   {1, 2, -1, -1},     {2, 3, -1, -1},     {0, 1, 3, 4},
    {4, 5, -1, -1},   {5, 6, -1, -1},   {1, 2, 4, 7},       {4, 8, -1, -1},     {6, 9, -1, -1},
    {8, 10, -1, -1},  {5, 7, 10, 11},   {8, 9, 11, 12},     {3, 7, 12, 13},     {13, 14, -1, -1},
    {3, 12, 14, 15},  {13, 16, -1, -1}, {10, 17, -1, -1},   {13, 16, 17, 18},   {16, 19, -1, -1},
    {18, 20, -1, -1}, {20, 21, -1, -1}, {17, 22, -1, -1},   {16, 21, 22, 23},
};

// ---- Shared state ------------------------------------------------------------------------------

// The order of the current sequence (13..18; the dialogs set 18 when they open).
extern int gMlsOrder;

// ---- Kernels (no globals; each can be tested and timed alone) ------------------------------------

// Number of taps of an order (entries before the first -1); 0 outside 1..24.
int mlsTapCount(int order);
// Writes the L elements of the sequence of `order` (1..24) into `bits`, which must hold at least
// (L + 31) / 32 words and is not cleared first beyond those words.
void generateMlsBits(int order, std::span<std::uint32_t> bits);
// Element a of a bit set.
inline int mlsElement(std::span<const std::uint32_t> bits, int a) {
  return static_cast<int>((bits[static_cast<std::size_t>(a) >> 5] >> (a & 31)) & 1u);
}
// Builds both permutations of the sequence in `bits` (order o, L entries each, both cleared
// first). permIn[i] is the o-bit window of elements i (most significant) down to i - o + 1.
void buildHadamardPermutations(int order, std::span<const std::uint32_t> bits, std::span<int> permIn,
                               std::span<int> permOut);
// In-place Walsh-Hadamard butterflies over w (size a power of two; size 1 does nothing).
void walshHadamard(std::span<float> w);
// One period y[0..L-1] through permIn, the transform of size L + 1 in `work` and permOut into
// h[0..L-1], not divided by L. `work` holds at least L + 1 floats; y and h may not overlap it.
void hadamardDeconvolve(std::span<const int> permIn, std::span<const int> permOut, std::span<float> work,
                        std::span<const float> y, std::span<float> h);

// ---- Operations on the shared buffers -------------------------------------------------------------

// Clears the bit set and both permutation tables, generates the sequence of `order` and both
// permutations, sets the MLS impulse view's title, and writes the sequence once into the cleared
// stimulus buffer as 16-bit values from the output-delay offset. False, doing nothing, for an
// order outside 2..18 or when the shared buffers are missing.
bool prepareMlsSequence(int order);
// The same, then builds the stereo stimulus from the current level, delay, pre-emphasis, rate and
// sample format. Engine stopped: borrows three of the engine's overlap tails as work arrays.
bool prepareMlsStimulus(int order);
// In-place transform of gHadamardWork[0..n), n a power of two up to the work array's size;
// returns 1 (0, doing nothing, for any other n).
int fastHadamardTransform(int n);

// The measurement rate in Hz: the number in the rate text of gMlsRateIndex (48000 for an index
// outside the list).
int mlsSampleRateHz();

// The offset of the sequence in the stimulus buffer, in values: the integer of the output-delay
// text, limited so that the whole sequence of length L fits (0 .. limit - 2L - 2, where limit is
// the buffer's value count for the sample format), rounded down to an even value so the sequence
// starts on a left value.
int mlsStimulusOffset(int sequenceLength, bool thirtyTwoBit);
