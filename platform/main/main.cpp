// The process entry point: runs the program's WinMain on the main thread, as the platform's
// start-up code would. SIGINT and SIGTERM close the program's top-level windows the way a
// person closing them would (WM_CLOSE), so it ends through its own exit path; a second signal
// ends the process at once.
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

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

int main() {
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
