// Opening files a person names without waiting on what they are.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/code_page.h"

namespace platform {

int notARegularFileError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENOTSUP; }

namespace {

// The reason an open of `native` that failed with `error` gives: the one above when the name is
// there and is no regular file, as for one that opened; the open's own otherwise. A socket is
// never opened (ENXIO), nor is a named pipe for writing while nobody reads it (ENXIO) or a device
// without its hardware (ENXIO, ENODEV).
int openFailure(const char* native, int error) {
  struct stat status{};
  if ((error == ENXIO || error == ENODEV) && ::stat(native, &status) == 0 && !S_ISREG(status.st_mode))
    return notARegularFileError(status.st_mode);
  return error;
}

}  // namespace

int openRegularFile(const char* native, int flags, mode_t mode) {
  // O_NONBLOCK: a named pipe with no writer opens at once instead of holding the caller.
  const int fd = ::open(native, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    errno = openFailure(native, errno);
    return -1;
  }
  struct stat status{};
  int error = ::fstat(fd, &status) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(status.st_mode)) error = notARegularFileError(status.st_mode);
  if (error == 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

std::FILE* openRegularFileForReading(const char* path) {
  const int fd = openRegularFile(nativePath(path).c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace platform
