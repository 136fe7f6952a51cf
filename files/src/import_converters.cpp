// The three import converters: open dialogs, the converter dialog with its preview, and the
// averaging of the file's rows onto the current driver's grids.
#include "files/import_converters.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "core/app_hooks.h"
#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/record_texts.h"
#include "core/shared.h"
#include "core/text_slot.h"
#include "file_dialogs.h"
#include "files/calibration_files.h"
#include "resources/import_dialogs.h"

namespace {

using namespace import_dialogs;
static_assert(kColumnChecks == kImportColumnsMax, "one include check per column of the format");

// ---- The family ----------------------------------------------------------------------------------

struct ConverterStyle {
  const char* templateName;
  const char* filter;
  const char* levelFormat;     // read-outs "Amplitude:" and "Phase:"
  bool addsEfficiency;         // IMP: the level is mean + E + S, and E must be above 0
};

constexpr ConverterStyle kImpStyle{
    "ImportImpBox",
    "IMP Files (*.FRD)\0*.frd\0"
    "IMP Files (*.IMP)\0*.imp\0"
    "IMP Files (*.ZMA)\0*.zma\0"
    "TRG Files (*.TRG)\0*.trg\0"
    "All Files (*.FRD;*.IMP;*.ZMA;*.TRG)\0*.frd;*.imp;*.zma;*.trg\0",
    "%.1f", true};

constexpr ConverterStyle kLmsStyle{
    "ImportLmsBox",
    "LMS Files (*.TXT)\0*.txt\0"
    "LMS Files (*.DAT)\0*.dat\0"
    "LAUD Files (*.FRD)\0*.frd\0"
    "LAUD Files (*.ZMA)\0*.zma\0"
    "All Files (*.TXT;*.DAT;*.FRD;*.ZMA)\0*.txt;*.dat;*.frd;*.zma\0",
    "%.2f", false};

constexpr ConverterStyle kClioStyle{
    "ImportClioBox",
    "CLIO Files (*.TXT)\0*.txt\0"
    "All Files (*.*)\0*.*\0",
    "%.2f", false};

OPENFILENAMEA sImpDialog{};
OPENFILENAMEA sLmsDialog{};
OPENFILENAMEA sClioDialog{};

// What a converter dialog works on, handed over in WM_INITDIALOG and kept in DWLP_USER.
struct ImportSession {
  const ConverterStyle* style;
  std::span<const char> text;  // the whole file, not terminated
  const char* title;           // the chosen file's title: the dialog's caption
};

constexpr int kCorrectionTextChars = 10;  // count limit of the correction edits: 9 characters
constexpr int kIndexTextChars = 10;
constexpr int kPreviewLines = 21;
constexpr int kPreviewCharWidth = 8;
constexpr int kPreviewLineHeight = 12;
constexpr int kPreviewMargin = 5;
constexpr int kLengthShownChars = 6;
constexpr double kRadiansPerDegree = 0.017453286279273523;
constexpr double kWrappedDegreesPerRadian = 57.288;
constexpr double kMaxLevelDb = 1e30;  // a level from a hostile file stays a finite float

// ---- Lines ---------------------------------------------------------------------------------------

// A line ends at a CR LF (a file written on Windows) or at a lone LF (one written here); the LF of
// a CR LF is no line end of its own.
bool isLineEnd(std::span<const char> text, std::size_t at) {
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n';
  return text[at] == '\n' && (at == 0 || text[at - 1] != '\r');
}

// Where the next line starts, after the line end at `end` (or the text's size when it has ended).
std::size_t afterLineEnd(std::span<const char> text, std::size_t end) {
  if (end >= text.size()) return text.size();
  return end + (text[end] == '\r' ? 2 : 1);
}

// ---- Rows ----------------------------------------------------------------------------------------

struct ImportRow {
  float hz;
  float db;
  float degrees;
};

// Every complete row of the data: `count` numbers each, line ends not counted. A last row that
// lacks numbers is not used.
std::vector<ImportRow> parseRows(std::span<const char> data, const ImportColumns& columns) {
  std::vector<ImportRow> rows;
  NumberScanner scanner{data, ExponentLetters::Both};
  float numbers[kImportColumnsMax];
  for (;;) {
    for (int i = 0; i < columns.count; ++i)
      if (!scanner.next(numbers[i])) return rows;
    rows.push_back({numbers[columns.frequency], columns.level >= 0 ? numbers[columns.level] : 0.0f,
                    columns.phase >= 0 ? numbers[columns.phase] : 0.0f});
  }
}

float wrappedPhase(double degrees) {
  double c = std::cos(kRadiansPerDegree * degrees);
  const double s = std::sin(kRadiansPerDegree * degrees);
  if (c == 0.0) c = 1e-9;
  return static_cast<float>(std::atan2(s, c) * kWrappedDegreesPerRadian);
}

// ---- Dialog texts --------------------------------------------------------------------------------

// An amount typed into an edit: its decimal prefix, 0 when there is none or it is not finite.
float amountOf(const char* text) {
  const double value = std::strtod(text, nullptr);
  return std::isfinite(value) && std::fabs(value) < 1e30 ? static_cast<float>(value) : 0.0f;
}

// An index typed into an edit: its leading decimal integer (0 without one), kept within int.
int indexOf(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void setNumberText(HWND dialog, int id, const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  SetDlgItemTextA(dialog, id, text);
}

void setIntegerText(HWND dialog, int id, int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  SetDlgItemTextA(dialog, id, text);
}

// Stores the typed correction texts into the driver record, each cut to its 9 characters.
void storeCorrectionTexts(HWND dialog) {
  DriverRecord& driver = *gCurrentDriver;
  char text[kCorrectionTextChars];
  GetDlgItemTextA(dialog, kEfficiencyEdit, text, kCorrectionTextChars);
  setText(driver.efficiencyText, text);
  GetDlgItemTextA(dialog, kDelayEdit, text, kCorrectionTextChars);
  setText(driver.importCorrectionTexts[0], text);
  GetDlgItemTextA(dialog, kScaleEdit, text, kCorrectionTextChars);
  setText(driver.importCorrectionTexts[1], text);
}

int readIndexEdit(HWND dialog, int id) {
  char text[kIndexTextChars];
  GetDlgItemTextA(dialog, id, text, kIndexTextChars);
  return indexOf(text);
}

ImportSession& sessionOf(HWND dialog) {
  return *reinterpret_cast<ImportSession*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// ---- Handlers ------------------------------------------------------------------------------------

INT_PTR onInitDialog(HWND dialog, ImportSession* session) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
  char length[32];
  // Every file a reader takes (kMaxTextFileBytes) fits an int, so "%ld" shows what CLIO's "%d" would.
  std::snprintf(length, sizeof(length), "%ld", static_cast<long>(session->text.size()));
  length[kLengthShownChars] = '\0';
  SetDlgItemTextA(dialog, kLengthText, length);

  const DriverRecord& driver = *gCurrentDriver;
  SetDlgItemTextA(dialog, kDelayEdit, driver.importCorrectionTexts[0]);
  SetDlgItemTextA(dialog, kScaleEdit, driver.importCorrectionTexts[1]);
  SetDlgItemTextA(dialog, kEfficiencyEdit, driver.efficiencyText);
  const std::int32_t* format = gPreferences->importColumnFormat;
  setIntegerText(dialog, kEraseLinesEdit, format[5]);
  setIntegerText(dialog, kColumnCountEdit, format[6]);
  for (int column = 0; column < kImportColumnsMax; ++column)
    CheckDlgButton(dialog, kFirstColumnCheck + column, format[column] == 1 ? BST_CHECKED : BST_UNCHECKED);

  SetWindowTextA(dialog, session->title);
  SetFocus(GetDlgItem(dialog, kEraseLinesEdit));
  return FALSE;
}

// The file's first lines, character by character, in the preview area.
void drawPreview(HWND dialog) {
  HWND preview = GetDlgItem(dialog, kPreview);
  if (preview == nullptr) return;
  InvalidateRect(preview, nullptr, TRUE);
  UpdateWindow(preview);
  HDC dc = GetDC(preview);
  RECT client;
  GetClientRect(preview, &client);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  HGDIOBJ previousFont = gFontHelv6 != nullptr ? SelectObject(dc, gFontHelv6) : nullptr;

  const std::span<const char> text = sessionOf(dialog).text;
  const std::size_t size = text.size();
  std::size_t position = 0;
  int line = 0;
  while (line < kPreviewLines && position < size) {
    std::size_t end = position;
    while (end < size && end - position <= kImportLineMax && !isLineEnd(text, end)) ++end;
    if (end - position > kImportLineMax) break;
    const int y = kPreviewMargin + kPreviewLineHeight * line;
    for (std::size_t c = position; c < end; ++c)
      TextOutA(dc, kPreviewMargin + kPreviewCharWidth * static_cast<int>(c - position), y, &text[c], 1);
    ++line;
    position = afterLineEnd(text, end);
  }
  TextOutA(dc, kPreviewMargin, kPreviewMargin + kPreviewLineHeight * line, "[.......]", 9);
  if (previousFont != nullptr) SelectObject(dc, previousFont);
  ReleaseDC(preview, dc);
}

INT_PTR onPaint(HWND dialog) {
  PAINTSTRUCT paint;
  BeginPaint(dialog, &paint);
  EndPaint(dialog, &paint);
  drawPreview(dialog);
  return TRUE;
}

void toggleColumn(HWND dialog, int column) {
  std::int32_t& flag = gPreferences->importColumnFormat[column];
  flag = flag == 1 ? 0 : 1;
  CheckDlgButton(dialog, kFirstColumnCheck + column, flag == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Read-outs of the point being converted.
struct ProgressTarget {
  HWND dialog;
  const char* levelFormat;
};

void showPoint(void* context, float hz, float db, float degrees) {
  const ProgressTarget& target = *static_cast<const ProgressTarget*>(context);
  setNumberText(target.dialog, kFrequencyText, "%.1f", hz);
  setNumberText(target.dialog, kAmplitudeText, target.levelFormat, db);
  setNumberText(target.dialog, kPhaseText, target.levelFormat, degrees);
}

// "Amplitude": converts the file onto both grids and ends the dialog with 1.
void onConvert(HWND dialog) {
  ImportSession& session = sessionOf(dialog);
  storeCorrectionTexts(dialog);
  DriverRecord& driver = *gCurrentDriver;
  const float efficiencyDb = amountOf(driver.efficiencyText);
  const float delayMs = amountOf(driver.importCorrectionTexts[0]);
  const float scaleDb = amountOf(driver.importCorrectionTexts[1]);
  std::int32_t (&format)[7] = gPreferences->importColumnFormat;
  format[6] = readIndexEdit(dialog, kColumnCountEdit);
  format[5] = readIndexEdit(dialog, kEraseLinesEdit);

  const std::span<const char> data = session.text.subspan(importDataStart(session.text, format[5]));
  if (session.style->addsEfficiency && !(efficiencyDb > 0.0f)) {
    MessageBoxA(dialog, "Enter Reference Efficiency", "OV MEssage", MB_OK | MB_ICONWARNING);
    return;
  }
  const ImportColumns columns = importColumnsFromFormat(format);
  if (const char* refusal = importColumnsRefusal(columns)) {
    MessageBoxA(dialog, refusal, kMessageCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  const ImportCorrections corrections{scaleDb + (session.style->addsEfficiency ? efficiencyDb : 0.0f), delayMs};
  ProgressTarget progress{dialog, session.style->levelFormat};

  // Point 3,099 and the bins above 8N keep the reset values.
  std::fill(std::begin(driver.logSplDb), std::end(driver.logSplDb), 1.0f);
  std::fill(std::begin(driver.logPhaseDeg), std::end(driver.logPhaseDeg), 0.0f);
  averageImportRows(data, columns, std::span<const float>(gLogFreqGrid, kLogGridPoints), corrections,
                    std::span<float>(driver.logSplDb, kLogGridPoints - 1),
                    std::span<float>(driver.logPhaseDeg, kLogGridPoints - 1), showPoint, &progress);

  const int linearBins = std::clamp(8 * gBlockSize + 1, 0, kLinearGridBins - 1);
  std::fill(std::begin(driver.linSplDb), std::end(driver.linSplDb), 1.0f);
  std::fill(std::begin(driver.linPhaseDeg), std::end(driver.linPhaseDeg), 0.0f);
  averageImportRows(data, columns, std::span<const float>(gLinearFreqGrid, linearBins + 1), corrections,
                    std::span<float>(driver.linSplDb, linearBins), std::span<float>(driver.linPhaseDeg, linearBins),
                    showPoint, &progress);
  driver.impedanceMode = 0;
  EndDialog(dialog, 1);
}

void onCommand(HWND dialog, int id, int notification) {
  switch (id) {
    case kConvertButton: onConvert(dialog); break;
    case kPrintButton:
      if (gFrameWindow != nullptr && gAppHooks.printWindow != nullptr) gAppHooks.printWindow(gFrameWindow, dialog);
      break;
    case IDCANCEL:
      storeCorrectionTexts(dialog);
      EndDialog(dialog, 0);
      break;
    case kEraseLinesEdit:
    case kColumnCountEdit:
    case kDelayEdit:
    case kScaleEdit:
    case kEfficiencyEdit: EnableWindow(GetDlgItem(dialog, id), TRUE); break;
    default:
      if (id >= kFirstColumnCheck && id < kFirstColumnCheck + kColumnChecks && notification == BN_CLICKED)
        toggleColumn(dialog, id - kFirstColumnCheck);
      break;
  }
}

// The one procedure of the three dialogs; the session tells them apart.
//   Controls: the statistics read-outs, the correction edits, the preview, the
//   "Erase Lines:" and column-count edits, the five include checks, "Amplitude", "Print", "Cancel".
//   Changes: the current driver's curves and correction texts, the import column format.
INT_PTR converterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(dialog, reinterpret_cast<ImportSession*>(lParam));
    case WM_PAINT: return onPaint(dialog);
    case WM_RBUTTONDOWN:
      if (gFrameWindow != nullptr && gAppHooks.copyWindowToClipboard != nullptr) gAppHooks.copyWindowToClipboard(gFrameWindow);
      return TRUE;
    case WM_COMMAND: onCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
  }
}

int importFile(HWND owner, const char* path, const ConverterStyle& style, DLGPROC procedure, const char* title) {
  std::vector<char> text;
  if (!readWholeFile(path, text)) {
    warnFileProblem(owner, path, errno);
    return 0;
  }
  ImportSession session{&style, text, title};
  const INT_PTR result =
      DialogBoxParamA(gInstance, style.templateName, owner, procedure, reinterpret_cast<LPARAM>(&session));
  return result == 1 ? 1 : 0;
}

// The file title for the caption when the converter is run without the open dialog.
const char* titleOf(const char* path) {
  const char* title = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '/' || *c == '\\') title = c + 1;
  return title;
}

int chooseAndImport(OPENFILENAMEA& dialog, HWND owner, char* path, char* title,
                    int (*import)(HWND, const char*)) {
  if (!runFileDialog(dialog, FileDialogKind::Open, owner, path, title)) return 0;
  return import(owner, path);
}

}  // namespace

// ---- The conversion ------------------------------------------------------------------------------

ImportColumns importColumnsFromFormat(const std::int32_t (&format)[7]) {
  ImportColumns columns{format[6], -1, -1, -1};
  if (columns.count < 2 || columns.count > kImportColumnsMax) return {0, -1, -1, -1};
  // The first included column of 1..3 holds the frequency; the next two, when included, the
  // level and the phase.
  for (int first = 0; first < 3; ++first) {
    if (format[first] != 1) continue;
    columns.frequency = first;
    if (format[first + 1] == 1) columns.level = first + 1;
    if (format[first + 2] == 1) columns.phase = first + 2;
    break;
  }
  auto inRow = [&](int index) { return index < columns.count ? index : -1; };
  columns.frequency = inRow(columns.frequency);
  columns.level = columns.frequency < 0 ? -1 : inRow(columns.level);
  columns.phase = columns.frequency < 0 ? -1 : inRow(columns.phase);
  return columns;
}

const char* importColumnsRefusal(const ImportColumns& columns) {
  if (columns.count == 0) return kImportColumnCountRefusal;
  if (columns.frequency < 0) return kImportFrequencyRefusal;
  return nullptr;
}

std::size_t importDataStart(std::span<const char> text, int lines) {
  const std::size_t size = text.size();
  std::size_t start = 0;
  for (int line = 0; line < lines && start < size; ++line) {
    // The line's end is the first line end after at least one of its characters.
    std::size_t end = start + 1;
    while (end < size && end - start <= kImportLineMax && !isLineEnd(text, end)) ++end;
    if (end - start > kImportLineMax) break;
    start = afterLineEnd(text, end);
  }
  return std::min(start, size);
}

void averageImportRows(std::span<const char> data, const ImportColumns& columns, std::span<const float> edges,
                       const ImportCorrections& corrections, std::span<float> levelDb, std::span<float> phaseDeg,
                       ImportPointCallback onPoint, void* context) {
  const std::size_t points = std::min({edges.empty() ? 0 : edges.size() - 1, levelDb.size(), phaseDeg.size()});
  const std::vector<ImportRow> rows = columns.frequency >= 0 ? parseRows(data, columns) : std::vector<ImportRow>{};

  // A point reads rows from the first until one lies above its upper edge: the rows it sees end
  // at the first row whose running maximum of frequency exceeds that edge.
  std::vector<float> runningMaxHz(rows.size());
  float maxHz = -INFINITY;
  for (std::size_t j = 0; j < rows.size(); ++j) runningMaxHz[j] = maxHz = std::max(maxHz, rows[j].hz);
  // Rows by frequency (then by position), so each point finds the rows inside its edges at once.
  std::vector<std::uint32_t> byHz(rows.size());
  std::iota(byHz.begin(), byHz.end(), 0u);
  std::stable_sort(byHz.begin(), byHz.end(), [&](std::uint32_t a, std::uint32_t b) { return rows[a].hz < rows[b].hz; });

  for (std::size_t k = 0; k < points; ++k) {
    const float lowHz = edges[k];
    const float highHz = edges[k + 1];
    const std::size_t lastRead =
        rows.empty() ? 0
                     : std::min<std::size_t>(std::upper_bound(runningMaxHz.begin(), runningMaxHz.end(), highHz) -
                                                 runningMaxHz.begin(),
                                             rows.size() - 1);
    auto first = std::lower_bound(byHz.begin(), byHz.end(), lowHz,
                                  [&](std::uint32_t row, float hz) { return rows[row].hz < hz; });
    double sumDb = 0.0;  // in double: the mean does not depend on the order rows are added in
    int count = 0;
    std::uint32_t lastRow = 0;
    for (auto it = first; it != byHz.end() && rows[*it].hz <= highHz; ++it) {
      if (*it > lastRead) continue;
      sumDb += rows[*it].db;
      ++count;
      lastRow = std::max(lastRow, *it);
    }
    double db = 1.0;
    float degrees = 0.0f;
    if (count > 0) {
      db = std::clamp(sumDb / count + corrections.offsetDb, 1.0, kMaxLevelDb);
      degrees = wrappedPhase(0.001 * corrections.delayMs * 360.0 * lowHz + rows[lastRow].degrees);
    }
    levelDb[k] = static_cast<float>(db);
    phaseDeg[k] = degrees;
    if (onPoint != nullptr) onPoint(context, lowHz, levelDb[k], degrees);
  }
}

// ---- Dialogs -------------------------------------------------------------------------------------

INT_PTR CALLBACK impConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return converterDlgProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK lmsConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return converterDlgProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK clioConverterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return converterDlgProc(dialog, msg, wParam, lParam);
}

int importImpFile(HWND owner, const char* path) {
  return importFile(owner, path, kImpStyle, impConverterDlgProc, titleOf(path));
}
int importLmsFile(HWND owner, const char* path) {
  return importFile(owner, path, kLmsStyle, lmsConverterDlgProc, titleOf(path));
}
int importClioFile(HWND owner, const char* path) {
  return importFile(owner, path, kClioStyle, clioConverterDlgProc, titleOf(path));
}

void initImpImportDialog(HWND owner) { initFileDialog(sImpDialog, owner, kImpStyle.filter, "*.*"); }
void initLmsImportDialog(HWND owner) { initFileDialog(sLmsDialog, owner, kLmsStyle.filter, "*.*"); }
void initClioImportDialog(HWND owner) { initFileDialog(sClioDialog, owner, kClioStyle.filter, "*.*"); }

int chooseImpImportFile(HWND owner, char* path, char* title) {
  return chooseAndImport(sImpDialog, owner, path, title, importImpFile);
}
int chooseLmsImportFile(HWND owner, char* path, char* title) {
  return chooseAndImport(sLmsDialog, owner, path, title, importLmsFile);
}
int chooseClioImportFile(HWND owner, char* path, char* title) {
  return chooseAndImport(sClioDialog, owner, path, title, importClioFile);
}
