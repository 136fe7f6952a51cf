// Work arrays that several subsystems fill in turn: each user writes before it reads, and what one
// leaves behind lasts only until the next. The buffers are allocated with the other shared buffers
// (core/shared.cpp); core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// The minimum-phase response: filled by computeDriverMinimumPhase (analysis/minimum_phase.cpp)
// and the room transforms (design/hilbert_bode.cpp), read by their callers, the output-port
// dialog (network/output_port_dialog.cpp) and the room equaliser (measure/room_equaliser.cpp);
// cleared over the solved bins by the solver (analysis/solver.cpp).
extern float* gMinimumPhaseScratch;  // kResponseBins complex
// The level in dB a minimum-phase transform works on: filled and read by the HBT transforms
// (design/hilbert_bode.cpp) and by computeDriverMinimumPhase (analysis/minimum_phase.cpp).
extern float* gHbtWork;  // kHbtWorkFloats

// The global time window, one value per sample stored for both floats of it. Built by the FIR
// synthesis (analysis/fir_synthesis.cpp) and the export's synthesis (files/ir_synthesis.cpp),
// which read it and which the IR window draws (files/ir_windows.cpp); in an MLS measurement the
// reference channel's window, built by the frequency response (measure/frequency_response.cpp)
// and read by it and the room measurement (measure/room_eq_measurement.cpp).
extern float* gWindowWorkA;  // kImpulseFloats
// Transform work of the FIR synthesis (the sixteen ports' spectra side by side), the export's
// synthesis, the MLS deconvolution, the frequency response and the room measurement.
extern float* gFftWork;  // kMlsWorkFloats
