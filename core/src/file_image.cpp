// Raw record images on disk.
#include "core/file_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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
  errno = 0;
  const std::size_t got = std::fread(image.data(), 1, image.size(), file);
  const bool more = got == image.size() && std::fgetc(file) != EOF;
  const int readError = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (readError != 0) {
    errno = readError;
    return ImageReadResult::Failed;
  }
  if (got == 0) return image.empty() ? ImageReadResult::Complete : ImageReadResult::Empty;
  if (got < image.size()) return ImageReadResult::Short;
  return more ? ImageReadResult::Long : ImageReadResult::Complete;
}

namespace {

constexpr std::string_view kSaveTag = ".orvanta-save-";
constexpr std::size_t kSaveSuffixChars = 6;
constexpr char kSuffixAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kNameAttempts = 100;
constexpr int kLinkHops = 40;  // the kernel's own limit on symbolic links in one name
// A new file is made as a plain create makes it: 0666 less the umask (and a folder's default ACL).
constexpr mode_t kNewFileMode = 0666;
// A file that replaces another is private while it is written; it then takes the other's access.
constexpr mode_t kReplacingFileMode = 0600;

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

// What a save carries over from the file it replaces, when there is one.
struct Replaced {
  bool exists = false;
  struct stat status{};
};

Replaced replacedBy(const std::string& target) {
  Replaced replaced;
  replaced.exists = ::lstat(target.c_str(), &replaced.status) == 0;
  return replaced;
}

mode_t creationMode(const Replaced& replaced) { return replaced.exists ? kReplacingFileMode : kNewFileMode; }

// Gives the file `fd`, made to replace another, that file's owner, group and mode, as far as the
// process may. A group it may not give leaves the group no more access than everybody has.
bool takeAccessOf(int fd, const Replaced& replaced) {
  if (!replaced.exists) return true;
  const struct stat& was = replaced.status;
  mode_t mode = was.st_mode & 07777;
  if (::fchown(fd, was.st_uid, was.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), was.st_gid) != 0)
    mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
  return ::fchmod(fd, mode) == 0;
}

// "<target>.orvanta-save-<pid>-<six letters or digits>", a different one each call.
std::string saveTemporaryName(const std::string& target) {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= (calls.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
  std::string name = target;
  name.append(kSaveTag).append(std::to_string(::getpid())).append(1, '-');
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

void removeStaleSaveTemporariesIn(const std::string& folder) {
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

// Fills a fresh temporary beside `target` from `fd`'s unnamed file and renames it over `target`.
bool linkUnnamedInPlace(int fd, const std::string& target) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = saveTemporaryName(target);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
  }
  return false;
}

// The write through an unnamed file (O_TMPFILE): a save killed before it is linked leaves nothing.
// -1: the file system cannot make one, or it could not be linked; try a named temporary.
int writeThroughUnnamedFile(const std::string& target, const Replaced& replaced, std::span<const std::byte> image) {
  const int fd = ::open(folderOf(target.c_str()).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(replaced));
  if (fd < 0) return -1;
  const bool filled = takeAccessOf(fd, replaced) && writeAll(fd, image) && ::fsync(fd) == 0;
  int result = filled ? (linkUnnamedInPlace(fd, target) ? 1 : -1) : 0;
  if (::close(fd) != 0 && result == 1) result = 0;
  return result;
}

// A fresh named save temporary beside `target` (see createSaveTemporary), the folder not cleaned.
int openNamedTemporary(const std::string& target, const Replaced& replaced, std::string& temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = saveTemporaryName(target);
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode(replaced));
    if (fd >= 0) {
      if (takeAccessOf(fd, replaced)) return fd;
      ::close(fd);
      ::unlink(temporary.c_str());
      break;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

// The file a named save temporary was made for: its name without the save tag and suffix.
std::string targetOfTemporary(const std::string& temporary) {
  const std::size_t tag = temporary.rfind(kSaveTag);
  if (tag == std::string::npos || tag == 0 || saverOf(temporary) != ::getpid()) return "";
  return temporary.substr(0, tag);
}

// The file a save of the file-system name `native` replaces, as a file-system name.
std::string nativeTargetOf(const std::string& native) {
  std::string target = native;
  for (int hop = 0; hop <= kLinkHops; ++hop) {
    struct stat status{};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) {
      if (length >= 0) errno = ENAMETOOLONG;
      return "";
    }
    const std::string_view named(link, static_cast<std::size_t>(length));
    if (named.front() == '/') {
      target = named;
    } else {
      // A relative link is read from the folder that holds it.
      const std::string folder = folderOf(target.c_str());
      target = (folder == "/" ? std::string() : folder) + "/" + std::string(named);
    }
  }
  errno = ELOOP;
  return "";
}

}  // namespace

std::string saveTargetOf(const char* path) {
  const std::string target = nativeTargetOf(platform::nativePath(path));
  return target.empty() ? target : platform::programPath(target);
}

int createSaveTemporary(const char* path, std::string& temporary) {
  temporary.clear();
  const std::string target = nativeTargetOf(platform::nativePath(path));
  if (target.empty()) return -1;
  removeStaleSaveTemporariesIn(folderOf(target.c_str()));
  const int fd = openNamedTemporary(target, replacedBy(target), temporary);
  // Named as the program names its files, for the caller's own opens and finishSaveTemporary.
  if (fd >= 0) temporary = platform::programPath(temporary);
  return fd;
}

bool finishSaveTemporary(const std::string& heldTemporary) {
  const std::string temporary = heldTemporary.empty() ? heldTemporary : platform::nativePath(heldTemporary);
  const std::string target = targetOfTemporary(temporary);
  bool ok = !target.empty();
  if (ok) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
  }
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok && !temporary.empty()) ::unlink(temporary.c_str());
  return ok;
}

void removeStaleSaveTemporariesBeside(const char* path) {
  const std::string native = platform::nativePath(path);
  const std::string target = nativeTargetOf(native);
  removeStaleSaveTemporariesIn(folderOf(target.empty() ? native.c_str() : target.c_str()));
}

bool writeFileImageAtomically(const char* path, std::span<const std::byte> image) {
  const std::string target = nativeTargetOf(platform::nativePath(path));
  if (target.empty()) return false;
  removeStaleSaveTemporariesIn(folderOf(target.c_str()));
  const Replaced replaced = replacedBy(target);
  const int unnamed = writeThroughUnnamedFile(target, replaced, image);
  if (unnamed >= 0) return unnamed == 1;
  std::string temporary;
  const int fd = openNamedTemporary(target, replaced, temporary);
  if (fd < 0) return false;
  bool ok = writeAll(fd, image) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}
