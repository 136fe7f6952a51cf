// Exact-size image reads.
#include "exact_image.h"

#include <cstdio>

#include "platform/regular_file.h"

// Adds up the part sizes, compares the total with the length found by seeking to the file's end,
// and only on a match fills the parts in order; once opened, the file is closed on every return.
ExactReadResult readExactImage(const char* path, std::initializer_list<std::span<std::byte>> parts) {
  std::FILE* file = platform::openRegularFileForReading(path);
  if (file == nullptr) return ExactReadResult::NotOpened;
  std::size_t expected = 0;
  for (std::span<std::byte> part : parts) expected += part.size();
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(file) : -1;
  if (size < 0 || static_cast<unsigned long>(size) != expected || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return ExactReadResult::WrongSize;
  }
  bool complete = true;
  // After a short read the later parts are left untouched.
  for (std::span<std::byte> part : parts)
    if (complete) complete = std::fread(part.data(), 1, part.size(), file) == part.size();
  std::fclose(file);
  return complete ? ExactReadResult::Complete : ExactReadResult::Truncated;
}
