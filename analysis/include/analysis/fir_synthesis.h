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
// wrapping round to the start of the filter. A port's fade-in covers at most the 8N taps.
// The targets and references are read only: a second call without a new solve gives the same
// spectra. Ports never solved (polarity 0) get all-zero spectra. Returns 0.
// User-interface thread, engine stopped; the ports run on the worker pool. The argument is the
// caller's dialog, which is not used.
int synthesizeOutputFirPartitions(HWND dialog = nullptr);

