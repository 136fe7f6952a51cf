// Import converters for other measurement systems' text exports: IMP, LMS/LAUD, CLIO/MLSSA.
// Each initialiser prepares its converter's open dialog; each chooser runs it, reads the file
// and shows the converter dialog ("ImportImpBox", "ImportLmsBox", "ImportClioBox"), which
// averages the file's rows onto the current driver's logarithmic and linear grids. A chooser
// returns 1 when the user imported, 0 when anything was cancelled or failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win32.h"

void initImpImportDialog(HWND owner);
int chooseImpImportFile(HWND owner, char* path, char* title);
void initLmsImportDialog(HWND owner);
int chooseLmsImportFile(HWND owner, char* path, char* title);
void initClioImportDialog(HWND owner);
int chooseClioImportFile(HWND owner, char* path, char* title);

// Read the file whole and run the converter dialog on it. 1 after a conversion, 0 after
// "Cancel" or when the file cannot be read (a box with its path).
int importImpFile(HWND owner, const char* path);
int importLmsFile(HWND owner, const char* path);
int importClioFile(HWND owner, const char* path);

// Dialog procedures of the three converter dialogs.
INT_PTR CALLBACK impConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK lmsConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK clioConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- The conversion, apart from the dialog ---------------------------------------------------------

inline constexpr int kImportColumnsMax = 5;
inline constexpr int kImportLineMax = 128;  // longer lines end the preview and the line skipping

// Which number of each row (0-based) holds the frequency, level and phase; -1 where the
// include flags give that role no column, or the row has too few numbers for it.
struct ImportColumns {
  int count;      // numbers per row, 2..5; 0 when the format's count lies outside 2..5
  int frequency;  // -1: the rows carry no frequency, so nothing is converted
  int level;
  int phase;
};

// The roles from `PreferencesRecord.importColumnFormat` (five include flags, lines to erase,
// numbers per row). A count outside 2..5 gives count 0 and no roles.
ImportColumns importColumnsFromFormat(const std::int32_t (&format)[7]);

// Why a conversion with these roles is refused, or null when it can run: a column count outside
// 2..5, or no frequency column among the included ones within the row. The dialog shows the text
// in a box and stays open, with the driver's curves unchanged.
inline constexpr const char* kImportColumnCountRefusal = "Total Number of Columns Must Be 2...5";
inline constexpr const char* kImportFrequencyRefusal = "Include A Frequency Column (1, 2 or 3) Within The Columns";
const char* importColumnsRefusal(const ImportColumns& columns);

// The offset where the data begins after dropping `lines` lines (ended by CR LF or LF after at least
// one character); a line longer than kImportLineMax stops the skipping at its start.
std::size_t importDataStart(std::span<const char> text, int lines);

// Averages the data rows onto grid points: point k takes the rows with edges[k] <= f <= edges[k+1]
// among those read until a row's frequency exceeds edges[k+1]; its level is their mean plus
// offsetDb (at least 1.0), its phase that of the last such row plus the delay's phase, wrapped.
// A point without rows gets 1.0 dB and 0 degrees. edges holds points + 1 frequencies.
// `onPoint` (may be null) sees every point as it is finished.
struct ImportCorrections {
  float offsetDb;  // scale, plus the efficiency for IMP
  float delayMs;
};
using ImportPointCallback = void (*)(void* context, float hz, float db, float degrees);
void averageImportRows(std::span<const char> data, const ImportColumns& columns, std::span<const float> edges,
                       const ImportCorrections& corrections, std::span<float> levelDb, std::span<float> phaseDeg,
                       ImportPointCallback onPoint = nullptr, void* context = nullptr);
