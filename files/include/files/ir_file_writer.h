// Impulse-response file writer: saves the synthesised impulse response of the output chosen in the
// export dialog as plain text ("%.12e" per line), miniDSP coefficient text ("b%d = %1.10e," per
// line) or 24-bit PCM WAV (mono, stereo with the same data, or stereo with a second output).
#pragma once

#include "core/preferences_record.h"
#include "platform/win32.h"

// The export formats of the dialog's format list, in list order.
enum IrExportFormat : int {
  kIrExportRawText = 0,             // "Raw Impulse Response (OV format)"
  kIrExportMiniDsp = 1,             // "miniDSP ASCII Format (CSV)"
  kIrExportWavMono = 2,             // "WAV 24bit Mono"
  kIrExportWavStereoSame = 3,       // "WAV 24bit Stereo, Same Data"
  kIrExportWavStereoDifferent = 4,  // "WAV 24bit Stereo, Different Data"
};
inline constexpr int kIrExportFormatCount = 5;
inline constexpr int kIrSaveFileTitleSize = 256;

extern OPENFILENAMEA gIrSaveDialog;                       // the save dialog's one description
extern char gIrSavePath[kPathSize];                       // last chosen name, offered again
extern char gIrSaveFileTitle[kIrSaveFileTitleSize];

// Export-dialog choices the writer reads (all 0 at start).
extern int gIrSelectedOutput;  // output written (0..15); the left channel of stereo files
extern int gIrSecondOutput;    // right channel of "WAV 24bit Stereo, Different Data"
extern int gIrExportFormat;    // `IrExportFormat`

// Fills gIrSaveDialog: text, WAV and all-files filters (text first), default extension "*.*".
void initIrSaveDialog(HWND owner);

// Runs the save dialog (overwrite prompt) on the given 2,048-character path and 256-character
// title buffers and, when a name was chosen, writes it. Returns the writer's result, or 0 when the
// dialog was cancelled.
int chooseIrSaveFile(HWND owner, char* path, char* title);

// Writes gIrBuffers[gIrSelectedOutput] (and gIrSecondOutput for format 4) to `path`; the last three
// letters of the name, in any case, pick the kind: "wav" WAV (formats 2..4), "txt" text (formats 0
// and 1; formats 2..4 leave an empty file). Returns 1 when it wrote a file or had nothing to write,
// 0 after reporting a failure in a box owned by `owner`: a sample beyond the 24-bit range, a WAV
// file that cannot be created, or a file that cannot be written (its path as the text). A failed
// text write leaves any earlier file of that name as it was; a failed WAV write leaves no file.
int writeImpulseResponseFile(HWND owner, const char* path);
