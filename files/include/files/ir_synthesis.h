// Impulse-response synthesis for the export dialog and its windows: rebuilds, for one output port,
// the impulse response its real-time FIR filter carries (the solver's target, reference phase
// removed in linear-phase mode, polarity and FIR delay, Hermitian extension, one inverse transform
// of 8N points, the pre-delay rotation, a global and a per-output time window), convolves it with
// the port's driver and analyses an impulse response on the logarithmic grid.
//
// The window rules here are the one definition of the `IrWindowType` fade-ins and the global
// window shapes. All of it runs on the user-interface thread while the audio engine is stopped and
// works in the shared arrays (gIrScratchSpectrum, gFirWorkA, gFirWorkB, gFftWork, gWindowWorkA,
// gOutputWindows, gIrBuffers); nothing is allocated per call.
#pragma once

#include "core/network_records.h"

// `IrWindowType`, in the order of the export dialog's window list.
enum IrWindowType : int {
  kIrWindowBlackman3 = 0,
  kIrWindowBlackman3Modified = 1,        // the same values as 0
  kIrWindowBlackmanHarris4 = 2,
  kIrWindowBlackmanHarris4Modified = 3,  // the same values as 2
  kIrWindowBlackmanHarris7 = 4,
  kIrWindowCosine = 5,
  kIrWindowHanning = 6,
  kIrWindowNuttall = 7,
  kIrWindowCosine3 = 8,
  kIrWindowCosine9 = 9,
};
inline constexpr int kIrWindowTypeCount = 10;
inline constexpr int kIrDefaultWindowLength = 256;
inline constexpr int kIrDefaultWindowType = kIrWindowHanning;
inline constexpr const char* kIrWindowTypeTexts[kIrWindowTypeCount] = {
    "3-term Blackman",        "3-term Blackman - Modified", "4-term Blackman-Harris",
    "4-term Blackman-Harris - Modified", "7-term Blackman-Harris", "Cosine",
    "Hanning",                "Nuttall",                    "Cosine^3",
    "Cosine^9"};

// Export-dialog state the synthesis reads (kept between openings of the dialog).
extern int gIrOptLength;     // the "Opt" window length L of the export IR; 256 at start
extern int gIrWindowType;    // `IrWindowType` of the export IR; 6 "Hanning" at start
extern int gIrSummaryOutput; // output (0..15) double-clicked in the IR-windows summary; 0 at start

// The rising half-window w_t(x) of type t at x (0 at x = 0, about 1 at x = pi), as stored: a
// float. Each cosine term cos(m x) is taken as -cos(m x + pi), sin(x/2) as -cos(x/2 + pi/2); the
// powers of types 8 and 9 are of the sine rounded to a float. Types outside 0..9 give 1.
float irWindowValue(int type, double x);

// g(x) = 0.64125 + 0.48829 cos x - 0.14128 cos 2x + 0.01168 cos 3x (g(0) = 0.99994, g(pi) = 0),
// the taper of the global window, as stored.
float irGlobalTaper(double x);

// The pre-delay R in samples of the current mode, by the real-time filter's rule: 4N in
// linear-phase mode, 128 ("Method 1") or N/4 ("Method 2") in SPL-only mode.
int irRotationSamples();

// Fills gWindowWorkA (cleared over 268,000 floats first) with one of the four global window shapes
// for N = gBlockSize: SPL-only or linear-phase, wide or not. Both floats of each sample hold its
// value, except that the wide linear-phase rising edge keeps the next sample's value in the
// imaginary float (no result ever reads an imaginary float).
void buildIrGlobalWindow(bool splOnly, bool wide);

// Fills gOutputWindows[output] over its first 16N samples (both floats of each): in linear-phase
// mode all 1; in SPL-only mode the fade-in w_type(k 2 pi / (L/4 - 1)) over samples k < L/8 and 1
// beyond (L/4 and L/8 truncate), L limited as the real-time filter limits it so the fade-in ends
// at the SPL-only pre-delay of the current method (firFadeInWindowLength). A type outside 0..9
// gives 1 everywhere, as the real-time filter has. Does nothing for an output outside 0..15.
void buildOutputIrWindow(int output, int windowLength, int windowType, bool splOnly);

// Both windows of the current mode ("SPL Only EQ", gWideWindow) for an output.
void buildIrWindows(int output, int windowLength, int windowType);

enum class IrSynthesis {
  kExport,         // gIrOptLength / gIrWindowType; result in gFirWorkA and gIrBuffers[output]
  kExportStored,   // the output's stored `IrWindowSetting`; result in gFirWorkA and gIrBuffers[output]
  kSummary,        // the output's stored `IrWindowSetting`; result in gFirWorkA only
  kMinimumPhase,   // no reference phase removed, pulse at sample 1, default global window only
};

// Synthesises the impulse response of `output` (0..15): the real floats 2k of gFirWorkA for
// k < 8N, odd floats 0 over the first 32N samples. The export variants copy it to
// gIrBuffers[output]. Returns false, touching nothing, for an output outside 0..15 or when no
// block size has been derived.
bool synthesizeOutputIr(int output, IrSynthesis variant);

// The driver of output `output` (0..15): the `OutputDriverResponse` of the output-port component
// for port output + 1 in the stored network of the first channel (1..9) that has one; null when no
// channel owns the output.
const OutputDriverResponse* outputDriverResponse(int output);

// After the export IR of `output` is in gFirWorkA: multiplies its spectrum by the output's driver
// response (outputDriverResponse) into gFirWorkB (real floats: the convolved impulse response) and
// analyses it into slots 136 (SPL) and 137 (phase) of gIrPlotCurves. Returns false, leaving
// gFirWorkB cleared and the two curves empty (-160 dB, 0 degrees), when no channel owns the output.
bool convolveIrWithDriver(int output);

// How analyzeIrOnLogGrid gives bin c its frequency.
enum class IrBinFrequency {
  kLinearGrid,     // gLinearFreqGrid[c]
  kTransformBins,  // c * fs / M, fs exactly 44,100, 48,000 or 96,000 by the project's rate
};

// Largest transform the log-grid analysis accepts (gFftWork is cleared over 536,000 floats).
inline constexpr int kIrAnalysisMaxPoints = 262144;

// The log-grid analysis: the real floats 2k (k < sourceSamples) of `source` are transformed over
// M = transformPoints complex points; each bin falls on the first log-grid point above its
// frequency (dropped when there is none or, with the Nyquist limit, when that point is not below
// fs/2); SPL 10 log10(re^2 + im^2 + 1e-16), phase 57.288 atan2 of the bin turned by
// e^(+j 2 pi f delaySeconds) (re 0 taken as 1e-12); the last bin on a point wins. Gaps are then
// filled by straight lines: SPL between points above -160, phase between points other than 0.
// `spl` and `phase` hold 3,100 floats; the caller presets them (-160 and 0). Returns false,
// touching nothing, when M is not a power of two from 2 to kIrAnalysisMaxPoints, sourceSamples is
// outside 0..M, or the linear grid cannot name every bin.
bool analyzeIrOnLogGrid(const float* source, int sourceSamples, int transformPoints,
                        IrBinFrequency binFrequency, bool nyquistLimit, double delaySeconds,
                        float* spl, float* phase);
