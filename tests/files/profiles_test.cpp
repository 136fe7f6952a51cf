// The profile list as a person operates it in the running program: the ten paths shown, typed,
// browsed through each slot's own file dialog, and saved with the preferences at exit.
#include <cstring>
#include <string>

#include "../core/program_fixture.h"
#include "core/preferences_record.h"
#include "files/profiles.h"

using namespace programtest;
using namespace profile_list_dialog;

namespace {

// Operates the ten-slot profile dialog through commands, typed text and button clicks, then
// compares its fields with gPreferences and with the preferences file left at exit. The fixture
// writes that file before the program starts, and the tests open the dialog through a frame
// command. File dialogs are scripted: the answer is queued before the click that opens one, and
// the record of how it was opened is read afterwards. The saved file is read after closeFrame.
constexpr UINT kAssignProfiles = 233;

class ProfileList : public ProgramTest {
 protected:
  void SetUp() override
  {
    ProgramTest::SetUp();
    // The file has to exist before program.start(), or the dialog would not show these names.
    // Slots 0, 6 and 9 take in both ends of the list, and the empty slots between them would
    // expose a shifted index.
    writePreferencesFile(directory.path(), [](PreferencesRecord& record) {
      std::strcpy(record.profilePaths[0], "first.HIF");
      std::strcpy(record.profilePaths[6], "seventh.HIF");
      std::strcpy(record.profilePaths[9], "tenth.HIF");
    });
    program.start();
  }

  HWND openList()
  {
    // The dialog is announced before the command that opens it.
    program.expectDialog("ProjectFile");
    program.post(program.frame(), WM_COMMAND, kAssignProfiles);
    HWND dialog = program.modalDialog();
    // A fatal ASSERT cannot be used in a function that returns a value, so callers repeat the null
    // check with ASSERT_NE.
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // Takes a zero-based slot and copies the path inside program.run, so the test compares its own
  // string and not the live buffer.
  std::string stored(int k)
  {
    std::string path;
    program.run([&] { path = gPreferences->profilePaths[k]; });
    return path;
  }

  PreferencesRecord savedPreferences()
  {
    // On a size mismatch the expectation fails and this zeroed record is returned, so callers then
    // compare against empty paths and not stray bytes.
    PreferencesRecord record{};
    const auto bytes = fileBytes(directory.path() / kPreferencesFileName);
    EXPECT_EQ(bytes.size(), sizeof record);
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
  }
};

TEST_F(ProfileList, ShowsTheTenPathsAndStoresTypingEvenOnCancel)
{
  HWND dialog = openList();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog), "Enter Driver FileNames");
  const char* expected[10] = {"first.HIF", "", "", "", "", "", "seventh.HIF", "", "", "tenth.HIF"};
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(program.text(dialog, kProfileEditFirst + k), expected[k]) << k;
    EXPECT_EQ(program.text(dialog, kProfileBrowseFirst + k), "Browse") << k;
  }
  HWND focus = nullptr;
  // GetFocus answers for the calling thread's message queue, hence the call through program.run.
  program.run([&] { focus = GetFocus(); });
  EXPECT_EQ(focus, program.control(dialog, kProfileEditFirst));

  program.typeText(program.control(dialog, kProfileEditFirst + 3), "C:\\shows\\fourth.HIF");
  EXPECT_EQ(stored(3), "C:\\shows\\fourth.HIF");  // at once, before the dialog ends
  program.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(stored(3), "C:\\shows\\fourth.HIF");

  dialog = openList();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, kProfileEditFirst + 3), "C:\\shows\\fourth.HIF");
  program.typeText(program.control(dialog, kProfileEditFirst), "D:\\other.HIF");
  program.clickControl(dialog, IDOK);

  closeFrame(IDYES);
  // Slot 3 was typed in a dialog that was cancelled, slot 0 in one that was confirmed; both must
  // reach the file, beside the untouched names from SetUp.
  const PreferencesRecord saved = savedPreferences();
  EXPECT_STREQ(saved.profilePaths[0], "D:\\other.HIF");
  EXPECT_STREQ(saved.profilePaths[3], "C:\\shows\\fourth.HIF");
  EXPECT_STREQ(saved.profilePaths[6], "seventh.HIF");
  EXPECT_STREQ(saved.profilePaths[9], "tenth.HIF");
}

TEST_F(ProfileList, BrowseWritesTheChosenPathAndEachSlotReopensOnItsOwnFile)
{
  HWND dialog = openList();
  ASSERT_NE(dialog, nullptr);
  const std::string chosen = (directory.path() / "shows" / "second.HIF").string();
  // The count before the click lets the next check prove that exactly one dialog was opened, and
  // that back() is its record.
  const std::size_t dialogsBefore = program.fileDialogs().size();
  program.expectFileDialog(chosen);
  program.clickControl(dialog, kProfileBrowseFirst + 1);
  ASSERT_EQ(program.fileDialogs().size(), dialogsBefore + 1);
  const testkit::FileDialogRecord& shown = program.fileDialogs().back();
  EXPECT_FALSE(shown.save);
  EXPECT_EQ(shown.owner, dialog);
  EXPECT_EQ(shown.filter, "Project Files (*.HIF)|*.hif");
  EXPECT_EQ(shown.defExt, "*.*");
  // Masking leaves other flags free; both of these must be set.
  EXPECT_EQ(shown.flags & (OFN_HIDEREADONLY | OFN_CREATEPROMPT), DWORD(OFN_HIDEREADONLY | OFN_CREATEPROMPT));
  EXPECT_EQ(program.text(dialog, kProfileEditFirst + 1), chosen);
  EXPECT_EQ(stored(1), chosen);

  // Cancelling slot 7's file dialog leaves profile 7 as it was.
  program.expectFileDialog(std::nullopt);
  program.clickControl(dialog, kProfileBrowseFirst + 6);
  EXPECT_EQ(stored(6), "seventh.HIF");
  EXPECT_EQ(program.text(dialog, kProfileEditFirst + 6), "seventh.HIF");
  program.clickControl(dialog, IDOK);

  // Reopened, slot 2's dialog starts on its last file; slot 3's has none.
  dialog = openList();
  ASSERT_NE(dialog, nullptr);
  program.expectFileDialog(std::nullopt);
  program.clickControl(dialog, kProfileBrowseFirst + 1);
  EXPECT_EQ(program.fileDialogs().back().initialFile, chosen);
  program.expectFileDialog(std::nullopt);
  // An empty start name here, straight after slot 2 showed its file, proves that the slots do not
  // share one remembered name.
  program.clickControl(dialog, kProfileBrowseFirst + 2);
  EXPECT_EQ(program.fileDialogs().back().initialFile, "");
  EXPECT_EQ(stored(1), chosen);
  program.clickControl(dialog, IDCANCEL);

  closeFrame(IDYES);
  EXPECT_EQ(std::string(savedPreferences().profilePaths[1]), chosen);
}

TEST_F(ProfileList, ANameTooLongForTheFileDialogLeavesTheProfileAndTheSlotsLastFile)
{
  HWND dialog = openList();
  ASSERT_NE(dialog, nullptr);
  const std::string first = (directory.path() / "fifth.HIF").string();
  program.expectFileDialog(first);
  program.clickControl(dialog, kProfileBrowseFirst + 4);
  ASSERT_EQ(stored(4), first);

  // The file dialog refuses a name of 2,048 characters or more for the 2,048-character buffer.
  program.expectFileDialog("/" + std::string(2100, 'p') + ".HIF");
  // The queued name has 1 + 2100 + 4 = 2105 characters.
  program.clickControl(dialog, kProfileBrowseFirst + 4);
  EXPECT_EQ(stored(4), first);
  EXPECT_EQ(program.text(dialog, kProfileEditFirst + 4), first);
  // This dialog is opened and cancelled just to read its start name, which the refused choice must
  // not have replaced.
  program.expectFileDialog(std::nullopt);
  program.clickControl(dialog, kProfileBrowseFirst + 4);
  EXPECT_EQ(program.fileDialogs().back().initialFile, first);

  // A typed path of 2,047 characters, the most a profile holds, is kept whole through focus changes.
  const std::string longest(2047, 'q');
  program.typeText(program.control(dialog, kProfileEditFirst + 8), longest);
  // The clicks move the focus to slot index 2 and back to 8; with its terminating null the path
  // fills 2,048 characters, so a shorter limit on the way would cut it.
  program.clickControl(dialog, kProfileEditFirst + 2);
  program.clickControl(dialog, kProfileEditFirst + 8);
  EXPECT_EQ(stored(8), longest);
  program.clickControl(dialog, IDOK);
}

}  // namespace
