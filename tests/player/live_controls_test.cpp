// The live controls and the players' keyboard shortcuts: the master-gain rule, the role port
// parse rule, and the key hooks of the three player dialogs operated with real key presses on a
// probe dialog that carries the controls the hooks use (the gain read-out and the volume bar), under
// a message loop that hands keys to the open player dialog as the program's main loop does.
#include <gtest/gtest.h>

#include "../engine/engine_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/record_defaults.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/engine.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "player/live_controls.h"
#include "player/meters.h"
#include "testkit/testkit.h"

namespace {

constexpr int kFocusButton = 1;
constexpr int kModalOk = 1;
constexpr UINT kOpenModalMessage = WM_APP + 1;

const platform::ResourceRegistrar kResources{[] {
  using namespace platform;
  registerDialogTemplate({"LiveKeysProbe", "Player Control", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 180, 60,
                          "Times New Roman", 10,
                          {ltext("", kGainReadout, 4, 4, 80, 12), scrollBar(kVolumeBar, 4, 20, 170, 10),
                           pushButton("Play", kFocusButton, 4, 36, 50, 14)}});
  registerDialogTemplate({"LiveKeysModal", "Copy Speaker Control", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 200, 0, 100,
                          40, "Times New Roman", 10, {defPushButton("Done", kModalOk, 20, 10, 50, 14)}});
}};

// What differs between the three dialogs, as a person sees it.
struct Configuration {
  const char* name;
  HOOKPROC hook;
  HWND* dialogGlobal;
  int volumeCeiling;
  const char* rearLabel;
  UINT_PTR profileTimer;
  std::vector<UINT_PTR> startTimers;    // pending when the digit is pressed, must never fire
  std::vector<UINT_PTR> otherTimers;    // pending as well, still fire
};

void PrintTo(const Configuration& c, std::ostream* os) { *os << c.name; }

const Configuration kConfigurations[] = {
    {"SystemDesign", systemDesignKeyHook, &gSystemDesignDialog, 66, "REA", 10111, {5040}, {}},
    {"Player", playerKeyHook, &gPlayerDialog, 63, "REAR", 10111, {5040, 5044}, {}},
    {"WavePlayer", wavePlayerKeyHook, &gWavePlayerDialog, 63, "REAR", 5045, {2005, 5040}, {5044}},
};

const Configuration* gProbeConfiguration = nullptr;
std::vector<UINT_PTR> gFiredTimers;  // user-interface thread; read through ui.run

INT_PTR CALLBACK modalProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wParam) == kModalOk) EndDialog(dialog, IDOK);
  return FALSE;
}

// Stands in for a player dialog: installs its hook, keeps its handle global, and records the
// timers that fire (each killed first, as the dialogs do).
INT_PTR CALLBACK probeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      *gProbeConfiguration->dialogGlobal = dialog;
      SetScrollRange(GetDlgItem(dialog, kVolumeBar), SB_CTL, 0, kVolumePositionMax, FALSE);
      SetScrollPos(GetDlgItem(dialog, kVolumeBar), SB_CTL, pr_file->settings.volumePosition, FALSE);
      installPlayerKeyHook(gProbeConfiguration->hook);
      return TRUE;
    case WM_TIMER:
      KillTimer(dialog, wParam);
      gFiredTimers.push_back(wParam);
      return TRUE;
    case kOpenModalMessage:
      DialogBoxParamA(nullptr, "LiveKeysModal", dialog, modalProc, 0);
      return TRUE;
    case WM_DESTROY:
      removePlayerKeyHook();
      *gProbeConfiguration->dialogGlobal = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

// The program's main loop hands keys to the open player dialog this way.
int playerMessageLoop() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (gSystemDesignDialog && IsDialogMessageA(gSystemDesignDialog, &msg)) continue;
    if (gPlayerDialog && IsDialogMessageA(gPlayerDialog, &msg)) continue;
    if (gWavePlayerDialog && IsDialogMessageA(gWavePlayerDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

float trim(int port) { return gOutputTrims[port - 1].load(); }

// ---- Rules without a dialog ----------------------------------------------------------------------

TEST(MasterGainRule, MutesOnlyPositionZeroAndFollowsTheDecibelScale) {
  struct Case {
    int position;
    float gain;
  };
  // 10^((p - 51) / 20); -51 dB (0.0028184) is below the 0.003 floor, -50 dB is not.
  const Case cases[] = {{0, 0.0f}, {1, 0.0031623f}, {9, 0.0079433f}, {24, 0.044668f}, {51, 1.0f}, {66, 5.6234f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(masterGainForPosition(c.position), c.gain, c.gain * 1e-5);
    if (c.position > 0) {
      EXPECT_EQ(masterGainForPosition(c.position), static_cast<float>(std::pow(10.0, (c.position - 51) / 20.0)));
    }
  }
}

TEST(RolePortParse, ReadsTheLeadingNumberAndLimitsItToAPort) {
  struct Case {
    const char* text;
    int port;
  };
  const Case cases[] = {{"3", 3},    {"16", 16}, {"17", 16},  {"0", 1},   {"", 1},     {"abc", 1},  {" 12x", 12},
                        {"+7", 7},   {"-5", 1},  {"-0", 1},   {"5 6", 5}, {"x5", 1},   {"0009", 9}, {"\t4", 4},
                        {"99999999999999999999", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char slot[kPortAssignmentSize] = {};
    std::memcpy(slot, c.text, std::min(std::strlen(c.text), sizeof slot));  // the last case fills the slot
    EXPECT_EQ(parseRolePort(slot, sizeof slot), c.port);
  }
}

// ---- The hooks on a probe dialog -----------------------------------------------------------------

// A probe dialog of one configuration on a user-interface thread of its own.
struct ProbeDialog {
  void open(const Configuration& configuration) {
    gFiredTimers.clear();
    gProbeConfiguration = &configuration;
    ui.start(playerMessageLoop);
    ui.run([this] {
      dialog = CreateDialogParamA(nullptr, "LiveKeysProbe", nullptr, probeProc, 0);
      SetFocus(GetDlgItem(dialog, kFocusButton));
    });
  }
  void close() {
    ui.run([this] { DestroyWindow(dialog); });
    ui.stop();
  }
  void press(UINT vk, int times = 1) {
    for (int i = 0; i < times; ++i) ui.key(vk);
  }

  testkit::UiThread ui;
  HWND dialog = nullptr;
};

class LiveKeys : public ::testing::TestWithParam<Configuration> {
 protected:
  static void SetUpTestSuite() { pr_file = static_cast<ProjectRecord*>(std::calloc(1, sizeof(ProjectRecord))); }
  static void TearDownTestSuite() {
    std::free(pr_file);
    pr_file = nullptr;
  }

  void SetUp() override {
    resetProjectSettings(pr_file);
    parseRolePortLists();
    resetOutputTrims();
    setVolumePosition(kVolumePositionDefault);
    gModalDialogOpen = 0;
    gAudioRunning = 0;
    gLastTrim = 1.0f;
    gRequestedProfile = -1;
    probe.open(GetParam());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(gPlayerHook, nullptr);
  }
  void TearDown() override {
    probe.close();
    EXPECT_EQ(gPlayerHook, nullptr);
  }

  std::string title() const { return ui.text(dialog); }
  int volumeBar() const { return GetScrollPos(GetDlgItem(dialog, kVolumeBar), SB_CTL); }
  void press(UINT vk, int times = 1) { probe.press(vk, times); }
  std::vector<UINT_PTR> firedTimers() {
    std::vector<UINT_PTR> fired;
    ui.run([&] { fired = gFiredTimers; });
    return fired;
  }
  std::string rear(const char* rest) const { return std::string(GetParam().rearLabel) + rest; }

  ProbeDialog probe;
  testkit::UiThread& ui = probe.ui;
  HWND& dialog = probe.dialog;
};

INSTANTIATE_TEST_SUITE_P(Dialogs, LiveKeys, ::testing::ValuesIn(kConfigurations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveKeys, UpAndDownStepTheVolumeBarTheGainAndRepaintTheReadout) {
  ui.run([this] { SetDlgItemTextA(dialog, kGainReadout, "old"); });
  press(VK_UP, 5);
  EXPECT_EQ(pr_file->settings.volumePosition, 24);  // -27 dB
  EXPECT_EQ(volumeBar(), 24);
  EXPECT_NEAR(gMasterGain.load(), 0.044668f, 1e-6f);
  EXPECT_EQ(ui.text(dialog, kGainReadout), "");
  EXPECT_EQ(title(), "Player Control");  // the volume keys leave the title alone

  // The ceiling: 66 in System Design, 63 in the other two, which also pull 64..66 down to 63.
  const int ceiling = GetParam().volumeCeiling;
  for (int start : {60, 62, 64, 66}) {
    SCOPED_TRACE(start);
    ui.run([this, start] { setDialogVolume(dialog, start); });
    press(VK_UP);
    EXPECT_EQ(pr_file->settings.volumePosition, std::min(start + 3, ceiling));
    EXPECT_EQ(volumeBar(), std::min(start + 3, ceiling));
    EXPECT_EQ(gMasterGain.load(), masterGainForPosition(std::min(start + 3, ceiling)));
  }
  for (int start : {0, 2, 3}) {
    SCOPED_TRACE(start);
    ui.run([this, start] { setDialogVolume(dialog, start); });
    press(VK_DOWN);
    EXPECT_EQ(pr_file->settings.volumePosition, std::max(start - 3, 0));
    EXPECT_EQ(volumeBar(), std::max(start - 3, 0));
  }
  EXPECT_EQ(gMasterGain.load(), 0.0f);  // position 0 is silence
}

TEST_P(LiveKeys, LeftAndRightStepTheRearOutputsByTwoDecibelsWithinTwenty) {
  press(VK_LEFT);
  for (int port : {3, 4, 5, 6}) EXPECT_FLOAT_EQ(trim(port), 0.79432821f) << port;
  for (int port : {1, 2, 7, 16}) EXPECT_EQ(trim(port), 1.0f) << port;
  EXPECT_EQ(title(), rear(" 3,4,5,6 -2 DOWN"));
  press(VK_LEFT, 9);
  EXPECT_EQ(title(), rear(" 3,4,5,6 -20 DOWN"));
  EXPECT_NEAR(trim(3), 0.1f, 1e-7f);
  press(VK_LEFT);
  for (int port : {3, 4, 5, 6}) EXPECT_EQ(trim(port), 0.1f) << port;  // the limit, stored exactly
  EXPECT_EQ(title(), rear(" 3,4,5,6 -20 DOWN"));

  press(VK_RIGHT, 21);
  for (int port : {3, 4, 5, 6}) EXPECT_EQ(trim(port), 10.0f) << port;
  EXPECT_EQ(title(), rear(" 3,4,5,6 20 UP"));
}

TEST_P(LiveKeys, HomeAndEndStepTheTweetersByOneDecibelWithinTen) {
  press(VK_END, 10);
  for (int port : {7, 8, 9}) EXPECT_EQ(trim(port), 3.1622775f) << port;
  EXPECT_EQ(title(), "TWE 7,8,9  10 UP");
  press(VK_END);
  for (int port : {7, 8, 9}) EXPECT_EQ(trim(port), 3.1622777f) << port;
  EXPECT_EQ(title(), "TWE 7,8,9  10 UP");

  press(VK_HOME);
  EXPECT_EQ(title(), "TWE 7,8,9 9 DOWN");
  press(VK_HOME, 30);
  for (int port : {7, 8, 9}) EXPECT_EQ(trim(port), 0.31622776f) << port;
  EXPECT_EQ(title(), "TWE 7,8,9 -10 DOWN");
  for (int port : {3, 10}) EXPECT_EQ(trim(port), 1.0f) << port;
}

TEST_P(LiveKeys, InsertAndDeleteStepTheSubsAndEscResetsEveryLevel) {
  press(VK_INSERT);
  EXPECT_FLOAT_EQ(trim(1), 0.79432821f);
  EXPECT_FLOAT_EQ(trim(2), 0.79432821f);
  EXPECT_EQ(title(), "SUB 1, 2, -2.0 DOWN");
  press(VK_DELETE, 2);
  EXPECT_EQ(title(), "SUB 1, 2, 2.0 UP");
  press(VK_DELETE, 20);
  EXPECT_EQ(trim(1), 10.0f);
  EXPECT_EQ(title(), "SUB 1, 2, 20.0 UP");

  press(VK_LEFT);
  press(VK_PRIOR);
  press(VK_UP);
  press(VK_ESCAPE);
  for (int port = 1; port <= 16; ++port) EXPECT_EQ(trim(port), 1.0f) << port;
  EXPECT_EQ(liveQlmGain(), 0.5f);
  EXPECT_EQ(pr_file->settings.volumePosition, 12);  // Esc leaves the volume alone
  EXPECT_EQ(title(), "SUB 1, 2, 0.0 RESET");
}

TEST_P(LiveKeys, PageUpAndDownStepTheQlmGainWithinTwentyDecibels) {
  struct Step {
    UINT key;
    const char* title;
    float gain;
  };
  // From 0.5 (-6 dB) in 2 dB steps; the fourth press meets the 0 dB ceiling.
  const Step ups[] = {{VK_PRIOR, "QLM -4.0dB UP", 0.62946f},
                      {VK_PRIOR, "QLM -2.0dB UP", 0.79245f},
                      {VK_PRIOR, "QLM -0.0dB UP", 0.99763f},
                      {VK_PRIOR, "QLM 0.0dB UP", 1.0f}};
  for (const Step& s : ups) {
    SCOPED_TRACE(s.title);
    press(s.key);
    EXPECT_EQ(title(), s.title);
    EXPECT_NEAR(liveQlmGain(), s.gain, 1e-5f);
  }
  EXPECT_EQ(liveQlmGain(), 1.0f);
  press(VK_ESCAPE);
  press(VK_NEXT, 6);
  EXPECT_GT(liveQlmGain(), 0.1f);
  press(VK_NEXT);
  EXPECT_EQ(liveQlmGain(), 0.1f);  // the seventh press meets the floor
  EXPECT_EQ(title(), "QLM -20.0dB DOWN");
}

TEST_P(LiveKeys, GroupsFollowTheParsedRoleTexts) {
  // Output 3 listed twice among the rear outputs, and output 7 both a rear and a tweeter output.
  std::strcpy(pr_file->settings.portAssignments[0], "3");
  std::strcpy(pr_file->settings.portAssignments[1], "3");
  std::strcpy(pr_file->settings.portAssignments[2], "7");
  std::strcpy(pr_file->settings.portAssignments[3], "junk");
  parseRolePortLists();
  press(VK_LEFT);
  EXPECT_NEAR(20.0 * std::log10(trim(3)), -4.0, 1e-5);  // stepped twice by one press
  EXPECT_EQ(title(), rear(" 3,3,7,1 -2 DOWN"));          // "junk" names output 1
  press(VK_RIGHT, 30);
  EXPECT_EQ(trim(7), 10.0f);
  press(VK_END);
  EXPECT_EQ(trim(7), 3.1622777f);  // the tweeter limit, not the rear one
}

TEST_P(LiveKeys, ShiftAndAutoRepeatCountAltAndKeypadDigitsDoNothing) {
  ui.keyDown(VK_SHIFT);
  press(VK_UP);
  ui.keyUp(VK_SHIFT);
  EXPECT_EQ(pr_file->settings.volumePosition, 12);

  ui.keyDown(VK_LEFT);  // held: the repeats arrive as further key-downs
  ui.keyDown(VK_LEFT);
  ui.keyDown(VK_LEFT);
  ui.keyUp(VK_LEFT);
  EXPECT_EQ(title(), rear(" 3,4,5,6 -6 DOWN"));

  ui.keyDown(VK_MENU);
  press(VK_UP);
  press(VK_ESCAPE);
  ui.keyUp(VK_MENU);
  press(VK_NUMPAD0 + 3);
  EXPECT_EQ(pr_file->settings.volumePosition, 12);
  EXPECT_NEAR(20.0 * std::log10(trim(3)), -6.0, 1e-5);
  EXPECT_EQ(gRequestedProfile, -1);
  ui.advance(1000);
  EXPECT_TRUE(firedTimers().empty());
}

TEST_P(LiveKeys, NothingHappensWhileAModalDialogIsOpenOrTheDialogIsClosed) {
  ui.run([this] { SetWindowTextA(dialog, "before"); });
  gModalDialogOpen = 1;
  for (UINT key : {UINT{VK_UP}, UINT{VK_LEFT}, UINT{VK_END}, UINT{VK_PRIOR}, UINT{VK_INSERT}, UINT{VK_ESCAPE}, UINT{'5'}})
    press(key);
  gModalDialogOpen = 0;
  HWND saved = *GetParam().dialogGlobal;
  *GetParam().dialogGlobal = nullptr;
  press(VK_UP);
  *GetParam().dialogGlobal = saved;

  EXPECT_EQ(title(), "before");
  EXPECT_EQ(pr_file->settings.volumePosition, kVolumePositionDefault);
  for (int port = 1; port <= 16; ++port) EXPECT_EQ(trim(port), 1.0f) << port;
  EXPECT_EQ(liveQlmGain(), 0.5f);
  EXPECT_EQ(gRequestedProfile, -1);
  ui.advance(1000);
  EXPECT_TRUE(firedTimers().empty());
}

// Modal loops (a dialog run from the player, a message box) call the same filter, so the keys
// keep working there unless gModalDialogOpen says otherwise.
TEST_P(LiveKeys, KeysActInsideModalLoops) {
  ui.expectDialog("LiveKeysModal");
  ui.post(dialog, kOpenModalMessage);
  ui.waitIdle();
  ASSERT_NE(ui.modalDialog(), nullptr);
  press(VK_INSERT);
  EXPECT_EQ(title(), "SUB 1, 2, -2.0 DOWN");
  ui.clickControl(ui.modalDialog(), kModalOk);
  EXPECT_EQ(ui.modalDialog(), nullptr);

  // A message box's loop hands its keys to the filter with MSGF_MESSAGEBOX: Esc there resets.
  ui.run([this] {
    MSG msg{dialog, WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
    CallMsgFilterA(&msg, MSGF_MESSAGEBOX);
  });
  EXPECT_EQ(trim(1), 1.0f);
  EXPECT_EQ(title(), "SUB 1, 2, 0.0 RESET");
}

TEST_P(LiveKeys, DigitStopsPlayingCancelsPendingStartsAndSetsTheProfileTimer) {
  const Configuration& c = GetParam();
  gAudioRunning = 1;
  ui.run([&] {
    for (UINT_PTR id : c.startTimers) SetTimer(dialog, id, 100, nullptr);
    for (UINT_PTR id : c.otherTimers) SetTimer(dialog, id, 100, nullptr);
  });
  press('7');
  EXPECT_EQ(gRequestedProfile, 7);
  EXPECT_EQ(gAudioRunning.load(), 0);
  ui.advance(190);
  EXPECT_EQ(firedTimers(), c.otherTimers);  // none of the start timers
  ui.advance(20);
  std::vector<UINT_PTR> expected = c.otherTimers;
  expected.push_back(c.profileTimer);
  EXPECT_EQ(firedTimers(), expected);

  press('0');  // the tenth profile slot; also while stopped
  EXPECT_EQ(gRequestedProfile, 0);
  ui.advance(250);
  expected.push_back(c.profileTimer);
  EXPECT_EQ(firedTimers(), expected);
  EXPECT_EQ(title(), "Player Control");  // digits show nothing
}

TEST(LiveKeyHook, InstallReplacesAndRemoveIsIdempotent) {
  testkit::UiThread ui;
  ui.start();
  ui.run([] {
    ASSERT_TRUE(installPlayerKeyHook(playerKeyHook));
    HHOOK first = gPlayerHook;
    ASSERT_TRUE(installPlayerKeyHook(systemDesignKeyHook));
    EXPECT_NE(gPlayerHook, first);
    EXPECT_FALSE(UnhookWindowsHookEx(first));  // already removed by the second install
    removePlayerKeyHook();
    EXPECT_EQ(gPlayerHook, nullptr);
    removePlayerKeyHook();
    EXPECT_EQ(gPlayerHook, nullptr);
  });
  ui.stop();
}

// ---- What the keys do to the engine's output ---------------------------------------------------

// The output convolution scales each output by gMasterGain x its trim: one block of an impulse
// through unit single-tap filters shows each output's level after the keys, in dB against the
// level of the same block at 0 dB.
class KeysOnEngineOutput : public enginetest::EngineRecords {
 protected:
  static constexpr int kOutputs[] = {1, 3, 7, 11};  // a sub, a rear, a tweeter and an unlisted output
  static constexpr float kImpulse = 1.0e6f;         // 24-bit units; truncation costs under 1e-5 dB

  void SetUp() override {
    EngineRecords::SetUp();
    parseRolePortLists();
    for (int output : kOutputs) {
      gRoutingMatrix.routes[0][output - 1] = 1;
      std::vector<double> taps(8 * gBlockSize, 0.0);
      taps[0] = 1.0;
      enginetest::setFilterTaps(output, taps);
    }
    prepareEngineBlock();
  }

  // Level in dB of each of kOutputs relative to the impulse.
  std::vector<double> levelsDb() {
    clearEngineDspState();
    for (int p = 1; p <= 9; ++p) std::fill_n(inputPortBuffer(p), 2 * gBlockSize, 0.0f);
    inputPortBuffer(1)[0] = kImpulse;
    inputSpectrumBlock(false);
    inputSpectrumBlock(true);
    outputConvolutionBlock(false);
    outputConvolutionBlock(true);
    std::vector<double> levels;
    for (int output : kOutputs) levels.push_back(20.0 * std::log10(gOutputFrames[output - 1] / 256.0 / kImpulse));
    return levels;
  }
};

TEST_F(KeysOnEngineOutput, KeysChangeTheLevelEachOutputPlays) {
  ProbeDialog probe;
  probe.open(kConfigurations[1]);
  probe.ui.run([&] { setDialogVolume(probe.dialog, 51); });  // 0 dB
  for (double level : levelsDb()) EXPECT_NEAR(level, 0.0, 1e-4);

  probe.press(VK_DOWN, 2);    // master -6 dB
  probe.press(VK_LEFT, 3);    // rear -6 dB
  probe.press(VK_END, 2);     // tweeters +2 dB
  probe.press(VK_INSERT);     // subs -2 dB
  std::vector<double> levels = levelsDb();
  const double expected[] = {-8.0, -12.0, -4.0, -6.0};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(levels[k], expected[k], 1e-3) << "output " << kOutputs[k];

  probe.press(VK_ESCAPE);     // trims back to 0 dB, the volume stays
  for (double level : levelsDb()) EXPECT_NEAR(level, -6.0, 1e-3);
  probe.press(VK_DOWN, 20);   // position 0: silence
  for (int output : kOutputs) {
    levelsDb();
    EXPECT_EQ(gOutputFrames[output - 1], 0) << output;
  }
  probe.close();
}

}  // namespace
