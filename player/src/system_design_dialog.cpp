// systemDesignDlgProc - the modeless "System Design + Player" dialog ("ComponentCADSelection").
//
// The designer's panel: the component palette (a static painted by the dialog), the edit-mode
// check boxes, "Show Nodes" / "Show Raster", the nine channel buttons (load, validate,
// solve one channel, then show its curves), the tool dialogs, "Clear Plots", "SPL Only EQ" and
// "Wide Window"; and the player: Play plays whatever channels were solved last (check, clear,
// synthesise, engine start 2000 ms later; channels of the configuration never solved are named on
// standard error and in the title while it plays), STOP, the volume bar and the read-outs, with the
// frame and the sequence the player dialogs share (player_frame.h, play_sequence.h).
//
// While `gAudioRunning` is 1 only STOP, the volume bar, "Wide Window" and the key hook act:
// every editing, plot, channel and tool command and the palette pick are ignored.
// Globals changed: gEditorMode and the nine blocks' editorMode, gPaletteKind, gDragActive,
// gWireDrawing, the working selection and attach flags, gShowNodes, gShowRaster,
// ProjectSettings.splOnlyEq, gWideWindow, gCurrentPane, gCopySpeakerFlags, the plot curves, the
// output targets and references and gSolvedChannels (Clear Plots), and those of the shared frame
// and sequence.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/plot_window.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "network/layouts.h"
#include "network/panes.h"
#include "network/symbols.h"
#include "player/kestrane_dialogs.h"
#include "player/meters.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"
#include "player/system_design.h"
#include "platform/run_mode.h"

using namespace system_design_dialog;

int channelOfButton(int controlId) {
  static constexpr int kChannels[9] = {1, 3, 2, 4, 6, 5, 7, 8, 9};
  if (controlId < kFirstChannelButton || controlId > kLastChannelButton) return 0;
  return kChannels[controlId - kFirstChannelButton];
}

int paletteKindAt(int y, int previous) {
  if (y <= 0 || y >= kPaletteCell * kPaletteCells || y % kPaletteCell == 0) return previous;
  return y / kPaletteCell + 1;
}

namespace {

constexpr PlayerKind kKind = PlayerKind::SystemDesign;
constexpr int kEditorModeSeven = 7;  // kEditMode7Command: a mode no button shows
constexpr int kClearedTargetBins = 65536;
constexpr float kClearedReference = 1e-7f;

bool audioRunning() { return gAudioRunning.load(std::memory_order_acquire) == 1; }

void setCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void invalidatePanes() {
  for (HWND pane : gPaneWindows)
    if (pane != nullptr) InvalidateRect(pane, nullptr, TRUE);
}

// Repaints the frequency plot, or creates it when it is closed, and brings it to the top.
void showFrequencyPlot() {
  if (gSplPlottingWindow != nullptr)
    InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
  else
    createSplPlottingWindow();
  if (gSplPlottingWindow != nullptr) BringWindowToTop(gSplPlottingWindow);
}

// Paints the palette into the palette static, through the static's own device context (each
// window draws into its own surface, so the dialog's DC would not reach it). `highlight` 1..6
// fills that cell cyan and draws its symbol again over the fill.
void paintPalette(HDC dc, int highlight) {
  drawComponentPalette(dc);
  if (highlight < 1 || highlight > kPaletteCells) return;
  const RECT cell{0, kPaletteCell * (highlight - 1), kPaletteCell, kPaletteCell * highlight};
  FillRect(dc, &cell, gBrushCyan);
  const HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  int x = 20, y = kPaletteCell * highlight - 20;
  if (highlight == kKindOutputPort) y = kPaletteCell * (highlight - 1);
  if (highlight == kKindFilter || highlight == kKindRoomEqualiser) x = 0;
  drawComponentSymbol(highlight, dc, x, y);
  SelectObject(dc, oldPen);
}

// ---- Start ------------------------------------------------------------------------------------

void onInitDialog(HWND dialog) {
  if (!startPlayerFrame(dialog, kKind)) {
    DestroyWindow(dialog);
    return;
  }
  resetCopySpeakerFlags();
  setCheck(dialog, kShowNodesButton, gShowNodes == 1);
  setCheck(dialog, kShowRasterButton, gShowRaster == 1);
  setCheck(dialog, kSplOnlyEqCheck, pr_file->settings.splOnlyEq == 1);
  setCheck(dialog, kWideWindowCheck, gWideWindow == 1);
  updateEditModeButtons(dialog);
}

// ---- Editing ----------------------------------------------------------------------------------

// Draw, Move, Wipe Comp and Wipe Wire: the mode of the working network and of all nine blocks.
// A gesture half done in a pane is dropped first; Move also clears every selection and attach mark.
void setEditMode(HWND dialog, int mode) {
  cancelPaneGesture();
  gEditorMode = mode;
  for (ChannelNetworkBlock* block : gChannelNetworks) block->editorMode = mode;
  if (mode == kModeMove) {
    for (NetworkComponent& component : gWorkComponents) component.selected = 0;
    for (Wire& wire : gWorkWires) wire.attachFlag = 0;
  }
  updateEditModeButtons(dialog);
}

void toggleSwitch(HWND dialog, int id, int& value) {
  value = value == 1 ? 0 : 1;
  setCheck(dialog, id, value == 1);
  invalidatePanes();
}

// Palette pick (WM_LBUTTONUP in the client): arms the kind of the cell, highlights it, selects Draw.
void onPalettePick(HWND dialog, LPARAM lParam) {
  const unsigned x = LOWORD(lParam), y = HIWORD(lParam);
  if (!(x > 0 && x < kPaletteCell && y > 0 && y < kPaletteCell * kPaletteCells)) return;
  gDragActive = 1;
  gWireDrawing = 0;
  gPaletteKind = paletteKindAt(static_cast<int>(y), gPaletteKind);
  if (HWND palette = GetDlgItem(dialog, kPaletteControl)) {
    HDC dc = GetDC(palette);
    paintPalette(dc, gPaletteKind);
    ReleaseDC(palette, dc);
  }
  gEditorMode = kModeDraw;
  updateEditModeButtons(dialog);
}

// WM_PAINT: the palette afresh in its static, then both meters erased; the dialog itself is
// painted by the default handling.
void onPaint(HWND dialog) {
  if (HWND palette = GetDlgItem(dialog, kPaletteControl)) {
    InvalidateRect(palette, nullptr, TRUE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(palette, &ps);
    paintPalette(dc, 0);
    EndPaint(palette, &ps);
  }
  clearLevelMeters();
}

// ---- Channels and plots -----------------------------------------------------------------------

// One channel: current pane, load, validate (a failure has shown its message: stop), solve, show.
void onChannelButton(int channel) {
  if (!solveChannel(channel)) return;
  showFrequencyPlot();
  invalidatePanes();
}

// Every curve emptied (values and trailer, so none is visible), every output's targets 0 and
// references 1e-7 in the first 65,536 bins: a Play now plays silence until channels are solved.
void onClearPlots() {
  for (float* slot : gPlotCurves) std::fill_n(slot, kCurveSlotFloats, 0.0f);
  for (int port = 0; port < kOutputPorts; ++port) {
    float* target = gOutputTargetResponses[port];
    float* reference = gOutputReferenceResponses[port];
    for (int bin = 0; bin < kClearedTargetBins; ++bin) {
      target[2 * bin] = 0.0f;
      target[2 * bin + 1] = 0.0f;
      reference[2 * bin] = kClearedReference;
      reference[2 * bin + 1] = 0.0f;
    }
  }
  gSolvedChannels = 0;   // every output plays silence until its channel is solved again
  if (gSplPlottingWindow != nullptr) InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
}

void onCurveSelection(HWND dialog) {
  if (runPlotSelectionDialog(dialog) == 0) return;
  validateNetworkAndRouting();  // sets the curves' visible flags from the chosen families
  showFrequencyPlot();
}

void onTestTones(HWND dialog) {
  if (runTestTonesDialog(dialog) != 0) showFrequencyPlot();
}

// ---- Player -----------------------------------------------------------------------------------

// The title while the run plays when channels of the configuration were never solved (their
// outputs play silence); empty: the QLM title of the dialog start.
char sUnsolvedTitle[48] = {};

int buttonOfChannel(int channel) {
  for (int id = kFirstChannelButton; id <= kLastChannelButton; ++id)
    if (channelOfButton(id) == channel) return id;
  return 0;
}

// Play: the channels of the configuration that no solve has reached are said once, on standard
// error by their buttons' names and in the title while the run plays. The run plays all the same.
void noteUnsolvedChannels(HWND dialog) {
  sUnsolvedTitle[0] = '\0';
  std::string names;
  char name[32] = {};
  int configured = 0, unsolved = 0;
  for (int step = 0; step < kChannelLabelCount; ++step) {
    if (!channelBuiltInConfiguration(step, pr_file->settings.systemConfiguration)) continue;
    ++configured;
    const int channel = kChannelBuildOrder[step].channel;
    if (channelSolved(channel)) continue;
    ++unsolved;
    GetDlgItemTextA(dialog, buttonOfChannel(channel), name, sizeof name);
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  if (unsolved == 0) return;
  if (unsolved == configured) {
    platform::report(platform::ReportLevel::Normal, "nothing solved yet: press a channel button to solve it");
    std::snprintf(sUnsolvedTitle, sizeof sUnsolvedTitle, "SILENT: PRESS A CHANNEL");
  } else if (unsolved == 1) {
    platform::report(platform::ReportLevel::Normal, "%s not solved yet: press its channel button to solve it",
                     names.c_str());
    std::transform(names.begin(), names.end(), names.begin(), [](unsigned char c) { return std::toupper(c); });
    std::snprintf(sUnsolvedTitle, sizeof sUnsolvedTitle, "NOT SOLVED: %s", names.c_str());
  } else {
    platform::report(platform::ReportLevel::Normal, "%s not solved yet: press their channel buttons to solve them",
                     names.c_str());
    std::snprintf(sUnsolvedTitle, sizeof sUnsolvedTitle, "NOT SOLVED: %d CHANNELS", unsolved);
  }
}

// Once the run plays: what is unsolved, or the QLM title (a failed run's title goes).
void showPlayingTitle(HWND dialog) {
  if (sUnsolvedTitle[0] != '\0')
    SetWindowTextA(dialog, sUnsolvedTitle);
  else
    setQlmTitle(dialog);
}

// Play: no channel is built here; the channels solved last are synthesised and played.
void onPlay(HWND dialog) {
  if (!passPlayCheck(kSystemDesignPlayCheck)) return;
  noteUnsolvedChannels(dialog);
  synthesizeAndClear();
  SetTimer(dialog, kStartTimerId, kSystemDesignStartDelayMs, nullptr);
}

void onStopFinish(HWND dialog) {
  finishStop(dialog);
  for (HWND layout : gConfigurationWindows)
    if (layout != nullptr) InvalidateRect(layout, nullptr, TRUE);
}

// The dialog's part in a profile load: once the file has been read and applied, the configuration
// windows are made anew for the loaded configuration and the check boxes set; then the restart
// through the frame's step chain (channel buttons, then Play). A profile that is missing or
// refused leaves the windows open on the project that is still in use.
void showLoadedConfiguration(HWND dialog) {
  for (HWND layout : gConfigurationWindows) mdiDestroy(layout);
  createConfigurationWindow(pr_file->settings.systemConfiguration);
  setCheck(dialog, kSplOnlyEqCheck, pr_file->settings.splOnlyEq == 1);
  setCheck(dialog, kWideWindowCheck, gWideWindow == 1);
}

void restartThroughStepChain(HWND) { SetTimer(gFrameWindow, kFrameStepChainTimer, kStepChainRestartDelayMs, nullptr); }

constexpr ProfileLoadSteps kProfileSteps{nullptr, showLoadedConfiguration, restartThroughStepChain};

void onTimer(HWND dialog, UINT_PTR id) {
  switch (id) {
    case kStartTimerId:
      KillTimer(dialog, id);
      if (!audioRunning()) startPlayerEngine(dialog, showPlayingTitle);
      break;
    case kSystemDesignStopFinishTimerId:
      KillTimer(dialog, id);
      onStopFinish(dialog);
      break;
    case kProfileTimerId: handleProfileTimer(dialog, kKind, kProfileSteps); break;
  }
}

// ---- Commands ---------------------------------------------------------------------------------

void onCommand(HWND dialog, int id) {
  // STOP and Wide Window act while playing; everything else waits for the engine to stop.
  if (id == kStopCommand) {
    stopPlaying(dialog, kSystemDesignStopFinishTimerId);
    return;
  }
  if (id == kWideWindowCheck) {
    gWideWindow = gWideWindow != 0 ? 0 : 1;
    setCheck(dialog, kWideWindowCheck, gWideWindow == 1);
    return;
  }
  if (audioRunning()) return;
  if (const int channel = channelOfButton(id); channel != 0) {
    onChannelButton(channel);
    return;
  }
  switch (id) {
    case kDrawButton: setEditMode(dialog, kModeDraw); break;
    case kMoveButton: setEditMode(dialog, kModeMove); break;
    case kWipeCompButton: setEditMode(dialog, kModeWipeComp); break;
    case kWipeWireButton: setEditMode(dialog, kModeWipeWire); break;
    case kEditMode7Command: gEditorMode = kEditorModeSeven; break;
    case kShowNodesButton: toggleSwitch(dialog, id, gShowNodes); break;
    case kShowRasterButton: toggleSwitch(dialog, id, gShowRaster); break;
    case kSplOnlyEqCheck: {
      std::int32_t& splOnly = pr_file->settings.splOnlyEq;
      splOnly = splOnly == 0 ? 1 : 0;
      setCheck(dialog, kSplOnlyEqCheck, splOnly == 1);
      break;
    }
    case kCopySpeakerButton: runCopySpeakerDialog(dialog); break;
    case kCurveSelectionButton: onCurveSelection(dialog); break;
    case kTestTonesButton: onTestTones(dialog); break;
    case kClearPlotsButton: onClearPlots(); break;
    case kPlayCommand: onPlay(dialog); break;
  }
}

}  // namespace

INT_PTR CALLBACK systemDesignDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: onInitDialog(dialog); return TRUE;
    case WM_COMMAND: onCommand(dialog, LOWORD(wParam)); return TRUE;
    case WM_TIMER: onTimer(dialog, wParam); return TRUE;
    case WM_LBUTTONUP:
      if (!audioRunning()) onPalettePick(dialog, lParam);
      return TRUE;
    case WM_PAINT: onPaint(dialog); return FALSE;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kVolumeBar)) return handleVolumeBar(dialog, wParam);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      return drawGainReadout(dialog, kKind, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: return drawPlayStopFace(kKind, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MOVE: rememberPlayerPosition(kKind, lParam); return TRUE;
    case WM_CLOSE: requestPlayerClose(dialog, kKind); return TRUE;
    case WM_DESTROY: closePlayerFrame(dialog, kKind); return TRUE;
  }
  return FALSE;
}
