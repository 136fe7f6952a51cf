// Raw file images of the records: a bounded read that tells a short file from a long one, and a
// write that never leaves a truncated file behind.
#pragma once

#include <cstddef>
#include <span>
#include <string>

enum class ImageReadResult {
  NotOpened,  // the file does not exist or cannot be opened (errno says why)
  Failed,     // it opened but a read failed, an I/O error (errno says why)
  Empty,      // it holds no bytes: nothing was replaced
  Short,      // its bytes replaced the first part of the image only
  Complete,   // exactly the image's size
  Long,       // the image was filled and the file has more bytes
};

// Reads at most image.size() bytes of `path` into the start of `image`; on NotOpened and Failed
// errno holds the reason.
[[nodiscard]] ImageReadResult readFileImagePrefix(const char* path, std::span<std::byte> image);

// Every save below replaces the file it names as a person expects of an editor:
// - a symbolic link is followed to the file it names, and that file is replaced (the link stays);
//   a link that names no file yet makes the file where it points;
// - a file the process may not write (as an open for writing would be refused; root keeps root's
//   rights) is not replaced: the save fails with errno EACCES (EROFS on a read-only file system,
//   EPERM for an immutable file) and nothing changes;
// - the new file is made beside the one it replaces, on the same file system, flushed, renamed
//   over it, and the folder is flushed, so that the new file keeps its name through a power cut;
// - a replaced file's mode stays, and its owner and group as far as the process may set them (a
//   group it may not set gets no more access than everybody); its access control list and other
//   extended attributes stay where the process may set them (a trusted or security attribute of
//   a user is left out). An access list that cannot be carried over (with a group that could not
//   be kept, say) leaves the file to its owner alone (mode bits of group and others cleared):
//   never more open than it was. A new file gets 0666 less the umask.
// On every failure errno holds the reason (ELOOP for links in a loop, ENOSPC for a full disk,
// EACCES, ...); the clean-up after it leaves errno alone, so a caller may say strerror(errno).

// The file a save of `path` replaces: `path` itself, or the file its symbolic links lead to, which
// need not exist yet. "" with errno set when the links go round in a loop or one cannot be read.
[[nodiscard]] std::string saveTargetOf(const char* path);

// Writes `image` to `path` so that `path` holds either its old bytes or all the new ones: the
// bytes go to an unnamed file in the same folder (or, where the file system has none, to a named
// save temporary), are flushed, and the file is renamed over `path`. On failure the temporary is
// removed, `path` is untouched and the result is false. A save that is killed leaves at most a
// named save temporary, which the next save beside it or the next start removes.
// One road is not whole-or-nothing: where the folder refuses a new file (EACCES, EPERM) but the
// file may be written, the image is written over the file where it lies, which is then cut to the
// image's size and flushed; it keeps its access and attributes as they are. A failure on that
// road (ENOSPC, EIO) may leave the file part old, part new.
// False after the rename only when the folder could not be flushed: the new bytes are in place.
[[nodiscard]] bool writeFileImageAtomically(const char* path, std::span<const std::byte> image);

// Creates a named save temporary beside the file a save of `path` replaces,
// "<file>.orvanta-save-<pid>-<6 letters or digits>", for a writer that must write by name; returns
// its descriptor (open for writing), with the replaced file's access already given, and sets
// `temporary` to its name, or returns -1 with errno set. The writer writes it (it may open it
// again by name, without changing its mode) and then hands it to finishSaveTemporary, or removes
// it. Stale save temporaries beside it are removed first. A folder that refuses a new file fails
// here (errno EACCES or EPERM): a save by name is always whole-or-nothing, never written in place.
[[nodiscard]] int createSaveTemporary(const char* path, std::string& temporary);

// The last step of a save by name: flushes the save temporary that createSaveTemporary made,
// renames it over the file it was made for and flushes the folder. On failure it removes the
// temporary, leaves that file untouched and returns false with errno set (EINVAL for a name that
// is not one of this process's save temporaries).
[[nodiscard]] bool finishSaveTemporary(const std::string& temporary);

// Removes the save temporaries beside the file a save of `path` replaces that processes no longer
// running left behind (a save that was killed). Only regular files of this user that have exactly
// the save temporaries' name pattern are touched.
void removeStaleSaveTemporariesBeside(const char* path);

template <class Record>
std::span<std::byte> recordBytes(Record& record) {
  return std::as_writable_bytes(std::span<Record, 1>(&record, 1));
}

template <class Record>
std::span<const std::byte> recordBytes(const Record& record) {
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}
