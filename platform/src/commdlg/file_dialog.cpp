// GetOpenFileNameA / GetSaveFileNameA: the person's choice comes from the test's answerer or
// from the browsing dialog of our own (file_dialog_window.cpp); the result is written back into
// the OPENFILENAMEA as the documented fields describe.

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg/commdlg_internal.h"
#include "dialog/dialog_internal.h"
#include "platform/code_page.h"
#include "platform/run_mode.h"
#include "platform/win_commdlg.h"

namespace platform::detail {
namespace {

// Limits lpstrDefExt only; an extension taken from the filter keeps its full length.
constexpr size_t kMaxDefExtChars = 3;

bool acceptedSize(DWORD size) {
  return size == sizeof(OPENFILENAMEA) || size == OPENFILENAME_SIZE_VERSION_400A ||
         size == OPENFILENAME_SIZE_VERSION_400A_32 || size == OPENFILENAME_SIZE_32;
}

// The NUL-separated pairs as one string with '|' for each NUL (up to the double NUL).
std::string joinFilter(LPCSTR filter) {
  std::string out;
  if (!filter) return out;
  const char* p = filter;
  // An empty string ends the list: after the step over one NUL, a second NUL stops the loop.
  // "Text\0*.txt\0\0" becomes "Text|*.txt".
  while (*p) {
    size_t n = std::strlen(p);
    if (!out.empty()) out += '|';
    out.append(p, n);
    p += n + 1;
  }
  return out;
}

// The extension of the first pattern of filter pair `index` (1-based), if it names one
// ("*.wav" -> "wav"; "*.*" -> "").
std::string filterExtension(LPCSTR filter, DWORD index) {
  const std::vector<FilterPair> pairs = filterPairs(filter);
  // Index 0 or one past the last pair names no extension, which leaves withDefaultExtension to
  // fall back on defExt.
  if (index == 0 || index > pairs.size()) return {};
  const std::string& patterns = pairs[index - 1].patterns;
  std::string first = patterns.substr(0, patterns.find(';'));
  // The last dot counts, so "*.tar.gz" gives "gz", and a bare "*" has no dot and gives nothing.
  size_t dot = first.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = first.substr(dot + 1);
  if (ext.find_first_of("*?") != std::string::npos) return {};
  return ext;
}

bool isAbsolute(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  // A drive letter needs a separator after the colon: "C:\a" is absolute, while "C:a" is treated
  // as relative.
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Prefixes a relative name with initialDir, or with the current directory when initialDir is null
// or empty. If getcwd fails too, the name comes back unchanged.
std::string completePath(const std::string& chosen, LPCSTR initialDir) {
  if (isAbsolute(chosen)) return chosen;
  std::string folder;
  if (initialDir && *initialDir) {
    folder = initialDir;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) folder = programPath(cwd);
  }
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + chosen;
}

}  // namespace

std::vector<FilterPair> filterPairs(LPCSTR filter) {
  std::vector<FilterPair> out;
  if (!filter) return out;
  for (const char* p = filter; *p;) {
    FilterPair pair;
    pair.description = p;
    p += std::strlen(p) + 1;
    // A description with nothing after it keeps empty patterns, and p stays on the final NUL so
    // that the loop ends there instead of reading beyond the list.
    if (*p) {
      pair.patterns = p;
      p += std::strlen(p) + 1;
    }
    out.push_back(std::move(pair));
  }
  return out;
}

size_t nameOffset(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The filter's extension wins over defExt, but a null defExt turns completion off altogether. With
// defExt "txt", "/d/take" becomes "/d/take.wav" under "*.wav" and "/d/take.txt" under "*.*". A dot
// anywhere in the name, even a trailing one, leaves the path as it is.
std::string withDefaultExtension(const std::string& path, LPCSTR filter, DWORD filterIndex, LPCSTR defExt) {
  if (!defExt) return path;
  const std::string name = path.substr(nameOffset(path));
  if (name.empty() || name.find('.') != std::string::npos) return path;
  std::string ext = filterExtension(filter, filterIndex);
  if (ext.empty()) {
    ext = defExt;
    // One leading dot is dropped before the check below, which rejects a default that still
    // contains a dot; ".html" thus passes and is cut to "htm".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (ext.find_first_of("*?.") != std::string::npos) return path;
    ext = ext.substr(0, kMaxDefExtChars);
  }
  return ext.empty() ? path : path + "." + ext;
}

namespace {

// The capacity includes the closing NUL, so 8 keeps at most 7 characters and longer text is cut
// silently. A null or zero-sized buffer is skipped, which makes lpstrFileTitle optional.
void copyBounded(char* out, DWORD capacity, const std::string& s) {
  if (!out || capacity == 0) return;
  size_t n = std::min<size_t>(s.size(), capacity - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

BOOL runFileDialog(LPOPENFILENAMEA ofn, bool save) {
  // Clearing the error first lets a caller tell a cancel (FALSE with error 0) from a failure,
  // which sets a code before returning FALSE.
  setCommDlgError(0);
  if (!ofn) {
    setCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if (!acceptedSize(ofn->lStructSize)) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    setCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }

  FileDialogRequest request;
  request.save = save;
  request.owner = ofn->hwndOwner;
  // The buffer is both input and output; strnlen keeps the read within nMaxFile even when the
  // caller's text has no NUL.
  request.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  request.filter = joinFilter(ofn->lpstrFilter);
  request.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  request.flags = ofn->Flags;
  request.filterIndex = static_cast<int>(ofn->nFilterIndex);
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";

  // The dialog window's answer is final; an answerer's is completed as a typed name would be.
  auto answerer = fileDialogAnswerer();
  if (!answerer && platform::unattended()) {
    // Nobody can choose a file: say what was asked and cancel, as a person closing it would.
    const std::string title = request.title.empty() ? (save ? "Save As" : "Open") : utf8FromAnsi(request.title);
    std::fprintf(stderr, "orvanta: %s dialog \"%s\": nobody can choose a file here [Cancel]\n",
                 save ? "Save As" : "Open", title.c_str());
    return FALSE;
  }
  FileDialogAnswer answer;
  if (answerer) answer = answerer(request);
  // An answerer can hand the choice over to the window by setting showWindow; the window's answer
  // then replaces the answerer's entirely.
  const bool shown = !answerer || answer.showWindow;
  if (shown) answer = showFileDialogWindow(request, *ofn, answerer != nullptr);
  if (!answer.ok || answer.path.empty()) return FALSE;
  // Stored before the path is completed, because withDefaultExtension below reads nFilterIndex to
  // pick the extension. A cancelled dialog has already returned, leaving the caller's index
  // untouched.
  if (answer.filterIndex > 0) ofn->nFilterIndex = static_cast<DWORD>(answer.filterIndex);

  const std::string path =
      shown ? answer.path
            : withDefaultExtension(completePath(answer.path, ofn->lpstrInitialDir), ofn->lpstrFilter,
                                   ofn->nFilterIndex, ofn->lpstrDefExt);
  // The extra 1 is for the NUL: a path of 260 characters needs nMaxFile of at least 261.
  if (path.size() + 1 > ofn->nMaxFile) {
    // The required size goes into the first two bytes of the buffer.
    if (ofn->nMaxFile >= 2) {
      // The size has to fit a WORD, so larger needs are reported as 0xFFFF.
      WORD needed = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    setCommDlgError(FNERR_BUFFERTOOSMALL);
    return FALSE;
  }
  copyBounded(ofn->lpstrFile, ofn->nMaxFile, path);

  // The offsets count from the start of the full path, while dot counts within the name. For
  // "/a/b.txt" offset is 3 and dot is 1, so nFileExtension is 5, the "t" after the dot. Without a
  // dot it points at the closing NUL, and a name ending in a dot gives 0.
  const size_t offset = nameOffset(path);
  const std::string name = path.substr(offset);
  const size_t dot = name.rfind('.');
  ofn->nFileOffset = static_cast<WORD>(offset);
  if (dot == std::string::npos)
    ofn->nFileExtension = static_cast<WORD>(path.size());
  else if (dot + 1 == name.size())
    ofn->nFileExtension = 0;
  else
    ofn->nFileExtension = static_cast<WORD>(offset + dot + 1);
  // The title is the final name (default extension included) unless the answer names another.
  const bool ownTitle = !answer.title.empty() && answer.title != answer.path.substr(nameOffset(answer.path));
  copyBounded(ofn->lpstrFileTitle, ofn->nMaxFileTitle, ownTitle ? answer.title : name);

  // Both flags can be set on entry, so they are cleared first and then report only this choice.
  ofn->Flags &= ~static_cast<DWORD>(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (answer.readOnly) ofn->Flags |= OFN_READONLY;
  if (ofn->lpstrDefExt && dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    // Case is ignored, so "A.WAV" matches a default of "wav"; a name without a dot leaves the flag
    // clear.
    if (strcasecmp(ext.c_str(), ofn->lpstrDefExt) != 0) ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  return TRUE;
}

}  // namespace
}  // namespace platform::detail

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return platform::detail::runFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return platform::detail::runFileDialog(ofn, true); }
