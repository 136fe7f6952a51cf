// The real-time engine's buffers: what the capture side hands to the input transforms, the
// spectra those hand to the output convolutions, and the filters the FIR synthesis hands to the
// engine. The buffers are allocated with the other shared buffers (core/shared.cpp);
// core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// Filled by the FIR synthesis (analysis/fir_synthesis.cpp: entry 8 (port - 1) + partition);
// read by prepareEngineBlock (engine/engine_dsp.cpp), which lays them out in its own form.
extern float* gFirPartitionSpectra[kFirPartitionTable];  // kSpectrumFloats each

// The time halves of each input port's block, (sample, 0) pairs: filled by the capture thread
// (engine/capture_thread.cpp) or the WAV player's render thread (player/wav_render_thread.cpp);
// read by the input transforms (engine/engine_dsp.cpp). Reached through inputPortBuffer(port).
extern float* gInputPortBuffers[kInputPortBufferCount];  // kInputPortBufferFloats each

// The last eight spectra of each input port, a ring: filled by the input transforms, read by the
// output convolutions (both engine/engine_dsp.cpp).
extern float* gInputSpectrumHistory[kInputPorts][kSpectrumHistorySlots];  // kSpectrumFloats each

// Each output's current and previous 2N-sample block (the previous one's second half is the
// overlap tail), and each output's delay line: written and read by the output convolutions
// (engine/engine_dsp.cpp), cleared when the engine starts.
extern float* gOutputAccumulators[kOutputPorts];  // kSpectrumFloats each
extern OutputDelayLine* gOutputDelayLines;        // kOutputPorts lines
