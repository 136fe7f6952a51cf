// How the program runs for the person who started it: whether anybody can answer a message box,
// how much it tells on standard error, and what a request from outside to end it (a signal) does.
#pragma once

#include <cstdarg>

namespace platform {

// Unattended (no display, nobody to answer): every message box is printed to standard error with
// its caption and text as it opens and takes its default button at once. A test's answerer, when
// installed, still answers first.
void setUnattended(bool on);
bool unattended();

// Lines about what the program does (files read, engine started and stopped), one each on standard
// error; Quiet (the default until the entry point chooses) keeps only the message boxes of an
// unattended run.
enum class ReportLevel { Quiet = 0, Normal = 1, Verbose = 2 };
void setReportLevel(ReportLevel level);
ReportLevel reportLevel();
// Prints "orvanta: <text>" when `level` is at or below the chosen level.
void report(ReportLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The program's answer to a request to end it: `handler` runs on the thread that installs it,
// from its message loop. A request that came while none was installed (during start-up, while a
// box shown before the program's main window waits for its answer) is held, and answered by the
// next handler installed, as soon as its thread runs its message loop; true when that is so.
bool setTerminationHandler(void (*handler)());
// From any thread (the signal watcher): asks for the end. True when the handler answers it now,
// false when it is held for the next one.
bool requestTermination();

}  // namespace platform
