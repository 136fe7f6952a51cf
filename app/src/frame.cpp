// frameWndProc - the main window "Frame": an MDI frame with the menu "Main_Menu".
//
// Handles creation (MDI client, shared GDI set, cleared networks), close and Exit (preferences
// written, then the exit question), the menu commands and the automatic-start timers. Commands
// the current state does not allow are refused silently: return 1, nothing else happens.
// Globals changed: gMdiClient, gFrameTitle, gModalDialogOpen, the path buffers, the window
// handles of the window-management close groups, gPreferences' last paths.
#include "app/frame.h"

#include <cstdio>

#include "app/autostart.h"
#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "core/shared.h"
#include "app/window_management.h"
#include "frame_commands.h"
#include "network/presets.h"

namespace {

// Who may refuse a command: never; while audio runs; or while audio runs or a player is open.
enum class Refusal { Never, Running, Busy };

// The system presets of the System Design menu (240 "Current System" is not one).
bool isPreset(UINT id) {
  return (id >= kCmdStereo2x3Way && id <= kCmdStereo2x2Way) || (id >= kCmdHomeTheatre1 && id <= kCmdHomeTheatre5) ||
         id == kCmdHomeTheatre6x1Way || id == kCmdHomeTheatre6x2Way || (id >= kCmdBlankStereo && id <= kCmdBlankQuadro) ||
         (id >= kCmdBlankQlm52 && id <= kCmdStereo2x2WaySubs);
}

Refusal refusalOf(UINT id) {
  switch (id) {
    case kCmdExit:
    case kCmdAbout:
    case kCmdCurrentSystem:
    case kCmdPlayerMode:
    case kCmdWavePlayerMode:
      return Refusal::Running;
    case kCmdOpenDriver:
    case kCmdSaveDriver:
    case kCmdOpenProject:
    case kCmdSaveProject:
    case kCmdPreferences:
    case kCmdLastDriver:
    case kCmdLastProject:
    case kCmdImportImp:
    case kCmdImportLms:
    case kCmdImportClio:
    case kCmdImportMlssa:
    case kCmdImportLmsHidden:
    case kCmdExportSplPhase:
    case kCmdExportImpulseResponse:
    case kCmdDiffractionModel:
    case kCmdFileEditor:
    case kCmdPenColours:
    case kCmdAssignProfiles:
    case kCmdMlsMeasurements:
    case kCmdHelp:
      return Refusal::Busy;
  }
  return isPreset(id) ? Refusal::Busy : Refusal::Never;
}

bool audioRunning() { return gAudioRunning.load(std::memory_order_relaxed) == 1; }

bool refused(Refusal refusal) {
  switch (refusal) {
    case Refusal::Never: return false;
    case Refusal::Running: return audioRunning();
    case Refusal::Busy:
      return audioRunning() || gPlayerDialog != nullptr || gWavePlayerDialog != nullptr || gPlaylistDialog != nullptr;
  }
  return false;
}

// onCreate() - WM_CREATE: the MDI client (its window menu is the File pop-up), the shared GDI set
// and cleared channel networks.
LRESULT onCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  CLIENTCREATESTRUCT client{gFileMenu, kFirstMdiChildId};
  gMdiClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd,
                               nullptr, gInstance, &client);
  ShowWindow(gMdiClient, SW_SHOW);
  createSharedGdiObjects();
  resetWorkingNetwork();
  resetAllChannelNetworks();
  return DefFrameProcA(hwnd, gMdiClient, WM_CREATE, wParam, lParam);
}

// The exit flow once allowed: gather and write the preferences, then ask. On Yes the message
// loop is told to end; the records are released by WinMain once it has ended. True on Yes.
bool confirmExit(HWND hwnd) {
  gatherPreferences();
  savePreferencesFile(hwnd);
  MessageBeep(MB_ICONWARNING);
  if (MessageBoxA(hwnd, "Last chance to save data !\n\nDO YOU WISH TO EXIT ?", kMessageCaption,
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  PostQuitMessage(0);
  return true;
}

// onClose() - WM_CLOSE: refused (1) while audio runs; otherwise the exit flow; 0 either answer.
LRESULT onClose(HWND hwnd) {
  if (audioRunning()) return 1;
  confirmExit(hwnd);
  return 0;
}

// onTimer() - WM_TIMER: 10100 .. 10110 are the automatic start; other ids are ignored.
LRESULT onTimer(HWND hwnd, WPARAM timerId) {
  if (timerId >= kAutostartTimerId && timerId <= kAutostartPlayTimerId) return handleAutostartTimer(hwnd, timerId);
  return 1;
}

// Carries out an allowed command. False only for a confirmed Exit (WM_COMMAND then returns 0).
bool runCommand(HWND hwnd, UINT id) {
  switch (id) {
    case kCmdOpenDriver: openDriverFlow(hwnd); break;
    case kCmdSaveDriver: saveDriverFlow(hwnd); break;
    case kCmdOpenProject: openProjectFlow(hwnd); break;
    case kCmdSaveProject: saveProjectFlow(hwnd); break;
    case kCmdExit: return !confirmExit(hwnd);
    case kCmdAbout: showAbout(hwnd); break;
    case kCmdPreferences: openPreferences(); break;
    case kCmdLastDriver:
      copyBounded(gDriverFilePath, kPathSize, gPreferences->lastDriverPath);
      openDriverFlow(hwnd);
      break;
    case kCmdLastProject:
      copyBounded(gProjectFilePath, kPathSize, gPreferences->lastProjectPath);
      openProjectFlow(hwnd);
      break;
    case kCmdImportImp:
    case kCmdImportLms:
    case kCmdImportLmsHidden:
    case kCmdImportClio:
    case kCmdImportMlssa: importFlow(hwnd, id); break;
    case kCmdExportSplPhase: exportSplPhase(hwnd); break;
    case kCmdExportImpulseResponse: exportImpulseResponse(hwnd); break;
    case kCmdPositionIrWindows: positionIrWindows(); break;
    case kCmdDiffractionModel: openDiffractionModel(hwnd); break;
    case kCmdFileEditor: openFileEditor(hwnd); break;
    case kCmdPenColours: openPenColours(hwnd); break;
    case kCmdCurrentSystem: showCurrentSystem(hwnd); break;
    case kCmdAssignProfiles: assignProfiles(hwnd); break;
    case kCmdPlayerMode: openPlayerMode(hwnd); break;
    case kCmdWavePlayerMode: openWavePlayerMode(hwnd); break;
    case kCmdMlsMeasurements: openMlsMeasurements(hwnd); break;
    case kCmdHelp: showHelp(hwnd); break;
    default:
      if (isPreset(id)) applySystemPreset(hwnd, id);
      break;
  }
  return true;
}

// onCommand() - WM_COMMAND: refused commands return 1 untouched; performed ones go on to the
// default frame processing (which also activates MDI children chosen from the File menu).
LRESULT onCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (refused(refusalOf(id))) return 1;
  if (!runCommand(hwnd, id)) return 0;
  return DefFrameProcA(hwnd, gMdiClient, WM_COMMAND, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK frameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return onCreate(hwnd, wParam, lParam);
    case WM_CLOSE: return onClose(hwnd);
    case WM_COMMAND: return onCommand(hwnd, wParam, lParam);
    case WM_TIMER: return onTimer(hwnd, wParam);
    case WM_DESTROY:
      // The frame is never destroyed while the program runs; if it is, the loop ends and WinMain
      // releases everything after it.
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcA(hwnd, gMdiClient, msg, wParam, lParam);
}

