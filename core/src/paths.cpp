// Start-directory paths and bounded text copies.
#include "core/paths.h"

#include <cstring>

#include "core/shared.h"

// Returns true only when the whole source fitted. A longer one is cut to size - 1 characters and
// still terminated: with size 4, "abcd" leaves "abc" and returns false.
bool copyBounded(char* destination, std::size_t size, const char* source) {
  if (size == 0) return false;
  const std::size_t length = std::strlen(source);
  const std::size_t kept = length < size ? length : size - 1;
  std::memmove(destination, source, kept);
  destination[kept] = '\0';
  return kept == length;
}

// Joins without adding a separator, so it depends on setBasePath leaving gBasePath with a trailing
// '/'. On overflow gFullPath becomes empty.
bool buildFullPath(const char* fileName) {
  const std::size_t base = std::strlen(gBasePath);
  const std::size_t name = std::strlen(fileName);
  if (base + name + 1 > sizeof(gFullPath)) {
    gFullPath[0] = '\0';
    return false;
  }
  std::memcpy(gFullPath, gBasePath, base);
  std::memcpy(gFullPath + base, fileName, name + 1);
  return true;
}

bool setBasePath(const char* directory) {
  const std::size_t length = std::strlen(directory);
  const bool hasSeparator = length > 0 && directory[length - 1] == '/';
  // Room is needed for the NUL, and for a '/' when the directory lacks one, hence 1 or 2.
  if (length == 0 || length + (hasSeparator ? 1 : 2) > sizeof(gBasePath)) {
    std::strcpy(gBasePath, "./");
    return false;
  }
  std::memcpy(gBasePath, directory, length);
  if (!hasSeparator) gBasePath[length] = '/';
  gBasePath[length + (hasSeparator ? 0 : 1)] = '\0';
  return true;
}

// The result points into path; a path ending in a separator gives an empty name.
const char* fileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}
