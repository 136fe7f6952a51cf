// The automatic start as it runs at launch: the frame's timers on the virtual clock, the channel
// buttons and Play that "System Design + Player" receives, the windows it opens, the title, the
// refused projects with their messages, and saved projects played on the virtual card.
#include "../core/program_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "../player/player_fixture.h"
#include "app/autostart.h"
#include "engine/engine.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"
#include "app/frame.h"
#include "app/window_management.h"
#include "resources/system_design_dialog.h"

using namespace programtest;
using namespace system_design_dialog;
using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

namespace {

// ---- What the chain does, seen from the windows it talks to -------------------------------------

// Entries "<ms since the log started> <who> <id>": "frame" for a chain timer of the frame, the
// template name for a command (second parameter 0) or a timer a dialog received. Written on the
// user-interface thread, read by the test while the program is idle.
std::vector<std::string> gChainLog;
std::int64_t gLogStartMs = 0;
WNDPROC gFrameProcedure = nullptr;
std::map<HWND, DLGPROC> gDialogProcedures;
bool gForwardChainMessages = false;  // let the dialogs act on the buttons and their start timers

void logEntry(const std::string& who, UINT_PTR id) {
  gChainLog.push_back(std::to_string(platform::clockNowMs() - gLogStartMs) + " " + who + " " + std::to_string(id));
}

LRESULT CALLBACK frameRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam >= kAutostartTimerId && wParam <= kAutostartPlayTimerId) logEntry("frame", wParam);
  return CallWindowProcA(gFrameProcedure, hwnd, msg, wParam, lParam);
}

bool isChainCommand(WPARAM id) { return id == kPlayCommand || (id >= kFirstChannelButton && id <= kLastChannelButton); }

// Stands in front of a dialog's own procedure: logs the menu-style commands and the timers it
// gets. Unless forwarding is on, the buttons and the start timer stop here, so the chain is seen
// on its own, whatever the dialog would do with an empty project.
INT_PTR CALLBACK dialogRecorder(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DLGPROC own = gDialogProcedures[dialog];
  if (msg == WM_COMMAND && lParam == 0 && isChainCommand(wParam)) {
    logEntry(platform::dialogTemplateName(dialog), wParam);
    if (!gForwardChainMessages) return TRUE;
  }
  if (msg == WM_TIMER && wParam == kStartTimerId) {
    logEntry(platform::dialogTemplateName(dialog), wParam);
    if (!gForwardChainMessages) return TRUE;
  }
  return own(dialog, msg, wParam, lParam);
}

void recordFrame(HWND frame) {
  gFrameProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameRecorder)));
}

void recordDialog(HWND dialog) {
  gDialogProcedures[dialog] = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogRecorder));
}

// Empties the log; its time 0 is the moment timer 10100, due in `loadInMs`, loads the project.
void restartLog(std::int64_t loadInMs) {
  gChainLog.clear();
  gLogStartMs = platform::clockNowMs() + loadInMs;
}

// ---- Project files --------------------------------------------------------------------------------

// A project of zeros (every value in range) with its system configuration.
void writeProject(const fs::path& path, std::int32_t systemConfiguration, std::uintmax_t size = sizeof(ProjectRecord)) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, size);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offsetof(ProjectRecord, settings) +
                                          offsetof(ProjectSettings, systemConfiguration)));
  file.write(reinterpret_cast<const char*>(&systemConfiguration), sizeof(systemConfiguration));
}

template <class Value>
void patchSettings(const fs::path& path, std::size_t member, Value value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offsetof(ProjectRecord, settings) + member));
  file.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string titleWith(const std::string& path) { return std::string(kFrameTitle) + " - " + path; }

RECT windowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The buttons "System Design + Player" gets from timer 10101 on, per configuration, and the step
// timer that sends each.
// The channel buttons, by the labels the Player gives their channels.
constexpr WPARAM kFL = kFrontLeftButton, kCC = kCentreButton, kFR = kFrontRightButton, kRL = kRearLeftButton,
                 kSub = kSubButton, kRR = kRearRightButton, kSub2 = kSub2Button, kSL = kSideLeftButton,
                 kSR = kSideRightButton;
const std::vector<WPARAM> kButtonsOf[kSystemConfigurationCount] = {
    {kFL, kFR},                                        // Stereo
    {kFL, kCC, kFR, kRL, kSub, kRR},                   // Home Theatre
    {kFL, kFR, kRL, kRR},                              // Quadro
    {kFL, kCC, kFR, kRL, kSub, kSub2, kRR},            // 5.2 QLM
    {kFL, kCC, kFR, kSL, kSR, kRL, kSub, kSub2, kRR},  // 7.2 QLM
    {kFL, kCC, kFR, kSL, kSR, kRL, kSub, kSub2, kRR},  // 7.2 QLM + CABS
    {kFL, kFR, kSub, kSub2},                           // 2.2 QLM
};

UINT_PTR stepTimerOf(WPARAM button) {
  switch (button) {
    case kFL: return 10101;
    case kCC: return 10102;
    case kFR: return 10103;
    case kRL: return 10104;
    case kSub: return 10105;
    case kRR: return 10106;
    case kSub2: return 10107;
    case kSL: return 10108;
    case kSR: return 10109;
  }
  return 0;
}

// The log of a chain that loads at 0 and then presses `buttons` and Play 500 ms apart.
std::vector<std::string> expectedChain(const std::vector<WPARAM>& buttons) {
  std::vector<std::string> log{"0 frame 10100"};
  int ms = 0;
  for (WPARAM button : buttons) {
    ms += 500;
    log.push_back(std::to_string(ms) + " frame " + std::to_string(stepTimerOf(button)));
    log.push_back(std::to_string(ms) + " ComponentCADSelection " + std::to_string(button));
  }
  ms += 500;
  log.push_back(std::to_string(ms) + " frame 10110");
  log.push_back(std::to_string(ms) + " ComponentCADSelection " + std::to_string(kPlayCommand));
  return log;
}

// The index of the one open layout window: -1 when none is open, 99 when more than one is.
int openLayout() {
  int open = -1;
  for (int layout = 0; layout < 6; ++layout)
    if (gConfigurationWindows[layout] != nullptr) open = open == -1 ? layout : 99;
  return open;
}

// The program's launch with AUTOSTART on, over either the plain program fixture or the one that
// runs the engine on the virtual card.
template <class Base>
class WithAutostart : public Base {
 protected:
  void TearDown() override {
    Base::TearDown();
    gDialogProcedures.clear();
    gForwardChainMessages = false;
  }

  // Starts the program with AUTOSTART on and `lastProject`, recording the frame's chain timers
  // from the first moment on.
  void startWithAutostart(const std::string& lastProject, int playerMode = 0) {
    writePreferencesFile(this->directory.path(), [&](PreferencesRecord& r) {
      r.autostart = 1;
      r.playerMode = playerMode;
      std::snprintf(r.lastProjectPath, sizeof(r.lastProjectPath), "%s", lastProject.c_str());
      r.windowRects[14] = {310, 120, 0, 0};
    });
    this->program.start();
    this->program.run([&] {
      recordFrame(this->program.frame());
      restartLog(100);
    });
  }

  // Runs timer 10100, 100 ms after launch.
  void runLoad() { this->program.advance(100); }
};

using AutostartTest = WithAutostart<ProgramTest>;

}  // namespace

TEST_F(AutostartTest, StereoProjectPressesTheFrontsThenPlayAndShowsThePathInTheTitle) {
  const std::string path = (directory.path() / "Stereo.HIF").string();
  writeProject(path, kConfigStereo);
  startWithAutostart(path);
  EXPECT_EQ(gSystemDesignDialog, nullptr);

  runLoad();
  EXPECT_EQ(openLayout(), kStereoLayout);
  ASSERT_NE(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gSplPlottingWindow, nullptr);
  EXPECT_STREQ(gProfileName, "Stereo.HIF");
  const RECT design = windowRect(gSystemDesignDialog);
  EXPECT_EQ(design.left, gWindowRects[6].x);
  EXPECT_EQ(design.top, gWindowRects[6].y);
  EXPECT_EQ(design.right - design.left, 232);
  EXPECT_EQ(design.bottom - design.top, 678);
  program.run([] { recordDialog(gSystemDesignDialog); });

  // Nothing is pressed before its time; the title changes only with Play.
  program.advance(490);
  EXPECT_EQ(gChainLog, std::vector<std::string>{"0 frame 10100"});
  program.advance(510);
  EXPECT_EQ(program.text(program.frame()), kFrameTitle);
  program.advance(1000);
  EXPECT_EQ(gChainLog, expectedChain(kButtonsOf[kConfigStereo]));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_TRUE(program.messageBoxes().empty());
}

TEST_F(AutostartTest, EachConfigurationOpensItsLayoutAndPressesItsButtonsInOrder) {
  const std::string path = (directory.path() / "System.HIF").string();
  writeProject(path, kConfigStereo);
  startWithAutostart(path);
  runLoad();
  struct Case {
    SystemConfiguration configuration;
    int layout;
  };
  for (const Case& c : {Case{kConfigStereo, kStereoLayout}, Case{kConfigHomeTheatre, kHomeTheatreLayout},
                        Case{kConfigQuadro, kQuadroLayout}, Case{kConfigQlm52, kQlm52Layout},
                        Case{kConfigQlm72, kQlm72Layout}, Case{kConfigQlm72Cabs, kQlm72Layout},
                        Case{kConfigQlm22, kQlm22Layout}}) {
    SCOPED_TRACE(c.configuration);
    // The next launch, in the same process: the same timer WinMain sets.
    writeProject(path, c.configuration);
    program.run([] {
      SetTimer(gFrameWindow, kAutostartTimerId, 100, nullptr);
      restartLog(100);
    });
    runLoad();
    EXPECT_EQ(openLayout(), c.layout);
    ASSERT_NE(gSystemDesignDialog, nullptr);
    program.run([] { recordDialog(gSystemDesignDialog); });
    program.advance(500 * 11);  // longer than the longest chain
    EXPECT_EQ(gChainLog, expectedChain(kButtonsOf[c.configuration]));
  }
}

TEST_F(AutostartTest, UnknownConfigurationOpensTheDesignDialogButPressesNothing) {
  const std::string path = (directory.path() / "Future.HIF").string();
  writeProject(path, 7);
  startWithAutostart(path);
  runLoad();
  EXPECT_EQ(openLayout(), -1);
  ASSERT_NE(gSystemDesignDialog, nullptr);
  program.run([] { recordDialog(gSystemDesignDialog); });
  program.advance(6000);
  EXPECT_EQ(gChainLog, std::vector<std::string>{"0 frame 10100"});
  EXPECT_EQ(program.text(program.frame()), kFrameTitle);
}

TEST_F(AutostartTest, PlayerModeOpensThePlayerAtItsPlaceAndStartsItThreeSecondsLater) {
  const std::string path = (directory.path() / "Quadro.HIF").string();
  writeProject(path, kConfigQuadro);
  startWithAutostart(path, 1);
  runLoad();
  ASSERT_NE(gPlayerDialog, nullptr);
  const RECT player = windowRect(gPlayerDialog);
  EXPECT_EQ(player.left, 310);
  EXPECT_EQ(player.top, 120);
  EXPECT_EQ(player.right - player.left, 280);
  EXPECT_EQ(player.bottom - player.top, 445);
  EXPECT_TRUE(IsWindowVisible(gPlayerDialog));
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gSplPlottingWindow, nullptr);
  EXPECT_EQ(openLayout(), -1);
  EXPECT_STREQ(gProfileName, "Quadro.HIF");
  program.run([] { recordDialog(gPlayerDialog); });

  program.advance(2990);
  EXPECT_EQ(gChainLog, std::vector<std::string>{"0 frame 10100"});
  program.advance(3000);
  EXPECT_EQ(gChainLog, (std::vector<std::string>{"0 frame 10100", "3000 Player_OV 5040"}));
  // The chain ends with the load: no channel steps, no Play from the frame, the plain title.
  EXPECT_EQ(program.text(program.frame()), kFrameTitle);
}

struct RefusedProject {
  const char* name;
  std::int64_t sizeDelta;    // bytes more or less than a project; ignored when !create
  bool create;
  std::int32_t rateIndex;    // written into the file's settings
  bool expectPathInBox;      // the box shows the path and why, else the not-recognised text
  LRESULT result;
};

constexpr RefusedProject kRefusedProjects[] = {
    {"Missing", 0, false, 0, true, 0},
    {"OneByteShort", -1, true, 0, false, 1},
    {"OneByteLong", 1, true, 0, false, 1},
    {"Empty", -static_cast<std::int64_t>(sizeof(ProjectRecord)), true, 0, false, 1},
    {"RateOutOfRange", 0, true, 3, false, 1},
};

TEST_F(AutostartTest, RefusedProjectsShowTheirMessageAndChangeNothing) {
  startFresh();
  const std::int32_t liveConfiguration = pr_file->settings.systemConfiguration;
  const std::int32_t liveRate = pr_file->settings.OV_Sampling;
  const std::int32_t channelOneComponents = gChannelNetworks[0]->componentCount;
  ASSERT_GT(channelOneComponents, 0);
  program.run([] { closeDesignAndPlayerWindows(); });
  for (const RefusedProject& c : kRefusedProjects) {
    SCOPED_TRACE(c.name);
    const std::string path = (directory.path() / (std::string(c.name) + ".HIF")).string();
    if (c.create) {
      writeProject(path, kConfigQlm72, static_cast<std::uintmax_t>(sizeof(ProjectRecord) + c.sizeDelta));
      if (c.sizeDelta == 0) patchSettings(path, offsetof(ProjectSettings, OV_Sampling), c.rateIndex);
    }
    program.run([&] { std::snprintf(gPreferences->lastProjectPath, kPathSize, "%s", path.c_str()); });
    const std::string text = c.expectPathInBox ? path + "\n\nNo such file or directory" : kProjectNotRecognized;
    program.expectMessageBox(IDOK, text);
    EXPECT_EQ(onUi([] { return handleAutostartTimer(gFrameWindow, kAutostartTimerId); }), c.result);
    const testkit::MessageBoxRecord& box = program.messageBoxes().back();
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "OV Message");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(box.owner, program.frame());
    EXPECT_EQ(gSystemDesignDialog, nullptr);
    EXPECT_EQ(gSplPlottingWindow, nullptr);
    EXPECT_EQ(openLayout(), -1);
    EXPECT_EQ(pr_file->settings.systemConfiguration, liveConfiguration);
    EXPECT_EQ(pr_file->settings.OV_Sampling, liveRate);
    EXPECT_EQ(gChannelNetworks[0]->componentCount, channelOneComponents);
    // No step follows.
    EXPECT_FALSE(onUi([] { return KillTimer(gFrameWindow, kAutostartStepTimerId) != FALSE; }));
  }
}

TEST_F(AutostartTest, TheDefaultLastProjectShowsItsStarsAndOpensNothing) {
  startWithAutostart("**");
  program.expectMessageBox(IDOK, "**");
  runLoad();
  EXPECT_EQ(program.messageBoxes().back().text, "**\n\nNo such file or directory");
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gPlayerDialog, nullptr);
  EXPECT_EQ(gSplPlottingWindow, nullptr);
  EXPECT_EQ(openLayout(), -1);
  program.advance(2000);
  EXPECT_EQ(gChainLog, std::vector<std::string>{"0 frame 10100"});
}

TEST_F(AutostartTest, ClosedDesignDialogGetsNothingButTheChainStillEndsWithTheTitle) {
  const std::string path = (directory.path() / "Stereo.HIF").string();
  writeProject(path, kConfigStereo);
  startWithAutostart(path);
  runLoad();
  ASSERT_NE(gSystemDesignDialog, nullptr);
  program.run([] { destroyDialog(gSystemDesignDialog); });
  program.advance(2000);
  EXPECT_EQ(gChainLog, (std::vector<std::string>{"0 frame 10100", "500 frame 10101", "1000 frame 10103",
                                                  "1500 frame 10110"}));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
}

TEST_F(AutostartTest, OpenProjectWithAutostartOnSolvesAndPlaysThroughTheSameSteps) {
  const std::string path = (directory.path() / "Theatre.HIF").string();
  writeProject(path, kConfigHomeTheatre);
  startFresh();
  program.run([] {
    gPreferences->autostart = 1;
    recordFrame(gFrameWindow);
  });
  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  ASSERT_NE(gSystemDesignDialog, nullptr);
  program.run([] {
    recordDialog(gSystemDesignDialog);
    restartLog(0);  // the flow has just armed the first step
  });
  program.advance(4000);
  std::vector<std::string> expected = expectedChain(kButtonsOf[kConfigHomeTheatre]);
  expected.erase(expected.begin());  // no load timer on this path
  EXPECT_EQ(gChainLog, expected);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
}

// ---- Played end to end on the virtual card ----------------------------------------------------------

namespace {

struct PlayingPath {
  const char* name;
  int playerMode;
  int engineStartMs;  // after the load: Play at 1,500 ms + 2,000 ms; or the Player's 3,000 + 1,000 ms
};

class AutostartPlaying : public WithAutostart<playertest::PlayerProgram>,
                         public ::testing::WithParamInterface<PlayingPath> {
 protected:
  // Starts the program and saves its own two-way stereo system (channels 1 and 3) as a project
  // for the virtual card's 8 outputs and stereo input; `edit` may change the system first.
  template <class Edit>
  std::string saveStereoProject(Edit edit) {
    startFresh();
    program.run([&] {
      gOutputMode = kOutputs8;
      gInputMode = kInputs1To2;
      gBassMode = kBassStandard;
      gCapture24Bit = 1;
      pr_file->settings.outputQueueBuffers = 0;
      pr_file->settings.captureTiming = 0;
      pr_file->settings.renderTiming = 0;
      edit();
    });
    const std::string path = (directory.path() / "TwoWay.HIF").string();
    program.expectFileDialog(path);
    EXPECT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
    EXPECT_EQ(fs::file_size(path), sizeof(ProjectRecord));
    return path;
  }

  // The next launch, in the same process, with `path` as the last project: what it finds live is
  // not the project, so the load must bring it back. The dialogs act on what the chain sends, and
  // the capture plays a tone once the engine opens it. Returns the dialog that will play.
  HWND launch(const std::string& path, int playerMode) {
    program.run([&] {
      closeDesignAndPlayerWindows();
      resetAllChannelNetworks();
      pr_file->settings.systemConfiguration = kConfigQuadro;
      std::snprintf(gPreferences->lastProjectPath, kPathSize, "%s", path.c_str());
      gPreferences->playerMode = playerMode;
      gForwardChainMessages = true;
      recordFrame(gFrameWindow);
      SetTimer(gFrameWindow, kAutostartTimerId, 100, nullptr);
      restartLog(100);
    });
    for (unsigned input : {0u, 1u})
      platform::setCaptureSignal(kVirtualCaptureId, input,
                                 [](uint64_t i) { return 0.5 * std::sin(0.05 * static_cast<double>(i)); });
    runLoad();
    HWND player = playerMode != 0 ? gPlayerDialog : gSystemDesignDialog;
    if (player != nullptr) program.run([&] { recordDialog(player); });
    return player;
  }

  void waitForEngineStart(int engineStartMs) {
    program.advance(engineStartMs - 10);
    EXPECT_EQ(engineThreadsAlive(), 0);
    program.advance(10);
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
    EXPECT_EQ(gAudioRunning.load(), 1);
  }

  // The largest sample of outputs 1..4 over a few blocks of the tone.
  std::int64_t loudestOfTheFirstBlocks() {
    startPlaying();
    for (int block = 0; block < 6; ++block) playBlock();
    const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
    std::int64_t loudest = 0;
    for (uint64_t frame = 0; frame < record.frames(); ++frame)
      for (unsigned output = 0; output < 4; ++output)
        loudest = std::max<std::int64_t>(loudest, std::abs(static_cast<std::int64_t>(record.sample(frame, output))));
    return loudest;
  }
};

}  // namespace

// The program's own two-way stereo system, saved, is the last project; the next launch plays it.
TEST_P(AutostartPlaying, SavedProjectIsSolvedAndPlayed) {
  const PlayingPath& c = GetParam();
  const std::string path = saveStereoProject([] {});
  const std::string titleBefore = program.text(program.frame());
  HWND player = launch(path, c.playerMode);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(pr_file->settings.systemConfiguration, kConfigStereo);

  waitForEngineStart(c.engineStartMs);
  EXPECT_EQ(program.messageBoxes().size(), 1u);  // the first start's only: both channels valid
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 3);  // Front Right solved last
  if (c.playerMode != 0) {
    EXPECT_EQ(gChainLog, (std::vector<std::string>{"0 frame 10100", "3000 Player_OV 5040"}));
    EXPECT_EQ(program.text(program.frame()), titleBefore);
  } else {
    std::vector<std::string> expected = expectedChain(kButtonsOf[kConfigStereo]);
    expected.push_back("3500 ComponentCADSelection 5040");  // the dialog's own engine start
    EXPECT_EQ(gChainLog, expected);
    EXPECT_EQ(program.text(program.frame()), titleWith(path));
  }
  // The tone comes out of the two-way filters, well above the last bits at the volume the
  // project brings.
  EXPECT_GT(loudestOfTheFirstBlocks(), 256 * 1000);

  program.clickControl(player, kStopCommand);
  EXPECT_EQ(gAudioRunning.load(), 0);
  EXPECT_TRUE(waitForThreadsToEnd());
}

INSTANTIATE_TEST_SUITE_P(Launch, AutostartPlaying,
                         ::testing::Values(PlayingPath{"SystemDesign", 0, 3500}, PlayingPath{"PlayerMode", 1, 4000}),
                         [](const ::testing::TestParamInfo<PlayingPath>& info) { return std::string(info.param.name); });

// Player Mode goes through the Player's own start, which makes the Play check first: a project
// at 96 kHz with 512-frame blocks, which the card cannot stream, is refused and nothing is built.
TEST_F(AutostartPlaying, PlayerModeRefusesAProjectThePlayCheckRefuses) {
  const std::string path = (directory.path() / "Fast.HIF").string();
  writeProject(path, kConfigStereo);
  patchSettings(path, offsetof(ProjectSettings, OV_Sampling), std::int32_t{2});
  patchSettings(path, offsetof(ProjectSettings, bufferSizeIndex), std::int32_t{0});
  startWithAutostart(path, 1);
  runLoad();
  ASSERT_NE(gPlayerDialog, nullptr);
  program.advance(2990);
  EXPECT_TRUE(program.messageBoxes().empty());
  const char* refusal = "For 96kHz Sampling Rate, Please select 1024 OR 2048 OR 4096 buffer Size\n";
  program.expectMessageBox(IDOK, refusal);
  program.advance(10);
  ASSERT_EQ(program.messageBoxes().size(), 1u);
  EXPECT_EQ(program.messageBoxes()[0].text, refusal);
  program.advance(3000);
  EXPECT_EQ(engineThreadsAlive(), 0);
  EXPECT_EQ(gAudioRunning.load(), 0);
  EXPECT_EQ(program.text(gPlayerDialog, kFirstChannelLabel), "FL");  // no channel was built
}

// A channel that fails validation shows the validation's own message; the chain goes on and
// Play plays what the other channel solved.
TEST_F(AutostartPlaying, AChannelThatFailsValidationDoesNotStopTheChain) {
  const std::string path = saveStereoProject([] { resetChannelNetwork(3); });
  HWND design = launch(path, 0);
  ASSERT_NE(design, nullptr);
  program.expectMessageBox(IDOK);  // Front Right's empty network
  program.advance(1500);
  EXPECT_EQ(program.messageBoxes().size(), 2u);
  EXPECT_EQ(gChainLog, expectedChain(kButtonsOf[kConfigStereo]));
  waitForEngineStart(2000);
  EXPECT_GT(loudestOfTheFirstBlocks(), 256 * 1000);
  program.clickControl(design, kStopCommand);
  EXPECT_TRUE(waitForThreadsToEnd());
}
