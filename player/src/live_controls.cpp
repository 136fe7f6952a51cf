// Live controls and the players' keyboard shortcuts (see live_controls.h for the contract).
//
// Globals changed: gTweeterPorts, gLastTrim, gRequestedProfile, gPlayerHook (defined here);
// gMasterGain, gOutputTrims, gRearPorts, gSubPorts, gQlmSourcePorts, gMeterMarkPorts,
// ProjectSettings.volumePosition, ProjectSettings.qlmGain, gAudioRunning.
#include "player/live_controls.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <span>

#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/engine.h"
#include "player/meters.h"

// Turns key presses in a player dialog into live changes of volume, output trims and QLM gain, or
// into a request for another profile. A message hook on the dialog's thread hands the key to
// runKeyHook, and handleKey picks the step; what differs between dialogs comes from a
// KeyHookConfig. A step reads the current level, limits the new one, stores it and shows it in the
// window title. Levels go out through relaxed atomics, so a running engine can read them without a
// lock. parseRolePortLists must run after a project is loaded, or the trim keys act on the
// previous ports.
int gTweeterPorts[3] = {7, 8, 9};
float gLastTrim = 1.0f;
int gRequestedProfile = 0;
HHOOK gPlayerHook = nullptr;

namespace {

// Step factors (+-2 dB, +-1 dB) in double; each product is rounded to float before its limit.
constexpr double kMinus2Db = 0.794328234;
constexpr double kPlus2Db = 1.25892541;
constexpr double kMinus1Db = 0.891250938;
constexpr double kPlus1Db = 1.12201845;

constexpr double kMasterGainMuteBelow = 0.003;
// As a level this is about -6 dB. Four steps up from here reach the limit: 0.629, 0.792, 0.998,
// then 1.256, which is stored as 1.0.
constexpr float kQlmGainDefault = 0.5f;

// One step key: its factor and its limit. A product beyond `threshold` (below it for a key that
// lowers, above it otherwise) is stored as `limit`; the test is made on the product rounded to
// float, against the threshold in double, and is strict.
struct TrimStep {
  double factor;
  bool lowers;
  double threshold;
  float limit;
};
constexpr TrimStep kTrimDown2Db{kMinus2Db, true, 0.1, 0.1f};
constexpr TrimStep kTrimUp2Db{kPlus2Db, false, 10.0, 10.0f};
// The threshold lies slightly above the limit, so the tenth step down from 1.0, about 0.31623,
// counts as beyond and lands exactly on -10 dB instead of on a rounded neighbour.
constexpr TrimStep kTweeterDown{kMinus1Db, true, 0.3163, 0.31622776f};
constexpr TrimStep kTweeterUp{kPlus1Db, false, 3.163, 3.1622777f};
constexpr TrimStep kQlmUp{kPlus2Db, false, 1.0, 1.0f};
constexpr TrimStep kQlmDown{kMinus2Db, true, 0.1, 0.1f};

// What differs between the three dialogs.
struct KeyHookConfig {
  HWND* dialog;                      // the dialog's handle global
  UINT_PTR profileTimer;
  int volumeCeiling;
  const char* rearDownFormat;
  const char* rearUpFormat;
  double qlmLogGuard;                // added to the QLM gain before its logarithm
  std::span<const UINT_PTR> startTimers;  // pending starts a digit key cancels
};

// These arrays need static storage, because the span in KeyHookConfig keeps only a pointer and a
// length.
constexpr UINT_PTR kSystemDesignStartTimers[] = {kDialogStartTimer};
constexpr UINT_PTR kPlayerStartTimers[] = {kDialogStartTimer, kPlayerEngineStartTimer};
constexpr UINT_PTR kWavePlayerStartTimers[] = {kWavePlayerSongTimer, kDialogStartTimer};

// The configuration holds the address of the handle global, not the handle, so the hook sees a
// dialog that opens or closes later.
const KeyHookConfig kSystemDesignHook{&gSystemDesignDialog, kProfileTimer, kSystemDesignVolumeCeiling,
                                      "REA %d,%d,%d,%d %.0f DOWN", "REA %d,%d,%d,%d %.0f UP", 0.000001,
                                      kSystemDesignStartTimers};
const KeyHookConfig kPlayerHook{&gPlayerDialog, kProfileTimer, kPlayerVolumeCeiling,
                                "REAR %d,%d,%d,%d %.0f DOWN", "REAR %d,%d,%d,%d %.0f UP", 0.0001,
                                kPlayerStartTimers};
const KeyHookConfig kWavePlayerHook{&gWavePlayerDialog, kWavePlayerProfileTimer, kPlayerVolumeCeiling,
                                    "REAR %d,%d,%d,%d %.0f DOWN", "REAR %d,%d,%d,%d %.0f UP", 0.0001,
                                    kWavePlayerStartTimers};

float stepValue(float value, const TrimStep& step) {
  const float next = static_cast<float>(static_cast<double>(value) * step.factor);
  const bool beyond = step.lowers ? next < step.threshold : next > step.threshold;
  return beyond ? step.limit : next;
}

// Steps the trims of every listed output (an output listed twice is stepped twice).
void stepGroup(std::span<const int> ports, const TrimStep& step) {
  for (int port : ports) {
    if (port < 1 || port > kOutputTrimCount) continue;
    // Load and store are two separate operations, so a second thread writing trims at the same
    // time could lose a step. Keep the writers on one thread.
    std::atomic<float>& trim = gOutputTrims[port - 1];
    const float next = stepValue(trim.load(std::memory_order_relaxed), step);
    trim.store(next, std::memory_order_relaxed);
    // After the loop this holds the trim of the last valid port in the list, and that is the one
    // level the title shows for the whole group.
    gLastTrim = next;
  }
}

// Needs a positive trim. The limits in the step table keep it so: 0.1 gives -20 dB and 10.0 gives
// +20 dB.
double lastTrimDb() { return 20.0 * std::log10(static_cast<double>(gLastTrim)); }

void showTitle(HWND dialog, const char* text) { SetWindowTextA(dialog, text); }

// The dialog's own ceiling is applied first; setVolumePosition then applies the general range as
// well.
void stepVolume(HWND dialog, const KeyHookConfig& config, int delta) {
  int position = pr_file->settings.volumePosition + delta;
  if (position > config.volumeCeiling) position = config.volumeCeiling;
  if (position < 0) position = 0;
  setDialogVolume(dialog, position);
}

void stepRear(HWND dialog, const KeyHookConfig& config, bool up) {
  stepGroup(gRearPorts, up ? kTrimUp2Db : kTrimDown2Db);
  char text[96];
  // Both formats of a configuration must take four ints and then a double, since the argument list
  // is shared.
  std::snprintf(text, sizeof text, up ? config.rearUpFormat : config.rearDownFormat, gRearPorts[0], gRearPorts[1],
                gRearPorts[2], gRearPorts[3], lastTrimDb());
  showTitle(dialog, text);
}

void stepTweeters(HWND dialog, bool up) {
  stepGroup(gTweeterPorts, up ? kTweeterUp : kTweeterDown);
  char text[96];
  std::snprintf(text, sizeof text, up ? "TWE %d,%d,%d  %.0f UP" : "TWE %d,%d,%d %.0f DOWN", gTweeterPorts[0],
                gTweeterPorts[1], gTweeterPorts[2], lastTrimDb());
  showTitle(dialog, text);
}

void stepSubs(HWND dialog, bool up) {
  stepGroup(gSubPorts, up ? kTrimUp2Db : kTrimDown2Db);
  char text[96];
  std::snprintf(text, sizeof text, up ? "SUB %d, %d, %.1f UP" : "SUB %d, %d, %.1f DOWN", gSubPorts[0], gSubPorts[1],
                lastTrimDb());
  showTitle(dialog, text);
}

void stepQlmGain(HWND dialog, const KeyHookConfig& config, bool up) {
  const float gain = stepValue(liveQlmGain(), up ? kQlmUp : kQlmDown);
  setLiveQlmGain(gain);
  char text[64];
  std::snprintf(text, sizeof text, up ? "QLM %.1fdB UP" : "QLM %.1fdB DOWN",
                20.0 * std::log10(static_cast<double>(gain) + config.qlmLogGuard));
  showTitle(dialog, text);
}

// The master volume keeps its position. The title gets a literal 0.0 because a trim of 1.0 is 0
// dB.
void resetLevels(HWND dialog) {
  setLiveQlmGain(kQlmGainDefault);
  resetOutputTrims();
  char text[64];
  std::snprintf(text, sizeof text, "SUB %d, %d, %.1f RESET", gSubPorts[0], gSubPorts[1], 0.0);
  showTitle(dialog, text);
}

// A digit asks for a profile: no pending start may fire before the profile timer, and the
// running flag goes to 0 so the streaming threads end before the load.
void requestProfile(HWND dialog, const KeyHookConfig& config, int digit) {
  gRequestedProfile = digit;
  for (UINT_PTR timer : config.startTimers) KillTimer(dialog, timer);
  // Setting a timer that is already pending restarts its delay, so of two digits typed quickly the
  // later one decides which profile loads.
  SetTimer(dialog, config.profileTimer, kProfileTimerDelayMs, nullptr);
  stopEngine();
}

// The direction is not the same across key pairs: HOME and INSERT lower, while END and DELETE
// raise.
void handleKey(HWND dialog, const KeyHookConfig& config, WPARAM key) {
  switch (key) {
    case VK_UP: stepVolume(dialog, config, kVolumeKeyStep); break;
    case VK_DOWN: stepVolume(dialog, config, -kVolumeKeyStep); break;
    case VK_LEFT: stepRear(dialog, config, false); break;
    case VK_RIGHT: stepRear(dialog, config, true); break;
    case VK_HOME: stepTweeters(dialog, false); break;
    case VK_END: stepTweeters(dialog, true); break;
    case VK_PRIOR: stepQlmGain(dialog, config, true); break;
    case VK_NEXT: stepQlmGain(dialog, config, false); break;
    case VK_ESCAPE: resetLevels(dialog); break;
    case VK_INSERT: stepSubs(dialog, false); break;
    case VK_DELETE: stepSubs(dialog, true); break;
    default:
      // The digit row's virtual key codes equal the characters '0' to '9'. Numeric keypad digits
      // have other codes and do nothing here. Digit 0 is later mapped to the last profile slot by
      // handleProfileTimer.
      if (key >= '0' && key <= '9') requestProfile(dialog, config, static_cast<int>(key - '0'));
      break;
  }
}

LRESULT runKeyHook(const KeyHookConfig& config, int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  HWND dialog = *config.dialog;
  // A negative code must be passed on untouched. A held key repeats WM_KEYDOWN, so it keeps
  // stepping.
  if (code >= 0 && gModalDialogOpen == 0 && dialog && msg && msg->message == WM_KEYDOWN)
    handleKey(dialog, config, msg->wParam);
  return CallNextHookEx(gPlayerHook, code, wParam, lParam);
}

}  // namespace

// One position is 1 dB and position 51 is unity gain. Position 57 gives about 1.995, and position
// 1 gives 0.00316, which still sounds; position 0 gives 0.00282, falls under the mute limit and
// becomes exactly 0.
float masterGainForPosition(int position) {
  const float gain = static_cast<float>(std::pow(10.0, (position - 51) * 0.05));
  return gain < kMasterGainMuteBelow ? 0.0f : gain;
}

void setVolumePosition(int position) {
  if (position < 0) position = 0;
  if (position > kVolumePositionMax) position = kVolumePositionMax;
  // The test tone reads the position on an audio thread: one aligned 32-bit store.
  std::atomic_ref<std::int32_t>(pr_file->settings.volumePosition).store(position, std::memory_order_relaxed);
  gMasterGain.store(masterGainForPosition(position), std::memory_order_relaxed);
}

void setDialogVolume(HWND dialog, int position) {
  setVolumePosition(position);
  // Uses the stored position, which setVolumePosition may have limited, so the bar cannot disagree
  // with the gain.
  SetScrollPos(GetDlgItem(dialog, kVolumeBar), SB_CTL, pr_file->settings.volumePosition, TRUE);
  // Setting the text makes the read-out repaint, and the frame then draws position and gain from
  // the stored values. They must therefore be stored before this call.
  SetDlgItemTextA(dialog, kGainReadout, "");
}

void resetOutputTrims() {
  for (auto& trim : gOutputTrims) trim.store(1.0f, std::memory_order_relaxed);
}

// Reads at most `size` characters, so the field needs no terminator. The result is always a usable
// port: " 12" gives 12, while text without a leading number, zero or a negative number gives 1,
// and too large a number gives kOutputTrimCount.
int parseRolePort(const char* text, int size) {
  int i = 0;
  while (i < size && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  // Further digits are consumed but not added once the value passes 1000, so a long digit string
  // cannot overflow: "12345678" stops at 1234 and is then limited.
  for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= 1000) value = value * 10 + (text[i] - '0');  // beyond 16 already: only the sign matters
  if (negative) value = -value;
  if (value < 1) return 1;
  if (value > kOutputTrimCount) return kOutputTrimCount;
  return static_cast<int>(value);
}

// The position in portAssignments fixes the role: 0 to 3 rear, 4 to 6 tweeters, then pairs from 8,
// 10 and 12 for QLM source, subs and meter marks. Entry 7 is not read here.
void parseRolePortLists() {
  const auto& texts = pr_file->settings.portAssignments;
  auto port = [&](int index) { return parseRolePort(texts[index], static_cast<int>(sizeof texts[index])); };
  for (int k = 0; k < 4; ++k) gRearPorts[k] = port(k);
  for (int k = 0; k < 3; ++k) gTweeterPorts[k] = port(4 + k);
  for (int k = 0; k < 2; ++k) {
    gQlmSourcePorts[k] = port(8 + k);
    gSubPorts[k] = port(10 + k);
    gMeterMarkPorts[k] = port(12 + k);
  }
}

// A hook procedure gets no user data, so each dialog needs its own function to bind its
// configuration.
LRESULT CALLBACK systemDesignKeyHook(int code, WPARAM wParam, LPARAM lParam) {
  return runKeyHook(kSystemDesignHook, code, wParam, lParam);
}

LRESULT CALLBACK playerKeyHook(int code, WPARAM wParam, LPARAM lParam) {
  return runKeyHook(kPlayerHook, code, wParam, lParam);
}

LRESULT CALLBACK wavePlayerKeyHook(int code, WPARAM wParam, LPARAM lParam) {
  return runKeyHook(kWavePlayerHook, code, wParam, lParam);
}

bool installPlayerKeyHook(HOOKPROC hook) {
  // Without this the old handle would be lost and its hook would stay in the chain, handling the
  // same key a second time.
  removePlayerKeyHook();
  // The hook covers only the calling thread, so install it from the thread that runs the dialog.
  gPlayerHook = SetWindowsHookExA(WH_MSGFILTER, hook, nullptr, GetCurrentThreadId());
  return gPlayerHook != nullptr;
}

void removePlayerKeyHook() {
  if (!gPlayerHook) return;
  UnhookWindowsHookEx(gPlayerHook);
  // Clearing the handle makes a second removal harmless, as when a close is followed by the
  // window's destruction.
  gPlayerHook = nullptr;
}
