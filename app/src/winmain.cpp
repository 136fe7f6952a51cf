// WinMain - start-up and the one message loop of the process.
//
// Start-up runs in a fixed order on the user-interface thread: window classes, screen metrics,
// base path, shared records and their defaults, the preferences file, the menu, the frame (which
// makes the MDI client, the GDI set and clears the networks), the menu's last-file texts, the
// default two-way stereo system, then one of three start branches. The shared records and GDI
// objects are released once, after the loop has ended, when nothing can touch them any more.
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "analysis/plot_window.h"
#include "core/channel_network.h"
#include "core/file_image.h"
#include "app/frame.h"
#include "core/frame_gdi.h"
#include "core/paths.h"
#include "app/pen_colour_window.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "app/preferences_window.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "app/window_management.h"
#include "app/window_output.h"
#include "core/app_hooks.h"
#include "design/diffraction.h"
#include "design/hbt_editor.h"
#include "engine/engine.h"
#include "files/ir_export.h"
#include "files/ir_windows.h"
#include "measure/frequency_response.h"
#include "measure/mls_windows.h"
#include "measure/room_eq_dialog.h"
#include "network/layouts.h"
#include "network/panes.h"
#include "network/presets.h"
#include "platform/run_mode.h"
#include "player/file_player.h"
#include "player/play_sequence.h"

// The release text `orvanta --version` prints.
extern const char* const kReleaseText = kFrameTitle;

namespace {

enum class ClassBackground { ButtonFace, Window, Plot };

struct WindowClass {
  const char* name;
  WNDPROC procedure;
  int extraBytes;
  ClassBackground background;
};

// Registered in this order; the outcome of each registration is not examined.
constexpr WindowClass kWindowClasses[] = {
    {"Frame", frameWndProc, 0, ClassBackground::ButtonFace},
    {"SPL_Plotting", splPlottingWndProc, 0, ClassBackground::Plot},
    {"Splitter", homeTheatreSplitterWndProc, 2, ClassBackground::Window},
    {"Splitter1", stereoSplitterWndProc, 2, ClassBackground::Window},
    {"Splitter2", quadroSplitterWndProc, 2, ClassBackground::Window},
    {"Splitter3", qlm52SplitterWndProc, 2, ClassBackground::Window},
    {"Splitter4", qlm72SplitterWndProc, 2, ClassBackground::Window},
    {"Splitter5", qlm22SplitterWndProc, 2, ClassBackground::Window},
    {"Pane 1", paneWndProc1, 2, ClassBackground::Window},
    {"Pane 2", paneWndProc2, 2, ClassBackground::Window},
    {"Pane 3", paneWndProc3, 2, ClassBackground::Window},
    {"Pane 4", paneWndProc4, 2, ClassBackground::Window},
    {"Pane 5", paneWndProc5, 2, ClassBackground::Window},
    {"Pane 6", paneWndProc6, 2, ClassBackground::Window},
    {"Pane 7", paneWndProc7, 2, ClassBackground::Window},
    {"Pane 8", paneWndProc8, 2, ClassBackground::Window},
    {"Pane 9", paneWndProc9, 2, ClassBackground::Window},
    {"Editor_Child", hbtEditorChildWndProc, 2, ClassBackground::Plot},
    {"Diffraction_Child", diffractionChildWndProc, 2, ClassBackground::Plot},
    {"PenColour_Child", penColourChildWndProc, 2, ClassBackground::ButtonFace},
    {"Preferences_Child", preferencesChildWndProc, 2, ClassBackground::Plot},
    {"MLS_SPL_Child", mlsSplChildWndProc, 2, ClassBackground::Plot},
    {"MLS_IMP_Child", mlsImpChildWndProc, 2, ClassBackground::Plot},
    {"szChild_IR", irChildWndProc, 2, ClassBackground::Plot},
    {"szChild_IR_SPL", irSplChildWndProc, 2, ClassBackground::Plot},
};
static_assert(std::size(kWindowClasses) == 25);

void registerWindowClasses() {
  for (const WindowClass& c : kWindowClasses) {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = c.procedure;
    wc.cbWndExtra = c.extraBytes;
    wc.hInstance = gInstance;
    wc.hIcon = gAppIcon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    switch (c.background) {
      case ClassBackground::ButtonFace: wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1); break;
      case ClassBackground::Window: wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1); break;
      case ClassBackground::Plot: wc.hbrBackground = gBackgroundBrush; break;
    }
    wc.lpszClassName = c.name;
    // A class an earlier run in this process left registered paints with that run's brush,
    // deleted when it ended: each run registers its classes anew.
    UnregisterClassA(c.name, gInstance);
    RegisterClassA(&wc);
  }
}

void measureScreen() {
  RECT workArea{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
  gScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  gWorkAreaBottom = workArea.bottom;
  gUsableScreenWidth = gScreenWidth - 2 * GetSystemMetrics(SM_CXFRAME);
  gUsableScreenHeight = gWorkAreaBottom - GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYFRAME) -
                        GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYEDGE);
}

// The start directory, read into the full path buffer; "./" when it cannot be read or does not fit.
void takeBasePath() {
  char directory[kPathSize] = {};
  // The call answers the size it needs, without writing, when the directory does not fit.
  const DWORD length = GetCurrentDirectoryA(sizeof(directory), directory);
  if (length == 0 || length >= sizeof(directory) || !setBasePath(directory)) setBasePath(".");
  copyBounded(gFullPath, sizeof(gFullPath), gBasePath);
}

void createFrame(LPSTR commandLine, int showCommand) {
  int x = 0, y = 0, width = gScreenWidth, height = gWorkAreaBottom;
  if (gPreferences->playerMode != 0) {
    // The small frame sits around the player dialog's remembered place.
    x = gWindowRects[14].x - 5;
    y = gWindowRects[14].y - 75;
    width = 290;
    height = 525;
  }
  gFrameWindow = CreateWindowExA(0, "Frame", gFrameTitle, WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, gMainMenu,
                                 gInstance, commandLine);
  ShowWindow(gFrameWindow, showCommand);
  UpdateWindow(gFrameWindow);
}

// Channels 1 and 3 hold the two-way preset; the working network ends up with channel 3's.
void writeDefaultSystem() {
  resetAllChannelNetworks();
  resetWorkingNetwork();
  buildTwoWayPreset();
  setTwoWayPresetValues1();
  deriveComponentNets(gWorkNetwork);
  storeChannelNetwork1();
  resetWorkingNetwork();
  buildTwoWayPreset();
  setTwoWayPresetValues3();
  deriveComponentNets(gWorkNetwork);
  storeChannelNetwork3();
}

void takeStartBranch() {
  if (gPreferences->autostart == 1) {
    SetTimer(gFrameWindow, kAutostartTimerId, 100, nullptr);
  } else if (gPreferences->playerMode == 0) {
    if (gSplPlottingWindow == nullptr) createSplPlottingWindow();
    createStereoSplitter();
    openToolDialog(ToolDialog::SystemDesign, gFrameWindow);
  } else {
    openToolDialog(ToolDialog::Player, gFrameWindow);
  }
}

int runMessageLoop() {
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (gSystemDesignDialog != nullptr && IsDialogMessageA(gSystemDesignDialog, &msg)) continue;
    if (gPlayerDialog != nullptr && IsDialogMessageA(gPlayerDialog, &msg)) continue;
    if (gWavePlayerDialog != nullptr && IsDialogMessageA(gWavePlayerDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// The frame closes only while audio is stopped, but the threads of a run that was just stopped
// may still be ending, and they use the records. Waits for them, serving what they send to this
// thread meanwhile; false if they have not ended after ten seconds.
bool waitForAudioThreads() {
  stopEngine();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engineThreadsAlive() != 0 || wavRenderThreadAlive() != 0) {
    if (std::chrono::steady_clock::now() > limit) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// endOnRequest() - a request from outside to end (a signal): what plays stops as its STOP button
// stops it, then the frame leaves as the File menu's Exit does.
void endOnRequest() {
  for (HWND player : {gSystemDesignDialog, gPlayerDialog, gWavePlayerDialog}) {
    if (player != nullptr && gAudioRunning.load() == 1) {
      SendMessageA(player, WM_COMMAND, MAKEWPARAM(kStopCommand, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(player, kStopCommand)));
    }
  }
  if (gFrameWindow != nullptr) PostMessageA(gFrameWindow, WM_COMMAND, MAKEWPARAM(kCmdExit, 0), 0);
}

// Frees everything start-up made; each handle is cleared, so a second call does nothing.
void releaseProgramResources() {
  releaseSharedRecords();
  if (gMainMenu != nullptr) DestroyMenu(gMainMenu);
  gMainMenu = gFileMenu = nullptr;
  if (gAppIcon != nullptr) DestroyIcon(gAppIcon);
  gAppIcon = nullptr;
  deleteSharedGdiObjects();
  if (gBackgroundBrush != nullptr) DeleteObject(gBackgroundBrush);
  gBackgroundBrush = nullptr;
}

// The steps lower folders take in the shell's windows.
void installAppHooks() {
  gAppHooks.openSystemDesignDialog = openSystemDesignDialog;
  gAppHooks.createPenColourWindow = createPenColourWindow;
  gAppHooks.printWindow = printWindow;
  gAppHooks.copyWindowToClipboard = copyWindowToClipboard;
}

// A process starts with no window and the fixed title; so does every run of WinMain.
void clearProgramWindows() {
  gFrameWindow = nullptr;
  gMdiClient = nullptr;
  clearWindowHandles();
  copyBounded(gFrameTitle, sizeof(gFrameTitle), kFrameTitle);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  clearProgramWindows();
  installAppHooks();
  gInstance = hInstance;
  if (hPrevInstance == nullptr) {
    gAppIcon = LoadIconA(gInstance, "MyIcon");
    gBackgroundBrush = CreateSolidBrush(RGB(158, 194, 216));
    registerWindowClasses();
  }
  gRoomEqDialogProc = roomEqDlgProc;
  measureScreen();
  takeBasePath();
  // The IR window shows the measured impulse from the measurement's own window start.
  setIrMeasuredWindowStart(&gTimeWindowStart);
  if (initialiseSharedRecords() != 0) {
    MessageBoxA(nullptr, "Not Enough Memory To Start", kMessageCaption, MB_OK | MB_ICONWARNING);
    releaseProgramResources();
    return 1;
  }
  const int preferences = loadPreferencesFile();
  if (preferences == 1) {
    platform::report(platform::ReportLevel::Normal, "preferences read from %s%s", gBasePath, kPreferencesFileName);
  } else if (preferences == 0) {
    platform::report(platform::ReportLevel::Normal, "no preferences in %s: defaults, written at exit", gBasePath);
  } else if (preferences == -2) {
    platform::report(platform::ReportLevel::Normal, "preferences in %s could not be read: defaults, not saved at exit",
                     gBasePath);
  }
  // What saves killed before this start left behind, beside the files they were saving.
  if (buildFullPath(kPreferencesFileName)) removeStaleSaveTemporariesBeside(gFullPath);
  removeStaleSaveTemporariesBeside(gPreferences->lastProjectPath);
  removeStaleSaveTemporariesBeside(gPreferences->lastDriverPath);
  buildStartupGrids();
  gMainMenu = LoadMenuA(gInstance, "Main_Menu");
  gFileMenu = GetSubMenu(gMainMenu, 0);
  createFrame(lpCmdLine, nCmdShow);
  ModifyMenuA(gFileMenu, kCmdLastDriver, MF_BYCOMMAND | MF_STRING, kCmdLastDriver, gPreferences->lastDriverPath);
  ModifyMenuA(gFileMenu, kCmdLastProject, MF_BYCOMMAND | MF_STRING, kCmdLastProject, gPreferences->lastProjectPath);
  writeDefaultSystem();
  takeStartBranch();
  // A Ctrl-C that came during start-up (while its first box waited for an answer) is answered now.
  if (platform::setTerminationHandler(endOnRequest))
    platform::report(platform::ReportLevel::Normal, "started in %s: closing as Exit does, as asked", gBasePath);
  else
    platform::report(platform::ReportLevel::Normal, "running in %s (Ctrl-C ends it as Exit does)", gBasePath);
  const int exitCode = runMessageLoop();
  platform::setTerminationHandler(nullptr);
  // Threads that would not end keep what they use: the process is ending anyway.
  if (waitForAudioThreads()) {
    freeEngineDialogBuffers();  // kept by a player dialog destroyed while its threads were ending
    releaseProgramResources();
  }
  platform::report(platform::ReportLevel::Normal, "ended");
  return exitCode;
}
