// What the channel solver hands over for each output port. The buffers are allocated and given
// their start values with the other shared buffers (core/shared.cpp); core/shared.h includes this.
#pragma once

#include <complex>

#include "core/shared_sizes.h"

// Filled by solveChannelNetwork (analysis/solver.cpp) up to bin 4N; cleared (targets 0, references
// 1e-7) by resetSolvedResults (core/frequency_grids.cpp) and the System Design dialog's Clear;
// read by the FIR synthesis (analysis/fir_synthesis.cpp) and the impulse-response synthesis
// (files/ir_synthesis.cpp).
extern float* gOutputTargetResponses[kResponseArrays];     // interleaved complex; 1 + 0j at start
extern float* gOutputReferenceResponses[kResponseArrays];  // interleaved complex; 1e-7 + 0j at start

// Filled by solveChannelNetwork up to bin 8N (filter times HBT correction, and that times the
// driver); read by the solver itself, which copies them into the two arrays above.
extern std::complex<float>* gHbtFilterResponses[kOutputPorts];  // 131,074 bins each
extern std::complex<float>* gFinalResponses[kOutputPorts];

// Filled by solveChannelNetwork from the output-port values, cleared at start-up; read by the FIR
// synthesis and the impulse-response synthesis.
extern int gOutputPolarity[kOutputPorts];
extern float gOutputFirDelayMs[kOutputPorts];

// Channels whose solve completed (bit c - 1 for channel c) since start-up or since the solved
// results were last reset: set by solveChannelNetwork; cleared at start-up, by resetSolvedResults
// (core/frequency_grids.cpp) and by the System Design dialog's Clear; read by that dialog's Play,
// which names the channels of the configuration it would play silent.
extern unsigned gSolvedChannels;
