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

// Fills gIrSaveDialog: text, WAV and all-files filters. The export format chooses the filter
// and the default extension: "txt" for the two text formats, "wav" for the three WAV formats.
void initIrSaveDialog(HWND owner);

// Runs the save dialog (overwrite prompt) on the given 2,048-character path and 256-character
// title buffers and, when a name was chosen, writes it. Returns the writer's result, or 0 when the
// dialog was cancelled.
int chooseIrSaveFile(HWND owner, char* path, char* title);

// Refusals of the writer, each shown before any file is opened.
inline constexpr const char* kIrTextNameRefusal = "This Format Is Saved As Text: Please Use A .txt File Name";
inline constexpr const char* kIrWavNameRefusal = "This Format Is Saved As WAV: Please Use A .wav File Name";
inline constexpr const char* kIrNoOutputRefusal = "No Impulse Response To Save";

// Writes gIrBuffers[gIrSelectedOutput] (and gIrSecondOutput for format 4) to `path`: formats 0 and 1
// as text, formats 2..4 as WAV. The last three letters of the name, in any case, must name that
// kind ("txt" or "wav"); otherwise the matching refusal, no file, 0. Returns 1 when the file was
// written, 0 after reporting in a box owned by `owner`: a name of the other kind, an output or
// block size out of range, a sample beyond the 24-bit range, or a file that cannot be saved
// ("Failed To Open WAV File" with the path and the reason below it for WAV, the path with the
// reason for text). Either file is saved whole as every file is (core/file_image.h): a failed
// save leaves any earlier file of that name as it was, but for one written in place.
int writeImpulseResponseFile(HWND owner, const char* path);
