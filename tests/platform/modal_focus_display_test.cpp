// Which window is active and on top when a modal dialog ends, on an X11 display under a window
// manager (openbox): the platform's file dialog ended by the display's keyboard or pointer (XTest),
// the box the program shows next, the window the manager focuses in between (the one under the
// pointer, the dialog's parent), and a box or dialog with no owner minimised by the manager.
// Stacking and focus are read off the display as xprop and xdotool read them. Needs DISPLAY with
// a window manager (tools/test gives the display tests a private Xvfb under openbox); skips without.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/presenter.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"
#include "platform/win_controls.h"
#include "testkit/testkit.h"
#include "window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr const char* kClass = "ModalFocusTestWindow";
constexpr const char* kBoxText = "Not a WAV-audio file";
constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kToolStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // a modeless dialog's, as the Playlist Editor's

// What the program's "Add Song", "Load Playlist" and "Save Playlist" do: the file dialog is owned
// by `dialogOwner`, the editor disabled while it is open (by the dialog itself when it is the
// owner), and a file chosen is refused with a box owned by `boxOwner`. lParam points at the request.
constexpr UINT kChooseFile = WM_APP + 1;
// A box with no owner (the first start's "Unable To OPEN Preferences File"); lParam: unused.
constexpr UINT kShowUnownedBox = WM_APP + 2;
// A file dialog with no owner; lParam: the folder it opens in.
constexpr UINT kShowUnownedFileDialog = WM_APP + 3;

struct ChooseFile {
  HWND dialogOwner, boxOwner, editor;
  std::string folder;
};

std::atomic<int> sDialogAnswer{0};  // 0: not yet, 1: a file chosen, 2: cancelled
std::atomic<int> sBoxAnswer{0};     // -1 while the box is up

LRESULT CALLBACK testWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kChooseFile || msg == kShowUnownedFileDialog) {
    const auto* request = reinterpret_cast<const ChooseFile*>(lParam);
    char path[1024];
    std::snprintf(path, sizeof path, "%s/*.wav", request->folder.c_str());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request->dialogOwner;
    ofn.lpstrFilter = "Wave Files (*.wav)\0*.wav\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
    sDialogAnswer = 0;
    const bool wasEnabled =
        request->editor && request->editor != request->dialogOwner && EnableWindow(request->editor, FALSE) == FALSE;
    const BOOL ok = GetOpenFileNameA(&ofn);
    if (wasEnabled) EnableWindow(request->editor, TRUE);
    sDialogAnswer = ok ? 1 : 2;
    if (ok && msg == kChooseFile) {
      sBoxAnswer = -1;
      sBoxAnswer = MessageBoxA(request->boxOwner, (std::string(path) + "\n" + kBoxText).c_str(), "OV Message", 0);
    }
    return 0;
  }
  if (msg == kShowUnownedBox) {
    sBoxAnswer = -1;
    sBoxAnswer = MessageBoxA(nullptr, "Unable To OPEN Preferences File", "OV Message", MB_ICONEXCLAMATION);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ModalFocusDisplay : public window_manager_probe::DisplayFixture {
 protected:
  // A few rounds to each settle, since a focus the manager gives in answer to one round is
  // answered in the next.
  ModalFocusDisplay() { settleRounds = 3; }

  void SetUp() override {
    DisplayFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder = std::filesystem::temp_directory_path() / ("modal_focus_display_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "bad.wav") << "this is not a wave file\n";
    // The dialogs and boxes are windows on the display.
    platform::setMessageBoxAnswerer({});
    platform::setFileDialogAnswerer({});
    registerClass(kClass, testWindowProc, COLOR_BTNFACE);
    ASSERT_TRUE(platform::startPresenter(nullptr));
  }

  void TearDown() override {
    DisplayFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The program's window with this caption once the display shows it (null after ten seconds).
  HWND shown(const char* caption) {
    for (int i = 0; i < 500; ++i) {
      HWND h = ui.findWindow("#32770", caption);
      if (h && viewable(xOf(h))) {
        settle();
        return h;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }

  // Waits until the program shows no window with this caption any more.
  bool gone(const char* caption) {
    for (int i = 0; i < 500 && ui.findWindow("#32770", caption); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    settle();
    return ui.findWindow("#32770", caption) == nullptr;
  }

  // Types text (lower case letters, digits, '.', '/', '_') on the display's keyboard.
  void type(const std::string& text) {
    for (char c : text) {
      KeySym sym = c == '.' ? XK_period : c == '/' ? XK_slash : c == '_' ? XK_underscore : static_cast<KeySym>(c);
      KeyCode code = XKeysymToKeycode(x, sym);
      bool shift = shiftedOn(code, sym);
      if (shift) XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Shift_L), True, 0);
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
      if (shift) XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Shift_L), False, 0);
      settle();
    }
  }

  // True when sym is the key's shifted symbol, not its plain one.
  bool shiftedOn(KeyCode code, KeySym sym) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(x, code, 1, &per);
    bool shifted = per > 1 && syms[0] != sym && syms[1] == sym;
    XFree(syms);
    return shifted;
  }

  // Whether Return answers the box the program shows next (with Alt held in the program, Return
  // is a system key, which a box does not answer).
  bool returnAnswersTheBoxShownNext() {
    sBoxAnswer = 0;
    ui.post(helper(), kShowUnownedBox, 0, 0);
    if (!shown("OV Message")) {
      ADD_FAILURE() << "no box";
      return false;
    }
    key(XK_Return);
    const bool answered = gone("OV Message");
    if (!answered) {  // Alt pressed and let go in the program, then Return, so the box goes
      key(XK_Alt_L);
      key(XK_Return);
      gone("OV Message");
    }
    return answered && sBoxAnswer == IDOK;
  }

  std::filesystem::path folder;
};

// How a person ends the file dialog.
enum class Ending { TypedNameAndReturn, Escape, OpenButton, DoubleClickOnTheFile };
// Where the pointer rests while the keyboard ends it: over the editor beside the dialog, or over
// the desktop (then the manager gives the focus to the dialog's parent when the dialog goes).
enum class Pointer { OverTheEditor, OverTheDesktop };

// The file dialog ended, its owner is the active window again, on the display too; a file chosen
// is refused with a box that comes up above every window of the program with the keyboard's
// focus, and once it is answered its owner is active again. Whatever the manager focused in
// between: the window under the pointer when the dialog's window went, or the dialog's parent.
TEST_F(ModalFocusDisplay, WhenAFileDialogEndsItsOwnerIsActiveAndTheBoxShownNextComesUpOnTop) {
  HWND frame = open("Frame", kFrameStyle, RECT{0, 0, 1200, 900});
  HWND editor = open("Playlist Editor", kToolStyle, RECT{100, 150, 1150, 850}, frame);
  HWND mls = open("MLS Control", kToolStyle, RECT{40, 60, 400, 500}, frame);
  ASSERT_TRUE(viewable(xOf(frame)) && viewable(xOf(editor)) && viewable(xOf(mls)));
  // A person acts a while after the windows came up (the manager's focus on a window just shown is
  // the manager's own doing for a moment, whatever it is).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  struct Case {
    const char* what;
    HWND dialogOwner, boxOwner;
    Ending ending;
    Pointer pointer;
  };
  const Case cases[] = {
      {"Add Song, a typed name and Return", frame, frame, Ending::TypedNameAndReturn, Pointer::OverTheEditor},
      {"Add Song, Escape", frame, frame, Ending::Escape, Pointer::OverTheEditor},
      {"Add Song, the Open button", frame, frame, Ending::OpenButton, Pointer::OverTheEditor},
      {"Add Song, a double click on the file", frame, frame, Ending::DoubleClickOnTheFile, Pointer::OverTheEditor},
      {"Load Playlist, Return, the pointer on the desktop", editor, frame, Ending::TypedNameAndReturn,
       Pointer::OverTheDesktop},
      {"Load Playlist, Return", editor, frame, Ending::TypedNameAndReturn, Pointer::OverTheEditor},
      {"Load Playlist, Escape, the pointer on the desktop", editor, frame, Ending::Escape, Pointer::OverTheDesktop},
      {"Save Playlist, Return, its box the editor's", editor, editor, Ending::TypedNameAndReturn,
       Pointer::OverTheDesktop},
      {"the MLS page's file, Return", frame, frame, Ending::TypedNameAndReturn, Pointer::OverTheEditor},
  };
  const int screenWidth = DisplayWidth(x, DefaultScreen(x)), screenHeight = DisplayHeight(x, DefaultScreen(x));
  int pictures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.run([&] { SetActiveWindow(c.dialogOwner == frame ? mls : editor); });
    settle();
    ChooseFile request{c.dialogOwner, c.boxOwner, editor, folder.string()};
    ui.post(helper(), kChooseFile, 0, reinterpret_cast<LPARAM>(&request));
    HWND dialog = shown("Open");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(inputFocus(), xOf(dialog));
    const RECT d = rectOf(dialog), e = rectOf(editor);
    // Beside the dialog, over the editor (its lower right corner) or over the desktop.
    const POINT rest = c.pointer == Pointer::OverTheEditor ? POINT{e.right - 20, e.bottom - 20}
                                                           : POINT{screenWidth - 20, screenHeight - 20};
    ASSERT_FALSE(PtInRect(&d, rest));
    moveTo(rest);
    switch (c.ending) {
      case Ending::TypedNameAndReturn:
        type("bad.wav");
        key(XK_Return);
        break;
      case Ending::Escape:
        key(XK_Escape);
        break;
      case Ending::OpenButton:
        type("bad.wav");
        click(centre(rectOf(GetDlgItem(dialog, IDOK))));
        break;
      case Ending::DoubleClickOnTheFile: {
        HWND list = GetDlgItem(dialog, lst1);
        RECT item{LVIR_LABEL, 0, 0, 0};
        ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));  // "..", then bad.wav
        POINT at = centre(item);
        ClientToScreen(list, &at);
        click(at, 2);
        break;
      }
    }
    ASSERT_TRUE(gone("Open"));
    if (c.ending == Ending::Escape) {
      EXPECT_EQ(sDialogAnswer.load(), 2);
      EXPECT_EQ(activeWindow(), c.dialogOwner);
      EXPECT_EQ(inputFocus(), xOf(c.dialogOwner));
      continue;
    }
    EXPECT_EQ(sDialogAnswer.load(), 1);
    HWND box = shown("OV Message");
    ASSERT_NE(box, nullptr);
    const Window xBox = xOf(box);
    for (HWND other : {frame, editor, mls}) EXPECT_TRUE(stackedAbove(xBox, xOf(other)));
    EXPECT_EQ(inputFocus(), xBox);
    EXPECT_EQ(activeWindow(), box);
    if (pictures++ == 0) writeScreen("modal_focus_box_after_file_dialog.png");
    key(XK_Return);
    ASSERT_TRUE(gone("OV Message"));
    EXPECT_EQ(sBoxAnswer.load(), IDOK);
    EXPECT_EQ(activeWindow(), c.boxOwner);
    EXPECT_EQ(inputFocus(), xOf(c.boxOwner));
  }
}

// A box or dialog with no owner (the first start's box, shown before the frame) minimised by the
// manager, as its button or `xdotool windowminimize` asks, comes back at once with the focus and
// still waits for its answer: the program is never left with no window on the screen.
TEST_F(ModalFocusDisplay, ABoxOrDialogWithNoOwnerMinimisedByTheManagerComesBackAtOnce) {
  struct Case {
    const char* what;
    UINT request;
    const char* caption;
    KeySym answer;
  };
  for (const Case& c : {Case{"the first start's box", kShowUnownedBox, "OV Message", XK_Return},
                        Case{"a file dialog with no owner", kShowUnownedFileDialog, "Open", XK_Escape}}) {
    SCOPED_TRACE(c.what);
    ChooseFile request{nullptr, nullptr, nullptr, folder.string()};
    sBoxAnswer = 0;
    sDialogAnswer = 0;
    ui.post(helper(), c.request, 0, reinterpret_cast<LPARAM>(&request));
    HWND window = shown(c.caption);
    ASSERT_NE(window, nullptr);
    const Window xWindow = xOf(window);
    minimiseByManager(xWindow);
    comesTo(true, xWindow);
    EXPECT_TRUE(viewable(xWindow));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(inputFocus(), xWindow);
    EXPECT_EQ(activeWindow(), window);
    if (c.request == kShowUnownedBox) {
      writeScreen("modal_focus_unowned_box_back.png");
      EXPECT_EQ(sBoxAnswer.load(), -1) << "the box still waits for its answer";
    } else {
      EXPECT_EQ(sDialogAnswer.load(), 0) << "the dialog still waits for its answer";
    }
    // One key answers it, as if it had never been minimised.
    key(c.answer);
    EXPECT_TRUE(gone(c.caption));
    if (c.request == kShowUnownedBox)
      EXPECT_EQ(sBoxAnswer.load(), IDOK);
    else
      EXPECT_EQ(sDialogAnswer.load(), 2);
  }
}

// The program's keys held down follow the keyboard when its windows have the keyboard back: Alt
// held in the program and let go in another program is up, and Shift pressed there and still
// held is down.
TEST_F(ModalFocusDisplay, KeysLetGoInAnotherProgramAreUpWhenTheProgramHasTheKeyboardBack) {
  HWND frame = open("Frame", kFrameStyle, RECT{0, 0, 800, 600});
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 900, 100, 300, 200, 0, 0, 0xFFFFFF);
  XMapWindow(x, other);
  ASSERT_TRUE(comesTo(true, other));
  ASSERT_TRUE(viewable(xOf(frame)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the manager's own focusing
  activateByManager(xOf(frame));
  ASSERT_EQ(inputFocus(), xOf(frame));
  // Whether the program has the key down, as GetAsyncKeyState and GetKeyState read it.
  auto held = [&](int vk) {
    bool async = false, sync = false;
    ui.run([&] {
      async = GetAsyncKeyState(vk) < 0;
      sync = GetKeyState(vk) < 0;
    });
    EXPECT_EQ(async, sync) << vk;
    return async;
  };
  const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L), shift = XKeysymToKeycode(x, XK_Shift_L);
  XTestFakeKeyEvent(x, alt, True, 0);
  settle();
  ASSERT_TRUE(held(VK_MENU));
  activateByManager(other);
  ASSERT_EQ(inputFocus(), other);
  XTestFakeKeyEvent(x, alt, False, 0);
  XTestFakeKeyEvent(x, shift, True, 0);
  settle();
  activateByManager(xOf(frame));
  ASSERT_EQ(inputFocus(), xOf(frame));
  EXPECT_FALSE(held(VK_MENU));
  EXPECT_TRUE(held(VK_SHIFT));
  XTestFakeKeyEvent(x, shift, False, 0);
  settle();
  EXPECT_FALSE(held(VK_SHIFT));
  EXPECT_TRUE(returnAnswersTheBoxShownNext());
  XDestroyWindow(x, other);
}

// Alt+F4 on a tool window: the manager takes the keys, closes the tool and keeps the release of
// Alt; the box shown next answers Return.
TEST_F(ModalFocusDisplay, AfterAltF4OnAToolReturnAnswersTheNextBox) {
  HWND frame = open("Frame", kFrameStyle, RECT{0, 0, 1000, 800});
  HWND tool = open("Enclosure Diffraction Calculator", kToolStyle, RECT{100, 100, 600, 500}, frame);
  ASSERT_TRUE(viewable(xOf(frame)) && viewable(xOf(tool)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the manager's own focusing
  activateByManager(xOf(tool));
  ASSERT_EQ(inputFocus(), xOf(tool));
  const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L), f4 = XKeysymToKeycode(x, XK_F4);
  // Alt let go before F4, as xdotool's "key alt+F4" does: while F4 is down the manager has the
  // keyboard (its grab of Alt+F4), and the release of Alt goes to it.
  for (auto [code, down] : {std::pair{alt, True}, {f4, True}, {alt, False}, {f4, False}}) {
    XTestFakeKeyEvent(x, code, down, 0);
    settle();
  }
  bool closed = false;
  for (int i = 0; i < 250 && !closed; ++i) {
    ui.run([&] { closed = !IsWindow(tool); });
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(closed) << "the manager's Alt+F4 closes the tool";
  settle();
  EXPECT_TRUE(returnAnswersTheBoxShownNext());
}

}  // namespace
