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
#include "platform/regular_file.h"

ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image) {
  std::FILE* file = platform::openRegularFileForReading(path);
  if (file == nullptr) {
    // A name that is there but no regular file (a folder, a named pipe) could not be read.
    return errno == EISDIR || errno == ENOTSUP ? ImageReadResult::Failed : ImageReadResult::NotOpened;
  }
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

// Gives the file `fd`, made to replace another, that file's owner and group. False (errno says
// why) when the process may not: the new file could not be the same file.
bool takeOwnerOf(int fd, const Replaced& replaced) {
  if (!replaced.exists) return true;
  struct stat made{};
  if (::fstat(fd, &made) != 0) return false;
  const struct stat& was = replaced.status;
  return (made.st_uid == was.st_uid && made.st_gid == was.st_gid) || ::fchown(fd, was.st_uid, was.st_gid) == 0;
}

// Gives the file `fd`, made to replace another and already its owner's and group's, that file's
// mode and extended attributes. Attributes the process may not set (trusted and security ones of
// a user) are left out; a list the new file took from its folder's default goes when the replaced
// file had none. False when what guards the file (its access list) could not be carried over:
// the new file would not be the same file.
bool takeAccessOf(int fd, const Replaced& replaced) {
  if (!replaced.exists) return true;
  for (const Attribute& attribute : replaced.attributes)
    if (!guards(attribute.name))
      (void)::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
  // After the owner (a change of owner drops some bits), before the access list (which sets them).
  if (::fchmod(fd, replaced.status.st_mode & 07777) != 0 || !replaced.guardsKnown) return false;
  bool hadAccessList = false;
  for (const Attribute& attribute : replaced.attributes) {
    if (!guards(attribute.name)) continue;
    hadAccessList = hadAccessList || attribute.name == kAccessList;
    if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0) return false;
  }
  return hadAccessList || ::fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The longest name the folder `folder` takes (NAME_MAX where it does not say).
std::size_t nameLimitOf(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The first `bytes` bytes of `name` or fewer, so that a UTF-8 character is not cut in two.
std::string_view cutName(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// "<target>.orvanta-save-<pid>-<six letters or digits>", a different one each call; the part
// taken from the target's own name is cut so that the whole fits the folder's name limit.
std::string saveTemporaryName(const std::string& target) {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= (calls.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
  std::string suffix(kSaveTag);
  suffix.append(std::to_string(::getpid())).append(1, '-');
  for (std::size_t i = 0; i < kSaveSuffixChars; ++i) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    suffix += kSuffixAlphabet[(mix >> 33) % (sizeof(kSuffixAlphabet) - 1)];
  }
  const std::string folder = folderOf(target.c_str());
  const std::size_t nameAt = target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1;
  const std::size_t limit = nameLimitOf(folder);
  const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() : 1;
  return target.substr(0, nameAt) + std::string(cutName(std::string_view(target).substr(nameAt), room)) + suffix;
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

// How a save went on one of its roads.
enum class Road {
  Saved,      // the new bytes are in place
  Failed,     // errno says why; the file is as it was
  NoUnnamed,  // the file system makes no unnamed files: try a named temporary
  InPlace,    // a new file could not be everything the old one was: write the old one in place
};

// A failure of a step that made or named a file in the folder: the folder refusing it (no write
// permission, immutable, or a sticky folder and another's file) sends an existing file's save to
// the road in place; anything else is a failure.
Road refusedOrFailed(const Replaced& replaced) {
  return replaced.exists && (errno == EACCES || errno == EPERM) ? Road::InPlace : Road::Failed;
}

// Renames the save temporary `temporary` over `target`; on failure removes it.
Road renameOver(const std::string& temporary, const std::string& target, const Replaced& replaced) {
  if (std::rename(temporary.c_str(), target.c_str()) == 0) return Road::Saved;
  const Road road = refusedOrFailed(replaced);
  cleanUp([&temporary] { ::unlink(temporary.c_str()); });
  return road;
}

// Gives `fd`'s unnamed file a fresh temporary name beside `target` and renames it over `target`. A
// save killed between the two leaves the named temporary, as the named road does.
Road linkUnnamedInPlace(int fd, const std::string& target, const Replaced& replaced) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = saveTemporaryName(target);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return renameOver(temporary, target, replaced);
    if (errno != EEXIST) return Road::NoUnnamed;  // /proc not mounted, say: a named temporary may still do
  }
  return Road::Failed;
}

// Makes the file `fd`, made to replace `replaced`, hold `image` and everything else the replaced
// file had, and flushes it. InPlace when it cannot be that file (another owner or group, an access
// list that cannot be carried over).
Road fillReplacement(int fd, const Replaced& replaced, std::span<const std::byte> image) {
  if (!takeOwnerOf(fd, replaced)) return Road::InPlace;
  if (!writeAll(fd, image)) return Road::Failed;
  // The access after the bytes: a write drops a file capability the replaced file may have.
  if (!takeAccessOf(fd, replaced)) return Road::InPlace;
  return ::fsync(fd) == 0 ? Road::Saved : Road::Failed;
}

// The write through an unnamed file (O_TMPFILE): a save killed before it is linked leaves nothing.
Road writeThroughUnnamedFile(const std::string& target, const Replaced& replaced, std::span<const std::byte> image) {
  const int fd = ::open(folderOf(target.c_str()).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(replaced));
  if (fd < 0) return errno == EACCES || errno == EPERM ? refusedOrFailed(replaced) : Road::NoUnnamed;
  Road road = fillReplacement(fd, replaced, image);
  if (road == Road::Saved) road = linkUnnamedInPlace(fd, target, replaced);
  if (road != Road::Saved)
    cleanUp([fd] { ::close(fd); });
  else if (::close(fd) != 0)
    road = Road::Failed;
  return road;
}

// The write through a named save temporary, for a file system without unnamed files: a save
// killed part-way leaves the temporary, which the next save beside it or the next start removes.
Road writeThroughNamedTemporary(const std::string& target, const Replaced& replaced,
                                std::span<const std::byte> image) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = saveTemporaryName(target);
    fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode(replaced));
    if (fd < 0 && errno != EEXIST) return refusedOrFailed(replaced);
  }
  if (fd < 0) return Road::Failed;
  Road road = fillReplacement(fd, replaced, image);
  if (road != Road::Saved)
    cleanUp([fd] { ::close(fd); });
  else if (::close(fd) != 0)
    road = Road::Failed;
  if (road == Road::Saved) return renameOver(temporary, target, replaced);
  cleanUp([&temporary] { ::unlink(temporary.c_str()); });
  return road;
}

// A file the process may not write, as an open for writing would be refused, is not replaced:
// false with errno EACCES (EROFS on a read-only file system). No file yet: the folder decides.
bool mayReplace(const std::string& target) {
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// The save in place: `image` is written over the file where it lies, which keeps its owner, group,
// access, attributes and other names, then cut to its size and flushed. Not whole-or-nothing: a
// failure part-way leaves a mixture of old and new bytes.
bool writeInPlace(const std::string& target, std::span<const std::byte> image) {
  const int fd = platform::openRegularFile(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok =
      writeAll(fd, image) && ::ftruncate(fd, static_cast<off_t>(image.size())) == 0 && ::fsync(fd) == 0;
  if (!ok) {
    cleanUp([fd] { ::close(fd); });
    return false;
  }
  return ::close(fd) == 0;
}

// The road of a save of `target` that is not yet known to go in place: a new file renamed over it.
Road replace(const std::string& target, const Replaced& replaced, std::span<const std::byte> image) {
  const Road road = writeThroughUnnamedFile(target, replaced, image);
  return road == Road::NoUnnamed ? writeThroughNamedTemporary(target, replaced, image) : road;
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
  if (replaced.exists && !S_ISREG(replaced.status.st_mode)) {
    errno = platform::notARegularFileError(replaced.status.st_mode);
    return false;
  }
  // A second name would keep the old bytes after a rename: such a file is only written in place.
  const Road road = replaced.exists && replaced.status.st_nlink > 1 ? Road::InPlace : replace(target, replaced, image);
  switch (road) {
    case Road::Saved: return syncFolderOf(target);
    case Road::InPlace: return writeInPlace(target, image);
    default: return false;
  }
}
