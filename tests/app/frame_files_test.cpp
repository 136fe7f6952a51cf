// The frame's driver and project commands as a person runs them: the questions, the file
// dialogs, what opens and closes afterwards, the title and the remembered last paths.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "../core/program_fixture.h"

#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "app/frame.h"
#include "app/window_management.h"
#include "core/paths.h"
#include "network/panes.h"
#include "resources/system_design_dialog.h"

using namespace programtest;

namespace {

// Gives a file of exactly `size` bytes that all read as zero, replacing whatever was at `path`.
// The tests build records this way: every field starts at zero, and only the fields a case is
// about are written in afterwards.
void makeSparseFile(const fs::path& path, std::uintmax_t size) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  // The stream above is closed by its own braces before this, so the file is empty when it is
  // grown and nothing buffered is written later.
  fs::resize_file(path, size);
}

// Overwrites one field of the settings stored in a project file, leaving the other bytes as they
// are. `member` is an offset within ProjectSettings, not within the file. The type of `value`
// decides how many bytes are written, so callers spell it out, as in std::int32_t{7} for four
// bytes.
template <class Value>
void patchTail(const fs::path& path, std::size_t member, Value value) {
  // Opening for both reading and writing keeps the contents; writing alone would truncate the
  // file. It also means the file has to exist already.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offsetof(ProjectRecord, settings) + member));
  file.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string titleWith(const std::string& path) { return std::string("Orvanta V10.0 - DIGITAL - 8P - ") + path; }

// What each open channel pane shows; with `redraw` after the pane has been drawn again from memory.
struct PanePicture {
  // Counted from 1, as the channels are, while gPaneWindows is indexed from 0.
  int channel = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Compares channel, size and pixels, so two whole vectors of pictures can be compared at once. A
  // pane that opened, closed or changed size counts as a difference just as a changed pixel does.
  bool operator==(const PanePicture&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, so the
// message names the pane and its size instead of dumping its pixels.
void PrintTo(const PanePicture& p, std::ostream* out) {
  *out << "pane " << p.channel << " " << p.width << "x" << p.height;
}

// Takes the pictures in channel order and leaves out channels without a pane, so the result has
// one entry per open pane. With `redraw` false the pixels are what earlier painting left, which
// shows damage that a fresh drawing would cover up.
std::vector<PanePicture> panePictures(testkit::Program& program, bool redraw = true) {
  if (redraw)
    program.run([] {
      // RDW_UPDATENOW paints each pane before RedrawWindow returns, and RDW_ERASE clears the
      // background first, so no old pixels can pass for new ones.
      for (HWND pane : gPaneWindows)
        if (pane != nullptr) RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    });
  program.waitIdle();
  std::vector<PanePicture> pictures;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    HWND pane = gPaneWindows[channel - 1];
    if (pane == nullptr) continue;
    // Sets the channel alone; `pixels` below fills in the width and height through its reference
    // arguments.
    PanePicture picture{channel};
    picture.pixels = program.pixels(pane, picture.width, picture.height);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// Two files of equal length with the same bytes, compared a megabyte at a time.
bool sameFileBytes(const fs::path& a, const fs::path& b) {
  // With unequal lengths ruled out here, the loop below needs to compare contents only.
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> pa(1 << 20), pb(1 << 20);
  // The last read of a file normally comes up short and ends the loop, but its bytes are still
  // compared through gcount. A file of 2.5 MB takes reads of 1, 1 and 0.5 MB; one of exactly 2 MB
  // takes a third read of 0 bytes, which compares equal.
  while (fa && fb) {
    fa.read(pa.data(), static_cast<std::streamsize>(pa.size()));
    fb.read(pb.data(), static_cast<std::streamsize>(pb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(pa.data(), pb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
      return false;
  }
  return true;
}

}  // namespace

// Loads a prepared driver file through the menu and checks what the command leaves behind: the HBT
// editor open in place of the other windows, and the path in the title, the preferences and the
// Last Driver menu item. A second try answered with No must change none of it.
TEST_F(ProgramTest, OpenDriverLeavesOnlyTheHbtEditorOpenAndRemembersThePath) {
  startFresh();
  const std::string path = (program.startDirectory() / "Bass.WFR").string();
  makeSparseFile(path, sizeof(DriverRecord));
  {
    // A driver the curve preparation accepts: an efficiency above 50 dB, no measured points.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offsetof(DriverRecord, efficiencyText));
    // Five bytes: the four characters and the terminating zero.
    file.write("90.0", 5);
  }
  // Empties the log so that the comparison below sees the beep of this question and none from the
  // start.
  program.run([] { platform::clearBeepLog(); });

  // Answers are lined up before the command is chosen, because the question and the file dialog
  // come up while chooseMenu is carrying it out.
  program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW DRIVER ?");
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  const testkit::MessageBoxRecord& question = program.messageBoxes().back();
  EXPECT_EQ(question.text, "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW DRIVER ?");
  EXPECT_EQ(question.caption, "OV MEssage");
  EXPECT_EQ(question.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // The beep is the warning sound although the box itself carries the question icon.
  EXPECT_EQ(platform::beepLog(), std::vector<UINT>{MB_ICONWARNING});

  EXPECT_NE(gHbtEditorWindow, nullptr);
  EXPECT_NE(gHbtDialog, nullptr);
  for (HWND closed : {gSystemDesignDialog, gSplPlottingWindow, gConfigurationWindows[kStereoLayout], gDiffractionWindow,
                      gMlsControlDialog, gIrWindow, gPreferencesWindow})
    EXPECT_EQ(closed, nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastDriverPath, path.c_str());
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastDriver), path);
  // Back at 0 once the command is done, so no dialog is still counted as open.
  EXPECT_EQ(gModalDialogOpen, 0);

  // No at the question: no dialog, nothing changes.
  program.expectMessageBox(IDNO, "LOAD NEW DRIVER");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  // Still the one dialog of the first load; the refused question did not bring up a second.
  EXPECT_EQ(program.fileDialogs().size(), 1u);
  EXPECT_NE(gHbtDialog, nullptr);
}

// In a fresh start the remembered path is the placeholder "**", and the dialog is handed that text
// unchanged. Cancelling it must leave the title without a path.
TEST_F(ProgramTest, LastDriverFileStartsTheDialogFromTheRememberedPath) {
  startFresh();
  program.expectMessageBox(IDYES, "LOAD NEW DRIVER");
  program.expectFileDialog(std::nullopt);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdLastDriver));
  ASSERT_EQ(program.fileDialogs().size(), 1u);
  EXPECT_EQ(program.fileDialogs()[0].initialFile, "**");
  EXPECT_EQ(program.text(program.frame()), "Orvanta V10.0 - DIGITAL - 8P");
  EXPECT_NE(gSystemDesignDialog, nullptr);  // a cancelled load closes nothing
}

// One Save Driver As proposal: the driver path, its title (the file name alone) and the format
// going in, and the path and title expected to come out.
struct ProposalCase {
  const char* name;
  const char* path;
  const char* title;
  // Picks the block size in the suffix: 0 to 3 give 0512b, 1024b, 2048b and 4096b.
  int bufferSizeIndex;
  // Picks the rate in the suffix: 0 to 2 give 44k, 48k and 96k.
  int rateIndex;
  const char* proposedPath;
  const char* proposedTitle;
};

// The suffix goes in front of the extension, so Woofer.WFR with indices 1 and 1 becomes
// Woofer_1024b_48k.WFR. A dot counts as the start of an extension only after the last slash or
// backslash, and without one the suffix follows the folder directly. An old suffix is replaced
// only if it names a known format: _0512b_44k is, _1000b_48k is not and stays in the name.
constexpr ProposalCase kProposals[] = {
    {"KeepsTheExtension", "/drivers/Woofer.WFR", "Woofer.WFR", 1, 1, "/drivers/Woofer_1024b_48k.WFR",
     "Woofer_1024b_48k.WFR"},
    {"LargestFormat", "/drivers/Woofer.WFR", "Woofer.WFR", 3, 2, "/drivers/Woofer_4096b_96k.WFR",
     "Woofer_4096b_96k.WFR"},
    {"DotInAFolderIsNotAnExtension", "/v1.2/Mid", "Mid", 0, 0, "/v1.2/_0512b_44k", "_0512b_44k"},
    {"BackslashFolders", "C:\\v1.2\\Top.TWE", "Top.TWE", 2, 1, "C:\\v1.2\\Top_2048b_48k.TWE", "Top_2048b_48k.TWE"},
    {"NoFileYet", "**", "", 1, 1, "_1024b_48k", "_1024b_48k"},
    // A name proposed before keeps one suffix: the current format's.
    {"AlreadyProposed", "/drivers/mid1_1024b_48k.mrd", "mid1_1024b_48k.mrd", 1, 1, "/drivers/mid1_1024b_48k.mrd",
     "mid1_1024b_48k.mrd"},
    {"ProposedForAnotherFormat", "/drivers/mid1_0512b_44k.mrd", "mid1_0512b_44k.mrd", 3, 2,
     "/drivers/mid1_4096b_96k.mrd", "mid1_4096b_96k.mrd"},
    {"OnlyTheFileNameCounts", "/x_1024b_48k/Mid.WFR", "Mid.WFR", 1, 1, "/x_1024b_48k/Mid_1024b_48k.WFR",
     "Mid_1024b_48k.WFR"},
    {"NotASuffixOfOurs", "/drivers/mid_1000b_48k.WFR", "mid_1000b_48k.WFR", 1, 1,
     "/drivers/mid_1000b_48k_1024b_48k.WFR", "mid_1000b_48k_1024b_48k.WFR"},
};

// Runs each row of kProposals through a cancelled Save Driver As. The proposal is written to the
// global path and title before the dialog is answered, so it is there even after a cancel. Then a
// repeated and a confirmed save follow.
TEST_F(ProgramTest, SaveDriverProposesANameWithTheFormatAndKeepsItWhenCancelled) {
  startFresh();
  for (const ProposalCase& c : kProposals) {
    SCOPED_TRACE(c.name);
    // The globals are set through `run`, on the program's side, before the command that reads them
    // is chosen.
    program.run([&] {
      std::strcpy(gDriverFilePath, c.path);
      std::strcpy(gDriverFileTitle, c.title);
      OV_Buffer_Size = c.bufferSizeIndex;
      pr_file->settings.OV_Sampling = c.rateIndex;
    });
    program.expectFileDialog(std::nullopt);
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
    EXPECT_TRUE(program.fileDialogs().back().save);
    EXPECT_EQ(program.fileDialogs().back().initialFile, c.proposedPath);
    EXPECT_STREQ(gDriverFilePath, c.proposedPath);
    EXPECT_STREQ(gDriverFileTitle, c.proposedTitle);
  }
  // Each cancelled Save Driver As leaves the proposal; the next one proposes it again, unchanged.
  for (int again = 0; again < 2; ++again) {
    // The path is now the last row's proposal, which already ends in the suffix of the format
    // still set (1024b, 48k). Proposing again must replace that suffix with itself rather than add
    // another.
    program.expectFileDialog(std::nullopt);
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
    EXPECT_EQ(program.fileDialogs().back().initialFile, std::end(kProposals)[-1].proposedPath);
  }
  // Cancelled saves change the proposed path but leave the title bar without one.
  EXPECT_EQ(program.text(program.frame()), "Orvanta V10.0 - DIGITAL - 8P");

  // A confirmed save shows the path in the title; the last driver path stays.
  const std::string path = (program.startDirectory() / "Saved.WFR").string();
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
  EXPECT_EQ(fs::file_size(path), sizeof(DriverRecord));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  // The remembered path belongs to Open Driver; saving, even when confirmed, leaves the "**" of a
  // fresh start.
  EXPECT_STREQ(gPreferences->lastDriverPath, "**");
}

// A cancelled or refused Open keeps the project whole: in memory, in the panes that draw it (as
// left on the screen and when drawn again) and in the next save, which writes the same bytes as
// the save before the Open.
TEST_F(ProgramTest, ACancelledOrRefusedOpenKeepsTheProjectInMemoryOnScreenAndInTheNextSave) {
  // Takes four references before any Open: the saved file, the window title, the pane pictures and
  // a copy of the working network. Each case is then checked against all of them.
  startFresh();
  const fs::path mine = program.startDirectory() / "Mine.HIF";
  const fs::path before = program.startDirectory() / "Mine.before";
  program.expectFileDialog(mine.string());
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  // A copy is needed because every case saves over Mine.HIF again.
  fs::copy_file(mine, before);
  const std::string title = program.text(program.frame());
  HWND layout = gConfigurationWindows[kStereoLayout];
  ASSERT_NE(layout, nullptr);
  // With an empty network the panes would look the same before and after a loss, and the
  // comparisons would prove nothing.
  ASSERT_GT(gChannelNetworks[0]->componentCount, 0);
  // The dialog is moved off the panes, so their pictures hold nothing but what they draw.
  program.run([] { SetWindowPos(gSystemDesignDialog, nullptr, 1200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  // Taken after a redraw, so it holds what the networks in memory draw.
  const std::vector<PanePicture> shown = panePictures(program);
  ASSERT_EQ(shown.size(), 2u);  // Front-Left and Front-Right
  const auto working = std::make_unique<ChannelNetworkBlock>();
  program.run([&] { std::memcpy(working.get(), &gWorkNetwork, sizeof(ChannelNetworkBlock)); });

  const std::string twoBytes = (program.startDirectory() / "Two.HIF").string();
  writeBytes(twoBytes, "HI", 2);
  const std::string badRate = (program.startDirectory() / "Rate7.HIF").string();
  // The length is right and every other field is zero, so the refusal of this file must come from
  // its sampling index of 7.
  makeSparseFile(badRate, sizeof(ProjectRecord));
  patchTail(badRate, offsetof(ProjectSettings, OV_Sampling), std::int32_t{7});
  // No file is made under this name; the refusal then consists of the path, an empty line and the
  // system's reason.
  const std::string missing = (program.startDirectory() / "Gone.HIF").string();

  // One way for an Open to come to nothing. `refusal` is empty exactly where `file` is, since
  // Escape brings up no further box.
  struct Case {
    const char* name;
    UINT command;
    std::string file;    // chosen in the dialog; empty: Escape in the dialog window
    std::string refusal;  // the box that refuses it
  };
  const Case cases[] = {
      {"EscapeInTheOpenDialog", kCmdOpenProject, "", ""},
      {"TwoByteFile", kCmdOpenProject, twoBytes, "This Project File is NOT Recognized"},
      {"RateOutOfRange", kCmdOpenProject, badRate, "This Project File is NOT Recognized"},
      {"LastProjectFileGone", kCmdLastProject, missing, missing + "\n\nNo such file or directory"},
      {"LastProjectFileTwoBytes", kCmdLastProject, twoBytes, "This Project File is NOT Recognized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Last Project starts from the path in the preferences, so that path has to be in place before
    // the command is chosen.
    if (c.command == kCmdLastProject) program.run([&] { copyBounded(gPreferences->lastProjectPath, kPathSize, c.file.c_str()); });
    program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW PROJECT ?");
    if (c.file.empty()) {
      // This leaves a real dialog window on the screen for the test to operate, whereas
      // expectFileDialog supplies the chosen path itself.
      program.expectFileDialogWindow();
    } else {
      program.expectFileDialog(c.file);
      program.expectMessageBox(IDOK, c.refusal);
    }
    ASSERT_TRUE(program.chooseMenu(program.frame(), c.command));
    // chooseMenu has returned with the dialog still open; Escape then cancels it as a key press
    // would.
    if (c.file.empty()) {
      ASSERT_NE(program.modalDialog(), nullptr);
      program.key(VK_ESCAPE);
      ASSERT_EQ(program.modalDialog(), nullptr);
    }
    // After Escape the last box is still the question before the dialog; in the other cases it is
    // the refusal.
    EXPECT_EQ(program.messageBoxes().back().text, c.file.empty() ? "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW PROJECT ?" : c.refusal);

    // The same windows show the same networks, which are still those in memory.
    EXPECT_EQ(gConfigurationWindows[kStereoLayout], layout);
    EXPECT_NE(gSystemDesignDialog, nullptr);
    // The pictures without a redraw must be taken first, since the redraw in the next line would
    // paint over anything the Open had spoilt on the screen.
    EXPECT_EQ(panePictures(program, false), shown);
    EXPECT_EQ(panePictures(program), shown);
    EXPECT_TRUE(onUi([&] { return std::memcmp(working.get(), &gWorkNetwork, sizeof(ChannelNetworkBlock)) == 0; }));
    EXPECT_EQ(program.text(program.frame()), title);

    // Saving again catches a change in memory that no pane shows. The path is the same as before,
    // so the title stays comparable from case to case.
    program.expectFileDialog(mine.string());
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
    EXPECT_TRUE(sameFileBytes(mine, before));
  }
  program.writePng(layout, testkit::pictureFolder() / "open_project_cancelled.png");

  // The Yes to the question still closes the settings windows, and only those.
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPenColours));
  // The two settings windows are opened and checked first, so that finding them closed afterwards
  // means something.
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPositionIrWindows));
  ASSERT_NE(gPenColourWindow, nullptr);
  ASSERT_NE(gIrWindow, nullptr);
  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(std::nullopt);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  EXPECT_EQ(gPenColourWindow, nullptr);
  EXPECT_EQ(gIrWindow, nullptr);
  EXPECT_EQ(gIrSplWindow, nullptr);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], layout);
  EXPECT_NE(gSystemDesignDialog, nullptr);
  EXPECT_NE(gSplPlottingWindow, nullptr);
  // Even with the settings windows closed by the Yes, the cancelled dialog leaves the project and
  // its pictures alone.
  EXPECT_EQ(panePictures(program), shown);
}

// An accepted file replaces every channel network whole, empty channels included, and leaves the
// working network cleared.
TEST_F(ProgramTest, AnAcceptedOpenReplacesEveryChannelNetworkWithTheFiles) {
  // Saves a stereo project, fills all the channels with a larger configuration, then reopens the
  // stereo file. Anything left over from the larger one would show up in the comparison of each
  // channel with the file.
  startFresh();
  const fs::path stereo = program.startDirectory() / "Stereo.HIF";
  program.expectFileDialog(stereo.string());
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdHomeTheatre72Qlm));  // all nine channels filled
  // Channel 9 must hold something now, or finding it empty after the load would not show that it
  // was replaced.
  ASSERT_GT(gChannelNetworks[8]->componentCount, 0);

  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(stereo.string());
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  ASSERT_EQ(program.text(program.frame()), titleWith(stereo.string()));
  std::ifstream file(stereo, std::ios::binary);
  auto stored = std::make_unique<ChannelNetworkBlock>();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // The file begins with the channel networks one after the other, channel 1 first, so
    // successive reads walk through them without seeking.
    file.read(reinterpret_cast<char*>(stored.get()), sizeof(ChannelNetworkBlock));
    EXPECT_EQ(std::memcmp(stored.get(), gChannelNetworks[channel], sizeof(ChannelNetworkBlock)), 0) << channel + 1;
  }
  EXPECT_EQ(gChannelNetworks[8]->componentCount, 0);
  // The working network is separate from the nine channel networks, and the load leaves it without
  // components.
  EXPECT_EQ(gComponentCount, 0);
  EXPECT_STREQ(gWorkDriverTitles[0], "No File Loaded");
  // The new configuration window draws the networks read.
  ASSERT_NE(gConfigurationWindows[kStereoLayout], nullptr);
  EXPECT_EQ(gConfigurationWindows[kQlm72Layout], nullptr);
}

// Builds a project that is zero except for three settings, so the Quadro window and the two ticked
// boxes can only come from the file. Then a file of the wrong size is tried against the project
// now open.
TEST_F(ProgramTest, OpenProjectOpensItsConfigurationAndRemembersThePath) {
  startFresh();
  const std::string path = (program.startDirectory() / "Quadro.HIF").string();
  makeSparseFile(path, sizeof(ProjectRecord));
  patchTail(path, offsetof(ProjectSettings, systemConfiguration), std::int32_t{kConfigQuadro});
  patchTail(path, offsetof(ProjectSettings, splOnlyEq), std::int32_t{1});
  patchTail(path, offsetof(ProjectSettings, wideWindow), std::int32_t{1});
  program.run([] { gPreferences->autostart = 1; });

  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  EXPECT_NE(gConfigurationWindows[kQuadroLayout], nullptr);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], nullptr);
  ASSERT_NE(gSystemDesignDialog, nullptr);
  EXPECT_TRUE(program.checked(gSystemDesignDialog, system_design_dialog::kSplOnlyEqCheck));
  EXPECT_TRUE(program.checked(gSystemDesignDialog, system_design_dialog::kWideWindowCheck));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  // The file holds zeros in this field, so the path here was put in by the load.
  EXPECT_STREQ(pr_file->settings.projectPath, path.c_str());
  EXPECT_STREQ(gPreferences->lastProjectPath, path.c_str());
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastProject), path);
  // With AUTOSTART on, the chain that solves the channels and plays is armed.
  EXPECT_TRUE(onUi([] { return KillTimer(gFrameWindow, kAutostartStepTimerId) != FALSE; }));

  // A file of the wrong size stops the flow after its message: the windows stay.
  const std::string wrong = (program.startDirectory() / "Short.HIF").string();
  // One byte short of a project record, which is enough to have it refused.
  makeSparseFile(wrong, sizeof(ProjectRecord) - 1);
  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(wrong);
  program.expectMessageBox(IDOK, "This Project File is NOT Recognized");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  EXPECT_NE(gConfigurationWindows[kQuadroLayout], nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
}

// Unlike opening a project, saving one does not touch the remembered path, which stays at the "**"
// of a fresh start.
TEST_F(ProgramTest, SaveProjectPutsThePathInTheTitleOnly) {
  startFresh();
  const std::string path = (program.startDirectory() / "Stereo.HIF").string();
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  EXPECT_EQ(fs::file_size(path), sizeof(ProjectRecord));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastProjectPath, "**");
  EXPECT_EQ(gModalDialogOpen, 0);
}

// The Save As and Open dialogs as a person uses them: a name typed once, then the mouse alone.
// Open "my3way" finds the project saved as my3way.hif.
TEST_F(ProgramTest, AProjectIsSavedAndReopenedThroughTheFileDialogs) {
  startFresh();
  const std::string path = (program.startDirectory() / "my3way.hif").string();
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, stc1), program.startDirectory().string());
  // Typed without an extension; the dialog is expected to add .hif, as the path checked below
  // shows.
  program.typeText(program.control(dialog, edt1), "my3way");
  program.clickControl(dialog, IDOK);
  EXPECT_EQ(program.modalDialog(), nullptr);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), sizeof(ProjectRecord));

  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  const std::vector<std::string> names = program.listItems(program.control(dialog, lst1));
  const auto row = std::find(names.begin(), names.end(), "my3way.hif");
  // Stops the test here if the file is not listed, because the row number below is worked out from
  // this iterator.
  ASSERT_NE(row, names.end());
  program.openListItem(program.control(dialog, lst1), static_cast<int>(row - names.begin()));
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastProjectPath, path.c_str());

  program.advance(1000);
  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  // The same short name must now find the existing my3way.hif, so the extension has to be added
  // before the file is looked for.
  program.typeText(program.control(dialog, edt1), "my3way");
  program.key(VK_RETURN);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  // Looks through every box of the test, so a complaint about the bare name would be caught even
  // if the load went through afterwards.
  for (const testkit::MessageBoxRecord& box : program.messageBoxes())
    EXPECT_EQ(box.text.find("does not exist"), std::string::npos) << box.text;
}

// Save Project As onto a link to a private project elsewhere, confirmed: the project it names is
// replaced and stays private, and the link stays a link.
TEST_F(ProgramTest, SaveProjectAsOntoALinkReplacesTheProjectItNames) {
  startFresh();
  const fs::path sources = program.startDirectory() / "fsrc";
  fs::create_directory(sources);
  const fs::path real = sources / "real.hif";
  { std::ofstream(real, std::ios::binary) << "the old project"; }
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = program.startDirectory() / "link.hif";
  // A relative link target is resolved from the folder of the link, so this names real.hif in the
  // fsrc folder beside it.
  fs::create_symlink("fsrc/real.hif", link);

  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  const HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  // Lined up only now that the dialog is open, because the question about the existing file comes
  // when OK is clicked.
  program.expectMessageBox(IDYES, "already exists");
  program.typeText(program.control(dialog, edt1), "link");
  program.clickControl(dialog, IDOK);
  EXPECT_EQ(program.modalDialog(), nullptr);
  // The title shows the name the person chose, not the file behind the link.
  EXPECT_EQ(program.text(program.frame()), titleWith(link.string()));
  EXPECT_EQ(fs::read_symlink(link), "fsrc/real.hif");
  EXPECT_EQ(fs::file_size(real), sizeof(ProjectRecord));
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The target is the single entry in its folder, so the save left no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(sources), fs::directory_iterator()), 1);
}

// A driver saved under the name the program proposes and reopened, with the mouse alone.
TEST_F(ProgramTest, ADriverIsSavedAndReopenedThroughTheFileDialogsWithTheMouse) {
  // Starts with no driver file, takes the proposed name as it is and opens the result from the
  // list. The efficiency is set first because the saved driver must be one that the load accepts.
  startFresh();
  program.run([] {
    std::strcpy(gCurrentDriver->efficiencyText, "90.0");
    std::strcpy(gDriverFilePath, "**");  // no driver file yet
    gDriverFileTitle[0] = '\0';
  });
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  // Read before OK is clicked, since the dialog and its name field are gone afterwards. With "**"
  // as the path the proposal is the bare format suffix, such as _1024b_48k.
  const std::string proposed = program.text(dialog, edt1);
  EXPECT_EQ(proposed.find('.'), std::string::npos) << proposed;  // a name without an extension
  program.clickControl(dialog, IDOK);
  ASSERT_EQ(program.modalDialog(), nullptr);
  // The proposal has no extension, so the .wfr on the saved file is added by the dialog.
  const std::string path = (program.startDirectory() / (proposed + ".wfr")).string();
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), sizeof(DriverRecord));

  program.expectMessageBox(IDYES, "LOAD NEW DRIVER");
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  const std::vector<std::string> names = program.listItems(program.control(dialog, lst1));
  const auto row = std::find(names.begin(), names.end(), proposed + ".wfr");
  ASSERT_NE(row, names.end());
  program.openListItem(program.control(dialog, lst1), static_cast<int>(row - names.begin()));
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastDriverPath, path.c_str());
}
