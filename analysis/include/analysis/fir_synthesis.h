// FIR partition synthesis: turns the solved response of every output port into an 8N-tap FIR
// filter and stores it as eight partition spectra for the convolution threads.
#pragma once

#include "platform/win_types.h"

// Rebuilds the 128 partition spectra of `gFirPartitionSpectra` (entry 8 (o - 1) + p for port o,
// partition p; 2N complex points each, the unscaled forward transform of taps pN..pN + N - 1
// zero-padded to 2N points, at unit scale) from the solver's targets, references, polarity and
// FIR delay, for all 16 ports. Two modes by "SPL Only EQ":
//   off (linear phase): the phase of the port's complete response is removed, plus a constant
//       0.001 rad; the filter is centred on tap 4N and uses all eight partitions;
//   on (SPL only): the target keeps its phase, the pre-delay is 128 samples ("Method 1") or N/4
//       ("Method 2"), each port fades in over its own impulse-response window, and only the first
//       4N taps are used.
// The port's FIR delay moves its main tap; it is limited so that the tap stays inside the
// filter's window (taps 0..8N-1 in linear-phase mode, 0..4N-1 in SPL-only mode) rather than
// wrapping round to the start of the filter. A port's fade-in ends at the pre-delay, before the
// main tap (see firFadeInWindowLength).
// The targets and references are read only: a second call without a new solve gives the same
// spectra. Ports never solved (polarity 0) get all-zero spectra. Returns 0.
// User-interface thread, engine stopped; the ports run on the worker pool. The argument is the
// caller's dialog, which is not used.
int synthesizeOutputFirPartitions(HWND dialog = nullptr);


// ---- Rules the real-time filter and the impulse-response export share ---------------------------
// All for N = the block size the filter is built at (gBlockSize), so an exported impulse response is
// the filter that runs (less the 0.001 rad of linear-phase mode, which the export leaves out).

// The pre-delay R in samples, where an undelayed main tap lands: 4N in linear-phase mode, 128
// ("Method 1", method 0) or N/4 ("Method 2", any other method) in SPL-only mode.
int firPreDelaySamples(int blockSize, bool splOnly, int method);

// The last tap the main tap may be moved to: 8N - 1 in linear-phase mode, 4N - 1 in SPL-only mode.
int firLastMainTap(int blockSize, bool splOnly);

// The FIR delay in ms, limited so that the main tap (R + delay fs / 1000) stays on taps
// 0..lastTap; NaN counts as 0.
double limitedFirDelayMs(double delayMs, double sampleRateHz, int preDelaySamples, int lastTap);

// The window length the fade-in of an `IrWindowSetting` is built from: L itself while its rising
// part, L/8 samples, ends at or before the pre-delay R; otherwise 8R, so the fade-in reaches 1 at
// the main tap instead of covering it (a length stored under "Method 2" or a larger N can be up
// to 2N, a fade of N/4 samples over a pulse at 128).
int firFadeInWindowLength(int windowLength, int preDelaySamples);
