/*
 * Holds two process-wide atomic settings, an unattended flag and a report level, and prints
 * messages to stderr when their level is within the one set. A message goes through a level test,
 * formatting into a fixed buffer, and conversion from the ANSI code page to UTF-8. Settings and
 * reports may come from different threads.
 */
#include "platform/run_mode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/code_page.h"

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
  // Longer messages are cut to 1023 characters; at three bytes each plus the terminator they fit
  // in utf8.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The terminal reads UTF-8; converted on the stack, as any thread may report.
  char utf8[3 * sizeof line];
  std::size_t n = 0;
  for (const char* c = line; *c; ++c) {
    const uint32_t u = unicodeOfAnsi(static_cast<unsigned char>(*c));
    // U+00E9 takes two bytes here, C3 A9.
    if (u < 0x80) {
      utf8[n++] = static_cast<char>(u);
    } else if (u < 0x800) {
      utf8[n++] = static_cast<char>(0xC0 | (u >> 6));
      utf8[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8[n++] = static_cast<char>(0xE0 | (u >> 12));
      utf8[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  utf8[n] = '\0';
  std::fprintf(stderr, "orvanta: %s\n", utf8);
}

}  // namespace platform
