// Start-up as a person sees it: the first start in an empty directory, the three start branches,
// the default stereo system in the channel networks, and a clean end of the message loop.
#include "../core/program_fixture.h"

#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "app/frame.h"
#include "app/window_management.h"
#include "resources/play_controls.h"
#include "resources/playlist_dialog.h"

using namespace programtest;

namespace {

// The rectangle is in screen coordinates and includes the window's border and title bar. It starts
// zeroed, so a null or destroyed window gives 0, 0, 0, 0 instead of stray values.
RECT windowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

}  // namespace

TEST_F(ProgramTest, FirstStartWarnsBeforeAnyWindowAndOpensTheDesignWindows) {
  startFresh();
  // Asserted, not expected, because the next line takes element 0 and must not run on an empty
  // list.
  ASSERT_EQ(program.messageBoxes().size(), 1u);
  const testkit::MessageBoxRecord& box = program.messageBoxes()[0];
  EXPECT_EQ(box.caption, "OV Message");
  // A box without an owner fits one shown before there is a frame to own it.
  EXPECT_EQ(box.owner, nullptr);
  // The mask keeps just the icon bits, so the box's buttons and other flags don't affect the
  // check.
  EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(program.text(frame), "Orvanta V10.0 - DIGITAL - 8P");
  const RECT r = windowRect(frame);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The width is taken from the whole screen but the bottom edge from the work area, so a taskbar
  // along the bottom stays uncovered.
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  RECT workArea{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
  EXPECT_EQ(r.bottom, workArea.bottom);

  // Without a preferences file the menu shows the record's default last paths.
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastDriver), "**");
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastProject), "**");
  EXPECT_NE(gConfigurationWindows[kStereoLayout], nullptr);
  EXPECT_EQ(program.text(gConfigurationWindows[kStereoLayout]), "Stereo System Configuration");
  EXPECT_NE(gSplPlottingWindow, nullptr);
  EXPECT_NE(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gPlayerDialog, nullptr);
  // The dialog sits at its remembered place with its fixed size.
  const RECT design = windowRect(gSystemDesignDialog);
  EXPECT_EQ(design.right - design.left, 232);
  EXPECT_EQ(design.bottom - design.top, 678);
  EXPECT_EQ(std::string(gBasePath), fs::current_path().string() + "/");
  // The File menu doubles as the MDI window menu: open children are listed from id 40.
  EXPECT_FALSE(program.menuText(gFileMenu, kFirstMdiChildId).empty());
}

TEST_F(ProgramTest, ChannelsOneAndThreeHoldTheTwoWayPresetAndTheOthersAreEmpty) {
  startFresh();
  // Channels count from 1 while gChannelNetworks counts from 0, so channel 3 is read from element
  // 2. The two channels are expected to differ just in these ports.
  struct Port {
    int channel;
    float input, upperOutput, lowerOutput;
  };
  for (const Port& p : {Port{1, 1, 1, 2}, Port{3, 3, 5, 6}}) {
    SCOPED_TRACE(p.channel);
    const ChannelNetworkBlock& block = *gChannelNetworks[p.channel - 1];
    // The counts fix which slots are in use: 12 components fill slots 0 to 11, so slot 12 is the
    // first that must be free, and 11 wires end at index 10. Checking those last entries catches a
    // preset that was copied short.
    EXPECT_EQ(block.componentCount, 12);
    EXPECT_EQ(block.wireCount, 11);
    EXPECT_EQ(block.netCount, 9);
    EXPECT_EQ(block.editorMode, kModeDraw);
    EXPECT_EQ(block.components[0].kind, kKindInputTerminal);
    EXPECT_EQ(block.components[8].kind, kKindOutputPort);
    EXPECT_EQ(block.components[9].terminalB.y, 170);
    EXPECT_EQ(block.components[11].kind, kKindGround);
    EXPECT_EQ(block.components[12].kind, kKindFree);
    EXPECT_EQ(block.wires[10].start.x, 290);
    EXPECT_EQ(block.wires[10].end.y, 130);
    // values runs parallel to components: slot 0 is the input terminal and holds the input port,
    // slot 8 is an output port and holds the upper output.
    EXPECT_EQ(block.values[0].inputPort, p.input);
    EXPECT_EQ(block.values[8].outputPort, p.upperOutput);
    EXPECT_EQ(block.values[9].outputPort, p.lowerOutput);
    EXPECT_EQ(block.values[4].filterSlope, kSlopeHp6);
    EXPECT_EQ(block.values[5].filterSlope, kSlopeLp6);
    EXPECT_EQ(block.values[6].frequencyHz, 1000.0f);
    EXPECT_EQ(block.values[1].filterType, kFilterQParametric);
    EXPECT_EQ(block.values[8].f2Hz, 15000.0f);
    EXPECT_EQ(block.values[9].f1Hz, 100.0f);
  }
  for (int channel : {2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(gChannelNetworks[channel - 1]->componentCount, 0) << channel;
  // The working network is channel 3's.
  EXPECT_EQ(std::memcmp(&gWorkNetwork, gChannelNetworks[2], sizeof(ChannelNetworkBlock)), 0);
  EXPECT_EQ(pr_file->settings.systemConfiguration, kConfigStereo);
}

// One row of the table below: autostart and playerMode go into the preferences file, and the three
// flags say what must exist after the start.
struct StartBranch {
  const char* name;
  int autostart;
  int playerMode;
  bool designWindows;  // plot, Stereo layout and System Design dialog
  bool playerDialog;
  bool autostartTimer;
};

class StartBranches : public ProgramTest, public ::testing::WithParamInterface<StartBranch> {};

TEST_P(StartBranches, OpenWhatTheirBranchOpens) {
  const StartBranch& c = GetParam();
  // The file has to be in place before program.start(), since the start branch under test depends
  // on it.
  writePreferencesFile(directory.path(), [&](PreferencesRecord& r) {
    r.autostart = c.autostart;
    r.playerMode = c.playerMode;
    // Only left and top are given. The dialog is still expected to be 280 by 445, so its size
    // can't come from this record.
    r.windowRects[14] = {300, 200, 0, 0};
  });
  program.start();
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(gSplPlottingWindow != nullptr, c.designWindows);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout] != nullptr, c.designWindows);
  EXPECT_EQ(gSystemDesignDialog != nullptr, c.designWindows);
  EXPECT_EQ(gPlayerDialog != nullptr, c.playerDialog);
  const RECT r = windowRect(frame);
  // The frame's shape follows playerMode, not the presence of the dialog: with autostart in player
  // mode the frame is small although no player dialog opens.
  if (c.playerMode != 0) {
    // The small frame around the player's remembered place.
    EXPECT_EQ(r.left, 295);
    EXPECT_EQ(r.top, 125);
    // Across, the frame runs from 295 to 585 and the dialog from 300 to 580, which leaves 5 pixels
    // on either side. The frame's top is 75 above the remembered 200, and its height is 80 more
    // than the dialog's 445.
    EXPECT_EQ(r.right - r.left, 290);
    EXPECT_EQ(r.bottom - r.top, 525);
  } else {
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  }
  if (c.playerDialog) {
    const RECT player = windowRect(gPlayerDialog);
    EXPECT_EQ(player.left, 300);
    EXPECT_EQ(player.right - player.left, 280);
    EXPECT_EQ(player.bottom - player.top, 445);
  }
  // A pending timer 10100 is there to be killed.
  EXPECT_EQ(onUi([&] { return KillTimer(frame, kAutostartTimerId) != FALSE; }), c.autostartTimer);
}

// The rows show the precedence: autostart 1 wins over player mode, while 2 leaves the normal
// windows. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Preferences, StartBranches,
    ::testing::Values(StartBranch{"Normal", 0, 0, true, false, false},
                      StartBranch{"AutostartTwoCountsAsOff", 2, 0, true, false, false},
                      StartBranch{"PlayerMode", 0, 1, false, true, false},
                      StartBranch{"Autostart", 1, 0, false, false, true},
                      StartBranch{"AutostartInPlayerMode", 1, 1, false, false, true}),
    [](const ::testing::TestParamInfo<StartBranch>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, FrameCreatesTheSharedDrawingSetAndTheLoopEndReleasesEverything) {
  startFresh();
  EXPECT_NE(gMdiClient, nullptr);
  EXPECT_EQ(GetParent(gMdiClient), program.frame());
  // The casts give the different handle types one common type, which the braced list needs for its
  // element type to be deduced.
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(gFontHelv6), static_cast<HGDIOBJ>(gFontArial24Bold),
                         static_cast<HGDIOBJ>(gPenBlack1), static_cast<HGDIOBJ>(gMeterPens[5]),
                         static_cast<HGDIOBJ>(gLevelBrushes[17]), static_cast<HGDIOBJ>(gBlueRampBrushes[0])})
    EXPECT_NE(object, nullptr);
  LOGPEN meter{};
  // Reads the pen back from its handle. A failed call would leave the zeroed structure, so the
  // test stops here instead of comparing zeros.
  ASSERT_NE(GetObjectA(gMeterPens[2], sizeof(meter), &meter), 0);
  EXPECT_EQ(meter.lopnWidth.x, 5);
  EXPECT_EQ(meter.lopnColor, RGB(0, 128, 255));
  EXPECT_EQ(gSystemFont, GetStockObject(SYSTEM_FONT));

  // The loop may end without the exit question (the thread's quit message): WinMain still
  // releases the records and the drawing set once, after the loop.
  EXPECT_EQ(program.stop(), 0);
  EXPECT_EQ(pr_file, nullptr);
  EXPECT_EQ(gPreferences, nullptr);
  EXPECT_EQ(gPenBlack1, nullptr);
  EXPECT_EQ(gBackgroundBrush, nullptr);
  EXPECT_EQ(gMainMenu, nullptr);
}

TEST_F(ProgramTest, OnlyTheThreePlayerDialogsGetDialogKeys) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdWavePlayerMode));
  ASSERT_NE(gWavePlayerDialog, nullptr);
  ASSERT_NE(gPlaylistDialog, nullptr);
  // Two tab stops of each dialog: the players' "Play" and "STOP", the playlist editor's first two
  // buttons ("Add Song", "Delete Song").
  struct Case {
    HWND dialog;
    int first, second;
    bool tabMovesFocus;
  };
  using namespace playlist_dialog;
  // The handles are copied when the list is built, so the menu command that opens both dialogs has
  // to come first.
  for (const Case& c : {Case{gWavePlayerDialog, kPlayCommand, kStopCommand, true},
                        Case{gPlaylistDialog, kAddSongCommand, kDeleteSongCommand, false}}) {
    // Without these two checks a missing button could pass: its null handle would equal a null
    // focus.
    ASSERT_NE(GetDlgItem(c.dialog, c.first), nullptr);
    ASSERT_NE(GetDlgItem(c.dialog, c.second), nullptr);
    // Focus belongs to a thread's message queue, so it is set and read on the program's own
    // thread.
    program.run([&] { SetFocus(GetDlgItem(c.dialog, c.first)); });
    program.key(VK_TAB);
    // For the playlist editor this requires only that Tab did not land on the second button.
    EXPECT_EQ(onUi([] { return GetFocus(); }) == GetDlgItem(c.dialog, c.second), c.tabMovesFocus);
  }
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPlayerMode));
  // gPlayerDialog is read inside the call, after the mode change.
  program.run([] { SetFocus(GetDlgItem(gPlayerDialog, kPlayCommand)); });
  program.key(VK_TAB);
  EXPECT_EQ(onUi([] { return GetFocus(); }), GetDlgItem(gPlayerDialog, kStopCommand));
}
