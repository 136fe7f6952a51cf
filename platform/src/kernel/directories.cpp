// Current directory and module file name.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/code_page.h"
#include "platform/win_kernel.h"

namespace {

// Copies `text` into a caller buffer the way the directory calls report lengths: the length
// without the terminator when it fits, else the size needed including the terminator.
DWORD copyOut(const std::string& text, DWORD bufferLength, LPSTR buffer) {
  if (!buffer || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD errorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  char path[PATH_MAX];
  if (!getcwd(path, sizeof path)) {
    SetLastError(errorFromErrno(errno));
    return 0;
  }
  return copyOut(platform::programPath(path), bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  if (!pathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(platform::nativePath(pathName).c_str()) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) {
    SetLastError(errorFromErrno(errno));
    return 0;
  }
  path[n] = 0;
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::string name = platform::programPath(path);
  DWORD length = static_cast<DWORD>(name.size());
  if (length >= size) {
    // Truncated to the buffer, terminated, and reported as such.
    std::memcpy(fileName, name.c_str(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, name.c_str(), length + 1);
  SetLastError(ERROR_SUCCESS);
  return length;
}
