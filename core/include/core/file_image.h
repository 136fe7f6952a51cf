// Raw file images of the records: a bounded read that tells a short file from a long one, and a
// write that never leaves a truncated file behind.
#pragma once

#include <cstddef>
#include <span>

enum class ImageReadResult {
  NotOpened,  // the file does not exist or cannot be read
  Empty,      // it holds no bytes: nothing was replaced
  Short,      // its bytes replaced the first part of the image only
  Complete,   // exactly the image's size
  Long,       // the image was filled and the file has more bytes
};

// Reads at most image.size() bytes of `path` into the start of `image`.
[[nodiscard]] ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image);

// Writes `image` to a temporary file beside `path`, checks every write, flushes and closes it,
// then renames it over `path`. On failure the temporary file is removed, `path` is untouched and
// the result is false.
[[nodiscard]] bool writeFileImageAtomically(const char* path, std::span<const std::byte> image);

template <class Record>
std::span<std::byte> recordBytes(Record& record) {
  return std::as_writable_bytes(std::span<Record, 1>(&record, 1));
}

template <class Record>
std::span<const std::byte> recordBytes(const Record& record) {
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}
