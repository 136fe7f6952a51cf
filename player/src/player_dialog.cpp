// The Player dialog ("Player_OV", "Player Control"): the compact player. Play checks the
// configuration; its start timer builds every channel of the configuration in the fixed order,
// synthesises and clears; the engine-start timer starts the engine. Everything else is the
// shared frame of the player dialogs.
#include "core/frame_globals.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/engine.h"
#include "player/live_controls.h"
#include "player/meters.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"

namespace {

constexpr PlayerKind kKind = PlayerKind::Player;
constexpr int kPlayerWindowRect = 14;
constexpr UINT kStartRetryMs = 100;   // a start waits while threads of the last run still end

void restartAfterProfile(HWND dialog) { SetTimer(dialog, kStartTimerId, kPlayerStartDelayMs, nullptr); }

const ProfileLoadSteps kProfileSteps{resetChannelLabels, nullptr, restartAfterProfile};

// Start timer 5040 (Play, a profile load, the frame's start in Player Mode): every path runs the
// Play check, then builds the configuration's channels, synthesises, clears and sets 5044.
void buildAndArmEngineStart(HWND dialog) {
  KillTimer(dialog, kStartTimerId);
  if (gAudioRunning.load() != 0) return;
  if (engineThreadsAlive() != 0) {   // the build rewrites what the ending threads still read
    SetTimer(dialog, kStartTimerId, kStartRetryMs, nullptr);
    return;
  }
  if (!passPlayCheck(kPlayerPlayCheck)) return;
  if (!buildConfigurationChannels(dialog)) return;
  synthesizeAndClear();
  SetTimer(dialog, kEngineStartTimerId, kPlayerStartDelayMs, nullptr);
}

void startEngineNow(HWND dialog) {
  KillTimer(dialog, kEngineStartTimerId);
  if (gAudioRunning.load() != 0) return;
  if (engineThreadsAlive() != 0) {
    SetTimer(dialog, kEngineStartTimerId, kStartRetryMs, nullptr);
    return;
  }
  startPlayerEngine(dialog);
}

void finishPlayerStop(HWND dialog) {
  KillTimer(dialog, kPlayerStopFinishTimerId);
  resetVolumeToStopPosition(dialog);
  resetChannelLabels(dialog);
  clearLevelMeters();
}

BOOL startDialog(HWND dialog) {
  if (!startPlayerFrame(dialog, kKind, resetChannelLabels)) {
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return TRUE;
  }
  updateProfileName(gPreferences->lastProjectPath);
  SetDlgItemTextA(dialog, kProfileNameStatic, gProfileName);
  const WindowRect& place = gWindowRects[kPlayerWindowRect];
  MoveWindow(gFrameWindow, place.x - 5, place.y - 75, 290, 525, TRUE);
  ShowWindow(gFrameWindow, SW_SHOW);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK playerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return startDialog(dialog);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kPlayCommand:
          if (gAudioRunning.load() == 0 && passPlayCheck(kPlayerPlayCheck))
            SetTimer(dialog, kStartTimerId, kPlayerStartDelayMs, nullptr);
          return TRUE;
        case kStopCommand: stopPlaying(dialog, kPlayerStopFinishTimerId); return TRUE;
        default: return FALSE;
      }
    case WM_TIMER:
      switch (wParam) {
        case kStartTimerId: buildAndArmEngineStart(dialog); return TRUE;
        case kEngineStartTimerId: startEngineNow(dialog); return TRUE;
        case kPlayerStopFinishTimerId: finishPlayerStop(dialog); return TRUE;
        case kProfileTimerId: handleProfileTimer(dialog, kKind, kProfileSteps); return TRUE;
        default: return FALSE;
      }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kVolumeBar)) return FALSE;
      return handleVolumeBar(dialog, wParam);
    case WM_CTLCOLORSTATIC:
      return drawGainReadout(dialog, kKind, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: return drawPlayStopFace(kKind, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_PAINT:
      clearLevelMeters();
      SetDlgItemTextA(dialog, kProfileNameStatic, gProfileName);
      return FALSE;
    case WM_MOVE: rememberPlayerPosition(kKind, lParam); return FALSE;
    case WM_CLOSE: requestPlayerClose(dialog, kKind); return TRUE;
    case WM_DESTROY: closePlayerFrame(dialog, kKind); return FALSE;
    default: return FALSE;
  }
}
