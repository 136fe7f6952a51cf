// The frame of the player dialogs: dialog start, volume bar and gain read-out, the Play and STOP
// faces, the profile hot-load, the remembered position and the close. User-interface thread.
#include "player/player_frame.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "resources/main_menu.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "files/project_file.h"
#include "player/live_controls.h"
#include "player/meters.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "platform/regular_file.h"
#include "platform/run_mode.h"

char gProfileName[256] = {};

namespace {

constexpr long kProjectFileBytes = static_cast<long>(sizeof(ProjectRecord));
constexpr const char* kProfileNotFoundText = "Requested Profile Not Found";
constexpr const char* kProfileNotRecognizedText = "This Project File Is Not recognized";
constexpr const char* kNoMemoryText = "Not Enough Memory To Open The Player";
constexpr const char* kCloseWhilePlayingText = "Please Press STOP Before Closing The Player";
constexpr UINT kProfileRetryMs = 50;     // while the last run's threads still end
constexpr int kFaceHeight = 38;
constexpr int kRoomPairsCleared = 3100;

// What differs between the three dialogs in the frame.
struct KindTraits {
  HOOKPROC hook;
  int windowRect;
  int buttonWidth;
  HWND* handle;
  UINT_PTR profileTimer;
};

KindTraits traitsOf(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::SystemDesign: return {systemDesignKeyHook, 6, 47, &gSystemDesignDialog, kProfileTimer};
    case PlayerKind::Player: return {playerKeyHook, 14, 67, &gPlayerDialog, kProfileTimer};
    case PlayerKind::FilePlayer: break;
  }
  return {wavePlayerKeyHook, 21, 67, &gWavePlayerDialog, kWavePlayerProfileTimer};
}

HFONT readoutFont(PlayerKind kind) { return kind == PlayerKind::SystemDesign ? gSystemFont : gFontArial24Bold; }

void warn(const char* text) { MessageBoxA(gFrameWindow, text, kMessageCaption, MB_ICONWARNING); }

// Profile `number` (1 to 10) names no project file: said as such, with where one is set, in the
// box below its text and on standard error.
void warnNoProfileFile(int number) {
  char reason[128];
  std::snprintf(reason, sizeof reason,
                "Profile %d has no project file set (System Design > Assign Profiles Remote)", number);
  platform::report(platform::ReportLevel::Normal, "%s: %s", kProfileNotFoundText, reason);
  const std::string text = std::string(kProfileNotFoundText) + "\n\n" + reason;
  MessageBoxA(gFrameWindow, text.c_str(), kMessageCaption, MB_ICONWARNING);
}

// Opens, checks and reads the project file of profile `number`, `path`; the live project changes
// only when the whole file was read and every value in it is usable. Says what went wrong and
// returns false otherwise.
bool readProfileFile(HWND dialog, int number, const char* path, const ProfileLoadSteps& steps) {
  if (path[0] == '\0') {
    warnNoProfileFile(number);
    return false;
  }
  std::FILE* file = platform::openRegularFileForReading(path);
  if (file == nullptr) {
    showFileProblem(gFrameWindow, kProfileNotFoundText, path, errno, kMessageCaption, MB_ICONWARNING);
    return false;
  }
  const bool rightSize = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == kProjectFileBytes;
  if (!rightSize) {
    std::fclose(file);
    warn(kProfileNotRecognizedText);
    return false;
  }
  if (steps.beforeRead != nullptr) steps.beforeRead(dialog);
  // The channel blocks of pr_file are a transfer area (the live networks are gChannelNetworks);
  // the live tail is replaced only once the file proved good.
  static ProjectSettings tail;
  std::rewind(file);
  const bool read = std::fread(pr_file->channels, sizeof pr_file->channels, 1, file) == 1 &&
                    std::fread(&tail, sizeof tail, 1, file) == 1;
  std::fclose(file);
  bool usable = false;
  if (read) {
    static ProjectSettings previous;
    previous = pr_file->settings;
    pr_file->settings = tail;
    usable = projectIsUsable(*pr_file) && applyProjectFile() == 0;
    if (!usable) pr_file->settings = previous;
  }
  if (!usable) warn(kProfileNotRecognizedText);
  return usable;
}

// "Gain = %ddB (%.3f)    ", black on yellow, at the read-out's top-left corner.
void drawReadoutText(HDC dc, PlayerKind kind) {
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 0));
  HGDIOBJ previous = SelectObject(dc, readoutFont(kind));
  char text[64];
  const int position = pr_file->settings.volumePosition;
  const int length = std::snprintf(text, sizeof text, "Gain = %ddB (%.3f)    ", position - 51,
                                   static_cast<double>(gMasterGain.load()));
  TextOutA(dc, 0, 0, text, length);
  SelectObject(dc, previous);
}

// The read-out static fills itself with the brush its colour message returns after that message,
// over the text drawn there; so the text is drawn once more when the static has painted. One
// player dialog is open at a time.
WNDPROC sReadoutStaticProc = nullptr;
PlayerKind sReadoutKind = PlayerKind::Player;

LRESULT CALLBACK readoutProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcA(sReadoutStaticProc, control, msg, wParam, lParam);
  if (msg == WM_PAINT) {
    HDC dc = GetDC(control);
    drawReadoutText(dc, sReadoutKind);
    ReleaseDC(control, dc);
  }
  return result;
}

void takeOverReadout(HWND dialog, PlayerKind kind) {
  HWND readout = GetDlgItem(dialog, kGainReadout);
  if (readout == nullptr) return;
  sReadoutKind = kind;
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(readout, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(readoutProc)));
  if (previous != readoutProc) sReadoutStaticProc = previous;
  InvalidateRect(readout, nullptr, TRUE);
}

}  // namespace

void deriveBlockSizeAndGrid() {
  deriveBlockSize();
  buildLinearFreqGrid();
}

void setQlmTitle(HWND dialog) {
  char title[64];
  std::snprintf(title, sizeof title, "QLM %.1fdB ", 20.0 * std::log10(liveQlmGain() + 0.0001));
  SetWindowTextA(dialog, title);
}

bool startPlayerFrame(HWND dialog, PlayerKind kind, void (*beforeHook)(HWND dialog)) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  gPerfFrequency = frequency.QuadPart;
  gMsPerTick = gPerfFrequency > 0 ? 1000.0 / static_cast<double>(gPerfFrequency) : 0.0;
  std::fill(std::begin(gInputPeaks), std::end(gInputPeaks), 0.0f);
  std::fill(std::begin(gOutputPeaks), std::end(gOutputPeaks), 0.0f);
  buildPlotFreqAxis();
  buildLogFreqGrid();
  std::fill_n(gRoomMeasuredLinear, 2 * kRoomPairsCleared, 0.0f);
  gInputMeterWindow = GetDlgItem(dialog, kInputMeterControl);
  gOutputMeterWindow = GetDlgItem(dialog, kOutputMeterControl);
  SetScrollRange(GetDlgItem(dialog, kVolumeBar), SB_CTL, 0, kMaxVolumePosition, TRUE);
  takeOverReadout(dialog, kind);
  setDialogVolume(dialog, pr_file->settings.volumePosition);
  if (kind != PlayerKind::FilePlayer) enumerateCaptureEndpoints();
  enumerateRenderEndpoints();
  gAudioRunning.store(0);
  deriveBlockSizeAndGrid();
  if (!allocateEngineDialogBuffers()) {
    warn(kNoMemoryText);
    return false;
  }
  setQlmTitle(dialog);
  if (kind != PlayerKind::FilePlayer) SetDlgItemTextA(dialog, kDelayReadout, "Del=0");
  if (beforeHook != nullptr) beforeHook(dialog);
  installPlayerKeyHook(traitsOf(kind).hook);
  resetOutputTrims();
  parseRolePortLists();
  return true;
}

INT_PTR handleVolumeBar(HWND dialog, WPARAM wParam) {
  int position = GetScrollPos(GetDlgItem(dialog, kVolumeBar), SB_CTL);
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= 3; break;
    case SB_PAGERIGHT: position += 3; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = static_cast<short>(HIWORD(wParam)); break;
    case SB_LEFT: position = 0; break;
    case SB_RIGHT: position = kMaxVolumePosition; break;
    default: break;
  }
  setVolumePosition(dialog, std::clamp(position, 0, kMaxVolumePosition));
  return TRUE;
}

void setVolumePosition(HWND dialog, int position) { setDialogVolume(dialog, position); }

INT_PTR drawGainReadout(HWND, PlayerKind kind, HDC dc, HWND control) {
  if (GetDlgCtrlID(control) != kGainReadout) return 0;
  drawReadoutText(dc, kind);
  return reinterpret_cast<INT_PTR>(gBrushCyan);
}

INT_PTR drawPlayStopFace(PlayerKind kind, const DRAWITEMSTRUCT* item) {
  if (item == nullptr || (item->CtlID != static_cast<UINT>(kPlayCommand) && item->CtlID != static_cast<UINT>(kStopCommand)))
    return FALSE;
  const bool play = item->CtlID == static_cast<UINT>(kPlayCommand);
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const bool small = kind == PlayerKind::SystemDesign;
  const int width = traitsOf(kind).buttonWidth;
  HDC dc = item->hDC;
  RECT face{0, 0, width, kFaceHeight};
  FillRect(dc, &face, pressed ? gLevelBrushes[4] : play ? gBrushYellow : gBrushCyan);
  HGDIOBJ previousPen = SelectObject(dc, gPenBlack1);
  MoveToEx(dc, 2, kFaceHeight - 2, nullptr);
  LineTo(dc, width - 2, kFaceHeight - 2);
  LineTo(dc, width - 2, 1);
  SelectObject(dc, previousPen);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  const char* text = play ? (pressed ? "Starting" : "PLAY") : (pressed ? "Will Do" : "STOP");
  const int x = play ? (pressed ? (small ? 2 : 10) : (small ? 8 : 17)) : (pressed ? (small ? 2 : 12) : (small ? 8 : 18));
  TextOutA(dc, x, 10, text, static_cast<int>(std::strlen(text)));
  return TRUE;
}

void updateProfileName(const char* path) {
  // Stored paths may use either separator.
  const char* name = nullptr;
  for (const char* c = path + (path[0] != '\0' ? 1 : 0); *c != '\0'; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  if (name == nullptr) return;
  std::snprintf(gProfileName, sizeof gProfileName, "%s", name);
}

bool handleProfileTimer(HWND dialog, PlayerKind kind, const ProfileLoadSteps& steps) {
  const KindTraits traits = traitsOf(kind);
  KillTimer(dialog, traits.profileTimer);
  // The profile changes N, the routing, the modes and the endpoints the threads use: wait until
  // every thread of the last run has ended.
  if (engineThreadsAlive() != 0 || gAudioRunning.load() != 0) {
    stopEngine();
    SetTimer(dialog, traits.profileTimer, kProfileRetryMs, nullptr);
    return false;
  }
  if (kind == PlayerKind::Player) cancelPendingStart(dialog);
  if (kind == PlayerKind::SystemDesign) KillTimer(dialog, kStartTimerId);
  resetVolumeToStopPosition(dialog);

  const int digit = gRequestedProfile;
  const int slot = digit == 0 ? kProfileCount - 1 : std::clamp(digit, 1, kProfileCount) - 1;
  char path[kPathSize];
  std::memcpy(path, gPreferences->profilePaths[slot], kPathSize);
  path[kPathSize - 1] = '\0';
  const bool loaded = readProfileFile(dialog, slot + 1, path, steps);
  if (loaded) {
    // Only a profile that was read and taken into use becomes the last project.
    std::memcpy(gPreferences->lastProjectPath, path, kPathSize);
    if (steps.afterApply != nullptr) steps.afterApply(dialog);
    setFrameTitleWithPath(gPreferences->lastProjectPath);
    ModifyMenuA(gFileMenu, kCmdLastProject, MF_BYCOMMAND | MF_STRING, kCmdLastProject, gPreferences->lastProjectPath);
    updateProfileName(gPreferences->lastProjectPath);
    if (kind != PlayerKind::SystemDesign) SetDlgItemTextA(dialog, kProfileNameStatic, gProfileName);
    setQlmTitle(dialog);
    if (kind != PlayerKind::FilePlayer) enumerateCaptureEndpoints();
    enumerateRenderEndpoints();
    resetOutputTrims();
    parseRolePortLists();
    deriveBlockSizeAndGrid();
    if (steps.restart != nullptr) steps.restart(dialog);
  }
  SetFocus(dialog);
  clearLevelMeters();
  return loaded;
}

void rememberPlayerPosition(PlayerKind kind, LPARAM lParam) {
  int x = static_cast<int>(LOWORD(lParam)) - GetSystemMetrics(SM_CXEDGE) - 1;
  int y = static_cast<int>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1;
  if (x > gUsableScreenWidth) x = 0;
  if (y > gUsableScreenHeight) y = 0;
  WindowRect& rect = gWindowRects[traitsOf(kind).windowRect];
  rect.x = x;
  rect.y = y;
}

bool requestPlayerClose(HWND dialog, PlayerKind kind) {
  // The audio threads use the dialog's buffers and send to it; they must have ended first.
  if (gAudioRunning.load() != 0 || engineThreadsAlive() != 0) {
    warn(kCloseWhilePlayingText);
    return false;
  }
  closePlayerFrame(dialog, kind);
  DestroyWindow(dialog);
  return true;
}

void closePlayerFrame(HWND dialog, PlayerKind kind) {
  removePlayerKeyHook();
  HWND* handle = traitsOf(kind).handle;
  if (*handle == dialog) *handle = nullptr;
  if (gInputMeterWindow != nullptr && GetParent(gInputMeterWindow) == dialog) gInputMeterWindow = nullptr;
  if (gOutputMeterWindow != nullptr && GetParent(gOutputMeterWindow) == dialog) gOutputMeterWindow = nullptr;
  // A window torn down by others while the engine runs (the frame's exit): the threads are told
  // to end, and the buffers stay until a close finds no thread using them.
  stopEngine();
  if (engineThreadsAlive() == 0) freeEngineDialogBuffers();
}
