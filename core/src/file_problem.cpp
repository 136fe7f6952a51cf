// Boxes about files that could not be saved or opened, with the system's reason below the text.
#include "core/file_problem.h"

#include <cstring>

#include "platform/run_mode.h"

namespace {

// What the box shows below its first line: the reason, after the file's path when the first line
// does not name it.
std::string reasonOf(const char* path, int error) {
  std::string reason = path != nullptr ? std::string(path) + ": " : std::string();
  return reason + std::strerror(error);
}

std::string composed(const char* text, const char* path, int error, const char* gap) {
  if (error == 0) return text;
  return std::string(text) + gap + reasonOf(path, error);
}

}  // namespace

std::string fileProblemText(const char* text, int error) { return composed(text, nullptr, error, "\n\n"); }

std::string fileProblemText(const char* text, const char* path, int error) {
  return composed(text, path, error, "\n\n");
}

int showFileProblem(HWND owner, const char* text, const char* path, int error, const char* caption, UINT type) {
  platform::report(platform::ReportLevel::Normal, "%s", composed(text, path, error, ": ").c_str());
  return MessageBoxA(owner, composed(text, path, error, "\n\n").c_str(), caption, type);
}

int showFileProblem(HWND owner, const char* text, int error, const char* caption, UINT type) {
  return showFileProblem(owner, text, nullptr, error, caption, type);
}
