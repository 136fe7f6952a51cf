// The frame's driver and project commands as a person runs them: the questions, the file
// dialogs, what opens and closes afterwards, the title and the remembered last paths.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "../core/program_fixture.h"

#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "app/frame.h"
#include "app/window_management.h"
#include "resources/system_design_dialog.h"

using namespace programtest;

namespace {

void makeSparseFile(const fs::path& path, std::uintmax_t size) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, size);
}

template <class Value>
void patchTail(const fs::path& path, std::size_t member, Value value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offsetof(ProjectRecord, settings) + member));
  file.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string titleWith(const std::string& path) { return std::string("Orvanta V10.0 - DIGITAL - 8P - ") + path; }

}  // namespace

TEST_F(ProgramTest, OpenDriverLeavesOnlyTheHbtEditorOpenAndRemembersThePath) {
  startFresh();
  const std::string path = (program.startDirectory() / "Bass.WFR").string();
  makeSparseFile(path, sizeof(DriverRecord));
  {
    // A driver the curve preparation accepts: an efficiency above 50 dB, no measured points.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offsetof(DriverRecord, efficiencyText));
    file.write("90.0", 5);
  }
  program.run([] { platform::clearBeepLog(); });

  program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW DRIVER ?");
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  const testkit::MessageBoxRecord& question = program.messageBoxes().back();
  EXPECT_EQ(question.text, "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW DRIVER ?");
  EXPECT_EQ(question.caption, "OV MEssage");
  EXPECT_EQ(question.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(platform::beepLog(), std::vector<UINT>{MB_ICONWARNING});

  EXPECT_NE(gHbtEditorWindow, nullptr);
  EXPECT_NE(gHbtDialog, nullptr);
  for (HWND closed : {gSystemDesignDialog, gSplPlottingWindow, gConfigurationWindows[kStereoLayout], gDiffractionWindow,
                      gMlsControlDialog, gIrWindow, gPreferencesWindow})
    EXPECT_EQ(closed, nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastDriverPath, path.c_str());
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastDriver), path);
  EXPECT_EQ(gModalDialogOpen, 0);

  // No at the question: no dialog, nothing changes.
  program.expectMessageBox(IDNO, "LOAD NEW DRIVER");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  EXPECT_EQ(program.fileDialogs().size(), 1u);
  EXPECT_NE(gHbtDialog, nullptr);
}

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

struct ProposalCase {
  const char* name;
  const char* path;
  const char* title;
  int bufferSizeIndex;
  int rateIndex;
  const char* proposedPath;
  const char* proposedTitle;
};

constexpr ProposalCase kProposals[] = {
    {"KeepsTheExtension", "/drivers/Woofer.WFR", "Woofer.WFR", 1, 1, "/drivers/Woofer_1024b_48k.WFR",
     "Woofer_1024b_48k.WFR"},
    {"LargestFormat", "/drivers/Woofer.WFR", "Woofer.WFR", 3, 2, "/drivers/Woofer_4096b_96k.WFR",
     "Woofer_4096b_96k.WFR"},
    {"DotInAFolderIsNotAnExtension", "/v1.2/Mid", "Mid", 0, 0, "/v1.2/_0512b_44k", "_0512b_44k"},
    {"BackslashFolders", "C:\\v1.2\\Top.TWE", "Top.TWE", 2, 1, "C:\\v1.2\\Top_2048b_48k.TWE", "Top_2048b_48k.TWE"},
    {"NoFileYet", "**", "", 1, 1, "_1024b_48k", "_1024b_48k"},
};

TEST_F(ProgramTest, SaveDriverProposesANameWithTheFormatAndKeepsItWhenCancelled) {
  startFresh();
  for (const ProposalCase& c : kProposals) {
    SCOPED_TRACE(c.name);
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
  EXPECT_EQ(program.text(program.frame()), "Orvanta V10.0 - DIGITAL - 8P");

  // A confirmed save shows the path in the title; the last driver path stays.
  const std::string path = (program.startDirectory() / "Saved.WFR").string();
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
  EXPECT_EQ(fs::file_size(path), sizeof(DriverRecord));
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
  EXPECT_STREQ(gPreferences->lastDriverPath, "**");
}

TEST_F(ProgramTest, OpenProjectClearsTheNetworksEvenWhenTheDialogIsCancelled) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPenColours));
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPositionIrWindows));
  ASSERT_NE(gPenColourWindow, nullptr);
  ASSERT_NE(gIrWindow, nullptr);

  program.expectMessageBox(IDYES, "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW PROJECT ?");
  program.expectFileDialog(std::nullopt);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
  for (const ChannelNetworkBlock* block : gChannelNetworks) EXPECT_EQ(block->componentCount, 0);
  EXPECT_EQ(gPenColourWindow, nullptr);
  EXPECT_EQ(gIrWindow, nullptr);
  EXPECT_EQ(gIrSplWindow, nullptr);
  EXPECT_NE(gSystemDesignDialog, nullptr);
  EXPECT_NE(gSplPlottingWindow, nullptr);
  EXPECT_NE(gConfigurationWindows[kStereoLayout], nullptr);
}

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
  EXPECT_STREQ(pr_file->settings.projectPath, path.c_str());
  EXPECT_STREQ(gPreferences->lastProjectPath, path.c_str());
  EXPECT_EQ(program.menuText(gFileMenu, kCmdLastProject), path);
  // With AUTOSTART on, the chain that solves the channels and plays is armed.
  EXPECT_TRUE(onUi([] { return KillTimer(gFrameWindow, kAutostartStepTimerId) != FALSE; }));

  // A file of the wrong size stops the flow after its message: the windows stay.
  const std::string wrong = (program.startDirectory() / "Short.HIF").string();
  makeSparseFile(wrong, sizeof(ProjectRecord) - 1);
  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialog(wrong);
  program.expectMessageBox(IDOK, "This Project File is NOT Recognized");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  EXPECT_NE(gConfigurationWindows[kQuadroLayout], nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
}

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
  program.typeText(program.control(dialog, edt1), "my3way");
  program.key(VK_RETURN);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(path));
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
  fs::create_symlink("fsrc/real.hif", link);

  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  const HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  program.expectMessageBox(IDYES, "already exists");
  program.typeText(program.control(dialog, edt1), "link");
  program.clickControl(dialog, IDOK);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(link.string()));
  EXPECT_EQ(fs::read_symlink(link), "fsrc/real.hif");
  EXPECT_EQ(fs::file_size(real), sizeof(ProjectRecord));
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(sources), fs::directory_iterator()), 1);
}

// A driver saved under the name the program proposes and reopened, with the mouse alone.
TEST_F(ProgramTest, ADriverIsSavedAndReopenedThroughTheFileDialogsWithTheMouse) {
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
  const std::string proposed = program.text(dialog, edt1);
  EXPECT_EQ(proposed.find('.'), std::string::npos) << proposed;  // a name without an extension
  program.clickControl(dialog, IDOK);
  ASSERT_EQ(program.modalDialog(), nullptr);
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
