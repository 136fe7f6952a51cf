// Common dialogs answered by the test: what the caller's OPENFILENAMEA / PRINTDLGA receive.

#include <cstring>

#include "dialog_fixture.h"
#include "platform/run_mode.h"

using namespace dlgtest;

namespace {

// Drives the common dialogs with an installed answerer in place of a person and checks what comes
// back to the caller. OpenFile holds a ready OPENFILENAMEA with its buffers, and chosen builds an
// accepted answer; a test installs the answerer, makes the call, then reads the buffers, the
// structure and CommDlgExtendedError. The answerer is shared platform state that stays in force
// until it is replaced, so it has to be set before the call it is meant for, and later calls in a
// test may still meet the earlier one.
constexpr char kFilter[] = "Project Files (*.hif)\0*.hif\0All Files (*.*)\0*.*\0";

// ofn points into file and title of the same object, so a copy would still write to the buffers of
// the original.
struct OpenFile {
  char file[2048] = "**";
  char title[2048] = "";
  OPENFILENAMEA ofn{};
  explicit OpenFile(DWORD structSize = 88) {
    ofn.lStructSize = structSize;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrDefExt = "hif";
    ofn.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  }
};

// A filterIndex of 0 leaves the caller's nFilterIndex in force: in the extension cases the answer
// says 0 and the caller's 1 or 2 picks the filter entry.
platform::FileDialogAnswer chosen(std::string path, int filterIndex = 0) {
  platform::FileDialogAnswer a;
  a.ok = true;
  a.path = std::move(path);
  a.filterIndex = filterIndex;
  return a;
}

class CommDlgTest : public DialogTest {};

TEST_F(CommDlgTest, OpenFileNamePassesTheRequestAndFillsPathTitleAndOffsets) {
  HWND owner = host();
  platform::FileDialogRequest seen;
  platform::setFileDialogAnswerer([&](const platform::FileDialogRequest& r) {
    seen = r;
    return chosen("/data/speakers/woofer.hif");
  });
  OpenFile f;
  f.ofn.hwndOwner = owner;
  ASSERT_TRUE(GetOpenFileNameA(&f.ofn));
  EXPECT_FALSE(seen.save);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.initialFile, "**");
  // The NUL between the strings of kFilter becomes '|', and the closing NULs leave no trailing
  // separator.
  EXPECT_EQ(seen.filter, "Project Files (*.hif)|*.hif|All Files (*.*)|*.*");
  EXPECT_EQ(seen.defExt, "hif");
  EXPECT_EQ(seen.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_CREATEPROMPT));
  EXPECT_EQ(seen.filterIndex, 1);

  EXPECT_STREQ(f.file, "/data/speakers/woofer.hif");
  EXPECT_STREQ(f.title, "woofer.hif");
  // Offsets count characters from the start of the path: "/data/speakers/" has 15, and "woofer."
  // adds 7, so the extension starts at 22, after the dot.
  EXPECT_EQ(f.ofn.nFileOffset, 15);
  EXPECT_EQ(f.ofn.nFileExtension, 22);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(CommDlgTest, NameWithoutExtensionGetsTheDefaultOrTheFilterExtension) {
  // The extension of the selected filter entry wins over lpstrDefExt; under *.* the default is
  // used, cut to three characters, so "wave" gives ".wav". A null default adds nothing, even when
  // the filter names hif.
  struct Case {
    const char* name;
    const char* chosenPath;
    const char* defExt;
    int filterIndex;
    const char* expected;
  } cases[] = {
      {"filter names an extension", "/d/song", "*.*", 1, "/d/song.hif"},
      {"wildcard filter uses the default extension", "/d/song", "wav", 2, "/d/song.wav"},
      {"only three characters of the default", "/d/song", "wave", 2, "/d/song.wav"},
      {"wildcard default adds nothing", "/d/song", "*.*", 2, "/d/song"},
      {"typed extension stays", "/d/song.txt", "hif", 1, "/d/song.txt"},
      {"no default extension", "/d/song", nullptr, 1, "/d/song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::setFileDialogAnswerer([&](const platform::FileDialogRequest&) {
      platform::FileDialogAnswer a = chosen(c.chosenPath);
      a.title = std::strrchr(c.chosenPath, '/') + 1;  // the name as typed, before any extension is added
      return a;
    });
    OpenFile f;
    f.ofn.lpstrDefExt = c.defExt;
    f.ofn.nFilterIndex = static_cast<DWORD>(c.filterIndex);
    ASSERT_TRUE(GetSaveFileNameA(&f.ofn));
    EXPECT_STREQ(f.file, c.expected);
    // The answer's title was "song", so the extension has to be added to the title as well as to
    // the path.
    EXPECT_STREQ(f.title, std::strrchr(c.expected, '/') + 1);
  }
}

TEST_F(CommDlgTest, RelativeChoiceIsCompletedFromTheInitialFolder) {
  platform::setFileDialogAnswerer([](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a = chosen("take1.wav", 2);
    a.title = "Take one";
    return a;
  });
  OpenFile f;
  f.ofn.lpstrInitialDir = "/music";
  f.ofn.lpstrDefExt = nullptr;
  ASSERT_TRUE(GetOpenFileNameA(&f.ofn));
  EXPECT_STREQ(f.file, "/music/take1.wav");
  EXPECT_STREQ(f.title, "Take one");
  EXPECT_EQ(f.ofn.nFilterIndex, 2u);
}

TEST_F(CommDlgTest, CancelAndErrors) {
  platform::setFileDialogAnswerer([](const platform::FileDialogRequest&) { return platform::FileDialogAnswer{}; });
  OpenFile cancelled;
  EXPECT_FALSE(GetOpenFileNameA(&cancelled.ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(cancelled.file, "**");

  // The cancelling answerer is still installed, so FALSE alone would prove nothing; the error code
  // tells a refused size from a cancel.
  OpenFile badSize(100);
  EXPECT_FALSE(GetOpenFileNameA(&badSize.ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

  for (DWORD size : {static_cast<DWORD>(sizeof(OPENFILENAMEA)), DWORD{OPENFILENAME_SIZE_VERSION_400A}, DWORD{76}}) {
    platform::setFileDialogAnswerer([](const platform::FileDialogRequest&) { return chosen("/a/b.hif"); });
    OpenFile f(size);
    EXPECT_TRUE(GetOpenFileNameA(&f.ofn)) << size;
  }

  // A path that does not fit: 0, FNERR_BUFFERTOOSMALL, the size needed in the first two bytes.
  platform::setFileDialogAnswerer([](const platform::FileDialogRequest&) { return chosen("/a/long-name.hif"); });
  OpenFile tooSmall;
  tooSmall.ofn.nMaxFile = 10;
  EXPECT_FALSE(GetOpenFileNameA(&tooSmall.ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD needed;
  std::memcpy(&needed, tooSmall.file, sizeof needed);
  // "/a/long-name.hif" has 16 characters, and the terminating NUL makes 17.
  EXPECT_EQ(needed, 17);

  // Run with nobody to answer (no display): the dialog says what was asked on standard error and
  // is cancelled at once, as a message box takes its default button, instead of waiting for ever.
  platform::setFileDialogAnswerer(nullptr);
  // Unattended mode is global, so it is switched off again right after the call, before the
  // checks.
  platform::setUnattended(true);
  testing::internal::CaptureStderr();
  OpenFile unanswered;
  unanswered.ofn.lpstrTitle = "Save Project As";
  const BOOL saved = GetSaveFileNameA(&unanswered.ofn);
  const std::string said = testing::internal::GetCapturedStderr();
  platform::setUnattended(false);
  EXPECT_FALSE(saved);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(unanswered.file, "**");
  EXPECT_EQ(said, "orvanta: Save As dialog \"Save Project As\": nobody can choose a file here [Cancel]\n");
}

TEST_F(CommDlgTest, PrintSetupReturnsAPrinterDcOrNothing) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = host();
  pd.Flags = PD_RETURNDC | PD_PRINTSETUP | PD_HIDEPRINTTOFILE | PD_NOPAGENUMS | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = pd.nCopies = 1;

  platform::setPrintSetupAnswerer([] { return false; });
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(pd.hDC, nullptr);

  platform::setPrintSetupAnswerer([] { return true; });
  ASSERT_TRUE(PrintDlgA(&pd));
  // PD_RETURNDC hands the DC to the caller, who has to delete it; the assertion stops the test
  // before a null DC is used.
  ASSERT_TRUE(pd.hDC);
  EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), 0);
  DeleteDC(pd.hDC);

  // The accepting answerer is still in place, so this failure comes from the size alone.
  pd.lStructSize = 12;
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
