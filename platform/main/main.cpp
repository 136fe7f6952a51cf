// The process entry point: runs the program's WinMain on the main thread, as the platform's
// start-up code would. With a display ($DISPLAY, or --display NAME) the windows show on it;
// without one the program runs headless and says so in one line. SIGINT and SIGTERM close the program's top-level windows the way a
// person closing them would (WM_CLOSE), so it ends through its own exit path; a second signal
// ends the process at once.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "platform/presenter.h"
#include "platform/win32.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &c, 1);
}

BOOL CALLBACK closeTopLevel(HWND hwnd, LPARAM) {
  if (!GetParent(hwnd)) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) display = argv[++i];
    else if (std::strncmp(argv[i], "--display=", 10) == 0) display = argv[i] + 10;
  }
  if (!display || !*display)
    std::fprintf(stderr, "orvanta: no display (DISPLAY is not set): running headless\n");
  else if (!platform::startPresenter(display))
    std::fprintf(stderr, "orvanta: cannot use display %s: running headless\n", display);
  DWORD mainThread = GetCurrentThreadId();
  if (pipe(gSignalPipe) == 0) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::thread([mainThread] {
      // The first signal closes the windows; a second one, while the program is still asking
      // something nobody can answer without a display, ends the process.
      char c;
      if (read(gSignalPipe[0], &c, 1) == 1) EnumThreadWindows(mainThread, closeTopLevel, 0);
      if (read(gSignalPipe[0], &c, 1) == 1) std::_Exit(128 + SIGINT);
    }).detach();
  }
  char commandLine[1] = {0};
  int result = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  std::_Exit(result);
}
