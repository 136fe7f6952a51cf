// Files a person names: only a regular file is read or written. A named pipe would hold the
// caller until something writes to it, a device has no end, and neither is what a person meant
// by a project or a playlist; such a name is refused with a reason, never waited on.
#pragma once

#include <sys/types.h>

#include <cstdio>

namespace platform {

// The reason given for a name that is not a regular file of type `mode` (st_mode): EISDIR for a
// folder, ENOTSUP ("Operation not supported") for a named pipe, a device or a socket. Every reader
// and writer below gives it, whether or not open(2) itself would open the name (it refuses a
// socket, and a named pipe for writing while nobody reads it, with ENXIO, "No such device or
// address"), so the same kind of name is said the same way everywhere.
[[nodiscard]] int notARegularFileError(mode_t mode);

// open(2) of the file-system name `native` with `flags` (O_CREAT allowed, with `mode`), without
// waiting on what it is: the descriptor, blocking as usual, when it is a regular file; -1 with
// errno set otherwise (the reason above when the name is there and is no regular file, the open's
// own reason otherwise: ENOENT, EACCES, ELOOP, ...).
[[nodiscard]] int openRegularFile(const char* native, int flags, mode_t mode = 0);

// The program's path `path` opened for reading as fopen(path, "rb") would, for a regular file
// only; nullptr with errno set otherwise.
[[nodiscard]] std::FILE* openRegularFileForReading(const char* path);

}  // namespace platform
