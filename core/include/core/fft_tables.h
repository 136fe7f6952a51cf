// The tables every complexFft call is given. The buffers are allocated with the other shared
// buffers (core/shared.cpp); core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// Filled by prepareComplexFft (analysis/fft.cpp), which the FIR synthesis and the engine's
// prepareEngineBlock call; read by every transform (analysis, engine, files, measure).
extern int* gFftBitReverseTable;  // kFftTableEntries
extern float* gFftTwiddleTable;   // kFftTableEntries
