// The common dialogs shown as our own windows (no answerer installed), operated by a person
// played by the message filter hook: typing a path, pressing keys, answering the prompts the
// OFN_ flags ask for.

#include <cstdio>
#include <deque>
#include <filesystem>

#include "dialog_fixture.h"
#include "platform/input.h"

using namespace dlgtest;

namespace {

// One thing the person does once the window with that caption is up.
struct Step {
  int filterCode;     // MSGF_DIALOGBOX for the file dialog, MSGF_MESSAGEBOX for its prompts
  const char* caption;
  const char* typed;  // put into the path edit first (nullptr: nothing)
  std::vector<UINT> keys;
  int pickFilter = 0;  // 1-based entry chosen in "Files of type" first (0: none)
};

std::deque<Step> gScript;
constexpr int kPathEdit = 1152;
constexpr int kFilterCombo = 1136;

// A key goes to the control focused when it is pressed, so the person presses one key at a time,
// each once the previous one has been handled (no key-down waiting in the loop).
LRESULT CALLBACK person(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (!gScript.empty() && code == gScript.front().filterCode && msg->message != WM_KEYDOWN) {
    Step& step = gScript.front();
    HWND window = FindWindowA("#32770", step.caption);
    if (window && IsWindowVisible(window) && IsWindowEnabled(window)) {
      if (step.typed) SetDlgItemTextA(window, kPathEdit, step.typed);
      if (step.pickFilter) SendDlgItemMessageA(window, kFilterCombo, CB_SETCURSEL, step.pickFilter - 1, 0);
      step.typed = nullptr;
      step.pickFilter = 0;
      if (!step.keys.empty()) {
        platform::injectKey(step.keys.front(), true);
        platform::injectKey(step.keys.front(), false);
        step.keys.erase(step.keys.begin());
      }
      if (step.keys.empty()) gScript.pop_front();
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class CommDlgWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("commdlg_window_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    existing_ = (dir_ / "existing.ply").string();
    std::FILE* f = std::fopen(existing_.c_str(), "wb");
    std::fclose(f);
    hook(person);
    owner_ = host();
  }
  void TearDown() override {
    DialogTest::TearDown();
    std::filesystem::remove_all(dir_);
    gScript.clear();
  }
  BOOL run(bool save, DWORD flags) {
    ofn_ = OPENFILENAMEA{};
    ofn_.lStructSize = sizeof ofn_;
    ofn_.hwndOwner = owner_;
    ofn_.lpstrFilter = "Playlist Files (*.ply)\0*.ply\0Wave Files (*.wav)\0*.wav\0";
    ofn_.nFilterIndex = 1;
    std::snprintf(file_, sizeof file_, "**");
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrTitle = "Pick";
    ofn_.lpstrDefExt = "*.*";
    ofn_.Flags = flags;
    ModalWatchdog watchdog;
    PostMessageA(owner_, WM_NULL, 0, 0);  // the loop sees at least one message
    return save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_);
  }

  std::filesystem::path dir_;
  std::string existing_;
  HWND owner_ = nullptr;
  OPENFILENAMEA ofn_{};
  char file_[2048] = "";
};

TEST_F(CommDlgWindowTest, TypedPathIsReturnedWithTheFilterExtension) {
  const std::string typed = (dir_ / "new").string();
  gScript = {{MSGF_DIALOGBOX, "Pick", typed.c_str(), {VK_RETURN}}};
  ASSERT_TRUE(run(true, OFN_HIDEREADONLY));
  EXPECT_EQ(std::string(file_), typed + ".ply");
  EXPECT_TRUE(gScript.empty());
}

TEST_F(CommDlgWindowTest, ChosenFileTypeDecidesTheExtensionAndIsReported) {
  const std::string typed = (dir_ / "take").string();
  gScript = {{MSGF_DIALOGBOX, "Pick", typed.c_str(), {VK_RETURN}, 2}};
  ASSERT_TRUE(run(true, 0));
  EXPECT_EQ(std::string(file_), typed + ".wav");
  EXPECT_EQ(ofn_.nFilterIndex, 2u);
}

TEST_F(CommDlgWindowTest, OverwritePromptAnsweredNoKeepsTheDialogOpen) {
  // No (Tab to the second button, Enter), then Cancel the file dialog with Escape.
  gScript = {{MSGF_DIALOGBOX, "Pick", existing_.c_str(), {VK_RETURN}},
             {MSGF_MESSAGEBOX, "Confirm Save As", nullptr, {VK_TAB, VK_RETURN}},
             {MSGF_DIALOGBOX, "Pick", nullptr, {VK_ESCAPE}}};
  EXPECT_FALSE(run(true, OFN_OVERWRITEPROMPT));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(gScript.empty());

  gScript = {{MSGF_DIALOGBOX, "Pick", existing_.c_str(), {VK_RETURN}},
             {MSGF_MESSAGEBOX, "Confirm Save As", nullptr, {VK_RETURN}}};  // Yes
  ASSERT_TRUE(run(true, OFN_OVERWRITEPROMPT));
  EXPECT_EQ(std::string(file_), existing_);
}

TEST_F(CommDlgWindowTest, OpenChecksWhatTheFlagsAskFor) {
  const std::string missing = (dir_ / "missing.ply").string();
  // OFN_FILEMUSTEXIST: an error box, then the person picks the existing file.
  gScript = {{MSGF_DIALOGBOX, "Pick", missing.c_str(), {VK_RETURN}},
             {MSGF_MESSAGEBOX, "Open", nullptr, {VK_RETURN}},
             {MSGF_DIALOGBOX, "Pick", existing_.c_str(), {VK_RETURN}}};
  ASSERT_TRUE(run(false, OFN_FILEMUSTEXIST));
  EXPECT_EQ(std::string(file_), existing_);

  // OFN_CREATEPROMPT: Yes creates (returns) the missing name.
  gScript = {{MSGF_DIALOGBOX, "Pick", missing.c_str(), {VK_RETURN}},
             {MSGF_MESSAGEBOX, "Open", nullptr, {VK_RETURN}}};
  ASSERT_TRUE(run(false, OFN_CREATEPROMPT | OFN_HIDEREADONLY));
  EXPECT_EQ(std::string(file_), missing);
}

TEST_F(CommDlgWindowTest, PrintSetupWindow) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner_;
  pd.Flags = PD_RETURNDC | PD_PRINTSETUP;
  for (UINT key : {VK_ESCAPE, VK_RETURN}) {
    gScript = {{MSGF_DIALOGBOX, "Print Setup", nullptr, {key}}};
    ModalWatchdog watchdog;
    PostMessageA(owner_, WM_NULL, 0, 0);
    BOOL ok = PrintDlgA(&pd);
    EXPECT_EQ(ok, key == VK_RETURN);
    EXPECT_EQ(pd.hDC != nullptr, key == VK_RETURN);
  }
  if (pd.hDC) DeleteDC(pd.hDC);
}

}  // namespace
