// Raw record images on disk.
#include "core/file_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/code_page.h"

ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image) {
  std::FILE* file = std::fopen(platform::nativePath(path).c_str(), "rb");
  if (file == nullptr) return ImageReadResult::NotOpened;
  const std::size_t got = std::fread(image.data(), 1, image.size(), file);
  const bool more = got == image.size() && std::fgetc(file) != EOF;
  std::fclose(file);
  if (got == 0) return image.empty() ? ImageReadResult::Complete : ImageReadResult::Empty;
  if (got < image.size()) return ImageReadResult::Short;
  return more ? ImageReadResult::Long : ImageReadResult::Complete;
}

namespace {

constexpr std::string_view kSaveTag = ".orvanta-save-";
constexpr std::size_t kSaveSuffixChars = 6;
constexpr char kSuffixAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kNameAttempts = 100;
// mkstemp would make the file private to its owner; a saved file is an ordinary document.
constexpr mode_t kSavedFileMode = 0644;

bool writeAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// The folder part of `path` ("." when it has none), as a name that opendir and open accept.
std::string folderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// "<path>.orvanta-save-<pid>-<six letters or digits>", a different one each call.
std::string saveTemporaryName(const char* path) {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= (calls.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
  std::string name = std::string(path) + std::string(kSaveTag) + std::to_string(::getpid()) + "-";
  for (std::size_t i = 0; i < kSaveSuffixChars; ++i) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    name += kSuffixAlphabet[(mix >> 33) % (sizeof(kSuffixAlphabet) - 1)];
  }
  return name;
}

// The id of the process that made `entry`, when it is one of our save temporaries; 0 otherwise.
pid_t saverOf(std::string_view entry) {
  const std::size_t tag = entry.rfind(kSaveTag);
  if (tag == std::string_view::npos || tag == 0) return 0;
  const std::string_view rest = entry.substr(tag + kSaveTag.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 1 + kSaveSuffixChars) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (std::strchr(kSuffixAlphabet, c) == nullptr || c == '\0') return 0;
  return static_cast<pid_t>(pid);
}

// Fills a fresh temporary beside `path` from `fd`'s unnamed file and renames it over `path`.
bool linkUnnamedInPlace(int fd, const char* path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = saveTemporaryName(path);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(temporary.c_str(), path) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
  }
  return false;
}

// The write through an unnamed file (O_TMPFILE): a save killed before it is linked leaves nothing.
// -1: the file system cannot make one, or it could not be linked; try a named temporary.
int writeThroughUnnamedFile(const char* path, std::span<const std::byte> image) {
  const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kSavedFileMode);
  if (fd < 0) return -1;
  const bool filled = ::fchmod(fd, kSavedFileMode) == 0 && writeAll(fd, image) && ::fsync(fd) == 0;
  int result = filled ? (linkUnnamedInPlace(fd, path) ? 1 : -1) : 0;
  if (::close(fd) != 0 && result == 1) result = 0;
  return result;
}

// A fresh named save temporary beside `path` (see createSaveTemporary), the folder not cleaned.
int openNamedTemporary(const char* path, std::string& temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = saveTemporaryName(path);
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kSavedFileMode);
    if (fd >= 0) {
      if (::fchmod(fd, kSavedFileMode) == 0) return fd;
      ::close(fd);
      ::unlink(temporary.c_str());
      break;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

}  // namespace

int createSaveTemporary(const char* path, std::string& temporary) {
  removeStaleSaveTemporariesBeside(path);
  const std::string native = platform::nativePath(path);
  const int fd = openNamedTemporary(native.c_str(), temporary);
  // Named as the caller names its file: the suffix after the program's own form of the path.
  if (fd >= 0) temporary = path + temporary.substr(native.size());
  return fd;
}

void removeStaleSaveTemporariesBeside(const char* path) {
  const std::string folder = folderOf(platform::nativePath(path).c_str());
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  const int folderFd = ::dirfd(directory);
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t saver = saverOf(entry->d_name);
    if (saver <= 0 || saver == ::getpid()) continue;
    // A save of a running program is still under way; a temporary of another user is not ours.
    if (::kill(saver, 0) == 0 || errno != ESRCH) continue;
    struct stat status{};
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::getuid())
      continue;
    ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(directory);
}

bool writeFileImageAtomically(const char* heldPath, std::span<const std::byte> image) {
  removeStaleSaveTemporariesBeside(heldPath);
  const std::string native = platform::nativePath(heldPath);
  const char* path = native.c_str();
  const int unnamed = writeThroughUnnamedFile(path, image);
  if (unnamed >= 0) return unnamed == 1;
  std::string temporary;
  const int fd = openNamedTemporary(path, temporary);
  if (fd < 0) return false;
  bool ok = writeAll(fd, image) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), path) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}
