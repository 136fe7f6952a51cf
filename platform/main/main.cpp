// The process entry point: runs the program's WinMain on the main thread, as the platform's
// start-up code would.
//
//   orvanta [--display NAME] [--unattended] [--quiet | --verbose] [--version]
//
// With a display ($DISPLAY, or --display NAME) the windows show on it; without one the program
// runs headless and says so in one line. Headless, nobody can answer a message box, so each one is
// printed on standard error and takes its default button. --unattended does the same on a display
// nobody sits at (a private virtual screen that is only pictured): the windows show, the boxes
// answer themselves. SIGINT and SIGTERM ask the program to
// end the way its own Exit does (its termination handler; one that comes during start-up, while a
// first box waits for its answer, is answered once start-up is done); a second signal within 2 s
// ends the process at once. Printing goes to the system's print service
// when one runs with a printer, and to the spool folder otherwise.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "platform/gdi_debug.h"
#include "platform/presenter.h"
#include "platform/print_automation.h"
#include "platform/run_mode.h"
#include "platform/win32.h"

extern const char* const kReleaseText;  // the program's name and release, defined by the program

namespace {

int sSignalPipe[2] = {-1, -1};

void onSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = write(sSignalPipe[1], &c, 1);
}

void watchSignals() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last{};
  bool seen = false;
  char c;
  while (read(sSignalPipe[0], &c, 1) == 1) {
    const Clock::time_point now = Clock::now();
    if (seen && now - last < std::chrono::seconds(2)) std::_Exit(128 + SIGINT);
    seen = true;
    last = now;
    if (platform::requestTermination())
      platform::report(platform::ReportLevel::Normal, "asked to end: closing as Exit does");
    else
      platform::report(platform::ReportLevel::Normal, "asked to end: closing as Exit does once start-up is done");
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::setReportLevel(platform::ReportLevel::Normal);
  platform::setDrawingLog(false);  // only tests read what was drawn
  const char* display = std::getenv("DISPLAY");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", kReleaseText);
      return 0;
    }
    if (std::strcmp(argv[i], "--quiet") == 0) {
      platform::setReportLevel(platform::ReportLevel::Quiet);
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      platform::setReportLevel(platform::ReportLevel::Verbose);
    } else if (std::strcmp(argv[i], "--unattended") == 0) {
      platform::setUnattended(true);
    } else if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
      display = argv[++i];
    } else if (std::strncmp(argv[i], "--display=", 10) == 0) {
      display = argv[i] + 10;
    } else {
      std::fprintf(stderr, "usage: %s [--display NAME] [--unattended] [--quiet | --verbose] [--version]\n", argv[0]);
      return 2;
    }
  }
  if (!display || !*display) {
    std::fprintf(stderr, "orvanta: no display (DISPLAY is not set): running headless\n");
    platform::setUnattended(true);
  } else if (std::string whyNot; !platform::startPresenter(display, &whyNot)) {
    std::fprintf(stderr, "orvanta: cannot use display %s: %s: running headless\n", display, whyNot.c_str());
    platform::setUnattended(true);
  }

  platform::usePrintService(true);

  if (pipe(sSignalPipe) == 0) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::thread(watchSignals).detach();
  }
  char commandLine[1] = {0};
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(result);
}
