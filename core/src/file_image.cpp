// Raw record images on disk.
#include "core/file_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The POSIX access control list, one of a file's extended attributes; the kernel keeps the mode's
// owner, group (the list's mask) and other bits in step with it.
constexpr char kAccessList[] = "system.posix_acl_access";
// Attributes of this namespace guard the file (access lists of other file systems).
constexpr std::string_view kGuardNamespace = "system.";

// Runs a clean-up step after a failure without losing the failure's reason in errno.
template <class Step>
void cleanUp(Step step) {
  const int reason = errno;
  step();
  errno = reason;
}

bool writeAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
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

struct Attribute {
  std::string name;
  std::string value;
};

// What a save carries over from the file it replaces, when there is one.
struct Replaced {
  bool exists = false;
  struct stat status{};
  std::vector<Attribute> attributes;  // its extended attributes that could be read
  bool guardsKnown = true;            // false: an access list it may have could not be read
};

bool guards(std::string_view attribute) { return attribute.substr(0, kGuardNamespace.size()) == kGuardNamespace; }

// The value of the attribute `name` of the file `path` (not followed when it is a link).
bool readAttribute(const std::string& path, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew in between
  }
  return false;
}

// The names of the attributes of `path`, or false when they cannot be listed.
bool attributeNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them: there are none
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
      }
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The file `target` as a save finds it. An attribute the process may not read (a user attribute
// of a file it may not read, a trusted one) is not carried over; an access list that cannot be
// read makes the new file owner-only (see takeAccessOf).
Replaced replacedBy(const std::string& target) {
  Replaced replaced;
  replaced.exists = ::lstat(target.c_str(), &replaced.status) == 0;
  if (!replaced.exists) return replaced;
  std::vector<std::string> names;
  replaced.guardsKnown = attributeNames(target, names);
  for (const std::string& name : names) {
    Attribute attribute{name, {}};
    if (readAttribute(target, name.c_str(), attribute.value))
      replaced.attributes.push_back(std::move(attribute));
    else if (guards(name) && errno != ENODATA)
      replaced.guardsKnown = false;
  }
  return replaced;
}

mode_t creationMode(const Replaced& replaced) { return replaced.exists ? kReplacingFileMode : kNewFileMode; }

// Gives the file `fd`, made to replace another, that file's owner, group, mode and extended
// attributes, as far as the process may. Attributes it may not set (trusted and security ones of
// a user) are left out. The access list is carried over only with the group it names: a group
// the process may not give leaves the group no more access than everybody has, and a list that
// cannot be carried over leaves the file to its owner alone, never more open than it was. A list
// the new file took from its folder's default goes when the replaced file had none.
bool takeAccessOf(int fd, const Replaced& replaced) {
  if (!replaced.exists) return true;
  const struct stat& was = replaced.status;
  mode_t mode = was.st_mode & 07777;
  const bool groupKept =
      ::fchown(fd, was.st_uid, was.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), was.st_gid) == 0;
  if (!groupKept) mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
  // After the owner (a change of owner drops some), before the mode (which the access list sets).
  for (const Attribute& attribute : replaced.attributes)
    if (!guards(attribute.name))
      (void)::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
  if (::fchmod(fd, mode) != 0) return false;

  bool guarded = replaced.guardsKnown;
  bool hadAccessList = false;
  for (const Attribute& attribute : replaced.attributes) {
    if (!guards(attribute.name)) continue;
    hadAccessList = hadAccessList || attribute.name == kAccessList;
    guarded = guarded && groupKept &&
              ::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) == 0;
  }
  if (!hadAccessList && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
    guarded = false;
  if (guarded) return true;
  return ::fchmod(fd, mode & ~static_cast<mode_t>(S_IRWXG | S_IRWXO)) == 0;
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

// Makes the renames in the folder of `target` last through a power cut. A folder the process may
// not open for reading is left to the file system's own flush; false (errno says why) when the
// folder could not be flushed.
bool syncFolderOf(const std::string& target) {
  const int fd = ::open(folderOf(target.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  // EINVAL: a file system that has nothing to flush for a folder.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  cleanUp([fd] { ::close(fd); });
  return synced;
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
    cleanUp([&temporary] { ::unlink(temporary.c_str()); });
    return false;
  }
  return false;
}

// Writes `image` into the file `fd`, made to replace `replaced`, gives it that file's access and
// flushes it.
bool fillReplacement(int fd, const Replaced& replaced, std::span<const std::byte> image) {
  // The access after the bytes: a write drops a file capability the replaced file may have.
  return writeAll(fd, image) && takeAccessOf(fd, replaced) && ::fsync(fd) == 0;
}

// The write through an unnamed file (O_TMPFILE): a save killed before it is linked leaves nothing.
// -1: the file system cannot make one, or it could not be linked; try a named temporary.
int writeThroughUnnamedFile(const std::string& target, const Replaced& replaced, std::span<const std::byte> image) {
  const int fd = ::open(folderOf(target.c_str()).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(replaced));
  if (fd < 0) return -1;
  int result = fillReplacement(fd, replaced, image) ? (linkUnnamedInPlace(fd, target) ? 1 : -1) : 0;
  if (result != 1) {
    cleanUp([fd] { ::close(fd); });
  } else if (::close(fd) != 0) {
    result = 0;
  }
  return result;
}

// A fresh named save temporary beside `target` (see createSaveTemporary), the folder not cleaned.
int openNamedTemporary(const std::string& target, const Replaced& replaced, std::string& temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = saveTemporaryName(target);
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode(replaced));
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

// A file the process may not write, as an open for writing would be refused, is not replaced:
// false with errno EACCES (EROFS on a read-only file system). No file yet: the folder decides.
bool mayReplace(const std::string& target) {
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// The folder refuses a new file beside `target` (no write permission, or it is immutable).
bool folderRefusedNewFile(int reason) { return reason == EACCES || reason == EPERM; }

// The save for a folder that refuses a new file: `image` is written over the file where it lies,
// which keeps its access and attributes, then cut to its size and flushed. Not whole-or-nothing:
// a failure part-way leaves a mixture of old and new bytes. No file there to write: false with
// errno `refusal`, the folder's reason.
bool writeInPlace(const std::string& target, const Replaced& replaced, std::span<const std::byte> image,
                  int refusal) {
  if (!replaced.exists || !S_ISREG(replaced.status.st_mode)) {
    errno = refusal;
    return false;
  }
  // Without blocking, in case something other than a plain file has taken its place.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status{};
  bool ok = ::fstat(fd, &status) == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    errno = refusal;
    ok = false;
  }
  ok = ok && writeAll(fd, image) && ::ftruncate(fd, static_cast<off_t>(image.size())) == 0 && ::fsync(fd) == 0;
  if (!ok) {
    cleanUp([fd] { ::close(fd); });
    return false;
  }
  return ::close(fd) == 0;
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
  if (target.empty() || !mayReplace(target)) return -1;
  removeStaleSaveTemporariesIn(folderOf(target.c_str()));
  const Replaced replaced = replacedBy(target);
  std::string made;
  const int fd = openNamedTemporary(target, replaced, made);
  if (fd < 0) return -1;
  if (!takeAccessOf(fd, replaced)) {
    cleanUp([fd, &made] {
      ::close(fd);
      ::unlink(made.c_str());
    });
    return -1;
  }
  // Named as the program names its files, for the caller's own opens and finishSaveTemporary.
  temporary = platform::programPath(made);
  return fd;
}

bool finishSaveTemporary(const std::string& heldTemporary) {
  const std::string temporary = heldTemporary.empty() ? heldTemporary : platform::nativePath(heldTemporary);
  const std::string target = targetOfTemporary(temporary);
  if (target.empty()) {
    errno = EINVAL;
    return false;
  }
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) {
    if (ok)
      ok = ::close(fd) == 0;
    else
      cleanUp([fd] { ::close(fd); });
  }
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    cleanUp([&temporary] { ::unlink(temporary.c_str()); });
    return false;
  }
  return syncFolderOf(target);
}

void removeStaleSaveTemporariesBeside(const char* path) {
  const std::string native = platform::nativePath(path);
  const std::string target = nativeTargetOf(native);
  removeStaleSaveTemporariesIn(folderOf(target.empty() ? native.c_str() : target.c_str()));
}

bool writeFileImageAtomically(const char* path, std::span<const std::byte> image) {
  const std::string target = nativeTargetOf(platform::nativePath(path));
  if (target.empty() || !mayReplace(target)) return false;
  removeStaleSaveTemporariesIn(folderOf(target.c_str()));
  const Replaced replaced = replacedBy(target);
  const int unnamed = writeThroughUnnamedFile(target, replaced, image);
  if (unnamed >= 0) return unnamed == 1 && syncFolderOf(target);
  std::string temporary;
  const int fd = openNamedTemporary(target, replaced, temporary);
  if (fd < 0) {
    const int refusal = errno;
    return folderRefusedNewFile(refusal) && writeInPlace(target, replaced, image, refusal);
  }
  bool ok = fillReplacement(fd, replaced, image);
  if (ok)
    ok = ::close(fd) == 0;
  else
    cleanUp([fd] { ::close(fd); });
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    cleanUp([&temporary] { ::unlink(temporary.c_str()); });
    return false;
  }
  return syncFolderOf(target);
}
