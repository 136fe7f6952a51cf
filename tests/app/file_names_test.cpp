// File names beyond ASCII as a person meets them: a name typed on a German keyboard becomes a
// UTF-8 name on disk, and names other programs gave their files and folders are listed in the
// program's code page and open from the list, a character the page lacks included.
#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../core/program_fixture.h"

#include "core/channel_network.h"
#include "platform/code_page.h"
#include "platform/input.h"

using namespace programtest;

namespace {

std::string titleWith(const std::string& path) { return std::string("Orvanta V10.0 - DIGITAL - 8P - ") + path; }

// The names of a folder's entries, byte for byte as the file system holds them.
std::vector<std::string> entryBytes(const fs::path& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* d = readdir(dir))
      if (d->d_name[0] != '.') names.emplace_back(d->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int rowOf(testkit::Program& program, HWND dialog, const std::string& name) {
  const std::vector<std::string> names = program.listItems(program.control(dialog, lst1));
  const auto row = std::find(names.begin(), names.end(), name);
  EXPECT_NE(row, names.end()) << name << " is not listed";
  return row == names.end() ? -1 : static_cast<int>(row - names.begin());
}

TEST_F(ProgramTest, ANameTypedOnAGermanKeyboardIsSavedAsAUtf8NameAndReopensFromTheList) {
  startFresh();
  const fs::path start = program.startDirectory();
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  HWND name = program.control(dialog, edt1);
  program.clickControl(name);
  program.send(name, EM_SETSEL, 0, -1);

  // "Küche": ü is where a US keyboard has [ (scan code 26).
  auto german = std::make_shared<platform::KeyboardLayout>();
  german->chars[26] = {0xFC, 0xDC, -1, -1};
  platform::setKeyboardLayout(german);
  const struct {
    UINT vk, scan;
    bool shift;
  } keys[] = {{'K', 37, true}, {0xDB, 26, false}, {'C', 46, false}, {'H', 35, false}, {'E', 18, false}};
  for (const auto& k : keys) {
    if (k.shift) platform::injectKey(VK_SHIFT, true, 42);
    platform::injectKey(k.vk, true, k.scan);
    platform::injectKey(k.vk, false, k.scan);
    if (k.shift) platform::injectKey(VK_SHIFT, false, 42);
  }
  program.waitIdle();
  platform::setKeyboardLayout(nullptr);
  EXPECT_EQ(program.text(name), "K\xFC" "che");
  program.clickControl(dialog, IDOK);
  EXPECT_EQ(program.modalDialog(), nullptr);

  const std::string held = start.string() + "/K\xFC" "che.hif";
  EXPECT_EQ(entryBytes(start), (std::vector<std::string>{"K\xC3\xBC" "che.hif"}));
  EXPECT_EQ(fs::file_size(start / "K\xC3\xBC" "che.hif"), sizeof(ProjectRecord));
  EXPECT_EQ(program.text(program.frame()), titleWith(held));

  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  const int row = rowOf(program, dialog, "K\xFC" "che.hif");
  ASSERT_GE(row, 0);
  program.openListItem(program.control(dialog, lst1), row);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(program.frame()), titleWith(held));
  EXPECT_STREQ(gPreferences->lastProjectPath, held.c_str());
}

// Another program's project files: "Wohnzimmer Ü Lautsprecher 2.hif", a folder "Ordner Ä", and in
// it a name in a script the code page lacks, shown with the stand-in and opened all the same.
TEST_F(ProgramTest, FilesNamedByOtherProgramsAreListedInTheCodePageAndOpenFromTheList) {
  startFresh();
  const fs::path start = program.startDirectory();
  const std::string seed = (start / "seed.hif").string();
  program.expectFileDialog(seed);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  ASSERT_TRUE(fs::exists(seed));
  fs::rename(seed, start / "Wohnzimmer \xC3\x9C Lautsprecher 2.hif");
  fs::create_directory(start / "Ordner \xC3\x84");
  fs::copy_file(start / "Wohnzimmer \xC3\x9C Lautsprecher 2.hif", start / "Ordner \xC3\x84" / "\xE6\x84\x9B.hif");

  program.expectMessageBox(IDYES, "LOAD NEW PROJECT");
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenProject));
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  HWND list = program.control(dialog, lst1);
  EXPECT_EQ(program.listItems(list),
            (std::vector<std::string>{"..", "Ordner \xC4", "Wohnzimmer \xDC Lautsprecher 2.hif"}));
  program.chooseListItem(list, rowOf(program, dialog, "Wohnzimmer \xDC Lautsprecher 2.hif"));
  EXPECT_EQ(program.text(dialog, edt1), "Wohnzimmer \xDC Lautsprecher 2.hif");
  program.advance(1000);
  program.openListItem(list, rowOf(program, dialog, "Ordner \xC4"));
  program.advance(1000);
  EXPECT_EQ(program.text(dialog, stc1), start.string() + "/Ordner \xC4");
  EXPECT_EQ(program.listItems(list), (std::vector<std::string>{"..", "\xA4" "611B.hif"}));
  EXPECT_TRUE(program.writePng(dialog, testkit::pictureFolder() / "file_dialog_names_beyond_ascii.png"));
  program.openListItem(list, 1);
  EXPECT_EQ(program.modalDialog(), nullptr);
  const std::string held = start.string() + "/Ordner \xC4/\xA4" "611B.hif";
  EXPECT_EQ(program.text(program.frame()), titleWith(held));
  EXPECT_STREQ(gPreferences->lastProjectPath, held.c_str());
  EXPECT_EQ(platform::nativePath(held), (start / "Ordner \xC3\x84" / "\xE6\x84\x9B.hif").string());

  // Saved again under the name the program holds: the same file, no other beside it.
  program.advance(1000);
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, edt1), "\xA4" "611B.hif");
  program.expectMessageBox(IDYES, "already exists");
  program.clickControl(dialog, IDOK);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(entryBytes(start / "Ordner \xC3\x84"), (std::vector<std::string>{"\xE6\x84\x9B.hif"}));
}

}  // namespace
