// Raw record images on disk.
#include "core/file_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return ImageReadResult::NotOpened;
  const std::size_t got = std::fread(image.data(), 1, image.size(), file);
  const bool more = got == image.size() && std::fgetc(file) != EOF;
  std::fclose(file);
  if (got == 0) return image.empty() ? ImageReadResult::Complete : ImageReadResult::Empty;
  if (got < image.size()) return ImageReadResult::Short;
  return more ? ImageReadResult::Long : ImageReadResult::Complete;
}

namespace {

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

}  // namespace

bool writeFileImageAtomically(const char* path, std::span<const std::byte> image) {
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file private to its owner; a record file is an ordinary document.
  bool ok = ::fchmod(fd, 0644) == 0;
  ok = ok && writeAll(fd, image) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), path) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}
