// Multimedia file I/O: files on disk or in memory (FOURCC_MEM), RIFF chunk navigation and writing.
//
// Reads and writes go straight to the file at the handle's position, so the buffer calls only
// need to be accepted. Every chunk header is read through the bounded read path: a size field
// that points past the file or past the parent chunk can make a later read short, never read
// outside the file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/regular_file.h"
#include "platform/win_mmio.h"

namespace {

struct MmioFile {
  // Disk file.
  int fd = -1;
  // Memory file: either the caller's block (fixed size) or our own (growable).
  bool memory = false;
  char* userBlock = nullptr;
  int64_t userCapacity = 0;
  std::vector<char> ownBlock;
  int64_t memorySize = 0;
  int64_t growBy = 0;  // 0: the memory file cannot expand

  bool canRead = true;
  bool canWrite = false;
  int64_t position = 0;

  char* block() { return userBlock ? userBlock : ownBlock.data(); }

  int64_t size() const {
    if (memory) return memorySize;
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }

  // Bytes read at `at` (short at the end of the file), -1 on failure.
  int64_t readAt(int64_t at, char* out, int64_t count) {
    if (at < 0 || count < 0) return -1;
    if (memory) {
      int64_t n = std::max<int64_t>(0, std::min(count, memorySize - at));
      if (n > 0) std::memcpy(out, block() + at, static_cast<size_t>(n));
      return n;
    }
    int64_t done = 0;
    while (done < count) {
      ssize_t n = pread(fd, out + done, static_cast<size_t>(count - done), at + done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  bool writeAt(int64_t at, const char* data, int64_t count) {
    if (at < 0 || count < 0) return false;
    if (memory) {
      int64_t end = at + count;
      if (end > memorySize) {
        if (userBlock && end > userCapacity) return false;
        if (!userBlock && end > static_cast<int64_t>(ownBlock.size())) {
          if (growBy <= 0) return false;
          int64_t steps = (end - static_cast<int64_t>(ownBlock.size()) + growBy - 1) / growBy;
          ownBlock.resize(ownBlock.size() + static_cast<size_t>(steps * growBy), 0);
        }
        memorySize = end;
      }
      if (count > 0) std::memcpy(block() + at, data, static_cast<size_t>(count));
      return true;
    }
    int64_t done = 0;
    while (done < count) {
      ssize_t n = pwrite(fd, data + done, static_cast<size_t>(count - done), at + done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += n;
    }
    return true;
  }
};

struct Registry {
  std::mutex lock;
  std::unordered_set<MmioFile*> open;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

MmioFile* fileOf(HMMIO h) {
  auto* f = reinterpret_cast<MmioFile*>(h);
  auto& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.open.count(f) ? f : nullptr;
}

HMMIO publish(MmioFile* f) {
  auto& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.open.insert(f);
  return reinterpret_cast<HMMIO>(f);
}

uint32_t readLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

UINT openError(int e, const char* path) {
  switch (e) {
    case ENOENT: {
      std::string dir = path;
      size_t slash = dir.find_last_of('/');
      if (slash == std::string::npos) return MMIOERR_FILENOTFOUND;
      dir.resize(slash == 0 ? 1 : slash);
      struct stat st;
      return stat(dir.c_str(), &st) == 0 ? MMIOERR_FILENOTFOUND : MMIOERR_PATHNOTFOUND;
    }
    case ENOTDIR:
      return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE:
      return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM:
      return MMIOERR_OUTOFMEMORY;
    default:
      return MMIOERR_CANNOTOPEN;
  }
}

HMMIO failOpen(LPMMIOINFO info, UINT error) {
  if (info) info->wErrorRet = error;
  return nullptr;
}

}  // namespace

HMMIO mmioOpenA(LPSTR fileName, LPMMIOINFO info, DWORD flags) {
  const DWORD rw = flags & MMIO_RWMODE;
  if (info) info->wErrorRet = 0;
  const std::string native = fileName ? platform::nativePath(fileName) : std::string();

  if (flags & (MMIO_PARSE | MMIO_EXIST | MMIO_DELETE)) {
    if (!fileName) return failOpen(info, MMSYSERR_INVALPARAM);
    struct stat st;
    if (flags & MMIO_DELETE) {
      if (unlink(native.c_str()) != 0) return failOpen(info, openError(errno, native.c_str()));
      return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(TRUE));
    }
    if ((flags & MMIO_EXIST) && stat(native.c_str(), &st) != 0) return failOpen(info, openError(errno, native.c_str()));
    if (flags & MMIO_PARSE) {
      // The fully qualified name replaces the given one (the caller's buffer holds 128 chars).
      std::string full = fileName;
      if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) full = platform::programPath(cwd) + "/" + full;
      }
      if (full.size() >= 128) return failOpen(info, MMIOERR_PATHNOTFOUND);
      std::memcpy(fileName, full.c_str(), full.size() + 1);
    }
    return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(TRUE));
  }

  auto* f = new MmioFile;
  f->canRead = rw != MMIO_WRITE;
  f->canWrite = rw == MMIO_WRITE || rw == MMIO_READWRITE;

  if (info && (info->fccIOProc == FOURCC_MEM || (!fileName && info->pchBuffer))) {
    if (info->cchBuffer < 0) {
      delete f;
      return failOpen(info, MMSYSERR_INVALPARAM);
    }
    f->memory = true;
    f->memorySize = info->cchBuffer;
    if (info->pchBuffer) {
      f->userBlock = info->pchBuffer;
      f->userCapacity = info->cchBuffer;
    } else {
      f->ownBlock.assign(static_cast<size_t>(info->cchBuffer), 0);
      f->growBy = info->adwInfo[0];
    }
    if (flags & MMIO_CREATE) f->memorySize = 0;
  } else {
    if (!fileName || !*fileName) {
      delete f;
      return failOpen(info, MMIOERR_FILENOTFOUND);
    }
    int mode = rw == MMIO_WRITE ? O_WRONLY : rw == MMIO_READWRITE ? O_RDWR : O_RDONLY;
    if (flags & MMIO_CREATE) {
      if (mode == O_RDONLY) mode = O_RDWR;
      mode |= O_CREAT | O_TRUNC;
    }
    // Only regular files, opened without waiting on them: a pipe would hold the caller, and a
    // device or a pipe has no end to bound the chunk walk. errno keeps the reason.
    int fd = platform::openRegularFile(native.c_str(), mode, 0666);  // a new file: 0666 less the umask
    if (fd < 0) {
      const int reason = errno;
      const UINT error = reason == EISDIR    ? MMIOERR_ACCESSDENIED
                         : reason == ENOTSUP ? MMIOERR_CANNOTOPEN
                                             : openError(reason, native.c_str());
      delete f;
      errno = reason;
      return failOpen(info, error);
    }
    f->fd = fd;
  }
  HMMIO h = publish(f);
  if (info) info->hmmio = h;
  return h;
}

MMRESULT mmioClose(HMMIO h, UINT) {
  MmioFile* f = fileOf(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.open.erase(f);
  }
  MMRESULT result = MMSYSERR_NOERROR;
  if (f->fd >= 0 && close(f->fd) != 0) result = MMIOERR_CANNOTCLOSE;
  delete f;
  return result;
}

LONG mmioRead(HMMIO h, HPSTR buffer, LONG bytes) {
  MmioFile* f = fileOf(h);
  if (!f || !f->canRead || bytes < 0 || (!buffer && bytes > 0)) return -1;
  int64_t n = f->readAt(f->position, buffer, bytes);
  if (n < 0) return -1;
  f->position += n;
  return static_cast<LONG>(n);
}

LONG mmioWrite(HMMIO h, const char* buffer, LONG bytes) {
  MmioFile* f = fileOf(h);
  if (!f || !f->canWrite || bytes < 0 || (!buffer && bytes > 0)) return -1;
  if (f->position + bytes > LONG_MAX) return -1;
  if (!f->writeAt(f->position, buffer, bytes)) return -1;
  f->position += bytes;
  return bytes;
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  MmioFile* f = fileOf(h);
  if (!f) return -1;
  int64_t base;
  switch (origin) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = f->position;
      break;
    case SEEK_END:
      base = f->size();
      if (base < 0) return -1;
      break;
    default:
      return -1;
  }
  int64_t target = base + offset;
  // Past the end is allowed (a later read is short); before the start is not.
  if (target < 0 || target > LONG_MAX) return -1;
  f->position = target;
  return static_cast<LONG>(target);
}

MMRESULT mmioFlush(HMMIO h, UINT) { return fileOf(h) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; }

MMRESULT mmioSetBuffer(HMMIO h, LPSTR, LONG bytes, UINT) {
  if (!fileOf(h)) return MMSYSERR_INVALHANDLE;
  return bytes < 0 ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO h, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags) {
  MmioFile* f = fileOf(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  if (!f->canRead) return MMIOERR_CANNOTREAD;

  FOURCC wantId = 0;
  FOURCC wantType = 0;
  const bool search = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
  if (flags & MMIO_FINDRIFF) {
    wantId = FOURCC_RIFF;
    wantType = chunk->fccType;
  } else if (flags & MMIO_FINDLIST) {
    wantId = FOURCC_LIST;
    wantType = chunk->fccType;
  } else if (flags & MMIO_FINDCHUNK) {
    wantId = chunk->ckid;
  }

  // The search stays inside the parent's data and inside the file.
  const int64_t fileEnd = f->size();
  if (fileEnd < 0) return MMIOERR_CHUNKNOTFOUND;
  const int64_t end =
      parent ? std::min(static_cast<int64_t>(parent->dwDataOffset) + parent->cksize, fileEnd) : fileEnd;
  int64_t at = f->position;
  for (;;) {
    if (at < 0 || at + 8 > end) return MMIOERR_CHUNKNOTFOUND;
    unsigned char header[12];
    if (f->readAt(at, reinterpret_cast<char*>(header), 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    const FOURCC id = readLe32(header);
    const DWORD size = readLe32(header + 4);
    const int64_t dataOffset = at + 8;
    const bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
    FOURCC type = 0;
    if (hasType) {
      if (f->readAt(dataOffset, reinterpret_cast<char*>(header + 8), 4) != 4) return MMIOERR_CHUNKNOTFOUND;
      type = readLe32(header + 8);
    }
    const bool match = !search || (id == wantId && (wantType == 0 || !hasType || type == wantType));
    if (match) {
      if (dataOffset > 0xFFFFFFFFll) return MMIOERR_CHUNKNOTFOUND;
      chunk->ckid = id;
      chunk->cksize = size;
      chunk->fccType = type;
      chunk->dwDataOffset = static_cast<DWORD>(dataOffset);
      chunk->dwFlags = 0;
      f->position = dataOffset + (hasType ? 4 : 0);
      return MMSYSERR_NOERROR;
    }
    // Skip the chunk and its pad byte.
    at = dataOffset + static_cast<int64_t>(size) + (size & 1);
  }
}

MMRESULT mmioAscend(HMMIO h, LPMMCKINFO chunk, UINT) {
  MmioFile* f = fileOf(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  const int64_t dataOffset = chunk->dwDataOffset;
  if (chunk->dwFlags & MMIO_DIRTY) {
    // A chunk being written: its size is what was written up to here, fixed up in the header.
    if (!f->canWrite) return MMIOERR_CANNOTWRITE;
    if (f->position < dataOffset || dataOffset < 8) return MMIOERR_CANNOTSEEK;
    const int64_t written = f->position - dataOffset;
    if (written > 0xFFFFFFFFll) return MMIOERR_CANNOTWRITE;
    const DWORD size = static_cast<DWORD>(written);
    if (size != chunk->cksize) {
      unsigned char field[4];
      writeLe32(field, size);
      if (!f->writeAt(dataOffset - 4, reinterpret_cast<char*>(field), 4)) return MMIOERR_CANNOTWRITE;
      chunk->cksize = size;
    }
    if (size & 1) {
      const char pad = 0;
      if (!f->writeAt(dataOffset + size, &pad, 1)) return MMIOERR_CANNOTWRITE;
    }
    f->position = dataOffset + size + (size & 1);
    return MMSYSERR_NOERROR;
  }
  f->position = dataOffset + static_cast<int64_t>(chunk->cksize) + (chunk->cksize & 1);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO chunk, UINT flags) {
  MmioFile* f = fileOf(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  if (!f->canWrite) return MMIOERR_CANNOTWRITE;
  if (flags & MMIO_CREATERIFF) chunk->ckid = FOURCC_RIFF;
  if (flags & MMIO_CREATELIST) chunk->ckid = FOURCC_LIST;
  const bool hasType = chunk->ckid == FOURCC_RIFF || chunk->ckid == FOURCC_LIST;
  unsigned char header[12];
  writeLe32(header, chunk->ckid);
  writeLe32(header + 4, chunk->cksize);
  writeLe32(header + 8, chunk->fccType);
  const int64_t headerSize = hasType ? 12 : 8;
  if (f->position + headerSize > 0xFFFFFFFFll) return MMIOERR_CANNOTSEEK;
  if (!f->writeAt(f->position, reinterpret_cast<char*>(header), headerSize)) return MMIOERR_CANNOTWRITE;
  chunk->dwDataOffset = static_cast<DWORD>(f->position + 8);
  chunk->dwFlags = MMIO_DIRTY;
  f->position += headerSize;
  return MMSYSERR_NOERROR;
}

FOURCC mmioStringToFOURCCA(LPCSTR text, UINT flags) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && text && text[i]; ++i) {
    c[i] = text[i];
    if (flags & MMIO_TOUPPER) c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[i])));
  }
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}
