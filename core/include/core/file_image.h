// Raw file images of the records: a bounded read that tells a short file from a long one, and a
// write that never leaves a truncated file behind.
#pragma once

#include <cstddef>
#include <span>
#include <string>

enum class ImageReadResult {
  NotOpened,  // the file does not exist or cannot be opened (errno says why)
  Failed,     // it is there but could not be read: not a regular file (a folder, a named pipe, a
              // device), or a read failed, an I/O error (errno says why)
  Empty,      // it holds no bytes: nothing was replaced
  Short,      // its bytes replaced the first part of the image only
  Complete,   // exactly the image's size
  Long,       // the image was filled and the file has more bytes
};

// Reads at most image.size() bytes of `path` into the start of `image`; on NotOpened and Failed
// errno holds the reason. Never waits on a named pipe.
[[nodiscard]] ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image);

// Every save below replaces the file it names as a person expects of an editor:
// - a symbolic link is followed to the file it names, and that file is replaced (the link stays);
//   a link that names no file yet makes the file where it points;
// - a file the process may not write (as an open for writing would be refused; root keeps root's
//   rights) is not replaced: the save fails with errno EACCES (EROFS on a read-only file system,
//   EPERM for an immutable file) and nothing changes; nor is a name that is no regular file (a
//   folder, a named pipe, a device: EISDIR or ENOTSUP, as platform/regular_file.h says);
// - where the new file can be everything the old one was (the same owner and group, its access
//   list and mode, and the only name of its data), it is made beside the old one on the same file
//   system, flushed, renamed over it, and the folder is flushed, so that the new file keeps its
//   name through a power cut; its other extended attributes stay where the process may set them
//   (a trusted or security attribute of a user is left out);
// - otherwise (another user's file, a group the process may not give, a second hard link, an
//   access list it cannot carry over, a folder that refuses a new file or the rename, as a sticky
//   folder does over another's file) the image is written over the file where it lies, which is
//   then cut to the image's size and flushed: it stays the same file, with every name, owner,
//   group and access it had. That road is not whole-or-nothing: a failure on it (ENOSPC, EIO) may
//   leave the file part old, part new.
// - A new file gets 0666 less the umask (and its folder's default access list).
// On every failure errno holds the reason (ELOOP for links in a loop, ENOSPC for a full disk,
// EACCES, ...); the clean-up after it leaves errno alone, so a caller may say strerror(errno).

// The file a save of `path` replaces: `path` itself, or the file its symbolic links lead to, which
// need not exist yet. "" with errno set when the links go round in a loop or one cannot be read.
[[nodiscard]] std::string saveTargetOf(const char* path);

// Writes `image` to `path` as said above, so that on the rename road `path` holds either its old
// bytes or all the new ones: the bytes go to an unnamed file in the same folder (or, where the file
// system has none, to a named save temporary "<name>.orvanta-save-<pid>-<6 letters or digits>",
// the part from the name cut to fit the folder's name limit), and on failure the temporary is
// removed, `path` is untouched and the result is false. A save that is killed leaves at most a
// named save temporary (also on the unnamed road, when killed between naming the file and the
// rename), which the next save beside it removes once its process has ended, as does the next
// program start beside the preferences, the last project and the last driver.
// False after the rename only when the folder could not be flushed: the new bytes are in place.
[[nodiscard]] bool writeFileImageAtomically(const char* path, std::span<const std::byte> image);

// Removes the save temporaries beside the file a save of `path` replaces that processes no longer
// running left behind (a save that was killed). Only regular files of this user that have exactly
// the save temporaries' name pattern are touched, whatever part of a name they were cut to.
void removeStaleSaveTemporariesBeside(const char* path);

template <class Record>
std::span<std::byte> recordBytes(Record& record) {
  return std::as_writable_bytes(std::span<Record, 1>(&record, 1));
}

template <class Record>
std::span<const std::byte> recordBytes(const Record& record) {
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}
