// The preferences file of the start directory.
#include "core/preferences_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/file_image.h"
#include "core/file_problem.h"
#include "core/grouped_digits.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "platform/code_page.h"
#include "platform/regular_file.h"
#include "platform/run_mode.h"

namespace {

constexpr const char* kMessageCaption = "OV Message";
constexpr const char* kSaveFailedText = "Unable To SAVE Preferences File";
constexpr const char* kDamagedSuffix = ".damaged";
constexpr int kDamagedNames = 99;  // .damaged, then .damaged-2 up to .damaged-99

// True while the file at the preferences path is a damaged one that could not be moved aside:
// the exit then writes nothing over it.
bool sKeepDamagedFile = false;
// Why the file at the preferences path could not be read at start ("" when it could, or there was
// none): the exit then writes nothing over it, since the person's settings may still be in it.
std::string sUnreadableReason;


// Why the regular file at the preferences path cannot be the record's image ("" when it can), from
// what stat says of it.
std::string damageOf(const struct stat& status) {
  if (static_cast<unsigned long long>(status.st_size) == sizeof(PreferencesRecord)) return "";
  return groupedDigits(static_cast<unsigned long long>(status.st_size)) + " bytes, " +
         groupedDigits(sizeof(PreferencesRecord)) + " expected";
}

// Renames the damaged file at `path` to a name of its own beside it, never over another file;
// returns that name's file part, or "" when no name could be taken.
std::string moveDamagedAside(const char* heldPath) {
  const std::string native = platform::nativePath(heldPath);
  const char* path = native.c_str();
  for (int n = 1; n <= kDamagedNames; ++n) {
    std::string aside = std::string(path) + kDamagedSuffix;
    if (n > 1) aside.append(1, '-').append(std::to_string(n));
    if (::renameat2(AT_FDCWD, path, AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return fileNamePart(platform::programPath(aside).c_str());
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return "";
    // A file system without the no-replace rename: look first, then rename.
    struct stat taken{};
    if (::lstat(aside.c_str(), &taken) == 0) continue;
    if (errno == ENOENT && std::rename(path, aside.c_str()) == 0)
      return fileNamePart(platform::programPath(aside).c_str());
    return "";
  }
  return "";
}

// Tells the person about the damaged file at `path` and keeps it: moved aside under a name of its
// own, or, when that fails, left where it is and not written over at exit.
void keepDamagedFile(const char* path, const std::string& damage) {
  // Behind a link it is the file the link names that is damaged: that file is moved, the link stays.
  const std::string target = saveTargetOf(path);
  const std::string aside = moveDamagedAside(target.empty() ? path : target.c_str());
  sKeepDamagedFile = aside.empty();
  const std::string text =
      "preferences file damaged: " + damage + "; starting with defaults; " +
      (aside.empty() ? std::string("the damaged file is left as it is and not written over at exit")
                     : "the damaged file is kept as " + aside);
  MessageBoxA(nullptr, text.c_str(), kMessageCaption, MB_OK | MB_ICONWARNING);
}

// Tells the person that the file at `path` is there but could not be read, and why; the defaults
// stay and the exit leaves the file as it is.
int keepUnreadableFile(const char* path, int error) {
  sUnreadableReason = std::strerror(error);
  const std::string text = fileProblemText("Unable To OPEN Preferences File", path, error) +
                           "\n\nStarting with defaults; the file is kept as it is and not written over at exit.";
  MessageBoxA(nullptr, text.c_str(), kMessageCaption, MB_OK | MB_ICONWARNING);
  return -2;
}

int reportNotFound() {
  MessageBoxA(nullptr, "Unable To OPEN Preferences File", kMessageCaption, MB_OK | MB_ICONWARNING);
  return 0;
}

}  // namespace

int loadPreferencesFile() {
  sKeepDamagedFile = false;
  sUnreadableReason.clear();
  struct stat status{};
  if (!buildFullPath(kPreferencesFileName)) return reportNotFound();
  if (::stat(platform::nativePath(gFullPath).c_str(), &status) != 0) {
    const int error = errno;
    return error == ENOENT ? reportNotFound() : keepUnreadableFile(gFullPath, error);
  }
  // A folder, a named pipe, a device or a socket (at the name or where its links lead) is no file
  // of the program's: it is never read (a pipe would hold the start), moved or written over.
  if (!S_ISREG(status.st_mode))
    return keepUnreadableFile(gFullPath, platform::notARegularFileError(status.st_mode));
  // Read into a scratch record first: a file that proves damaged changes nothing.
  auto read = std::make_unique<PreferencesRecord>(*gPreferences);
  std::string damage = damageOf(status);
  if (damage.empty()) {
    switch (readPreferencesImage(gFullPath, *read)) {
      case ImageReadResult::NotOpened:
        return errno == ENOENT ? reportNotFound() : keepUnreadableFile(gFullPath, errno);
      case ImageReadResult::Failed:
        return keepUnreadableFile(gFullPath, errno);
      case ImageReadResult::Complete:
        break;
      default:  // it changed size while it was read
        damage = "its size changed while it was read";
        break;
    }
  }
  if (!damage.empty()) {
    keepDamagedFile(gFullPath, damage);
    applyPreferences();
    return -1;
  }
  *gPreferences = *read;
  applyPreferences();
  return 1;
}

int savePreferencesFile(HWND owner) {
  const bool pathFits = buildFullPath(kPreferencesFileName);
  if (pathFits && sKeepDamagedFile) {
    platform::report(platform::ReportLevel::Normal, "preferences not written: %s is the damaged file, kept as it is",
                     gFullPath);
    return 0;
  }
  if (pathFits && !sUnreadableReason.empty()) {
    platform::report(platform::ReportLevel::Normal,
                     "preferences not saved: %s could not be read at start (%s); it is kept as it is", gFullPath,
                     sUnreadableReason.c_str());
    const std::string text = std::string(kSaveFailedText) + "\n\nThe preferences were not saved: " +
                             gFullPath + " could not be read at start (" + sUnreadableReason +
                             "), so it is kept as it is.";
    MessageBoxA(owner, text.c_str(), kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  if (!pathFits) {
    showFileProblem(owner, kSaveFailedText, ENAMETOOLONG, kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  if (!writePreferencesImage(gFullPath, *gPreferences)) {
    const int error = errno;
    showFileProblem(owner, kSaveFailedText, gFullPath, error, kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  return 1;
}
