// From a two-channel MLS capture to the two impulse responses: the conversion of the interleaved
// capture into the reference (left) and measured (right) channel, the latency shift from the
// start stamps of a live run, and the deconvolution that finds each channel's impulse and aligns
// both on the reference, whose peak lands at index 60.
//
// The MLS page runs these in order after every run or .res load; the room equaliser runs them
// for each location. Everything works in the shared arrays (gRefImpulse, gInImpulse and the
// measurement work arrays): nothing is allocated, so an order-18 run costs four Hadamard
// transforms and a few copies.
#pragma once

#include <cstdint>

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kConvertedFrames = 263499;        // frames of a capture the conversion reads
inline constexpr int kSixteenBitPeakValues = 263500;   // 16-bit: interleaved values the peaks cover
inline constexpr int kMaxDelayReadValues = 192000;
inline constexpr float kThirtyTwoBitDivisor = 102.0f;  // (sample >> 8) / 102
inline constexpr int kImpulseShiftEntries = 536000;    // entries the latency shift moves
inline constexpr int kLatencyShiftMinMs = 11;          // shorter latencies shift nothing
inline constexpr int kPeakSearchSamples = 100000;
inline constexpr int kAlignedPeakIndex = 60;           // reference peak after the alignment
inline constexpr int kAlignedLead = 50;                // impulses start at this index

// Peaks of the two channels of a conversion: the largest |value| of each, before the polarity.
struct MlsCaptureLevels {
  float refPeak = 0;
  float inPeak = 0;
};

// ---- Operations ---------------------------------------------------------------------------------

// "Delay Read": D = 2 x trunc(rate x 0.001 x the milliseconds of `msText`), in interleaved
// values, limited to 0..192,000 (a negative or unreadable delay reads the capture as it is).
int mlsDelayReadValues(const char* msText, int rateHz);

// Converts frames 0..263,498 of `capture` into gRefImpulse (left x gMlsReferencePolarity) and
// gInImpulse (the right value `delayValues` later, x gMlsDataPolarity): 16-bit values as they
// are, 32-bit containers shifted right by 8 and divided by 102. The peaks cover every frame for
// 32-bit samples and the first 131,750 frames for 16-bit samples. `capture` holds at least
// kRawCaptureBytes. Entries from 263,499 on are cleared.
MlsCaptureLevels convertMlsCapture(const unsigned char* capture, bool thirtyTwoBit, int delayValues);

// Clears both start stamps (the counters and their low words) before a run, so a run that does
// not write one leaves no stale reading behind.
void resetMeasurementStamps();

// The latency shift of a run in samples: for a live run whose capture and render both streamed
// (so both stamps were written in this run) the stamps' difference in 64 bits gives Od ms, stored
// in the engine's gMeasuredLatencyMs read-out; from 11 ms on k = trunc(rate x 9 x Od x 0.0001), 90 % of the latency.
// 0 for a loaded file, for a latency below 11 ms and for any k outside 0..535,999.
int mlsLatencyShiftSamples(bool liveRun, int rateHz);
// Moves both channels k samples earlier over the first 536,000 entries (the last k become 0).
void shiftMlsImpulses(int k);

// Deconvolves the converted reference channel for `order` (13..18): the peak of a first pass
// (first largest |h| below 100,000) becomes gRefPeakIndex; the samples before it are replaced by
// those one period later and the second pass is aligned so that the peak lands at index 60, with
// zeros before index 50, before the peak - 10 and from 50 + L on. Returns gRefPeakIndex.
int deconvolveMlsReference(int order);
// The same for the measured channel: its own first-pass peak becomes gInPeakIndex (its value,
// h at the peak divided by L, through peakValue), and the result is moved by the reference's
// amount, so the acoustic delay stays visible as the distance between the two peaks. Call after
// deconvolveMlsReference. Returns gInPeakIndex.
int deconvolveMlsMeasured(int order, float* peakValue = nullptr);
