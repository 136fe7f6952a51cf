// The testkit: operates the program, or any windows made on a user-interface thread of its own,
// the way a person would, and reads back what a person would see.
//
//   testkit::Program program;            // temporary start directory, virtual clock
//   program.start();                     // runs WinMain on its UI thread, pumps until idle
//   program.expectMessageBox(IDYES, "DO YOU WISH TO EXIT ?");
//   program.chooseMenu(program.frame(), 503);
//   EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
//
// Every modal dialog, message box, file dialog and print set-up that opens must have been
// scripted with an expect...() call first; an unscripted one fails the test and is cancelled,
// so nothing ever waits for a person.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_mode.h"
#include "platform/win32.h"

namespace testkit {

// A message box the program showed.
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT flags = 0;
  int answer = 0;
};

// A file dialog the program showed.
struct FileDialogRecord {
  bool save = false;
  HWND owner = nullptr;
  std::string initialFile;
  std::string filter;
  std::string defExt;
  DWORD flags = 0;
  int filterIndex = 0;  // nFilterIndex as the dialog opened: the filter chosen first (1-based)
};

// A user-interface thread with a message loop. Work handed to it runs on it, as the program's
// own code would; the test thread waits until it is idle.
class UiThread {
 public:
  UiThread();
  virtual ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Starts the thread running body (by default a plain GetMessage loop) and waits until idle.
  void start(std::function<int()> body = {});
  // Runs fn on the UI thread (through a sent message) and returns when it has run.
  void run(const std::function<void()>& fn);
  // Waits until the UI thread has nothing left to do; fails the test after timeoutMs.
  bool waitIdle(int timeoutMs = 10000);
  // Moves the virtual clock forward in steps of at most 10 ms, letting due timers run.
  void advance(int64_t ms);
  // Ends the thread: posts WM_QUIT and waits for its body to return. Returns the exit code.
  std::optional<int> stop(int timeoutMs = 10000);
  bool running() const { return running_.load(); }
  DWORD threadId() const { return threadId_; }
  std::optional<int> exitCode() const;

  // --- Scripts for what opens modally ---
  // The next message box is answered with answer; if textContains is given it must match.
  void expectMessageBox(int answer, std::string textContains = {});
  // The next message box opens as the platform's own window; while it is open (modalDialog()) the
  // test looks at it and presses one of its buttons as a person does. Its record's answer is 0.
  void expectMessageBoxWindow(std::string textContains = {});
  // The next open/save dialog chooses path (title = its file name), or cancels for nullopt.
  void expectFileDialog(std::optional<std::string> path);
  // The next open/save dialog opens as the platform's own window; while it is open (modalDialog())
  // the test browses and chooses in it as a person does, with the controls of win_commdlg.h.
  void expectFileDialogWindow();
  // The next print set-up is confirmed (true) or cancelled.
  void expectPrintSetup(bool ok);
  // The next modal dialog made from templateName is expected; while it is open the test
  // operates it with the functions below and ends it with a button.
  void expectDialog(std::string templateName);
  const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }
  const std::vector<FileDialogRecord>& fileDialogs() const { return fileDialogs_; }
  // The modal dialog open now (innermost), or null.
  HWND modalDialog() const;
  // Fails the test if a scripted answer was not used.
  void expectScriptsUsed();

  // --- Finding windows ---
  std::vector<HWND> topLevelWindows() const;
  HWND findWindow(const std::string& className, const std::string& title = {}) const;
  // The menus shown now (drop-downs and sub-menus, windows of class "#32768"), in the order of
  // topLevelWindows.
  std::vector<HWND> openMenus() const;
  HWND findChild(HWND parent, const std::string& className, const std::string& title = {}) const;
  // One item of an open menu as a person reads it: its label without the '&' marks and the
  // shortcut after a tab ("" for a separator), and whether it is grayed.
  struct MenuEntry {
    std::string label;
    bool grayed = false;
  };
  // The items of the open menus, menu after menu in the order of openMenus().
  std::vector<MenuEntry> openMenuItems();
  HWND control(HWND dialog, int id) const { return GetDlgItem(dialog, id); }

  // --- Operating, as a person does (each waits until idle afterwards) ---
  void click(HWND window, int x, int y, UINT button = WM_LBUTTONDOWN);
  void doubleClick(HWND window, int x, int y);
  void rightClick(HWND window, int x, int y) { click(window, x, y, WM_RBUTTONDOWN); }
  void mouseMove(HWND window, int x, int y, WPARAM keys = 0);
  void drag(HWND window, POINT from, POINT to, int steps = 4);
  void clickControl(HWND control);               // the centre of a button, check box, ...
  void clickControl(HWND dialog, int id) { clickControl(control(dialog, id)); }
  bool chooseMenu(HWND window, UINT id);        // false when the item is missing or grayed
  // Clicks the item of an open menu whose label (as openMenuItems reads it) is `label`; false,
  // and nothing clicked, when no open menu shows it. A grayed item is clicked too, and refuses.
  bool chooseOpenMenuItem(const std::string& label);
  void key(UINT vk);                             // down and up to the focus window
  void keyDown(UINT vk);
  void keyUp(UINT vk);
  void typeText(HWND edit, const std::string& text, bool replace = true);
  // A list box's or list view's item: clicked, or double-clicked (scrolled into view first).
  void chooseListItem(HWND list, int index);
  void openListItem(HWND list, int index);
  void chooseComboItem(HWND combo, int index);   // opens the drop-down and clicks the item
  void chooseTab(HWND tab, int index);
  LRESULT send(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void post(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // --- Reading ---
  std::string text(HWND window) const;
  std::string text(HWND dialog, int id) const { return text(control(dialog, id)); }
  bool checked(HWND button) const;
  bool checked(HWND dialog, int id) const { return checked(control(dialog, id)); }
  int listSelection(HWND list) const;
  std::vector<std::string> listItems(HWND list) const;  // a list view's: the first column
  std::string menuText(HMENU menu, UINT id) const;
  // What a person sees over a window's client area (or whole window), 0x00RRGGBB pixels.
  std::vector<uint32_t> pixels(HWND window, int& width, int& height, bool wholeWindow = false) const;
  uint32_t pixel(HWND window, int x, int y) const;  // client coordinates
  // PNG of a window or the whole screen, for a person to look at.
  bool writePng(HWND window, const std::filesystem::path& path, bool wholeWindow = true) const;
  bool writeScreenPng(const std::filesystem::path& path) const;
  // Repaints the window and its children and lists, one line each, the texts that do not fit:
  // a static's or button's text outside the control, a list row wider than its list, a group
  // box's label past its frame, a control or text that stands on a group box without lying
  // inside its frame, and in every other window (drawn by the program) a text whose glyphs lie
  // outside the client area, overlap another text's or touch a control, and a text or control
  // that crosses a frame the program drew (a Rectangle or RoundRect outline). With a `textGap`,
  // two texts of a drawn window whose glyphs come closer than that many blank pixels (labels that
  // read as one, "300400") count as overlapping too.
  std::vector<std::string> textFitProblems(HWND window, int textGap = 0);

 protected:
  virtual int defaultBody();

 private:
  struct Script;
  void installAnswerers();
  void clearAnswerers();
  int answerMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);
  POINT listItemPoint(HWND list, int index);
  void onModal(HWND dialog, const std::string& templateName, bool opened);

  std::thread thread_;
  std::atomic<bool> running_{false};
  DWORD threadId_ = 0;
  HWND runner_ = nullptr;
  std::optional<int> exitCode_;
  mutable std::mutex lock_;
  std::deque<std::pair<int, std::string>> boxAnswers_;
  struct FileScript {
    bool window = false;              // operated in the dialog window
    std::optional<std::string> path;  // else the path chosen (nullopt: cancel)
  };
  std::deque<FileScript> fileAnswers_;
  bool fileWindowOpening_ = false;  // a scripted dialog window is about to open
  bool boxWindowOpening_ = false;   // a scripted message box window is about to open
  std::deque<bool> printAnswers_;
  std::deque<std::string> expectedDialogs_;
  std::vector<HWND> modalStack_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<FileDialogRecord> fileDialogs_;
};

// The program itself: WinMain on its UI thread, started in a fresh temporary start directory
// with the virtual clock.
class Program : public UiThread {
 public:
  explicit Program(std::filesystem::path startDirectory = {});
  ~Program() override;

  // Runs the program's start-up and pumps until idle.
  void start();
  const std::filesystem::path& startDirectory() const { return startDirectory_; }
  // The program's main window (class "Frame"), or null.
  HWND frame() const;

 protected:
  int defaultBody() override;

 private:
  std::filesystem::path startDirectory_;
  std::filesystem::path previousDirectory_;
  bool ownsDirectory_ = false;
};

// A fresh empty directory under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Leaves a socket at `path`, as a server that ended without removing it does (bound, then
// closed). False, with errno set, when it cannot be made: the name is taken, or too long for one.
bool makeSocket(const std::filesystem::path& path);

// The lines the program reports on standard error (platform/run_mode.h) while the capture lives:
// the report level is set to `level` and standard error goes into a file of its own, which `text`
// reads as far as it has been written; the destructor puts both back.
class ReportCapture {
 public:
  explicit ReportCapture(platform::ReportLevel level = platform::ReportLevel::Normal);
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
  std::string text() const;
  // How many lines read "orvanta: <line>" exactly.
  int count(const std::string& line) const;
  // How many lines start with "orvanta: <prefix>".
  int countStarting(const std::string& prefix) const;

 private:
  TempDir dir_;
  int savedStderr_ = -1;
  platform::ReportLevel savedLevel_;
};

// The one folder every test picture is written into, so a person finds them all in one place:
// the folder named by ORVANTA_PICTURES, or else "pictures" beside the test programs
// (build/<config>/pictures). Made on first use.
std::filesystem::path pictureFolder();

}  // namespace testkit
