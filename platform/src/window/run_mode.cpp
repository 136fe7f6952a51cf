#include "platform/run_mode.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

std::atomic<bool> sUnattended{false};
// Quiet unless the process entry point chooses otherwise: tests run the program silently.
std::atomic<int> sReportLevel{static_cast<int>(ReportLevel::Quiet)};

}  // namespace

void setUnattended(bool on) { sUnattended.store(on); }
bool unattended() { return sUnattended.load(); }

void setReportLevel(ReportLevel level) { sReportLevel.store(static_cast<int>(level)); }
ReportLevel reportLevel() { return static_cast<ReportLevel>(sReportLevel.load()); }

void report(ReportLevel level, const char* format, ...) {
  if (static_cast<int>(level) > sReportLevel.load() || level == ReportLevel::Quiet) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "orvanta: %s\n", line);
}

}  // namespace platform
