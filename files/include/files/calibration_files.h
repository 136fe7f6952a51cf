// Calibration (target) curve files: the microphone and preamplifier calibrations read from text
// with one line per linear bin (frequency, level dB, phase degrees), and the number scanning that
// the text readers of this folder share.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/records.h"
#include "platform/win32.h"

// ---- Whole-file text buffers ---------------------------------------------------------------------

// The largest text file the readers take into memory; a larger one is treated as unreadable.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// Reads the whole file as raw bytes into `bytes`. False when it cannot be opened or read, or when
// it is larger than kMaxTextFileBytes; `bytes` is then empty and errno says why (EFBIG for a file
// over the limit, 0 for one that ended before its size).
[[nodiscard]] bool readWholeFile(const char* path, std::vector<char>& bytes);

// ---- Number scanning -----------------------------------------------------------------------------

// Which characters make up a number: the target reader takes the capital "E" only, the import
// converters the small "e" as well.
enum class ExponentLetters { CapitalOnly, Both };

// The longest run of number characters the calibration reader converts; the rest of a longer
// run is passed over as part of the same number.
inline constexpr int kMaxNumberRun = 38;

// Walks a text buffer number by number. A number is a maximal run of number characters; any other
// character separates numbers. A run converts by its longest valid decimal prefix (0 when it has
// none); a value outside the float range reads as 0 too, so nothing infinite comes out of a file.
struct NumberScanner {
  std::span<const char> text;
  ExponentLetters letters;
  std::size_t position = 0;  // just after the last number read, or where scanning began

  // The next number, or false when the text holds no further number (position then at the end).
  bool next(float& value);
  bool atEnd() const { return position >= text.size(); }
};

// ---- Target files --------------------------------------------------------------------------------

// Prepare the open dialogs of the microphone (1) and the preamplifier (2) calibration file.
void initTarget1Dialog(HWND owner);
void initTarget2Dialog(HWND owner);
// Run the open dialog on the caller's buffers and, on OK, read the file into gMikeCalibration
// or gPreampCalibration.
void openTarget1File(HWND owner, char* path, char* title);
void openTarget2File(HWND owner, char* path, char* title);

// Reads a calibration text into `target`: three numbers per bin in file order (frequency, which
// is not compared with the grid, then level and phase), phases limited to +-180, the last bin
// copied from the one before, levels normalised to 0 dB at the first bin above 1 kHz. Bins the file
// has no numbers for read as 0 dB and 0 degrees. Returns 1, or 0 when the file cannot be opened
// (a box with its path; the curve is unchanged).
int readTargetFile(HWND owner, const char* path, CalibrationCurve* target);
