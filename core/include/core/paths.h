// Paths of the start directory. gBasePath ends with '/'; file names taken out of stored paths
// may use either '/' or '\\' as separator.
#pragma once

#include <cstddef>

// gFullPath = gBasePath followed by `fileName`. Returns false (and leaves gFullPath empty) when
// the result would not fit.
bool buildFullPath(const char* fileName);

// Sets gBasePath to `directory` followed by '/' (unless it already ends with one). Returns false
// when it would not fit; gBasePath is then "./".
bool setBasePath(const char* directory);

// The file-name part of `path`: the text after its last '/' or '\\' (the whole text if none).
const char* fileNamePart(const char* path);

// Copies `source` into `destination` of `size` bytes, cutting it to fit; always NUL-terminates.
// Returns false when the text was cut.
bool copyBounded(char* destination, std::size_t size, const char* source);
