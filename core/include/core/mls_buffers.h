// What an MLS measurement hands from one step to the next: the sequence and its stimulus, the two
// deconvolved impulses, their spectra and the curves the MLS windows draw. The buffers are
// allocated with the other shared buffers (core/shared.cpp); core/shared.h includes this.
#pragma once

#include <cstdint>

#include "core/shared_sizes.h"

// ---- Sequence and stimulus ----------------------------------------------------------------------

// Filled by prepareMlsSequence (measure/mls.cpp); read there by the stimulus builder.
extern std::uint32_t* gMlsBits;  // kMlsBitWords, one bit per sequence element
// Filled by prepareMlsSequence; read by the deconvolution (measure/mls_deconvolution.cpp) and the
// pre-emphasis (measure/mls.cpp).
extern int* gHadamardPermIn;   // kHadamardPermEntries
extern int* gHadamardPermOut;  // kHadamardPermEntries
// Work of the Walsh-Hadamard transform (measure/mls.cpp, measure/mls_deconvolution.cpp); cleared
// before a run by the MLS acquire page and the room measurement.
extern float* gHadamardWork;  // kMlsWorkFloats
// Filled by prepareMlsStimulus (measure/mls.cpp); played by the measurement's render thread
// (measure/measurement_threads.cpp); cleared by the room measurement.
extern unsigned char* gMlsStimulus;  // kMlsStimulusBytes, seen as int16 or int32 stereo frames

// ---- Impulses -----------------------------------------------------------------------------------

// Filled by the deconvolution of a capture (measure/mls_deconvolution.cpp) or by a loaded impulse
// file (measure/impulse_files.cpp), resampled in place by the acquire page's 48 to 44.1 kHz step;
// read by the frequency response (measure/frequency_response.cpp), the impulse view
// (measure/mls_impulse_view.cpp) and the room measurement (measure/room_eq_measurement.cpp).
// The pre-emphasis borrows gRefImpulse as work; gInImpulse is also drawn by the IR window
// (files/ir_windows.cpp).
extern float* gRefImpulse;  // kImpulseFloats, the electrical reference channel
extern float* gInImpulse;   // kImpulseFloats, the measured channel
// The acquire page's (measure/mls_acquire_page.cpp): the resampler's output, and the copy of
// gRefImpulse that a failed run puts back.
extern float* gResampleScratch;  // kResampleScratchFloats

// ---- Spectra ------------------------------------------------------------------------------------

// Filled and read by the frequency response (measure/frequency_response.cpp); cleared by the
// acquire page and the room measurement. The stimulus builder (measure/mls.cpp) borrows all three
// as work for its pre-emphasis.
extern float* gMlsSpectrumRe;     // kImpulseFloats
extern float* gMlsSpectrumIm;     // kImpulseFloats
extern float* gMlsSpectrumPhase;  // kImpulseFloats, radians
// Smoothing work of the frequency response and the deconvolution.
extern float* gMlsSmoothScratch;  // kImpulseFloats
// Filled by the frequency response (0 the reference, 2 the measured channel on the logarithmic
// grid; 1 unused) and cleared by the acquire page; no one else reads them.
extern float* gMlsLogWorkCurves[kMlsLogWorkCurves];  // kLogGridPoints (float, float) pairs each
// The measured channel's time window: built with gWindowWorkA by the frequency response
// (buildTimeWindows); read by it and drawn by the impulse view (measure/mls_impulse_view.cpp).
extern float* gWindowWorkB;  // kImpulseFloats

// ---- Curves of the MLS windows ------------------------------------------------------------------

// `CurveBuffer` slots. Filled by the frequency response (0..9 SPL, 10..19 phase, a ring), the
// impulse view and impulse files (20..22), the calibration builder and the acquire page's
// calibration display (25..28), the overlays of the frequency plot (30..49) and the template
// (51, 52); read by the frequency plot (measure/mls_frequency_plot.cpp), the processing page's
// driver pair (measure/mls_process_page.cpp) and the HBT editor's calibration (design/hbt_editor.cpp).
extern float* gMlsCurves[kMlsCurveSlots];
// The processing page's buffers B1..B5 and MB (slot pairs 0..11) and its phase difference (12,
// 13): filled by measure/mls_process_page.cpp, drawn by the frequency plot.
extern float* gProcessBuffers[kProcessBufferSlots];  // slots of kCurveSlotFloats; pairs start 1 + 0j
