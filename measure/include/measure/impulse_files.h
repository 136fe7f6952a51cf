// MLS impulse files: the raw two-channel capture of a measurement followed by short decimal
// fields (".res"), and the plain-text and WAV impulse responses the MLS page imports in their
// place. Every file comes from outside: counts, sizes and fields are checked before anything is
// copied, and a file that does not fit changes nothing.
#pragma once

#include <cstddef>
#include <span>

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kResData16Bytes = 1053999;     // 263,499 frames of 16-bit pairs and 3 bytes
inline constexpr int kResData32Bytes = 2107999;     // 263,499 frames of 32-bit pairs and 7 bytes
inline constexpr int kResFieldBytes = 4;            // decimal digits, then a NUL
inline constexpr int kResTrailerBytes = 16;         // after the flag field; not read
inline constexpr long kResSize16 = 1054007;
inline constexpr long kResSize16Flagged = 1054027;
inline constexpr long kResSize32 = 2108007;
inline constexpr long kResSize32Flagged = 2108027;
inline constexpr int kTextImpulseMaxValues = 256000;
inline constexpr double kTextImpulseScale = 400000.0;
inline constexpr int kTextImpulseTailBytes = 18;    // the last bytes a text import does not start in
inline constexpr int kTextPeakScanValues = 526998;
inline constexpr int kWavImpulseFirst = 50;         // entry of the first imported WAV sample
inline constexpr int kWavImpulseMaxValues = 1071950;
inline constexpr float kTextReferencePeak = 32500.0f;  // synthetic reference impulse at entry 52
inline constexpr float kWavReferencePeak = 32000.0f;   // synthetic reference impulse at entry 51

// ---- Shared state -------------------------------------------------------------------------------

extern unsigned char* gSavedCapture;      // the last capture kept for "Save IR" (kRawCaptureBytes)
extern int gMlsCaptureValid;              // 1 once gSavedCapture holds a capture
extern int gSavedCapture24Bit;            // sample format of gSavedCapture: 1 = 32-bit, 0 = 16-bit
extern OPENFILENAMEA gImpulseFileDialog;  // the shared impulse-file dialog
extern char gImpulseFilePath[2048];
extern char gImpulseFileTitle[2048];

// What a read left for the MLS page to go on with.
enum class ImpulseFileLoad {
  Capture,   // a .res capture in gRawCapture: convert and deconvolve it
  Impulse,   // a text or WAV impulse in gInImpulse with a synthetic reference: go to the end
  Empty,     // nothing loaded: go on with empty channels
  Ended,     // a box refused the file or the dialog was cancelled: the command ends
};

struct ImpulseFileResult {
  ImpulseFileLoad load = ImpulseFileLoad::Empty;
  float refPeak = 0;   // level peaks of an imported impulse (the meter shows them x 0.001)
  float inPeak = 0;
};

// ---- Kernels ------------------------------------------------------------------------------------

// A WAV import's sample format, from the first fmtBytes bytes of its 'fmt' chunk: true for 16-,
// 24- and 32-bit integer samples (plain or extensible PCM); otherwise false, with the box text that
// names the format in `refusal`.
bool wavSampleFormatAccepted(const unsigned char* fmt, int fmtBytes, char* refusal, std::size_t size);
// One little-endian integer sample of 2, 3 or 4 bytes on the scale of the 24-bit import (the
// 24-bit value / 256): a 16-bit sample as it is, a 32-bit one / 65,536.
float wavSampleValue(const unsigned char* sample, int sampleBytes);
// A field's 4 bytes as a decimal integer: an optional sign and at least one digit, up to a NUL or
// the field's end. False, leaving value alone, for anything else ("xy", "5x", an empty field).
bool resFieldNumber(const unsigned char* field, int* value);
// Writes one .res image: dataBytes of capture, then the rate and length fields, whole or not at
// all (an existing file stays as it was on failure). False, with errno saying why, when it could
// not be written completely.
bool writeResFile(const char* path, const unsigned char* capture, int dataBytes, int rateIndex, int lengthIndex);
// Takes the numbers of a text one after another into impulse[0..) (x 400,000) by the import's
// rules; returns how many values were stored.
int parseTextImpulse(std::span<const char> text, float* impulse);
// The suggested name: everything from the last "." replaced by "_<rate>k.res"; a name without
// "." becomes the suffix alone. The result always fits the buffer (one too small for the suffix
// becomes empty).
void suggestImpulseName(char* name, std::size_t size, int rateIndex);

// ---- Operations (their boxes are owned by the frame window) -----------------------------------------

// "Save IR": only with audio stopped and a valid saved capture; the save dialog, then the file,
// whose size follows the saved capture's own format (gSavedCapture24Bit).
// Returns 1 when a file was written.
int saveImpulseFile();
// "Run MLS" with "Use Saved Buffer": the open dialog, then the file by its ending.
ImpulseFileResult loadImpulseFile();
// The reading alone, for a path already chosen.
ImpulseFileResult readImpulseFile(const char* path);
