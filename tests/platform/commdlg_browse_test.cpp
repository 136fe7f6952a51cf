// The Open and Save As dialog windows, operated through the testkit as a person does (clicks,
// double clicks, typed keys) over a temporary folder tree: the listing and its filters, folder
// navigation by mouse, keys and typed paths, the default extension applied before the checks,
// the prompts the flags ask for, and the keyboard's reach over every control.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFilter[] = "Project Files (*.hif)\0*.hif\0Driver Files (*.wfr)\0*.wfr\0All Files (*.*)\0*.*\0";
constexpr UINT kRunDialog = WM_APP + 1;

// What the host runs when the test asks, and what the call gave back.
struct DialogCall {
  bool save = false;
  DWORD flags = OFN_HIDEREADONLY;
  std::string initialFile;
  std::string initialDir;
  DWORD filterIndex = 1;
  const char* defExt = "*.*";
};
struct DialogResult {
  bool returned = false;
  BOOL ok = FALSE;
  std::string path;
  std::string title;
  DWORD filterIndex = 0;
  DWORD flags = 0;
};
DialogCall gCall;
DialogResult gResult;

void runDialog(HWND owner) {
  char file[1024] = "";
  char title[256] = "";
  gCall.initialFile.copy(file, sizeof file - 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = gCall.filterIndex;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = gCall.initialDir.empty() ? nullptr : gCall.initialDir.c_str();
  ofn.lpstrDefExt = gCall.defExt;
  ofn.Flags = gCall.flags;
  gResult = DialogResult{};
  gResult.ok = gCall.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  gResult.path = file;
  gResult.title = title;
  gResult.filterIndex = ofn.nFilterIndex;
  gResult.flags = ofn.Flags;
  gResult.returned = true;
}

LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunDialog) {
    runDialog(hwnd);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void writeFile(const fs::path& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    writeFile(dir_.path() / "my3way.hif", 3000);
    writeFile(dir_.path() / "B-System.HIF", 1);
    writeFile(dir_.path() / "notes.txt", 0);
    fs::create_directory(dir_.path() / "drivers");
    writeFile(dir_.path() / "drivers" / "woofer.wfr", 2048);
    writeFile(dir_.path() / "drivers" / "tweeter.wfr", 10);
    writeFile(dir_.path() / "drivers" / "readme.txt", 10);
    fs::create_directory(dir_.path() / "Projects");
    fs::create_directory(dir_.path() / ".hidden");

    ui_.start();
    ui_.run([&] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "BrowseTestHost";
      RegisterClassA(&wc);
      host_ = CreateWindowExA(0, "BrowseTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                              nullptr, wc.hInstance, nullptr);
    });
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    ui_.expectScriptsUsed();
    ui_.stop();
  }

  // Opens the dialog the way gCall describes; returns it, open and waiting for the person.
  HWND open(const DialogCall& call) {
    gCall = call;
    gResult = DialogResult{};
    ui_.expectFileDialogWindow();
    ui_.post(host_, kRunDialog);
    ui_.waitIdle();
    HWND dialog = ui_.modalDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  HWND list(HWND dialog) const { return ui_.control(dialog, lst1); }
  HWND nameField(HWND dialog) const { return ui_.control(dialog, edt1); }

  // The texts of the list's rows: column 0 alone, or every column joined by " | ".
  std::vector<std::string> rows(HWND dialog, bool allColumns = false) {
    std::vector<std::string> out;
    HWND view = list(dialog);
    const int count = static_cast<int>(ui_.send(view, LVM_GETITEMCOUNT));
    for (int i = 0; i < count; ++i) {
      std::string row;
      for (int sub = 0; sub < (allColumns ? 4 : 1); ++sub) {
        char text[256] = "";
        LVITEMA item{};
        item.iSubItem = sub;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ui_.send(view, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        row += (sub ? " | " : "") + std::string(text);
      }
      out.push_back(row);
    }
    return out;
  }
  int rowOf(HWND dialog, const std::string& name) {
    const std::vector<std::string> names = rows(dialog);
    auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name << " is not listed";
    return static_cast<int>(it - names.begin());
  }
  int selectedRowOf(HWND view) {
    return static_cast<int>(ui_.send(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  int focusId() {
    int id = 0;
    ui_.run([&] { id = GetDlgCtrlID(GetFocus()); });
    return id;
  }
  void tabTo(int id) {
    for (int k = 0; k < 10 && focusId() != id; ++k) ui_.key(VK_TAB);
    EXPECT_EQ(focusId(), id);
  }
  // A double click on a row; the clock moves on after it, so the next click stands alone.
  void openRow(HWND dialog, const std::string& name) {
    ui_.openListItem(list(dialog), rowOf(dialog, name));
    ui_.advance(1000);
  }
  void chooseRow(HWND dialog, const std::string& name) {
    ui_.chooseListItem(list(dialog), rowOf(dialog, name));
    ui_.advance(1000);
  }
  // Characters typed at whatever has the focus, then Enter.
  void typeAndEnter(const std::string& text) {
    for (char c : text) platform::injectChar(c);
    ui_.key(VK_RETURN);
  }
  std::string path(const std::string& relative) const { return (dir_.path() / relative).string(); }

  testkit::TempDir dir_;
  std::string root_;
  testkit::UiThread ui_;
  HWND host_ = nullptr;
};

TEST_F(BrowseTest, ListsFoldersThenTheFilesTheFilterMatchesSortedByNameWithSizeTypeAndDate) {
  DialogCall call;
  call.initialDir = root_;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui_.text(dialog), "Open");
  EXPECT_EQ(ui_.text(dialog, stc1), root_);
  const std::vector<std::string> all = rows(dialog, true);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], ".. |  | Folder | ");
  EXPECT_EQ(all[1].substr(0, 20), "drivers |  | Folder ");
  EXPECT_EQ(all[2].substr(0, 21), "Projects |  | Folder ");
  EXPECT_EQ(all[3].substr(0, 26), "B-System.HIF | 1 KB | HIF ");
  EXPECT_TRUE(std::regex_match(all[4], std::regex(R"(my3way\.hif \| 3 KB \| HIF File \| \d{4}-\d\d-\d\d \d\d:\d\d)")))
      << all[4];

  // The filter list switches the listing; hidden entries never show.
  ui_.chooseComboItem(ui_.control(dialog, cmb1), 2);
  EXPECT_EQ(rows(dialog),
            (std::vector<std::string>{"..", "drivers", "Projects", "B-System.HIF", "my3way.hif", "notes.txt"}));
  ui_.chooseComboItem(ui_.control(dialog, cmb1), 1);
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"..", "drivers", "Projects"}));

  EXPECT_EQ(ui_.textFitProblems(dialog), std::vector<std::string>{});
  EXPECT_TRUE(ui_.writePng(dialog, testkit::pictureFolder() / "file_dialog_open.png"));
  ui_.key(VK_ESCAPE);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.returned);
  EXPECT_FALSE(gResult.ok);
}

// Open "my3way" opens my3way.hif (the default extension comes before the existence check); a
// typed folder name opens the folder, and "..", an absolute path and a pattern are followed.
TEST_F(BrowseTest, TypedNamesFoldersPathsAndPatternsAreFollowed) {
  DialogCall call;
  call.flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  call.initialFile = "**";
  call.initialDir = root_;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(focusId(), edt1);
  EXPECT_EQ(ui_.text(nameField(dialog)), "");

  typeAndEnter("drivers");
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));
  EXPECT_EQ(ui_.text(nameField(dialog)), "");
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{".."}));  // no project files here

  typeAndEnter("*.wfr");
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"..", "tweeter.wfr", "woofer.wfr"}));
  EXPECT_EQ(ui_.text(nameField(dialog)), "*.wfr");

  ui_.typeText(nameField(dialog), "../drivers/*.TXT");
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"..", "readme.txt"}));

  ui_.typeText(nameField(dialog), "..");
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.text(dialog, stc1), root_);

  ui_.typeText(nameField(dialog), path("Projects"));
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.text(dialog, stc1), path("Projects"));

  ui_.typeText(nameField(dialog), "../my3way");
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.returned);
  EXPECT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("my3way.hif"));
  EXPECT_EQ(gResult.title, "my3way.hif");
  EXPECT_TRUE(ui_.messageBoxes().empty());  // no "does not exist" question
}

TEST_F(BrowseTest, TheMouseAloneOpensFoldersGoesUpAndChoosesAFile) {
  DialogCall call;
  call.initialDir = root_;
  call.filterIndex = 2;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  openRow(dialog, "drivers");
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));
  openRow(dialog, "..");
  EXPECT_EQ(ui_.text(dialog, stc1), root_);
  chooseRow(dialog, "drivers");
  ui_.clickControl(dialog, IDOK);  // the button opens the folder picked
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));

  chooseRow(dialog, "woofer.wfr");
  EXPECT_EQ(ui_.text(nameField(dialog)), "woofer.wfr");
  chooseRow(dialog, "tweeter.wfr");
  EXPECT_EQ(ui_.text(nameField(dialog)), "tweeter.wfr");
  openRow(dialog, "woofer.wfr");
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("drivers/woofer.wfr"));
  EXPECT_EQ(gResult.filterIndex, 2u);
}

// Tab reaches every control in order; in the list the arrows move, Enter opens a folder or
// chooses a file and Backspace goes up; Escape cancels.
TEST_F(BrowseTest, TheKeyboardReachesEveryControl) {
  DialogCall call;
  call.flags = 0;  // the read-only box shows
  call.initialDir = root_;
  call.filterIndex = 2;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  std::vector<int> order;
  for (int k = 0; k < 6; ++k) {
    ui_.key(VK_TAB);
    order.push_back(focusId());
  }
  EXPECT_EQ(order, (std::vector<int>{cmb1, IDOK, IDCANCEL, chx1, lst1, edt1}));

  // The labels' mnemonics: Alt+I to the list, Alt+N back to the name, its text selected.
  ui_.typeText(nameField(dialog), "draft");
  for (UINT letter : {'I', 'N'}) {
    ui_.keyDown(VK_MENU);
    ui_.key(letter);
    ui_.keyUp(VK_MENU);
    EXPECT_EQ(focusId(), letter == 'I' ? lst1 : edt1);
  }
  DWORD start = 1, end = 0;
  ui_.send(nameField(dialog), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);

  tabTo(lst1);
  ui_.key(VK_DOWN);  // ".."
  ui_.key(VK_DOWN);  // "drivers"
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));
  ui_.key(VK_BACK);
  EXPECT_EQ(ui_.text(dialog, stc1), root_);
  ui_.key(VK_DOWN);
  ui_.key(VK_DOWN);
  ui_.key(VK_RETURN);
  for (int k = 0; k < 3; ++k) ui_.key(VK_DOWN);  // "..", "tweeter.wfr", "woofer.wfr"
  EXPECT_EQ(ui_.text(nameField(dialog)), "woofer.wfr");
  tabTo(chx1);
  ui_.key(VK_SPACE);
  EXPECT_TRUE(ui_.checked(dialog, chx1));
  tabTo(lst1);
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("drivers/woofer.wfr"));
  EXPECT_TRUE(gResult.flags & OFN_READONLY);

  open(call);
  ui_.key(VK_ESCAPE);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  EXPECT_FALSE(gResult.ok);
}

// A second Save As opens in the folder of the previous path with its name selected: typing
// replaces it. Saving over a file asks first; No keeps the dialog open.
TEST_F(BrowseTest, SaveAsStartsFromThePreviousPathAndAsksBeforeReplacing) {
  DialogCall call;
  call.save = true;
  call.flags = OFN_OVERWRITEPROMPT;
  call.initialFile = path("drivers/p0.wfr");
  call.filterIndex = 2;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui_.text(dialog), "Save As");
  EXPECT_EQ(ui_.text(dialog, IDOK), "&Save");
  EXPECT_EQ(ui_.control(dialog, chx1), nullptr);
  EXPECT_EQ(ui_.text(dialog, stc1), path("drivers"));
  EXPECT_EQ(ui_.text(nameField(dialog)), "p0.wfr");
  EXPECT_TRUE(ui_.writePng(dialog, testkit::pictureFolder() / "file_dialog_save_as.png"));
  EXPECT_EQ(ui_.textFitProblems(dialog), std::vector<std::string>{});

  ui_.expectMessageBox(IDNO, "woofer.wfr already exists.");
  typeAndEnter("woofer");
  ASSERT_EQ(ui_.modalDialog(), dialog);
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].caption, "Confirm Save As");

  ui_.typeText(nameField(dialog), "p1");
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("drivers/p1.wfr"));

  dialog = open(call);
  ui_.expectMessageBox(IDYES, "woofer.wfr already exists.");
  chooseRow(dialog, "woofer.wfr");
  ui_.clickControl(dialog, IDOK);
  EXPECT_EQ(ui_.modalDialog(), nullptr);
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("drivers/woofer.wfr"));
}

TEST_F(BrowseTest, OpenChecksWhatTheFlagsAskForOnTheCompletedName) {
  DialogCall call;
  call.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  call.initialDir = root_;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  ui_.expectMessageBox(IDOK, path("nothing.hif") + "\nFile not found.");
  typeAndEnter("nothing");
  EXPECT_EQ(ui_.modalDialog(), dialog);
  ui_.expectMessageBox(IDOK, "Path does not exist.");
  ui_.typeText(nameField(dialog), "missing/thing");
  ui_.key(VK_RETURN);
  EXPECT_EQ(ui_.modalDialog(), dialog);
  // A file without the default extension that exists as typed is opened as typed.
  ui_.chooseComboItem(ui_.control(dialog, cmb1), 2);
  ui_.typeText(nameField(dialog), "notes.txt");
  ui_.key(VK_RETURN);
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("notes.txt"));

  call.flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  dialog = open(call);
  ui_.expectMessageBox(IDYES, path("new3way.hif") + "\nThis file does not exist.\nDo you want to create it?");
  typeAndEnter("new3way");
  ASSERT_TRUE(gResult.ok);
  EXPECT_EQ(gResult.path, path("new3way.hif"));
}

// A typed name that ends in a separator is a folder: it opens if it is there, else the dialog
// says the path does not exist, and nothing is written or offered for creation. A typed name
// that, with the default extension, names a folder opens that folder.
TEST_F(BrowseTest, TypedFoldersOpenOrAreReportedMissingNeverTakenForFiles) {
  fs::create_directory(dir_.path() / "dir.hif");
  struct Case {
    bool save;
    const char* typed;
    const char* opens;  // the folder listed afterwards; nullptr: "Path does not exist"
  };
  const Case cases[] = {{true, "typo_folder/", nullptr},  {true, "typo_folder\\", nullptr},
                        {false, "typo2/", nullptr},       {false, "drivers/missing/", nullptr},
                        {true, "drivers/", "drivers"},    {false, "Projects\\", "Projects"},
                        {false, "dir", "dir.hif"},        {true, "dir", "dir.hif"},
                        {true, "dir.hif/", "dir.hif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DialogCall call;
    call.save = c.save;
    call.flags = c.save ? OFN_OVERWRITEPROMPT : OFN_HIDEREADONLY | OFN_CREATEPROMPT;
    call.initialDir = root_;
    call.defExt = "hif";
    HWND dialog = open(call);
    ASSERT_NE(dialog, nullptr);
    const size_t boxes = ui_.messageBoxes().size();
    if (!c.opens) ui_.expectMessageBox(IDOK, "\nPath does not exist.");
    typeAndEnter(c.typed);
    EXPECT_EQ(ui_.modalDialog(), dialog) << "the dialog stays open";
    EXPECT_EQ(ui_.messageBoxes().size(), boxes + (c.opens ? 0 : 1));
    EXPECT_EQ(ui_.text(dialog, stc1), c.opens ? path(c.opens) : root_);
    ui_.key(VK_ESCAPE);
    ASSERT_TRUE(gResult.returned);
    EXPECT_FALSE(gResult.ok);
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "typo_folder.hif"));
  EXPECT_FALSE(fs::exists(dir_.path() / "typo2.hif"));
}

// A name that is there but is no regular file (a named pipe) is there: Open takes it without
// asking to create it and leaves the reading to the program, which refuses it with its reason;
// Save As asks before replacing it. A name whose links go round in a loop is said with its reason,
// never as one that does not exist, and the dialog stays open.
TEST_F(BrowseTest, ANamedPipeIsThereAndALinkLoopIsSaidByItsReason) {
  ASSERT_EQ(mkfifo((dir_.path() / "pipe.hif").c_str(), 0644), 0);
  fs::create_symlink("loop.hif.back", dir_.path() / "loop.hif");
  fs::create_symlink("loop.hif", dir_.path() / "loop.hif.back");
  struct Case {
    bool save;
    DWORD flags;
    const char* typed;
    const char* box;  // the question or warning, "" for none
    int answer;
    bool chosen;      // the dialog ends with the name
  };
  const Case cases[] = {
      {false, OFN_HIDEREADONLY | OFN_CREATEPROMPT, "pipe", "", 0, true},
      {false, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "pipe", "", 0, true},
      {true, OFN_OVERWRITEPROMPT, "pipe", "pipe.hif already exists.\nDo you want to replace it?", IDNO, false},
      {false, OFN_HIDEREADONLY | OFN_CREATEPROMPT, "loop", "loop.hif\nToo many levels of symbolic links.", IDOK, false},
      {true, OFN_OVERWRITEPROMPT, "loop", "loop.hif\nToo many levels of symbolic links.", IDOK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.save ? "Save As " : "Open ") + c.typed);
    DialogCall call;
    call.save = c.save;
    call.flags = c.flags;
    call.initialDir = root_;
    call.defExt = "hif";
    HWND dialog = open(call);
    ASSERT_NE(dialog, nullptr);
    const size_t boxes = ui_.messageBoxes().size();
    if (*c.box != '\0') ui_.expectMessageBox(c.answer, c.box);
    typeAndEnter(c.typed);
    EXPECT_EQ(ui_.messageBoxes().size(), boxes + (*c.box != '\0' ? 1 : 0));
    for (size_t i = boxes; i < ui_.messageBoxes().size(); ++i)
      EXPECT_EQ(ui_.messageBoxes()[i].text.find("does not exist"), std::string::npos) << ui_.messageBoxes()[i].text;
    if (!c.chosen) {
      EXPECT_EQ(ui_.modalDialog(), dialog) << "the dialog stays open";
      ui_.key(VK_ESCAPE);
    }
    ASSERT_TRUE(gResult.returned);
    EXPECT_EQ(gResult.ok, c.chosen);
    if (c.chosen) {
      EXPECT_EQ(gResult.path, path(std::string(c.typed) + ".hif"));
    }
  }
}

// Tabbed into, the file list shows that it has the focus: the focus rectangle on the first row
// while none is current, then on the row the keys moved to.
TEST_F(BrowseTest, TheFileListShowsTheFocusWhenTabbedInto) {
  DialogCall call;
  call.initialDir = root_;
  HWND dialog = open(call);
  ASSERT_NE(dialog, nullptr);
  HWND view = list(dialog);
  auto picture = [&] {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ui_.pixels(view, width, height);
    return std::make_pair(pixels, width);
  };
  auto rowRect = [&](int row) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    ui_.send(view, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return r;
  };
  // The pixels that changed between two pictures all lie on the outline of `row`, and there
  // are enough of them to be seen along it.
  auto expectOutlineOf = [&](const std::pair<std::vector<uint32_t>, int>& before,
                             const std::pair<std::vector<uint32_t>, int>& after, int row) {
    const RECT r = rowRect(row);
    int changed = 0, outside = 0;
    for (size_t i = 0; i < after.first.size(); ++i) {
      if (after.first[i] == before.first[i]) continue;
      const int x = static_cast<int>(i) % after.second, y = static_cast<int>(i) / after.second;
      const bool onOutline = (y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1) && y >= r.top &&
                             y < r.bottom;
      ++(onOutline ? changed : outside);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, (r.right - r.left) / 2);
  };

  const auto unfocused = picture();
  tabTo(lst1);
  const auto tabbedIn = picture();
  expectOutlineOf(unfocused, tabbedIn, 0);
  EXPECT_TRUE(ui_.writePng(dialog, testkit::pictureFolder() / "file_dialog_list_focus.png"));

  // The keys act where the rectangle stands: Space selects the first row ("..").
  ui_.key(VK_SPACE);
  EXPECT_EQ(selectedRowOf(view), 0);
  ui_.key(VK_DOWN);
  ui_.key(VK_DOWN);
  EXPECT_EQ(selectedRowOf(view), 2);
  ui_.key(VK_ESCAPE);
}

}  // namespace
