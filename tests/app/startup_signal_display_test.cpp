// Ctrl-C while the first start's box waits for its answer, as a person at the screen meets it:
// the program runs as a process of its own on the display, under its window manager, and its
// boxes are answered with the display's keyboard. Needs DISPLAY with a window manager (tools/test
// gives the display tests a private Xvfb under openbox); skips without.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_process.h"
#include "../platform/window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace programprocess;

// The windows the manager manages whose title is `title` and whose process is `pid`, viewable.
std::set<Window> windowsOf(Display* x, pid_t pid, const std::string& title) {
  std::set<Window> found;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW,
                     &type, &format, &count, &after, &data);
  for (unsigned long i = 0; data && i < count; ++i) {
    const Window w = reinterpret_cast<Window*>(data)[i];
    char* name = nullptr;
    XWindowAttributes a{};
    unsigned long n = 0;
    unsigned char* owner = nullptr;
    XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                       &after, &owner);
    const bool ours = owner && n == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(owner)) == pid;
    if (owner) XFree(owner);
    if (ours && XFetchName(x, w, &name) && name && title == name && XGetWindowAttributes(x, w, &a) &&
        a.map_state == IsViewable)
      found.insert(w);
    if (name) XFree(name);
  }
  if (data) XFree(data);
  return found;
}

// A window listed a moment ago may be gone when its properties are asked for (a box just
// answered): the request fails harmlessly.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

bool saidSo(const fs::path& errors, const std::string& line) { return text(errors).find(line) != std::string::npos; }

class StartupSignalDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X11 display";
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(ignoreXError);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
    if (!window_manager_probe::hasWindowManager(x)) GTEST_SKIP() << "no window manager";
    char name[] = "/tmp/orvanta-startup-signal-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    if (probe) XDestroyWindow(x, probe);
    if (x) XCloseDisplay(x);
    if (!folder.empty()) fs::remove_all(folder);
  }

  // The box is brought to the front as a person's click on it would, and Enter pressed on it.
  void answerWithEnter(Window box) {
    window_manager_probe::sendToManager(x, box, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
    for (int i = 0; i < 100; ++i) {
      window_manager_probe::syncWithWindowManager(x, probe);
      Window focus = 0;
      int revert;
      XGetInputFocus(x, &focus, &revert);
      if (focus == box) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Return), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Return), False, 0);
    XSync(x, False);
  }

  Display* x = nullptr;
  Window probe = 0;
  fs::path folder;
};

// SIGINT while "Unable To OPEN Preferences File" waits for its answer: the box stays, standard
// error says the program will close once started; answered, the program starts and closes as
// Exit does (its preferences written, the Exit box asked and answered Yes) and ends, with status 0,
// within a minute, never saying it runs on.
TEST_F(StartupSignalDisplay, CtrlCAtTheFirstBoxClosesTheProgramOnceTheBoxIsAnswered) {
  const fs::path errors = folder / "errors.txt";
  const pid_t pid = startProgram(folder, errors, nullptr, true);
  std::set<Window> boxes;
  for (int i = 0; i < 600 && boxes.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    boxes = windowsOf(x, pid, "OV Message");
  }
  ASSERT_EQ(boxes.size(), 1u) << text(errors);
  const Window first = *boxes.begin();

  kill(pid, SIGINT);
  for (int i = 0; i < 100 && !saidSo(errors, "asked to end"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(saidSo(errors, "orvanta: asked to end: closing as Exit does once start-up is done\n")) << text(errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(windowsOf(x, pid, "OV Message"), std::set<Window>{first}) << "the box waits for its answer";

  // Each box is answered once with Enter (OK, then Yes to "DO YOU WISH TO EXIT ?") until the
  // program has ended.
  std::set<Window> answered;
  int status = -1;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    for (Window box : windowsOf(x, pid, "OV Message"))
      if (answered.insert(box).second) answerWithEnter(box);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const std::string said = text(errors);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(answered.size(), 2u) << "the first box and Exit's";
  EXPECT_NE(said.find("orvanta: started in " + folder.string() + "/: closing as Exit does, as asked\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("running in"), std::string::npos) << said;
  EXPECT_NE(said.find("orvanta: ended\n"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_regular_file(folder / "OV_Preferences.pre")) << "Exit writes the preferences";
}

}  // namespace
