/*
 * Turns fuzz input into file bytes in two ways: fileForInput() builds them in memory, while
 * InputFile keeps one open file and edits it. Both take the length and the start of the patches
 * from patchedLength(). Each write() with an image first undoes the last patches, then changes the
 * length, then applies the new patches, and that order must hold because resize() expects a file
 * that matches the image.
 */
#include "fuzz_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace fuzzing {

namespace {

// The length a patch list asks for, and where its patches begin.
std::pair<std::size_t, std::size_t> patchedLength(std::size_t imageSize, const std::uint8_t* data, std::size_t size) {
  if (size >= 6 && data[0] == 0xFF && data[1] == 0xFF) {
    std::uint32_t length;
    std::memcpy(&length, data + 2, 4);
    // With an image of 1,000 bytes, a stored 5,120 gives 5,120 % 5,096 = 24, so the result is at
    // most the image's size + 4,095.
    return {length % (imageSize + 4096), 6};
  }
  return {imageSize, 0};
}

}  // namespace

std::vector<std::uint8_t> fileForInput(const std::vector<std::uint8_t>& image, bool patched,
                                       const std::uint8_t* data, std::size_t size) {
  if (!patched) return {data, data + size};
  std::vector<std::uint8_t> file = image;
  auto [length, at] = patchedLength(image.size(), data, size);
  file.resize(length);
  while (at + 5 <= size && !file.empty()) {
    std::uint32_t offset;
    std::memcpy(&offset, data + at, 4);
    const std::size_t count = data[at + 4];
    at += 5;
    // The last patch may promise more bytes than the input has left; it is then applied as far as
    // they go.
    for (std::size_t i = 0; i < count && at < size; ++i, ++at) file[(offset + i) % file.size()] = data[at];
  }
  return file;
}

InputFile::InputFile(std::string path, std::vector<std::uint8_t> image)
    : _path(std::move(path)), _image(std::move(image)) {
  _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  for (std::size_t at = 0; at < _image.size();) {
    const auto first = std::find_if(_image.begin() + at, _image.end(), [](std::uint8_t b) { return b != 0; });
    // For the bytes 0 5 6 0 7 this records the runs (1, 2) and (4, 1); trailing zeros give first
    // == last and no run.
    const auto last = std::find(first, _image.end(), std::uint8_t{0});
    if (first != last) _nonZero.emplace_back(first - _image.begin(), last - first);
    at = last - _image.begin();
  }
  // _length is still 0 here, so this writes every non-zero run. On failure _fd becomes -1, which
  // makes each later write() return false.
  if (!_image.empty() && !resize(_image.size())) {
    ::close(_fd);
    _fd = -1;
  }
}

InputFile::~InputFile() {
  if (_fd >= 0) ::close(_fd);
}

bool InputFile::writeAt(std::size_t at, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t done = ::pwrite(_fd, bytes, count, static_cast<off_t>(at));
    if (done <= 0) return false;
    at += done;
    bytes += done;
    count -= done;
  }
  return true;
}

bool InputFile::restore(std::size_t at, std::size_t count) {
  // Clipped to the current length, so that putting bytes back does not make the file longer.
  const std::size_t end = std::min(at + count, _length);
  const std::size_t imageEnd = std::min(end, _image.size());
  if (at < imageEnd && !writeAt(at, _image.data() + at, imageEnd - at)) return false;
  at = std::max(at, imageEnd);
  if (at < end) {
    const std::vector<std::uint8_t> zeros(end - at);
    return writeAt(at, zeros.data(), zeros.size());
  }
  return true;
}

bool InputFile::resize(std::size_t length) {
  if (length == _length) return true;
  if (::ftruncate(_fd, static_cast<off_t>(length)) != 0) return false;
  // A file that grows reads zeros there: only the image's other bytes need writing.
  const std::size_t from = _length, to = std::min(length, _image.size());
  _length = length;
  // Only the part of each run between the old and the new length is written; when the file
  // shrinks, from is not below to and nothing is.
  for (const auto& [at, count] : _nonZero) {
    const std::size_t first = std::max(at, from), last = std::min(at + count, to);
    if (first < last && !writeAt(first, _image.data() + first, last - first)) return false;
  }
  return true;
}

bool InputFile::write(const std::uint8_t* data, std::size_t size) {
  if (_fd < 0) return false;
  if (_image.empty()) {
    _length = size;
    // The cut comes after the write and removes what a longer earlier input left behind.
    return writeAt(0, data, size) && ::ftruncate(_fd, static_cast<off_t>(size)) == 0;
  }
  for (const auto& [at, count] : _changed)
    if (!restore(at, count)) return false;
  _changed.clear();
  auto [length, at] = patchedLength(_image.size(), data, size);
  if (!resize(length)) return false;
  while (at + 5 <= size && _length > 0) {
    std::uint32_t offset;
    std::memcpy(&offset, data + at, 4);
    std::size_t count = std::min<std::size_t>(data[at + 4], size - (at + 5));
    at += 5;
    // The patch wraps around the file's end, as often as it is longer than the file.
    for (std::size_t to = offset % _length; count > 0; to = 0) {
      // With a length of 10, offset 23 and 15 bytes, 7 go to position 3 and the other 8 to
      // position 0.
      const std::size_t run = std::min(count, _length - to);
      if (!writeAt(to, data + at, run)) return false;
      _changed.emplace_back(to, run);
      at += run;
      count -= run;
    }
  }
  return true;
}

}  // namespace fuzzing
