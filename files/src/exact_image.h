// Reading a raw record image whose file must have exactly the record's size.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>

enum class ExactReadResult {
  NotOpened,  // the file does not exist or cannot be read (errno says why)
  WrongSize,  // its size is not the image's: nothing was read
  Truncated,  // the size was right but fewer bytes could be read: the parts hold partial data
  Complete,
};

// Reads the file into `parts`, one after the other, when its size is exactly their total.
[[nodiscard]] ExactReadResult readExactImage(const char* path, std::initializer_list<std::span<std::byte>> parts);
