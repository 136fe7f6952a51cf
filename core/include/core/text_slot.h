// Writing texts into the fixed char slots of the records.
#pragma once

#include <cstddef>
#include <cstring>

// Copies `text` into the slot, cut to the slot's size less one, and zero-fills the rest.
template <std::size_t N>
void setText(char (&slot)[N], const char* text) {
  const std::size_t length = strnlen(text, N - 1);
  std::memcpy(slot, text, length);
  std::memset(slot + length, 0, N - length);
}

// The same for a run of equal slots, one text each.
template <std::size_t Count, std::size_t N>
void setTexts(char (&slots)[Count][N], const char* const (&texts)[Count]) {
  for (std::size_t i = 0; i < Count; ++i) setText(slots[i], texts[i]);
}
