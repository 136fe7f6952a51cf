// The automatic start chain: frame timers 10100 (load and open), 10101 .. 10109 (one channel
// button each) and 10110 (Play and title). Runs on the user-interface thread; every command is
// sent, so a channel is solved before the next step is armed.
#include "app/autostart.h"

#include <cerrno>
#include <cstdio>

#include "app/frame.h"
#include "core/file_problem.h"
#include "core/record_texts.h"
#include "core/shared.h"
#include "app/window_management.h"
#include "files/project_file.h"
#include "platform/regular_file.h"
#include "platform/run_mode.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"
#include "network/layouts.h"
#include "resources/system_design_dialog.h"

namespace {

using namespace system_design_dialog;

constexpr UINT_PTR kFirstStepTimerId = kAutostartStepTimerId;  // 10101
constexpr UINT_PTR kLastStepTimerId = 10109;
constexpr int kStepCount = static_cast<int>(kLastStepTimerId - kFirstStepTimerId + 1);

// One channel step: the button it presses and, per `SystemConfiguration`, the timer that follows
// (0: the configuration never reaches the step, nothing follows).
struct ChainStep {
  WPARAM button;
  UINT_PTR next[kSystemConfigurationCount];
};

// Rows are timers 10101 .. 10109; columns are Stereo, Home Theatre, Quadro, 5.2 QLM, 7.2 QLM,
// 7.2 QLM + CABS, 2.2 QLM. Walking it from 10101 presses, for example for 7.2 QLM, Front Left,
// Centre, Front Right, Side Left, Side Right, Rear Left, Sub, Sub 2, Rear Right.
constexpr ChainStep kChainSteps[kStepCount] = {
    {kFrontLeftButton, {10103, 10102, 10103, 10102, 10102, 10102, 10103}},
    {kCentreButton, {0, 10103, 0, 10103, 10103, 10103, 0}},
    {kFrontRightButton, {10110, 10104, 10104, 10104, 10108, 10108, 10105}},
    {kRearLeftButton, {0, 10105, 10106, 10105, 10105, 10105, 0}},
    {kSubButton, {0, 10106, 0, 10107, 10107, 10107, 10107}},
    {kRearRightButton, {0, 10110, 10110, 10110, 10110, 10110, 0}},
    {kSub2Button, {0, 10106, 0, 10106, 10106, 10106, 10110}},
    {kSideLeftButton, {0, 0, 0, 0, 10109, 10109, 0}},
    {kSideRightButton, {0, 0, 0, 0, 10104, 10104, 0}},
};

constexpr long kProjectFileBytes = static_cast<long>(sizeof(ProjectRecord));

bool isChainConfiguration(int configuration) { return configuration >= 0 && configuration < kSystemConfigurationCount; }

void warn(HWND frame, const char* text) { MessageBoxA(frame, text, kMessageCaption, MB_OK | MB_ICONWARNING); }

enum class ProjectLoad { NotOpened, NotRecognized, Loaded };  // NotOpened leaves errno saying why

// Reads the whole file over pr_file once its size proved right. The blocks go straight into
// pr_file's transfer area; the settings tail replaces the live one only when the file was read
// whole and its values are in range, so a refused file leaves the live project as it was.
ProjectLoad readLastProject(const char* path) {
  std::FILE* file = platform::openRegularFileForReading(path);
  if (file == nullptr) return ProjectLoad::NotOpened;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size != kProjectFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return ProjectLoad::NotRecognized;
  }
  ProjectSettings tail;
  const bool complete = std::fread(pr_file->channels, sizeof(pr_file->channels), 1, file) == 1 &&
                        std::fread(&tail, sizeof(tail), 1, file) == 1;
  std::fclose(file);
  if (!complete) return ProjectLoad::NotRecognized;
  for (ChannelNetworkBlock& block : pr_file->channels) terminateTexts(block);
  terminateTexts(tail);
  const ProjectSettings live = pr_file->settings;
  pr_file->settings = tail;
  if (!projectIsUsable(*pr_file)) {
    pr_file->settings = live;
    return ProjectLoad::NotRecognized;
  }
  return ProjectLoad::Loaded;
}

// Player Mode: "Player_OV" at its remembered place; its start timer builds every channel of the
// configuration and plays three seconds later.
void openPlayerMode(HWND frame) {
  if (HWND player = openToolDialog(ToolDialog::Player, frame)) SetTimer(player, kStartTimerId, kPlayerModeStartMs, nullptr);
}

// The configuration's layout window and "System Design + Player"; the channel steps follow.
void openDesignWindows(HWND frame) {
  const int configuration = pr_file->settings.systemConfiguration;
  createConfigurationWindow(configuration);
  openToolDialog(ToolDialog::SystemDesign, frame);
  if (isChainConfiguration(configuration)) SetTimer(frame, kFirstStepTimerId, kAutostartStepMs, nullptr);
}

// Timer 10100: load the last project, make it live and open its windows.
LRESULT loadAndOpen(HWND frame) {
  const char* path = gPreferences->lastProjectPath;
  switch (readLastProject(path)) {
    case ProjectLoad::NotOpened:
      showFileProblem(frame, path, errno, kMessageCaption, MB_OK | MB_ICONWARNING);
      return 0;
    case ProjectLoad::NotRecognized: warn(frame, kProjectNotRecognized); return 1;
    case ProjectLoad::Loaded: break;
  }
  platform::report(platform::ReportLevel::Normal, "project read from %s", path);
  updateProfileName(path);
  applyProjectFile();
  closeToolWindows();
  closeSettingsWindows();
  closeDesignAndPlayerWindows();
  if (gPreferences->playerMode != 0)
    openPlayerMode(frame);
  else
    openDesignWindows(frame);
  return 1;
}

// Timers 10101 .. 10109: press the step's channel button, then arm the step the configuration
// (read afresh, a profile load may have changed it) needs next.
LRESULT pressChannelButton(HWND frame, UINT_PTR timerId) {
  const ChainStep& step = kChainSteps[timerId - kFirstStepTimerId];
  if (gSystemDesignDialog != nullptr) SendMessageA(gSystemDesignDialog, WM_COMMAND, step.button, 0);
  const int configuration = pr_file->settings.systemConfiguration;
  if (!isChainConfiguration(configuration)) return 1;
  if (const UINT_PTR next = step.next[configuration]; next != 0) SetTimer(frame, next, kAutostartStepMs, nullptr);
  return 1;
}

// Timer 10110: Play in the open player dialogs, then the project path in the title.
LRESULT pressPlay(HWND) {
  if (gSystemDesignDialog != nullptr) SendMessageA(gSystemDesignDialog, WM_COMMAND, kPlayCommand, 0);
  if (gPlayerDialog != nullptr) SendMessageA(gPlayerDialog, WM_COMMAND, kPlayCommand, 0);
  setFrameTitleWithPath(gPreferences->lastProjectPath);
  return 1;
}

}  // namespace

LRESULT handleAutostartTimer(HWND frame, UINT_PTR timerId) {
  if (timerId < kAutostartTimerId || timerId > kAutostartPlayTimerId) return 1;
  KillTimer(frame, timerId);
  if (timerId == kAutostartTimerId) return loadAndOpen(frame);
  if (timerId == kAutostartPlayTimerId) return pressPlay(frame);
  return pressChannelButton(frame, timerId);
}
