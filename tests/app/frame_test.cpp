// The frame's menu as a person uses it: every item and its text, the commands refused silently
// while audio runs or a player is open, and the window commands with their close groups.
#include "../core/program_fixture.h"

#include <array>

#include "internal/window_menu.h"
#include "platform/shell_automation.h"
#include "app/frame.h"
#include "app/window_management.h"
#include "network/layouts.h"

using namespace programtest;

namespace {

struct MenuEntry {
  UINT id;
  const char* text;
};

constexpr MenuEntry kMenuEntries[] = {
    {100, "  New   "},
    {101, "Open Driver File"},
    {102, "Save Driver As"},
    {103, "Open Project File "},
    {104, "Save Project As  "},
    {105, "  Print  "},
    {106, "  Exit   "},
    {107, "  About  "},
    {108, "  Copy  "},
    {109, "  Copy Screen  "},
    {110, "  Preferences "},
    {401, "Import IMP SPL, Z [Ref=0dB]"},
    {402, "Import LMS SPL, Z, TS [Ref=SPLdB]"},
    {403, "Import CLIO SPL, Z, TS"},
    {404, "Import MLSSA SPL, Z"},
    {501, "Export SPL/Phase At 0.0dB [.TRG/.TXT]"},
    {502, "Optimize / Export Impulse Response"},
    {503, "Position IR Windows"},
    {306, "Diffraction Model"},
    {308, "File Editor"},
    {310, "Pen Colours"},
    {240, "Current System"},
    {202, "Stereo 2 x 2 Way (Delta1010LT)"},
    {200, "Stereo 2 x 3 Way (Delta1010LT)"},
    {201, "Stereo 2 x 4 Way (Delta1010LT)"},
    {239, "Stereo 2 x 2 Way + Subs"},
    {210, "Home Theatre 1: FL2-C1-FR2-RR1-SUB1-RL1 (Delta1010LT)"},
    {211, "Home Theatre 2: FL2-C2-FR2-RR2-SUB1-RL2"},
    {212, "Home Theatre 3: FL3-C3-FR3-RR2-SUB1-RL2"},
    {213, "Home Theatre 4: FL3-C3-FR3-RR3-SUB1-RL3"},
    {214, "Home Theatre 5: FL4-C3-FR4-RR2-SUB1-RL2"},
    {220, "Home Theatre 5: 6 x 1 Way (Delta1010LT)"},
    {221, "Home Theatre 6: 6 x 2 Way"},
    {236, "QLM Home Theatre 2: FL2-C2-FR2-RR2-SUB1-SUB2-RL2"},
    {230, "BLANK Stereo"},
    {231, "BLANK Home Theatre"},
    {232, "BLANK Quadro"},
    {235, "Blank 5.2 QLM"},
    {237, "7.2 Home Theatre + QLM"},
    {238, "7.2 Home Theatre + QLM + CABS"},
    {233, "Assign Profiles Remote"},
    {234, "Player Mode"},
    {250, "Wave Player Mode"},
    {1102, "Digital - MLS"},
    {1201, "OV Help"},
};

// Which state refuses a command: B busy (audio or a player open), R running (audio only).
struct Refusal {
  UINT id;
  char whenRefused;
};

constexpr Refusal kRefusals[] = {
    {101, 'B'}, {102, 'B'}, {103, 'B'}, {104, 'B'}, {106, 'R'}, {107, 'R'}, {110, 'B'}, {113, 'B'}, {114, 'B'},
    {401, 'B'}, {402, 'B'}, {403, 'B'}, {404, 'B'}, {406, 'B'}, {501, 'B'}, {502, 'B'}, {306, 'B'}, {308, 'B'},
    {310, 'B'}, {240, 'R'}, {200, 'B'}, {201, 'B'}, {202, 'B'}, {210, 'B'}, {211, 'B'}, {212, 'B'}, {213, 'B'},
    {214, 'B'}, {220, 'B'}, {221, 'B'}, {230, 'B'}, {231, 'B'}, {232, 'B'}, {235, 'B'}, {236, 'B'}, {237, 'B'},
    {238, 'B'}, {239, 'B'}, {233, 'B'}, {234, 'R'}, {250, 'R'}, {1102, 'B'}, {1201, 'B'},
};

// Everything a refused command must leave alone, as far as a person (or a file) could tell.
struct Snapshot {
  std::array<HWND, 23> handles{};
  std::string title;
  int modalDialogOpen = 0;
  std::size_t boxes = 0, fileDialogs = 0, beeps = 0, shellCalls = 0;
  std::array<int, 9> componentCounts{};
  RECT frame{};
  bool operator==(const Snapshot& o) const {
    return handles == o.handles && title == o.title && modalDialogOpen == o.modalDialogOpen && boxes == o.boxes &&
           fileDialogs == o.fileDialogs && beeps == o.beeps && shellCalls == o.shellCalls &&
           componentCounts == o.componentCounts && EqualRect(&frame, &o.frame);
  }
};

}  // namespace

class FrameTest : public ProgramTest {
 protected:
  Snapshot snapshot() {
    Snapshot s;
    program.run([&] {
      s.handles = {gSplPlottingWindow, gHbtEditorWindow, gDiffractionWindow, gPenColourWindow, gPreferencesWindow,
                   gMlsImpulseWindow, gMlsSplWindow, gIrWindow, gIrSplWindow, gSystemDesignDialog, gPlayerDialog,
                   gWavePlayerDialog, gPlaylistDialog, gMlsControlDialog, gDiffractionDialog, gHbtDialog,
                   gConfigurationWindows[0], gConfigurationWindows[1], gConfigurationWindows[2],
                   gConfigurationWindows[3], gConfigurationWindows[4], gConfigurationWindows[5], gMdiClient};
      s.title = gFrameTitle;
      s.modalDialogOpen = gModalDialogOpen;
      for (int k = 0; k < kChannelCount; ++k) s.componentCounts[k] = gChannelNetworks[k]->componentCount;
      GetWindowRect(gFrameWindow, &s.frame);
    });
    s.boxes = program.messageBoxes().size();
    s.fileDialogs = program.fileDialogs().size();
    s.beeps = platform::beepLog().size();
    s.shellCalls = platform::shellExecuteLog().size();
    return s;
  }

  // Sends each command the state refuses and checks it answered 1 and changed nothing.
  void expectRefused(char refusingClass) {
    for (const Refusal& r : kRefusals) {
      if (refusingClass == 'R' && r.whenRefused != 'R' && r.whenRefused != 'B') continue;
      if (refusingClass == 'B' && r.whenRefused != 'B') continue;
      SCOPED_TRACE(r.id);
      const Snapshot before = snapshot();
      EXPECT_EQ(command(r.id), 1);
      EXPECT_TRUE(snapshot() == before);
    }
  }
};

TEST_F(FrameTest, MenuHoldsEveryCommandWithItsText) {
  startFresh();
  for (const MenuEntry& e : kMenuEntries) EXPECT_EQ(program.menuText(gMainMenu, e.id), e.text) << e.id;
  const char* popups[] = {"   File   ", "Import/Export Data", "Driver Files", "  System Design  ", "Playback",
                          "Measurements", "Help"};
  ASSERT_EQ(GetMenuItemCount(gMainMenu), 7);
  for (int i = 0; i < 7; ++i) {
    char text[64] = {};
    GetMenuStringA(gMainMenu, i, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, popups[i]);
  }
  EXPECT_EQ(program.menuText(gMainMenu, kCmdImportLmsHidden), "");
}

TEST_F(FrameTest, WhileAudioRunsEveryCommandButPositionIrWindowsIsRefused) {
  startFresh();
  program.run([] { gAudioRunning = 1; });
  expectRefused('R');
  // Position IR Windows is never refused.
  EXPECT_NE(command(kCmdPositionIrWindows), 1);
  EXPECT_NE(gIrWindow, nullptr);
  EXPECT_NE(gIrSplWindow, nullptr);
  program.run([] { gAudioRunning = 0; });
}

TEST_F(FrameTest, PlayerOpenRefusesTheBusyCommandsOnly) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPlayerMode));
  ASSERT_NE(gPlayerDialog, nullptr);
  // Player Mode closed the design windows.
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gSplPlottingWindow, nullptr);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], nullptr);
  expectRefused('B');

  program.expectMessageBox(IDOK);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdAbout));
  EXPECT_EQ(program.messageBoxes().back().flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(program.messageBoxes().back().owner, program.frame());

  // "Current System" restores the frame's full size and closes the player.
  program.run([] { MoveWindow(gFrameWindow, 10, 20, 290, 525, TRUE); });
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdCurrentSystem));
  EXPECT_EQ(gPlayerDialog, nullptr);
  RECT r{};
  GetWindowRect(program.frame(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_NE(gConfigurationWindows[kStereoLayout], nullptr);
  EXPECT_NE(gSystemDesignDialog, nullptr);
  EXPECT_NE(gSplPlottingWindow, nullptr);

  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdWavePlayerMode));
  EXPECT_NE(gWavePlayerDialog, nullptr);
  EXPECT_NE(gPlaylistDialog, nullptr);
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  expectRefused('B');
  closeFrame(IDNO);  // Exit still works
}

TEST_F(FrameTest, UnhandledCommandsDoNothingWhateverTheState) {
  startFresh();
  for (int audio : {0, 1}) {
    program.run([&] { gAudioRunning = audio; });
    for (UINT id : {kCmdNew, kCmdPrint, kCmdCopy, kCmdCopyScreen}) {
      SCOPED_TRACE(id);
      const Snapshot before = snapshot();
      ASSERT_TRUE(program.chooseMenu(program.frame(), id));
      EXPECT_TRUE(snapshot() == before);
    }
  }
  program.run([] { gAudioRunning = 0; });
}

TEST_F(FrameTest, PreferencesAndPenColoursAreNeverOpenTogether) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPreferences));
  EXPECT_NE(gPreferencesWindow, nullptr);
  // Preferences closed the design windows.
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], nullptr);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPenColours));
  EXPECT_EQ(gPenColourWindow, nullptr);

  // With the pen colours open, Preferences closes the design windows but opens nothing.
  program.run([] { mdiDestroy(gPreferencesWindow); });
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdCurrentSystem));
  ASSERT_NE(gSystemDesignDialog, nullptr);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPenColours));
  ASSERT_NE(gPenColourWindow, nullptr);
  EXPECT_EQ(program.text(gPenColourWindow), "Pen Colours");  // set by its first paint
  EXPECT_NE(gSystemDesignDialog, nullptr);  // Pen Colours closes nothing
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPreferences));
  EXPECT_EQ(gPreferencesWindow, nullptr);
  EXPECT_NE(gPenColourWindow, nullptr);
  EXPECT_EQ(gSystemDesignDialog, nullptr);
}

TEST_F(FrameTest, ToolCommandsCloseTheOtherToolsFirst) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  EXPECT_NE(gDiffractionWindow, nullptr);
  EXPECT_NE(gDiffractionDialog, nullptr);
  EXPECT_EQ(gSystemDesignDialog, nullptr);
  RECT r{};
  GetWindowRect(gDiffractionDialog, &r);
  EXPECT_EQ(r.right - r.left, 615);
  EXPECT_EQ(r.bottom - r.top, 510);

  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdFileEditor));
  EXPECT_EQ(gDiffractionWindow, nullptr);
  EXPECT_EQ(gDiffractionDialog, nullptr);
  EXPECT_NE(gHbtEditorWindow, nullptr);
  EXPECT_NE(gHbtDialog, nullptr);

  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdMlsMeasurements));
  EXPECT_EQ(gHbtEditorWindow, nullptr);
  EXPECT_EQ(gHbtDialog, nullptr);
  EXPECT_NE(gMlsControlDialog, nullptr);

  // The export closes the tools, opens both impulse-response windows afresh around its modal
  // dialog and leaves them open after it.
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPositionIrWindows));
  EXPECT_NE(gIrWindow, nullptr);
  program.expectDialog("ExportImpulseResponse");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdExportImpulseResponse));
  ASSERT_NE(program.modalDialog(), nullptr);
  EXPECT_EQ(gMlsControlDialog, nullptr);
  EXPECT_EQ(gModalDialogOpen, 1);
  EXPECT_NE(gIrWindow, nullptr);
  program.clickControl(program.modalDialog(), IDCANCEL);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_NE(gIrWindow, nullptr);
  EXPECT_NE(gIrSplWindow, nullptr);
  EXPECT_EQ(gModalDialogOpen, 0);
}

TEST_F(FrameTest, CloseGroupsClearEveryHandleTheyCover) {
  startFresh();
  program.run([] {
    createIrWindow();
    createIrSplWindow();
    createHomeTheatreSplitter();
    createQlm22Splitter();
    openToolDialog(ToolDialog::Playlist, gFrameWindow);
  });
  program.run([] { closeDesignAndPlayerWindows(); });
  for (HWND h : {gPlaylistDialog, gSystemDesignDialog, gSplPlottingWindow, gIrWindow, gIrSplWindow})
    EXPECT_EQ(h, nullptr);
  for (HWND h : gConfigurationWindows) EXPECT_EQ(h, nullptr);
  EXPECT_EQ(program.findWindow("Splitter5"), nullptr);

  // With nothing open the groups do nothing.
  const Snapshot before = snapshot();
  program.run([] {
    closeToolWindows();
    closeSettingsWindows();
    closeDesignAndPlayerWindows();
  });
  EXPECT_TRUE(snapshot() == before);

  // Opening the System Design dialog again keeps it and brings the plot back.
  program.run([] { openSystemDesignDialog(gFrameWindow); });
  HWND design = gSystemDesignDialog;
  ASSERT_NE(design, nullptr);
  program.run([] {
    MoveWindow(gSystemDesignDialog, 77, 66, 232, 678, TRUE);
    openSystemDesignDialog(gFrameWindow);
  });
  EXPECT_EQ(gSystemDesignDialog, design);
  RECT r{};
  GetWindowRect(design, &r);
  EXPECT_EQ(r.left, 77);
  EXPECT_NE(gSplPlottingWindow, nullptr);
}

TEST_F(FrameTest, HelpReportsAMissingHelpFile) {
  startFresh();
  platform::setShellExecuteResult(2);  // file not found
  program.expectMessageBox(IDOK, "Unable To Locate Orvanta_Help.CHM File");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdHelp));
  platform::setShellExecuteResult(std::nullopt);
  const auto calls = platform::shellExecuteLog();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().verb, "open");
  EXPECT_EQ(calls.back().file, (program.startDirectory() / "Orvanta_Help.CHM").string());
  const testkit::MessageBoxRecord& box = program.messageBoxes().back();
  EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK));
  EXPECT_EQ(box.owner, program.frame());
  EXPECT_EQ(gSystemDesignDialog, nullptr);
}

TEST_F(FrameTest, TitleWithAVeryLongPathIsCutToItsBuffer) {
  startFresh();
  const std::string path(3000, 'p');
  program.run([&] { setFrameTitleWithPath(path.c_str()); });
  EXPECT_EQ(std::strlen(gFrameTitle), static_cast<std::size_t>(kPathSize - 1));
  EXPECT_EQ(std::string(gFrameTitle).rfind("Orvanta V10.0 - DIGITAL - 8P - ppp", 0), 0u);
}

// In Player Mode the frame is 290 pixels wide: its menu bar wraps onto further rows, and a person
// reaches every menu with the mouse and with F10 and the arrows. "Current System", chosen from
// the second row, widens the frame and the bar goes back to one row.
TEST_F(FrameTest, PlayerModeMenuBarWrapsAndEveryMenuIsWithinReach) {
  writePreferencesFile(directory.path(), [](PreferencesRecord& r) {
    r.playerMode = 1;
    r.windowRects[14] = {300, 200, 0, 0};
  });
  program.start();
  const HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(gPlayerDialog, nullptr);
  auto barItems = [&] {
    std::vector<RECT> out;
    for (RECT r{}; platform::detail::menuBarItemRect(frame, static_cast<int>(out.size()), &r);) out.push_back(r);
    return out;
  };
  auto clientTop = [&] {
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    return origin.y;
  };
  // A click at a screen point; the clock moves on so that no two clicks make a double click.
  auto clickAt = [&](POINT p) {
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    program.click(frame, p.x - origin.x, p.y - origin.y);
    program.advance(600);
  };
  // The drop-down menu open now, or null.
  auto dropDown = [&] { return program.findWindow("#32768"); };
  // The drop-down hangs from the bottom left corner of its item.
  auto expectDropDownOf = [&](const RECT& item) {
    const HWND menu = dropDown();
    ASSERT_NE(menu, nullptr);
    RECT r{};
    GetWindowRect(menu, &r);
    EXPECT_EQ(r.left, item.left);
    EXPECT_EQ(r.top, item.bottom);
  };

  RECT frameRect{};
  GetWindowRect(frame, &frameRect);
  ASSERT_EQ(frameRect.right - frameRect.left, 290);
  std::vector<RECT> items = barItems();
  ASSERT_EQ(items.size(), 7u);
  for (const RECT& item : items) EXPECT_LE(item.right, frameRect.right);
  const RECT measurements = items[5], help = items[6];
  EXPECT_GT(help.top, items[0].top);
  EXPECT_EQ(clientTop(), help.bottom);
  EXPECT_TRUE(program.writePng(frame, testkit::pictureFolder() / "player_mode_menu_bar.png"));

  // The mouse, in the visible top part of each item (the player dialog may stand over the rest).
  for (const RECT& item : {help, measurements}) {
    clickAt(POINT{(item.left + item.right) / 2, item.top + 4});
    expectDropDownOf(item);
    program.key(VK_ESCAPE);
    EXPECT_EQ(dropDown(), nullptr);
  }

  // The keys, with the frame active (a click on its caption): F10 opens the first menu, Left
  // goes round to "Help", and on to "Measurements".
  RECT caption{};
  GetWindowRect(frame, &caption);
  clickAt(POINT{caption.left + 60, caption.top + 10});
  program.key(VK_F10);
  expectDropDownOf(items[0]);
  program.key(VK_LEFT);
  expectDropDownOf(help);
  program.key(VK_LEFT);
  expectDropDownOf(measurements);
  program.key(VK_ESCAPE);
  EXPECT_EQ(dropDown(), nullptr);

  // "System Design", "Current System": the frame fills the screen's width, its bar one row.
  clickAt(POINT{(items[3].left + items[3].right) / 2, (items[3].top + items[3].bottom) / 2});
  expectDropDownOf(items[3]);
  RECT menu{};
  GetWindowRect(dropDown(), &menu);
  clickAt(POINT{menu.left + 40, menu.top + 1 + 2 + 10});  // its first entry
  EXPECT_EQ(gPlayerDialog, nullptr);
  GetWindowRect(frame, &frameRect);
  EXPECT_EQ(frameRect.right - frameRect.left, GetSystemMetrics(SM_CXSCREEN));
  items = barItems();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[6].top, items[0].top);
  EXPECT_EQ(clientTop(), items[0].bottom);
}
