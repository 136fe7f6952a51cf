// "EnterOutputPort" (outputPortDlgProc): one loudspeaker driver's output port: the sound-card output
// 1..16, the driver file and its response, the HBT band, the channel and CABS delays, polarity, the
// channel gain and the plot flag. Done builds the port's HBT correction, the inverse of the driver's
// minimum-phase response.
// Controls: the driver path with Browse and Clear Loaded Driver, the F1/F2 band, the port with its
// node text, the channel and CABS delays each with its distance, "Reverse Phase", the gain,
// "Include This Port in Filter Plots"; Done, Cancel (also Esc and the close box).
// Changes: working-network slot gSelectedComponent: its ComponentValues, driver title, path and
// response and its TransferTable; OV_Driver_Data; gMinimumPhaseScratch.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "analysis/minimum_phase.h"
#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "dialog_support.h"
#include "network/component_dialogs.h"
#include "platform/regular_file.h"
#include "resources/network_dialogs.h"

namespace {

using namespace output_port_dialog;

constexpr int kPortChars = 4;
constexpr int kDelayChars = 9;
constexpr int kGainChars = 19;
constexpr int kBandChars = 11;
constexpr std::size_t kShownChars = 9;     // the gain and CABS texts are shown cut to this
constexpr float kLowestPort = 1.0f;
constexpr float kHighestPort = 16.0f;
constexpr float kLowestBandHz = 10.0f;
constexpr float kHighestBandHz = 40000.0f;
constexpr double kCmPerMs = 34.4;          // sound travels 344 m/s
constexpr long kDriverFileBytes = sizeof(DriverRecord);
constexpr const char* kNoFileLoaded = "No File Loaded";

struct OutputPortDialogState {
  // Set when Done or Cancel ends the dialog: the focus leaving an edit while the dialog is
  // destroyed still notifies, and must not write over what Cancel restored.
  bool ending;
  NumberText keptPort;       // "%.0f" of the port shown at opening, renewed by a Done past the port check
  // What Cancel and the close box restore: the values shown at opening (the texts' values).
  float openingPort;
  float openingDelayMs;
  float openingCabsDelayMs;
  float openingGainDb;
  float openingF1Hz;
  float openingF2Hz;
  // The correction in the slot belongs to another driver or band than the slot holds when the
  // dialog ends without Done: after a Browse took a new driver, or after a refused Done built it
  // for a band that Cancel takes back.
  bool correctionStale;
  float correctionF1Hz;      // band of the last correction this dialog built
  float correctionF2Hz;
};
OutputPortDialogState sState{};

// The file the open-file dialog starts from: the last one chosen in any output-port dialog.
char sBrowseFile[kDriverTextSize] = "";

ComponentValues& selectedValues() { return gWorkComponentValues[gSelectedComponent]; }

void endDialog(HWND dialog, INT_PTR result)
{
  sState.ending = true;
  EndDialog(dialog, result);
}

bool outputPortAllocated(float port)
{
  for (const ChannelNetworkBlock* block : gChannelNetworks) {
    if (block == nullptr) continue;
    for (const ComponentValues& values : block->values)
      if (values.outputPort == port) return true;
  }
  return false;
}

void setText(HWND dialog, int id, double value, int decimals, std::size_t cut = kNumberTextSize)
{
  NumberText text{};
  formatFixed(text, value, decimals);
  cutText(text, cut);
  SetDlgItemTextA(dialog, id, text.data());
}

// ---- Sample delay of the CABS delay line ------------------------------------------------------

// The solver converts a CABS delay to whole samples at the project's rate and the engine's delay
// line holds at most 4N of them; the dialog accepts exactly the delays the solver will.
double projectRateHz()
{
  constexpr double kRatesHz[kSampleRateCount] = {44100.0, 48000.0, 96000.0};
  const int index = pr_file != nullptr ? pr_file->settings.OV_Sampling : kRate48000;
  return kRatesHz[index >= 0 && index < kSampleRateCount ? index : kRate48000];
}

bool cabsDelayFits(double ms, double rateHz, int maxSamples)
{
  return !(ms > 0.0) || std::round(ms * rateHz / 1000.0) <= maxSamples;
}

// The longest accepted delay in tenths of a millisecond, as the warning names it.
double longestCabsDelayMs(double rateHz, int maxSamples)
{
  double tenths = std::floor((maxSamples + 0.5) * 10000.0 / rateHz);
  while (tenths > 0.0 && !cabsDelayFits(tenths / 10.0, rateHz, maxSamples)) tenths -= 1.0;
  return tenths / 10.0;
}

// ---- Driver data -------------------------------------------------------------------------------

void flattenResponse(OutputDriverResponse& response)
{
  std::fill(std::begin(response.re), std::end(response.re), 1.0f);
  std::fill(std::begin(response.im), std::end(response.im), 0.0f);
}

void flattenTransferTable(TransferTable& table)
{
  std::fill(std::begin(table.bins), std::end(table.bins), ComplexBin{1.0f, 0.0f});
}

void flattenScratch()
{
  for (int k = 0; k < kTransferBins; ++k) {
    gMinimumPhaseScratch[2 * k] = 1.0f;
    gMinimumPhaseScratch[2 * k + 1] = 0.0f;
  }
}

// The HBT correction of the slot: the reciprocal of the driver's minimum-phase response over the
// band F1..F2 in every bin; bins from 16N on stay (1, 0). Returns where the boost limit bit.
HbtBoostLimit buildHbtCorrection(int slot)
{
  const HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  flattenScratch();
  HbtBoostLimit limit;
  computeDriverMinimumPhase(slot, &limit);
  ComplexBin* bins = gWorkTransferTables[slot].bins;
  for (int k = 0; k < kTransferBins; ++k) {
    const float a = gMinimumPhaseScratch[2 * k];
    const float b = gMinimumPhaseScratch[2 * k + 1];
    const float d = a * a + b * b;
    bins[k] = {a / d, -b / d};
  }
  SetCursor(previous != nullptr ? previous : LoadCursorA(nullptr, IDC_ARROW));
  sState.correctionStale = false;
  sState.correctionF1Hz = gWorkComponentValues[slot].f1Hz;
  sState.correctionF2Hz = gWorkComponentValues[slot].f2Hz;
  return limit;
}

// Where the driver lies more than the boost limit below its loudest level in the band, the
// corrected response misses flat: Done says by how much and where. Stretches raised by less than
// what "%.1f" shows as 0.1 dB are not worth a word.
void showBoostLimit(HWND dialog, const HbtBoostLimit& limit)
{
  constexpr float kWorthSayingDb = 0.05f;
  const auto hz = [](float f) { return f < 100.0f ? 1 : 0; };
  char text[640];
  int length = std::snprintf(text, sizeof text,
                             "The HBT Correction Boosts By At Most %.0f dB Over The Driver's Loudest Level "
                             "Between F1 And F2.\n\nWhere The Driver Lies Deeper, The Corrected Response Misses Flat:\n",
                             static_cast<double>(kMaxHbtBoostDb));
  bool said = false;
  for (int i = 0; i < limit.stretchCount; ++i) {
    const HbtBoostLimit::Stretch& s = limit.stretches[i];
    if (!(s.raisedDb >= kWorthSayingDb)) continue;
    said = true;
    length = std::min(length, static_cast<int>(sizeof text) - 1);
    const int room = static_cast<int>(sizeof text) - length;
    if (s.fromHz == s.toHz) {
      length += std::snprintf(text + length, static_cast<std::size_t>(room), "\nUp To %.1f dB At %.*f Hz",
                              static_cast<double>(s.raisedDb), hz(s.fromHz), static_cast<double>(s.fromHz));
    } else {
      length += std::snprintf(text + length, static_cast<std::size_t>(room), "\nUp To %.1f dB Between %.*f And %.*f Hz",
                              static_cast<double>(s.raisedDb), hz(s.fromHz), static_cast<double>(s.fromHz),
                              hz(s.toHz), static_cast<double>(s.toHz));
    }
  }
  if (said) showDialogWarning(dialog, text);
}

void initDriverBrowseDialog(OPENFILENAMEA& ofn, HWND dialog, char* title)
{
  ofn = OPENFILENAMEA{};
  ofn.lStructSize = 88;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = "All Drivers (*.WFR;*.UBA;*.MRD;*.TWE,*.STW)\0*.wfr;*.uba;*.mrd;*.twe;*.stw\0\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = sBrowseFile;
  ofn.nMaxFile = kDriverTextSize;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = kDriverTextSize;
  ofn.lpstrDefExt = "*.*";
  ofn.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY;
}

bool browseDriverFile(HWND dialog, char* title)
{
  OPENFILENAMEA ofn;
  initDriverBrowseDialog(ofn, dialog, title);
  const BOOL chosen = GetOpenFileNameA(&ofn);
  sBrowseFile[kDriverTextSize - 1] = '\0';
  return chosen != FALSE;
}

// Reads the chosen driver file into OV_Driver_Data. False, after its message, for a file that
// cannot be opened, has the wrong size, or was taken at another rate or block size.
bool readChosenDriver(HWND dialog)
{
  std::FILE* file = platform::openRegularFileForReading(sBrowseFile);
  if (file == nullptr) {
    showFileProblem(dialog, "Unable to Open This Driver File", sBrowseFile, errno, kMessageCaption,
                    MB_ICONWARNING | MB_OK);
    return false;
  }
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  const bool whole = length == kDriverFileBytes && std::fread(OV_Driver_Data, kDriverFileBytes, 1, file) == 1;
  std::fclose(file);
  if (!whole) {
    showDialogWarning(dialog, "This File Is Not Recognized As OV9 File");
    return false;
  }
  char text[160];
  if (OV_Driver_Data->dr.Sampling != pr_file->settings.OV_Sampling) {
    std::snprintf(text, sizeof text, "OV_Driver_Data->dr.Sampling = %d, pr_file->OV_Sampling = %d ",
                  OV_Driver_Data->dr.Sampling, pr_file->settings.OV_Sampling);
    showDialogWarning(dialog, text, "This File Was Sampled at Different Frequency");
    return false;
  }
  if (OV_Driver_Data->dr.Buffer_Size != OV_Buffer_Size) {
    std::snprintf(text, sizeof text, "OV_Driver_Data->dr.Buffer_Size = %d, OV_Buffer_Size = %d ",
                  OV_Driver_Data->dr.Buffer_Size, OV_Buffer_Size);
    showDialogWarning(dialog, text, "This File Has Different Buffer Size");
    return false;
  }
  return true;
}

// A refused file changes nothing in the slot: its title, path and response stay.
void onBrowse(HWND dialog)
{
  const int slot = gSelectedComponent;
  if (!(selectedValues().outputPort > 0.0f)) {
    showDialogWarning(dialog, "OUTPUT Port Is Out Of Range (1.....16)");
    return;
  }
  auto title = std::make_unique<char[]>(kDriverTextSize);
  if (!browseDriverFile(dialog, title.get())) return;
  if (!readChosenDriver(dialog)) return;
  OutputDriverResponse& response = gWorkDriverResponses[slot];
  std::copy_n(OV_Driver_Data->linHbtRe, kDriverResponseBins, response.re);
  std::copy_n(OV_Driver_Data->linHbtIm, kDriverResponseBins, response.im);
  char efficiency[kDriverTextSlot + 1] = {};
  std::memcpy(efficiency, OV_Driver_Data->efficiencyText, kDriverTextSlot);
  response.efficiencyDb = static_cast<float>(decimalValue(efficiency));
  std::memcpy(gWorkDriverTitles[slot], title.get(), kDriverTextSize);
  gWorkDriverTitles[slot][kDriverTextSize - 1] = '\0';
  std::memcpy(gWorkDriverPaths[slot], sBrowseFile, kDriverTextSize);
  SetDlgItemTextA(dialog, kPathEdit, gWorkDriverPaths[slot]);
  sState.correctionStale = true;
}

void onClearDriver(HWND dialog)
{
  const int slot = gSelectedComponent;
  flattenResponse(gWorkDriverResponses[slot]);
  flattenScratch();
  flattenTransferTable(gWorkTransferTables[slot]);
  std::memset(gWorkDriverTitles[slot], 0, kDriverTextSize);
  std::strcpy(gWorkDriverTitles[slot], kNoFileLoaded);
  std::memset(gWorkDriverPaths[slot], 0, kDriverTextSize);
  sBrowseFile[0] = '\0';
  SetDlgItemTextA(dialog, kPathEdit, "");
  sState.correctionStale = false;  // a flat driver's correction is the flat table
  sState.correctionF1Hz = selectedValues().f1Hz;
  sState.correctionF2Hz = selectedValues().f2Hz;
}

// ---- Opening -------------------------------------------------------------------------------------

INT_PTR onInitDialog(HWND dialog)
{
  const int slot = gSelectedComponent;
  const ComponentValues& values = selectedValues();
  sState = OutputPortDialogState{};
  setText(dialog, kF1Edit, values.f1Hz, 2);
  setText(dialog, kF2Edit, values.f2Hz, 2);
  sState.openingF1Hz = values.f1Hz;
  sState.openingF2Hz = values.f2Hz;
  sState.correctionF1Hz = values.f1Hz;
  sState.correctionF2Hz = values.f2Hz;
  formatFixed(sState.keptPort, values.outputPort, 0);
  sState.openingPort = static_cast<float>(decimalValue(sState.keptPort.data()));
  // The opening values are read before the edits are filled: filling the port edit writes the
  // port at once, as typing into it does.
  NumberText delay{}, gain{}, cabs{};
  formatFixed(delay, values.delayMs, 6);
  formatFixed(gain, values.outputGainDb, 6);
  cutText(gain, kShownChars);
  formatFixed(cabs, values.cabsDelayMs, 6);
  cutText(cabs, kShownChars);
  sState.openingDelayMs = static_cast<float>(decimalValue(delay.data()));
  sState.openingGainDb = static_cast<float>(decimalValue(gain.data()));
  sState.openingCabsDelayMs = static_cast<float>(decimalValue(cabs.data()));
  const float netWord = values.outputNet;
  const double delayMs = values.delayMs;
  const double cabsDelayMs = values.cabsDelayMs;
  const bool reversed = values.polarity != 1.0f;
  const bool plotted = values.includeInPlots == 1.0f;

  SetDlgItemTextA(dialog, kPortEdit, sState.keptPort.data());
  SetDlgItemTextA(dialog, kPathEdit, gWorkDriverPaths[slot]);
  showNodeText(dialog, kNodeText, netWord);
  SetDlgItemTextA(dialog, kDelayEdit, delay.data());
  setText(dialog, kDelayDistanceText, delayMs * kCmPerMs, 4);
  SetDlgItemTextA(dialog, kGainEdit, gain.data());
  SetDlgItemTextA(dialog, kCabsDelayEdit, cabs.data());
  setText(dialog, kCabsDistanceText, cabsDelayMs * kCmPerMs, 4);
  CheckDlgButton(dialog, kReversePhaseCheck, reversed ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPlotCheck, plotted ? BST_CHECKED : BST_UNCHECKED);
  return FALSE;  // no default focus
}

// ---- Done ----------------------------------------------------------------------------------------

// Steps 2 to 4: the port, with the duplicate warning and the range check. False when refused.
bool acceptPort(HWND dialog)
{
  ComponentValues& values = selectedValues();
  NumberText typed{};
  readEditText(dialog, kPortEdit, typed, kPortChars);
  if (integerValue(typed.data()) != integerValue(sState.keptPort.data())) {
    values.outputPort = static_cast<float>(decimalValue(typed.data()));
    if (outputPortAllocated(values.outputPort))
      showDialogWarning(dialog, "WARNING! This OUTPUT Port Number Is Already Allocated");
  }
  values.outputPort = static_cast<float>(decimalValue(typed.data()));
  if (!(values.outputPort >= kLowestPort && values.outputPort <= kHighestPort)) {
    showDialogWarning(dialog, "OUTPUT Port Is Out Of Range (1.....16)");
    values.outputPort = static_cast<float>(decimalValue(sState.keptPort.data()));
    SetDlgItemTextA(dialog, kPortEdit, sState.keptPort.data());
    return false;
  }
  sState.keptPort = typed;
  values.outputPort = static_cast<float>(decimalValue(typed.data()));
  return true;
}

// Step 5: the HBT band. F2 below the range becomes the top of the range. False when corrected.
bool acceptBand(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.f1Hz = static_cast<float>(readEditValue(dialog, kF1Edit, kBandChars));
  values.f2Hz = static_cast<float>(readEditValue(dialog, kF2Edit, kBandChars));
  const auto outside = [](float hz) { return hz < kLowestBandHz || hz > kHighestBandHz; };
  if (!outside(values.f1Hz) && !outside(values.f2Hz)) return true;
  values.f1Hz = std::clamp(values.f1Hz, kLowestBandHz, kHighestBandHz);
  if (outside(values.f2Hz)) values.f2Hz = kHighestBandHz;
  showDialogWarning(dialog, "EQ Band Is Out Of Range, And Is Being Reset To: 10....40000Hz");
  setText(dialog, kF1Edit, values.f1Hz, 2);
  setText(dialog, kF2Edit, values.f2Hz, 2);
  return false;
}

bool acceptCabsDelay(HWND dialog)
{
  const double rateHz = projectRateHz();
  const int maxSamples = 4 * gBlockSize;
  if (cabsDelayFits(selectedValues().cabsDelayMs, rateHz, maxSamples)) return true;
  char text[96] = "WARNING! Maximum Delay is ";
  const std::size_t length = std::strlen(text);
  formatFixed(std::span(text + length, kNumberTextSize), longestCabsDelayMs(rateHz, maxSamples), 1);
  std::strcat(text, "ms");
  showDialogWarning(dialog, text);
  return false;
}

void onDone(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.outputGainDb = static_cast<float>(readEditValue(dialog, kGainEdit, kGainChars));
  values.delayMs = static_cast<float>(readEditValue(dialog, kDelayEdit, kDelayChars));
  values.cabsDelayMs = static_cast<float>(readEditValue(dialog, kCabsDelayEdit, kDelayChars));
  if (!acceptPort(dialog) || !acceptBand(dialog)) return;
  showBoostLimit(dialog, buildHbtCorrection(gSelectedComponent));
  if (!acceptCabsDelay(dialog)) return;
  endDialog(dialog, IDOK);
}

// Cancel and the close box: the values return to those shown at opening. The driver stays as
// Browse or Clear left it, and its correction is rebuilt when it no longer matches.
void onCancel(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.f1Hz = sState.openingF1Hz;
  values.f2Hz = sState.openingF2Hz;
  values.outputPort = sState.openingPort;
  values.delayMs = sState.openingDelayMs;
  values.cabsDelayMs = sState.openingCabsDelayMs;
  values.outputGainDb = sState.openingGainDb;
  if (sState.correctionStale || sState.correctionF1Hz != values.f1Hz || sState.correctionF2Hz != values.f2Hz)
    buildHbtCorrection(gSelectedComponent);
  endDialog(dialog, IDCANCEL);
}

// ---- Controls that write at once -----------------------------------------------------------------

void onPortEdit(HWND dialog) { selectedValues().outputPort = static_cast<float>(readEditValue(dialog, kPortEdit, kPortChars)); }

void onPathEdit(HWND dialog)
{
  if (selectedValues().outputPort > 0.0f)
    readEditText(dialog, kPathEdit, std::span(gWorkDriverPaths[gSelectedComponent]), kDriverTextSize - 1);
}

void onDelayEdit(HWND dialog, int edit, int distance)
{
  setText(dialog, distance, readEditValue(dialog, edit, kDelayChars) * kCmPerMs, 4);
}

void onReversePhase(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.polarity = values.polarity == 1.0f ? -1.0f : 1.0f;
  CheckDlgButton(dialog, kReversePhaseCheck, values.polarity == 1.0f ? BST_UNCHECKED : BST_CHECKED);
}

void onPlotFlag(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.includeInPlots = values.includeInPlots == 1.0f ? 0.0f : 1.0f;
  CheckDlgButton(dialog, kPlotCheck, values.includeInPlots == 1.0f ? BST_CHECKED : BST_UNCHECKED);
}

void onCommand(HWND dialog, int id)
{
  if (sState.ending || !selectedSlotValid()) return;
  switch (id) {
    case IDOK: onDone(dialog); break;
    case IDCANCEL: onCancel(dialog); break;
    case kPortEdit: onPortEdit(dialog); break;
    case kPathEdit: onPathEdit(dialog); break;
    case kDelayEdit: onDelayEdit(dialog, kDelayEdit, kDelayDistanceText); break;
    case kCabsDelayEdit: onDelayEdit(dialog, kCabsDelayEdit, kCabsDistanceText); break;
    case kReversePhaseCheck: onReversePhase(dialog); break;
    case kPlotCheck: onPlotFlag(dialog); break;
    case kBrowseButton: onBrowse(dialog); break;
    case kClearDriverButton: onClearDriver(dialog); break;
    default: break;
  }
}

}  // namespace

INT_PTR CALLBACK outputPortDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
  switch (msg) {
    case WM_INITDIALOG:
      return beginComponentDialog(hDlg) ? onInitDialog(hDlg) : FALSE;
    case WM_COMMAND:
      onCommand(hDlg, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      if (!sState.ending && selectedSlotValid()) onCancel(hDlg);
      return TRUE;
    case WM_DESTROY:
      endComponentDialog();
      return FALSE;
  }
  return FALSE;
}
