// Shared state of the program: the heap records and work arrays allocated once at start-up,
// and the global settings every subsystem reads. All buffers are allocated zeroed (calloc:
// untouched pages cost nothing), stay at the same address until exit and are freed once.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>

#include "core/records.h"
#include "core/shared_sizes.h"

// The hand-over buffers, each declared with who fills it and who reads it, in a header of its
// own; a file that needs one group may include the narrower header.
#include "core/diffraction_curves.h"
#include "core/engine_buffers.h"
#include "core/fft_tables.h"
#include "core/ir_buffers.h"
#include "core/mls_buffers.h"
#include "core/room_eq_curves.h"
#include "core/solver_results.h"
#include "core/work_arrays.h"

// The other shared globals live beside the operations that own them; including this header
// brings them all: the preference mirrors, N and the frequency grids, the working network.
#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"

// ---- Records ------------------------------------------------------------------------------------

extern ProjectRecord* pr_file;                                // the project image
extern DriverRecord* OV_Driver_Data;                          // driver file read by the output-port dialog
extern ChannelNetworkBlock* gChannelNetworks[kChannelCount];  // live networks, index channel - 1
extern PreferencesRecord* gPreferences;
extern DriverRecord* gCurrentDriver;
extern CalibrationCurve* gMikeCalibration;
extern CalibrationCurve* gPreampCalibration;
extern BaffleSetup* gBaffleSetup;
extern Playlist* gPlaylist;

// `CurveBuffer` slots of the frequency plot (analysis/curve_slots.h): filled by the solver's
// curves (analysis/solver_curves.cpp), shown or hidden by the validation (analysis/validation.cpp),
// cleared when the grid changes (core/frequency_grids.cpp) and by the System Design dialog; read
// by the plot window (analysis/plot_window.cpp).
extern float* gPlotCurves[kPlotCurveSlots];  // slots of kCurveSlotFloats

// ---- Allocation -------------------------------------------------------------------------------

// The buffers are allocated in three groups (core/shared.cpp): project and solver (pr_file,
// OV_Driver_Data, the networks, the solver's hand-over, gPlotCurves, gOutputWindows,
// gIrScratchSpectrum, gMinimumPhaseScratch); curves and records (the other curve tables and
// records, gMlsLogWorkCurves, gRoomMeasuredLinear); DSP and measurement (all the rest).
// Each allocates its group in a fixed order and writes the initial contents. Returns 0, or
// nonzero at the first failed allocation; what was allocated so far stays until released.
int allocateProjectAndSolverBuffers();
int allocateCurveAndRecordBuffers();
int allocateDspAndMeasurementBuffers();

// Each frees every block of its group and clears the pointers to it; a second call does
// nothing. Returns 0.
int freeProjectAndSolverBuffers();
int freeCurveAndRecordBuffers();
int freeDspAndMeasurementBuffers();

// Frees the three groups in order; a group already released is empty, so later calls do
// nothing until the groups are allocated again. Call it only when no window,
// timer or thread can touch the records any more (after the message loop has ended).
void releaseSharedRecords();

// ---- Global settings and state ----------------------------------------------------------------

extern std::atomic<int> gAudioRunning;  // 1 while streaming or measuring threads run
extern int gModalDialogOpen;            // 1 while a modal component, file or export dialog is open

extern char gBasePath[kPathSize];  // start directory followed by '/'
extern char gFullPath[kPathSize];  // scratch: gBasePath + a file name
extern int gScreenWidth;
extern int gWorkAreaBottom;
extern int gUsableScreenWidth;  // bounds for remembered window rectangles
extern int gUsableScreenHeight;

// Mirrors of the project settings tail.
extern int gBassMode;  // `BassMode`
extern int gWideWindow;
extern int gIrOptimizationMethod;  // 0 "Method 1", 1 "Method 2"

// Printout settings (copied into each reset driver record).
extern char gPrintScaleText[12];
extern int gPrintScalePercent;
extern int gPrintLandscape;
extern char gPrintOffsetXText[11];
extern char gPrintOffsetYText[11];
extern char gPrintColourCountText[11];

// Level plots: the dB of the seventh grid line and the dB per division; nothing changes them.
extern char gPlotTopDbText[11];
extern char gPlotDbStepText[11];

// Performance counter: its frequency and milliseconds per tick.
extern std::int64_t gPerfFrequency;
extern double gMsPerTick;
