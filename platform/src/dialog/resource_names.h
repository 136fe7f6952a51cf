// How resource names compare: without regard to case; an integer id (MAKEINTRESOURCEA) is "#id".
#pragma once

#include <cctype>
#include <string>

#include "platform/win_types.h"

namespace platform::detail {

inline std::string resourceKey(const char* name) {
  if (name == nullptr) return std::string();
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name))));
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The name as a person reads it: the template's own spelling, or "#id".
inline std::string resourceDisplayName(const char* name) {
  if (name == nullptr) return std::string();
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name))));
  return name;
}

}  // namespace platform::detail
