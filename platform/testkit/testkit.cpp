/*
 * Runs a Win32 program on a thread of its own and lets a gtest test drive and inspect it from
 * outside. The test queues scripted answers first, then injects mouse and keyboard input and calls
 * waitIdle() so the program has settled before its windows are read. Message boxes, file dialogs,
 * print set-up and modal dialogs call back into UiThread, which takes the answers from queues
 * guarded by lock_ and reports a test failure for one nobody scripted. Time-driven behaviour is
 * moved by advance() on a virtual clock. The rest supplies working directories, a socket file,
 * captured stderr and a folder for pictures.
 */
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <random>
#include <cctype>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "internal/window_target.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/png.h"
#include "platform/ui_automation.h"
#include "platform/ui_thread.h"

namespace testkit {
namespace {

constexpr UINT kRunMessage = WM_APP + 0x3F0;
constexpr char kRunnerClass[] = "TestkitRunner";

// Lets the test thread execute code on the UI thread: lParam points to a std::function that stays
// owned by the caller of run(), which is blocked in SendMessageA until this returns.
LRESULT CALLBACK runnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunMessage) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The buffer starts zeroed, so a failed GetClassNameA gives an empty string.
std::string windowClass(HWND hwnd) {
  char name[256] = {0};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Ignores case, as class names and dialog template names are compared here; window titles are
// compared exactly elsewhere. The casts matter because tolower is undefined for the negative
// values a signed char gives for bytes above 127.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

POINT centreOnScreen(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The answer that changes nothing, for a box nobody scripted.
int safestAnswer(UINT flags) {
  // The low four bits hold the button set and the higher bits the icon and other options. MB_YESNO
  // with a warning icon is 0x34; masked it is 0x04, so the answer is IDNO.
  switch (flags & 0x0F) {
    case 0x01: return IDCANCEL;  // MB_OKCANCEL
    case 0x03: return IDCANCEL;  // MB_YESNOCANCEL
    case 0x04: return IDNO;      // MB_YESNO
    case 0x05: return IDCANCEL;  // MB_RETRYCANCEL
    default: return IDOK;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UiThread

UiThread::UiThread() {
  // A clock that is virtual already is left alone, so a second UiThread in the same process does
  // not set the time back.
  if (!platform::clockIsVirtual()) platform::useVirtualClock(int64_t(60) * 1000000000);
}

// A thread whose body ended by itself is still joinable, and destroying a joinable std::thread
// ends the process. The answerers capture this, so they are cleared before the object goes.
UiThread::~UiThread() {
  if (running_) stop();
  if (thread_.joinable()) thread_.detach();
  clearAnswerers();
}

int UiThread::defaultBody() {
  MSG msg;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop. After WM_QUIT,
  // wParam carries the exit code; stop() posts it with 0.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void UiThread::start(std::function<int()> body) {
  // Comes before the thread exists, so that a box shown during the body's very first steps already
  // finds its script.
  installAnswerers();
  // Lives on this stack frame and is captured by reference. That works because start() does not go
  // on until it is set, and the thread does not touch it afterwards.
  std::atomic<bool> ready{false};
  // Set here and not on the new thread, so waitIdle() and run() cannot mistake a thread that is
  // still starting for one that has ended.
  running_ = true;
  thread_ = std::thread([this, body = std::move(body), &ready] {
    threadId_ = GetCurrentThreadId();
    WNDCLASSA wc{};
    wc.lpfnWndProc = runnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kRunnerClass;
    RegisterClassA(&wc);
    runner_ = CreateWindowExA(0, kRunnerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    // Publishes threadId_ and runner_: both are written before this, so the test thread may use
    // them once it sees the flag.
    ready = true;
    int code = body ? body() : defaultBody();
    {
      // The exit code is stored before running_ turns false, so whoever sees the thread as ended
      // can read the code.
      std::lock_guard<std::mutex> hold(lock_);
      exitCode_ = code;
    }
    // Windows still open when the body returns go with their thread, as on the platform; destroy
    // them here, on their own thread, so their procedures see WM_DESTROY and free what they hold.
    std::vector<HWND> left;
    // Handles are collected first and destroyed afterwards, because destroying windows during the
    // enumeration would change what is being enumerated. The runner window is among them.
    EnumThreadWindows(
        threadId_,
        [](HWND hwnd, LPARAM list) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&left));
    // Destroying a window also destroys those it owns, so a handle further down the list may be
    // gone by the time its turn comes.
    for (HWND hwnd : left)
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    // Must stay the last step: stop() and waitIdle() take false to mean that the body has returned
    // and its windows are destroyed.
    running_ = false;
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::microseconds(100));
  // Lets the body do its opening work, such as creating windows, before the test's next line. It
  // also returns if the body has already ended.
  waitIdle();
}

void UiThread::run(const std::function<void()>& fn) {
  // ASSERT_TRUE returns from run() when it fails, so fn is then not called, and callers must cope
  // with results that were not filled in.
  ASSERT_TRUE(running_) << "the UI thread is not running";
  // Sending, unlike posting, blocks until fn has returned, which keeps the reference valid and
  // lets fn write to the caller's locals. The UI thread has to be fetching messages, in its main
  // loop or a modal one, for this to get through.
  SendMessageA(runner_, kRunMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

// The waits are limits for a machine that is also busy with other work (a parallel test run
// starts many programs at once): ORVANTA_TEST_WAIT_SCALE stretches them, a program that is fast
// never waits longer for it.
static int scaledWaitMs(int timeoutMs) {
  static const int scale = [] {
    const char* text = std::getenv("ORVANTA_TEST_WAIT_SCALE");
    const int value = text ? std::atoi(text) : 1;
    // Only 1 to 100 is accepted. With "5" a wait of 2000 ms becomes 10000 ms; "0", "500" and text
    // that is not a number all give 1. The variable is read once per process.
    return value >= 1 && value <= 100 ? value : 1;
  }();
  return timeoutMs * scale;
}

// Waits in short slices, so that it notices both the deadline and the end of the thread. A thread
// that has ended counts as idle and gives true. Running out of time records a non-fatal failure
// and gives false, so the test goes on unless the caller checks the result. The deadline uses
// steady_clock, which the virtual clock does not move.
bool UiThread::waitIdle(int timeoutMs) {
  timeoutMs = scaledWaitMs(timeoutMs);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running_) {
    if (platform::waitForThreadIdle(threadId_, 50)) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the UI thread did not become idle within " << timeoutMs << " ms";
      return false;
    }
  }
  return true;
}

// Moves time in steps of at most 10 ms and lets the program settle after each, so work that falls
// due early is handled before later time arrives. 25 ms goes as 10, 10 and 5; zero or less does
// nothing. The rest is dropped if the thread fails to become idle.
void UiThread::advance(int64_t ms) {
  while (ms > 0) {
    int64_t step = ms < 10 ? ms : 10;
    platform::advanceVirtualClockMs(step);
    ms -= step;
    if (!waitIdle()) return;
  }
}

std::optional<int> UiThread::stop(int timeoutMs) {
  if (running_) {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledWaitMs(timeoutMs));
    while (running_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (running_) {
      ADD_FAILURE() << "the UI thread did not end after WM_QUIT";
      thread_.detach();
      return std::nullopt;
    }
  }
  // Also reached when the body ended without being asked, in which case the thread still has to be
  // joined and its own exit code is returned.
  if (thread_.joinable()) thread_.join();
  clearAnswerers();
  return exitCode();
}

std::optional<int> UiThread::exitCode() const {
  std::lock_guard<std::mutex> hold(lock_);
  return exitCode_;
}

// --- scripts ---------------------------------------------------------------------------------

void UiThread::expectMessageBox(int answer, std::string textContains) {
  // The test thread fills the script queues while the UI thread empties them, hence the lock in
  // each of these methods. Scripts are used strictly in the order they were added, and an empty
  // textContains accepts whatever text the box shows.
  std::lock_guard<std::mutex> hold(lock_);
  boxAnswers_.emplace_back(answer, std::move(textContains));
}

void UiThread::expectMessageBoxWindow(std::string textContains) {
  // The special answer makes answerMessageBox() set boxWindowOpening_, and onModal() then accepts
  // the nameless dialog that follows as expected.
  expectMessageBox(platform::kShowMessageBoxWindow, std::move(textContains));
}

// A path answers the dialog with that file; nullopt answers it as cancelled.
void UiThread::expectFileDialog(std::optional<std::string> path) {
  std::lock_guard<std::mutex> hold(lock_);
  fileAnswers_.push_back({false, std::move(path)});
}

void UiThread::expectFileDialogWindow() {
  std::lock_guard<std::mutex> hold(lock_);
  // The first member asks for the real dialog window instead of a ready answer; the test then
  // operates that window itself.
  fileAnswers_.push_back({true, std::nullopt});
}

void UiThread::expectPrintSetup(bool ok) {
  std::lock_guard<std::mutex> hold(lock_);
  printAnswers_.push_back(ok);
}

void UiThread::expectDialog(std::string templateName) {
  std::lock_guard<std::mutex> hold(lock_);
  expectedDialogs_.push_back(std::move(templateName));
}

HWND UiThread::modalDialog() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Dialogs can nest; the last one opened is the one that takes input. Null when none is open.
  return modalStack_.empty() ? nullptr : modalStack_.back();
}

void UiThread::expectScriptsUsed() {
  std::lock_guard<std::mutex> hold(lock_);
  // Each queue has its own non-fatal check, so one call reports leftovers of all four kinds. The
  // queues are not emptied.
  EXPECT_TRUE(boxAnswers_.empty()) << boxAnswers_.size() << " scripted message box answer(s) unused";
  EXPECT_TRUE(fileAnswers_.empty()) << fileAnswers_.size() << " scripted file dialog answer(s) unused";
  EXPECT_TRUE(printAnswers_.empty()) << printAnswers_.size() << " scripted print set-up answer(s) unused";
  EXPECT_TRUE(expectedDialogs_.empty()) << expectedDialogs_.size() << " expected dialog(s) never opened";
}

// Decides the answer to one box and records it. The script is removed even when its text does not
// match, so one wrong box costs one failure and later scripts stay in step. An unscripted box
// fails the test but still gets an answer, so the program can carry on. The lock is held only to
// take the script and to store the record, not while failures are reported.
int UiThread::answerMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  MessageBoxRecord record{owner, text, caption, flags, 0};
  std::optional<std::pair<int, std::string>> script;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!boxAnswers_.empty()) {
      script = boxAnswers_.front();
      boxAnswers_.pop_front();
    }
  }
  if (!script) {
    ADD_FAILURE() << "unexpected message box: \"" << text << "\" (caption \"" << caption << "\")";
    record.answer = safestAnswer(flags);
  } else {
    if (!script->second.empty()) {
      EXPECT_NE(text.find(script->second), std::string::npos)
          << "message box \"" << text << "\" does not contain \"" << script->second << "\"";
    }
    record.answer = script->first;
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Assigned for every box, so an ordinary answer also clears a flag left from an earlier one.
  boxWindowOpening_ = record.answer == platform::kShowMessageBoxWindow;
  messageBoxes_.push_back(record);
  return record.answer;
}

void UiThread::onModal(HWND dialog, const std::string& templateName, bool opened) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!opened) {
    // Erased by handle and not popped, so dialogs may close in an order other than last in, first
    // out.
    std::erase(modalStack_, dialog);
    return;
  }
  // Windows announced by a file or message box script are matched before expectedDialogs_, so they
  // do not use up an entry meant for a dialog of the program. Each flag covers one opening.
  if (fileWindowOpening_ && templateName == platform::kFileDialogTemplateName) {
    fileWindowOpening_ = false;
    modalStack_.push_back(dialog);
    return;
  }
  if (boxWindowOpening_ && templateName.empty()) {
    boxWindowOpening_ = false;
    modalStack_.push_back(dialog);
    return;
  }
  // Only the front entry is compared, so dialogs must open in the order they were expected.
  if (!expectedDialogs_.empty() && sameText(expectedDialogs_.front(), templateName)) {
    expectedDialogs_.pop_front();
    modalStack_.push_back(dialog);
    return;
  }
  ADD_FAILURE() << "unexpected modal dialog \"" << templateName << "\"";
  modalStack_.push_back(dialog);
  // Cancels the unexpected dialog, which would otherwise keep its modal loop running and block the
  // test. The message is posted so that it is handled by the dialog's loop later, not inside this
  // call while lock_ is held.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

// Connects the platform's callbacks to the queues. The lambdas hold a bare this, so they must be
// removed with clearAnswerers() before the object is destroyed.
void UiThread::installAnswerers() {
  platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
    return answerMessageBox(r.owner, r.text, r.caption, r.flags);
  });
  platform::setFileDialogAnswerer([this](const platform::FileDialogRequest& r) {
    FileDialogRecord record{r.save, r.owner, r.initialFile, r.filter, r.defExt, r.flags, r.filterIndex};
    std::optional<FileScript> script;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Recorded before a script is looked for, so unscripted dialogs appear in the record too.
      fileDialogs_.push_back(record);
      if (!fileAnswers_.empty()) {
        script = fileAnswers_.front();
        fileAnswers_.pop_front();
        // Set before the answer goes back, because the dialog window opens after that and
        // onModal() checks the flag then.
        fileWindowOpening_ = script->window;
      }
    }
    platform::FileDialogAnswer answer{};
    if (!script) {
      ADD_FAILURE() << "unexpected " << (r.save ? "save" : "open") << " file dialog";
      answer.ok = false;
      return answer;
    }
    if (script->window) {
      answer.showWindow = true;
      return answer;
    }
    answer.ok = script->path.has_value();
    if (answer.ok) {
      answer.path = *script->path;
      // The title is the file name alone: for "/tmp/a/plan.txt" it is "plan.txt". The filter stays
      // the one the program asked for.
      answer.title = std::filesystem::path(answer.path).filename().string();
      answer.filterIndex = r.filterIndex;
    }
    return answer;
  });
  platform::setPrintSetupAnswerer([this]() {
    std::lock_guard<std::mutex> hold(lock_);
    if (printAnswers_.empty()) {
      ADD_FAILURE() << "unexpected print set-up";
      return false;
    }
    bool ok = printAnswers_.front();
    printAnswers_.pop_front();
    return ok;
  });
  platform::setModalDialogObserver(
      [this](HWND dialog, const std::string& name, bool opened) { onModal(dialog, name, opened); });
}

void UiThread::clearAnswerers() { platform::clearUiAutomation(); }

// --- finding -----------------------------------------------------------------------------------

std::vector<HWND> UiThread::topLevelWindows() const {
  std::vector<HWND> found;
  EnumThreadWindows(
      threadId_,
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  // The helper window behind run() belongs to the same thread, but it is not part of the program
  // under test.
  std::erase(found, runner_);
  return found;
}

std::vector<HWND> UiThread::openMenus() const {
  std::vector<HWND> menus;
  for (HWND h : topLevelWindows()) {
    char cls[32] = {0};
    GetClassNameA(h, cls, sizeof cls);
    // "#32768" is the system's window class for pop-up menus, so submenus that are open count as
    // menus of their own.
    if (std::string(cls) == "#32768" && IsWindowVisible(h)) menus.push_back(h);
  }
  return menus;
}

namespace {

// The label of item `position` of menu as a person reads it (see UiThread::MenuEntry).
std::string menuLabel(HMENU menu, int position) {
  char text[256] = {0};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  std::string label;
  for (const char* p = text; *p && *p != '\t'; ++p) {
    // An ampersand marks the access key and is dropped, while the character after it is kept.
    // "&Save\tCtrl+S" gives "Save", since the loop stops at the tab, and "Find && Replace" gives
    // "Find & Replace". A lone ampersand at the very end stays.
    if (*p == '&' && p[1]) ++p;
    label += *p;
  }
  return label;
}

}  // namespace

std::vector<UiThread::MenuEntry> UiThread::openMenuItems() {
  std::vector<MenuEntry> items;
  for (HWND window : openMenus()) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      // Separators are kept with an empty label, so positions match those in the menu. Grayed and
      // disabled items both count as disabled.
      items.push_back(MenuEntry{(state & MF_SEPARATOR) ? std::string() : menuLabel(menu, i),
                                (state & (MF_GRAYED | MF_DISABLED)) != 0});
    }
  }
  return items;
}

// Finds the item on the UI thread, then clicks the middle of its rectangle. The label must be in
// the form menuLabel() gives, with the same case; the first match in the open menus wins. Grayed
// items match too, so true means that the click was made, not that a command ran.
bool UiThread::chooseOpenMenuItem(const std::string& label) {
  std::optional<POINT> at;
  const std::vector<HWND> open = openMenus();
  run([&] {  // the item rectangles belong to the menu loop on the UI thread
    for (HWND window : open) {
      HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
      for (int i = 0, n = GetMenuItemCount(menu); i < n && !at; ++i) {
        RECT r{};
        // GetMenuItemRect gives screen coordinates, which is what injectMouse takes, so no
        // conversion follows.
        if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) && menuLabel(menu, i) == label &&
            GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r))
          at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      }
    }
  });
  if (!at) return false;
  platform::injectMouse(WM_MOUSEMOVE, *at, 0);
  platform::injectMouse(WM_LBUTTONDOWN, *at, MK_LBUTTON);
  waitIdle();
  platform::injectMouse(WM_LBUTTONUP, *at, 0);
  waitIdle();
  return true;
}

// An empty className or title matches anything. The class ignores case, the title must be equal;
// the first match in enumeration order is returned, or null.
HWND UiThread::findWindow(const std::string& className, const std::string& title) const {
  for (HWND hwnd : topLevelWindows()) {
    if (!className.empty() && !sameText(windowClass(hwnd), className)) continue;
    if (!title.empty() && text(hwnd) != title) continue;
    return hwnd;
  }
  return nullptr;
}

HWND UiThread::findChild(HWND parent, const std::string& className, const std::string& title) const {
  struct Query {
    const std::string* className;
    const std::string* title;
    const UiThread* self;
    HWND found = nullptr;
  } query{&className, &title, this};
  // EnumChildWindows also visits children of children, so a control inside a nested panel is
  // found. The callback captures nothing, so the search terms travel through lParam; returning
  // FALSE ends the search at the first match.
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM lp) {
        auto* q = reinterpret_cast<Query*>(lp);
        if (!q->className->empty() && !sameText(windowClass(hwnd), *q->className)) return TRUE;
        if (!q->title->empty() && q->self->text(hwnd) != *q->title) return TRUE;
        q->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

// --- operating ---------------------------------------------------------------------------------

void UiThread::click(HWND window, int x, int y, UINT button) {
  POINT pt{x, y};
  ClientToScreen(window, &pt);
  // The button is named by its down message, from which the up message and key flag are derived:
  // WM_RBUTTONDOWN pairs with WM_RBUTTONUP and MK_RBUTTON. Anything but right or middle is treated
  // as left.
  UINT up = button == WM_RBUTTONDOWN ? WM_RBUTTONUP : button == WM_MBUTTONDOWN ? WM_MBUTTONUP : WM_LBUTTONUP;
  WPARAM keys = button == WM_RBUTTONDOWN ? MK_RBUTTON : button == WM_MBUTTONDOWN ? MK_MBUTTON : MK_LBUTTON;
  platform::injectMouse(WM_MOUSEMOVE, pt, 0);
  platform::injectMouse(button, pt, keys);
  // The press is handled completely before the release arrives, so a program that captures the
  // mouse or opens something on the press is ready for it.
  waitIdle();
  platform::injectMouse(up, pt, 0);
  waitIdle();
}

void UiThread::doubleClick(HWND window, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(window, &pt);
  platform::injectMouse(WM_MOUSEMOVE, pt, 0);
  // Both clicks go in without a wait or a step of the virtual clock between them, so no test time
  // passes from the first to the second.
  for (int i = 0; i < 2; ++i) {
    platform::injectMouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
    platform::injectMouse(WM_LBUTTONUP, pt, 0);
  }
  waitIdle();
}

void UiThread::mouseMove(HWND window, int x, int y, WPARAM keys) {
  POINT pt{x, y};
  ClientToScreen(window, &pt);
  platform::injectMouse(WM_MOUSEMOVE, pt, keys);
  waitIdle();
}

void UiThread::drag(HWND window, POINT from, POINT to, int steps) {
  POINT a = from, b = to;
  // Both ends are converted before the press, so a window that moves during the drag does not
  // shift the path.
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  platform::injectMouse(WM_MOUSEMOVE, a, 0);
  platform::injectMouse(WM_LBUTTONDOWN, a, MK_LBUTTON);
  waitIdle();
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing makes the last step land exactly on the end point. From (0,0) to
    // (100,50) in 4 steps the points are (25,12), (50,25), (75,37) and (100,50). With steps at 0
    // the mouse goes straight to the release.
    POINT p{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps};
    platform::injectMouse(WM_MOUSEMOVE, p, MK_LBUTTON);
    waitIdle();
  }
  platform::injectMouse(WM_LBUTTONUP, b, 0);
  waitIdle();
}

void UiThread::clickControl(HWND control) {
  EXPECT_TRUE(IsWindow(control)) << "no such control";
  // EXPECT_TRUE does not leave the function, so the check is repeated to avoid clicking at a
  // meaningless point.
  if (!IsWindow(control)) return;
  POINT pt = centreOnScreen(control);
  platform::injectMouse(WM_MOUSEMOVE, pt, 0);
  platform::injectMouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
  waitIdle();
  platform::injectMouse(WM_LBUTTONUP, pt, 0);
  waitIdle();
}

bool UiThread::chooseMenu(HWND window, UINT id) {
  bool chosen = platform::chooseMenuItem(window, id);
  waitIdle();
  return chosen;
}

void UiThread::keyDown(UINT vk) {
  platform::injectKey(vk, true);
  waitIdle();
}

void UiThread::keyUp(UINT vk) {
  platform::injectKey(vk, false);
  waitIdle();
}

void UiThread::key(UINT vk) {
  platform::injectKey(vk, true);
  platform::injectKey(vk, false);
  waitIdle();
}

void UiThread::typeText(HWND edit, const std::string& text, bool replace) {
  // The click gives the edit control the focus, which is where the characters go; without replace
  // they are inserted where the click put the caret.
  clickControl(edit);
  // Selecting everything makes the first character overwrite the old text. With an empty text
  // nothing is typed, so the old content stays, selected.
  if (replace) send(edit, EM_SETSEL, 0, -1);
  for (char c : text) platform::injectChar(c);
  waitIdle();
}

// Gives a point inside the row in the list's client coordinates, as click() expects, scrolling the
// row into view first where needed. List views and list boxes use different messages, so the
// window class decides.
POINT UiThread::listItemPoint(HWND list, int index) {
  RECT item{}, client{};
  GetClientRect(list, &client);
  if (sameText(windowClass(list), WC_LISTVIEWA)) {
    send(list, LVM_ENSUREVISIBLE, index, FALSE);
    // LVM_GETITEMRECT reads from left which part of the row is wanted before it overwrites the
    // rectangle.
    item.left = LVIR_BOUNDS;
    send(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    // The first column: a row is hit there whether or not the view selects whole rows.
    return POINT{std::min<LONG>(item.left + 12, client.right - 1), (item.top + item.bottom) / 2};
  }
  send(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
  // Scrolls only when the row is partly or wholly out of view, and then asks again because its
  // rectangle has moved.
  if (item.top < client.top || item.bottom > client.bottom) {
    send(list, LB_SETTOPINDEX, index);
    send(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
  }
  return POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
}

void UiThread::chooseListItem(HWND list, int index) {
  const POINT at = listItemPoint(list, index);
  click(list, at.x, at.y);
}

void UiThread::openListItem(HWND list, int index) {
  const POINT at = listItemPoint(list, index);
  doubleClick(list, at.x, at.y);
}

void UiThread::chooseComboItem(HWND combo, int index) {
  clickControl(combo);
  HWND dropDown = nullptr;
  // The list that drops down is a top-level window of its own, not a child of the combo box, so it
  // is searched for among the thread's windows after the click has opened it.
  for (HWND hwnd : topLevelWindows())
    if (sameText(windowClass(hwnd), "ComboLBox") && IsWindowVisible(hwnd)) dropDown = hwnd;
  if (!dropDown) {
    ADD_FAILURE() << "the combo box's list did not drop down";
    return;
  }
  chooseListItem(dropDown, index);
}

void UiThread::chooseTab(HWND tab, int index) {
  RECT item{};
  send(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
  click(tab, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
}

LRESULT UiThread::send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The result is taken first; the wait then covers work the message left behind, such as posted
  // messages and repaints.
  LRESULT result = SendMessageA(hwnd, msg, wParam, lParam);
  waitIdle();
  return result;
}

void UiThread::post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PostMessageA(hwnd, msg, wParam, lParam);
  waitIdle();
}

// --- reading -----------------------------------------------------------------------------------

std::string UiThread::text(HWND window) const {
  int length = GetWindowTextLengthA(window);
  // One more than the length, for the terminator GetWindowTextA writes. The string is then cut to
  // what was really copied, since the reported length may be larger than the text.
  std::string s(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(window, s.data(), length + 1);
  s.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return s;
}

// A three-state button in its indeterminate state counts as not checked.
bool UiThread::checked(HWND button) const { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// For list boxes only; -1 when no row is selected.
int UiThread::listSelection(HWND list) const { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }

std::vector<std::string> UiThread::listItems(HWND list) const {
  std::vector<std::string> items;
  if (sameText(windowClass(list), WC_LISTVIEWA)) {
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
      // Reads the first column of each row; text beyond 1023 characters is cut off.
      char text[1024] = "";
      LVITEMA item{};
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      items.emplace_back(text);
    }
    return items;
  }
  int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // LB_GETTEXTLEN does not count the terminator, but LB_GETTEXT writes one, hence the extra byte
    // that is removed again afterwards.
    int length = static_cast<int>(SendMessageA(list, LB_GETTEXTLEN, i, 0));
    std::string s(static_cast<size_t>(length < 0 ? 0 : length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(length < 0 ? 0 : length));
    items.push_back(s);
  }
  return items;
}

std::string UiThread::menuText(HMENU menu, UINT id) const {
  char buffer[4096] = {0};
  // Looks the item up by command id and keeps the ampersands and the shortcut after the tab,
  // unlike menuLabel().
  GetMenuStringA(menu, id, buffer, sizeof buffer, MF_BYCOMMAND);
  return buffer;
}

std::vector<uint32_t> UiThread::pixels(HWND window, int& width, int& height, bool wholeWindow) const {
  RECT r{};
  if (wholeWindow) {
    GetWindowRect(window, &r);
    // Moves the rectangle to the origin, since the area is relative to the window:
    // (100,50)-(400,250) becomes (0,0)-(300,200).
    OffsetRect(&r, -r.left, -r.top);
  } else {
    GetClientRect(window, &r);
  }
  width = r.right - r.left;
  height = r.bottom - r.top;
  // An empty or inverted rectangle gives an empty vector, and nothing is composed; width and
  // height are set in either case.
  std::vector<uint32_t> out(static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0));
  if (!out.empty()) platform::detail::composeWindowArea(window, wholeWindow, r, out.data());
  return out;
}

uint32_t UiThread::pixel(HWND window, int x, int y) const {
  RECT r{x, y, x + 1, y + 1};
  uint32_t value = 0;
  platform::detail::composeWindowArea(window, false, r, &value);
  return value;
}

bool UiThread::writePng(HWND window, const std::filesystem::path& path, bool wholeWindow) const {
  int width = 0, height = 0;
  auto px = pixels(window, width, height, wholeWindow);
  // A window without area gives false and no file is written.
  return !px.empty() && platform::writePng(path.string().c_str(), width, height, px.data());
}

bool UiThread::writeScreenPng(const std::filesystem::path& path) const {
  platform::detail::Surface screen;
  platform::detail::composeScreen(screen);
  return platform::writePng(path.string().c_str(), screen.width, screen.height, screen.pixels.data());
}

// ---------------------------------------------------------------------------------------------
// Program

Program::Program(std::filesystem::path startDirectory) : startDirectory_(std::move(startDirectory)) {
  if (startDirectory_.empty()) {
    std::random_device seed;
    // The process id and a random number keep test programs that run at the same time out of each
    // other's directories.
    startDirectory_ = std::filesystem::temp_directory_path() /
                      ("orvanta-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    // Only a directory made up here is deleted at the end; one passed in by the caller is left in
    // place.
    ownsDirectory_ = true;
  }
  std::filesystem::create_directories(startDirectory_);
  // The current directory belongs to the whole process, so it is remembered here for the
  // destructor to restore, and two Program objects should not overlap.
  previousDirectory_ = std::filesystem::current_path();
  std::filesystem::current_path(startDirectory_);
}

Program::~Program() {
  // The thread must end first: it may still use the directory and members of this class, which are
  // gone by the time the UiThread destructor runs. The process then leaves the directory before it
  // is deleted. The error_code forms keep failures from throwing out of the destructor.
  if (running()) stop();
  std::error_code ignored;
  std::filesystem::current_path(previousDirectory_, ignored);
  if (ownsDirectory_) std::filesystem::remove_all(startDirectory_, ignored);
}

void Program::start() { UiThread::start(); }

int Program::defaultBody() {
  // WinMain takes a writable char pointer, so the empty command line is an array and not a
  // literal.
  char commandLine[1] = {0};
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}

HWND Program::frame() const { return findWindow("Frame"); }

// ---------------------------------------------------------------------------------------------
// TempDir

TempDir::TempDir() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("orvanta-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Leaves a socket file at path that nobody listens on: bind() creates the file, and closing the
// descriptor does not remove it. Fails if the path already exists.
bool makeSocket(const std::filesystem::path& path) {
  const std::string name = path.string();
  sockaddr_un address{};
  // The name must fit with its terminator; sun_path has 108 bytes on Linux, so 107 characters are
  // the limit.
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // close() may change errno, so the value from bind() is kept for the caller.
  const int error = errno;
  ::close(fd);
  errno = error;
  return bound;
}

// ---------------------------------------------------------------------------------------------
// ReportCapture

ReportCapture::ReportCapture(platform::ReportLevel level) : savedLevel_(platform::reportLevel()) {
  // Text buffered so far belongs to the old stderr and must leave before descriptor 2 is
  // redirected.
  std::fflush(stderr);
  savedStderr_ = ::dup(2);
  const int fd = ::open((dir_.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  // Redirecting the descriptor itself also catches output that does not pass through the stdio
  // stream. If the file cannot be opened, stderr stays where it was.
  if (fd >= 0) {
    ::dup2(fd, 2);
    ::close(fd);
  }
  platform::setReportLevel(level);
}

ReportCapture::~ReportCapture() {
  platform::setReportLevel(savedLevel_);
  // Flushed while descriptor 2 still leads to the file, so captured text does not spill onto the
  // restored stderr. The directory member is destroyed only after this body.
  std::fflush(stderr);
  if (savedStderr_ >= 0) {
    ::dup2(savedStderr_, 2);
    ::close(savedStderr_);
  }
}

std::string ReportCapture::text() const {
  // The flush brings the file up to date, so this can be called repeatedly while the capture goes
  // on.
  std::fflush(stderr);
  std::ifstream in(dir_.path() / "stderr.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int ReportCapture::count(const std::string& line) const {
  const std::string all = text();
  // Matches complete lines only. If stderr holds "orvanta: a" twice and "orvanta: ab" once,
  // count("a") is 2 while countStarting("a") is 3. The check at the match rejects text in the
  // middle of a line.
  const std::string whole = "orvanta: " + line + "\n";
  int n = 0;
  for (std::size_t at = 0; (at = all.find(whole, at)) != std::string::npos; at += whole.size())
    if (at == 0 || all[at - 1] == '\n') ++n;
  return n;
}

int ReportCapture::countStarting(const std::string& prefix) const {
  const std::string all = text();
  const std::string start = "orvanta: " + prefix;
  int n = 0;
  for (std::size_t at = 0; (at = all.find(start, at)) != std::string::npos; at += start.size())
    if (at == 0 || all[at - 1] == '\n') ++n;
  return n;
}

std::filesystem::path pictureFolder() {
  std::filesystem::path folder;
  // A variable that is set but empty counts as not set; the folder then sits next to the
  // executable.
  if (const char* chosen = std::getenv("ORVANTA_PICTURES"); chosen && *chosen) {
    folder = chosen;
  } else {
    folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pictures";
  }
  std::error_code ignored;
  // A failure to create the folder is ignored and the path returned anyway, so the error shows
  // when a picture is written.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace testkit
