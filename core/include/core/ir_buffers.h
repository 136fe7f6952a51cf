// What the impulse-response synthesis of the export dialog works in and hands to the export, its
// two windows and the impulse-response writer. The buffers are allocated with the other shared
// buffers (core/shared.cpp); core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// Per-output time windows, one value per sample stored for both floats of it. Filled for every
// port by the FIR synthesis (analysis/fir_synthesis.cpp) and for one output by the export's
// synthesis (files/ir_synthesis.cpp); read by both and drawn by the IR window (files/ir_windows.cpp).
extern float* gOutputWindows[kResponseArrays];  // kResponseBins floats each

// The export synthesis's own spectrum work (files/ir_synthesis.cpp): the Hermitian spectrum before
// its inverse transform, and the driver convolution's product.
extern float* gIrScratchSpectrum;  // kResponseBins complex

// Filled by synthesizeOutputIr (files/ir_synthesis.cpp) with the latest impulse response of one
// output, which the driver convolution then transforms in place; read by the export's summary
// analysis (files/ir_export.cpp) and drawn by the IR window.
extern float* gFirWorkA;  // kFirWorkFloats, complex interleaved
// Filled by the driver convolution (files/ir_synthesis.cpp); drawn by the IR window.
extern float* gFirWorkB;  // kFirWorkFloats, complex interleaved

// Filled by synthesizeOutputIr for the export; cleared when a project is loaded
// (files/project_file.cpp) or the buffer size changes (core/frequency_grids.cpp); read by the
// optimisation passes (files/ir_export.cpp) and written to disk by files/ir_file_writer.cpp.
extern float* gIrBuffers[kOutputPorts];  // kIrBufferFloats each, complex interleaved

// Filled by the export's optimisation passes (files/ir_export.cpp) and, in slots 136 and 137, by
// the driver convolution (files/ir_synthesis.cpp); read by the IR SPL window (files/ir_windows.cpp).
extern float* gIrPlotCurves[kIrPlotCurveSlots];  // slots of kIrPlotSlotFloats
