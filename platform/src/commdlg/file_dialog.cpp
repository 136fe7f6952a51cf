// GetOpenFileNameA / GetSaveFileNameA: the person's choice comes from the test's answerer or
// from a small modal dialog of our own (a path edit with OK and Cancel); the result is written
// back into the OPENFILENAMEA as the documented fields describe.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg/commdlg_internal.h"
#include "dialog/dialog_internal.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"

namespace platform::detail {
namespace {

constexpr int kPathEditId = 1152;
constexpr int kFilterComboId = 1136;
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
  if (!filter || index == 0) return {};
  const char* p = filter;
  for (DWORD pair = 1; *p; ++pair) {
    const char* description = p;
    p += std::strlen(description) + 1;
    if (!*p) break;
    const char* pattern = p;
    p += std::strlen(pattern) + 1;
    if (pair != index) continue;
    std::string first(pattern, std::strcspn(pattern, ";"));
    size_t dot = first.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = first.substr(dot + 1);
    if (ext.find_first_of("*?") != std::string::npos) return {};
    return ext;
  }
  return {};
}

// The descriptions of the filter pairs, in order.
std::vector<std::string> filterDescriptions(LPCSTR filter) {
  std::vector<std::string> out;
  if (!filter) return out;
  for (const char* p = filter; *p;) {
    out.emplace_back(p);
    p += std::strlen(p) + 1;
    if (!*p) break;
    p += std::strlen(p) + 1;
  }
  return out;
}

bool isAbsolute(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

size_t nameOffset(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string completePath(const std::string& chosen, LPCSTR initialDir) {
  if (isAbsolute(chosen)) return chosen;
  std::string folder;
  if (initialDir && *initialDir) {
    folder = initialDir;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) folder = cwd;
  }
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + chosen;
}

// A name typed without an extension gets the one of the chosen filter, or else lpstrDefExt
// (its first three characters; a wildcard default adds nothing).
std::string withDefaultExtension(const std::string& path, const OPENFILENAMEA& ofn) {
  if (!ofn.lpstrDefExt) return path;
  const std::string name = path.substr(nameOffset(path));
  if (name.empty() || name.find('.') != std::string::npos) return path;
  std::string ext = filterExtension(ofn.lpstrFilter, ofn.nFilterIndex);
  if (ext.empty()) {
    ext = ofn.lpstrDefExt;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (ext.find_first_of("*?.") != std::string::npos) return path;
    ext = ext.substr(0, kMaxDefExtChars);
  }
  return ext.empty() ? path : path + "." + ext;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path) {
  size_t at = nameOffset(path);
  if (at == 0) return true;
  struct stat st {};
  return stat(path.substr(0, at).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- our own dialog -------------------------------------------------------------------

struct FileDialogSession {
  const FileDialogRequest* request = nullptr;
  LPCSTR initialDir = nullptr;
  std::vector<std::string> filters;  // descriptions shown in the "Files of type" list
  std::string chosen;
  int filterIndex = 0;  // 1-based; 0 when there is no filter
};

// The checks the flags ask for before a name is accepted; false keeps the dialog open.
bool confirmChoice(HWND hDlg, const FileDialogSession& s, const std::string& path) {
  const DWORD flags = s.request->flags;
  const bool exists = fileExists(path);
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folderExists(path)) {
    MessageBoxA(hDlg, (path + "\nPath does not exist.\nCheck the path and try again.").c_str(),
                s.request->save ? "Save As" : "Open", MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!s.request->save && !exists) {
    if (flags & OFN_CREATEPROMPT)
      return MessageBoxA(hDlg, (path + "\nThis file does not exist.\nDo you want to create it?").c_str(), "Open",
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (flags & OFN_FILEMUSTEXIST) {
      MessageBoxA(hDlg, (path + "\nFile not found.\nCheck the file name and try again.").c_str(), "Open",
                  MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  if (s.request->save && exists && (flags & OFN_OVERWRITEPROMPT))
    return MessageBoxA(hDlg, (path + " already exists.\nDo you want to replace it?").c_str(), "Confirm Save As",
                       MB_YESNO | MB_ICONWARNING) == IDYES;
  return true;
}

INT_PTR CALLBACK fileDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<FileDialogSession*>(GetWindowLongPtrA(hDlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<FileDialogSession*>(lParam);
      SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
      SetDlgItemTextA(hDlg, kPathEditId, s->request->initialFile.c_str());
      for (const std::string& description : s->filters)
        SendDlgItemMessageA(hDlg, kFilterComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
      if (!s->filters.empty())
        SendDlgItemMessageA(hDlg, kFilterComboId, CB_SETCURSEL,
                            static_cast<WPARAM>(std::max(0, std::min<int>(s->request->filterIndex - 1,
                                                                           static_cast<int>(s->filters.size()) - 1))),
                            0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && s) {
        char text[4096];
        GetDlgItemTextA(hDlg, kPathEditId, text, static_cast<int>(sizeof text));
        if (!*text) return TRUE;
        std::string path = completePath(text, s->initialDir);
        if (!confirmChoice(hDlg, *s, path)) return TRUE;
        s->chosen = path;
        if (!s->filters.empty())
          s->filterIndex = static_cast<int>(SendDlgItemMessageA(hDlg, kFilterComboId, CB_GETCURSEL, 0, 0)) + 1;
        EndDialog(hDlg, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

FileDialogAnswer showFileDialogWindow(const FileDialogRequest& request, const OPENFILENAMEA& ofn) {
  DialogTemplate t;
  t.name = "";
  t.caption = ofn.lpstrTitle ? ofn.lpstrTitle : (request.save ? "Save As" : "Open");
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 260;
  t.cy = 66;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {ltext("File &name:", -1, 7, 9, 40, 8),
             editText(kPathEditId, 50, 7, 203, 12, ES_AUTOHSCROLL),
             ltext("Files of type:", -1, 7, 27, 45, 8),
             comboBox(kFilterComboId, 50, 25, 203, 60, CBS_DROPDOWNLIST | WS_VSCROLL),
             defPushButton(request.save ? "&Save" : "&Open", IDOK, 149, 45, 50, 14),
             pushButton("Cancel", IDCANCEL, 203, 45, 50, 14)};
  FileDialogSession session;
  session.request = &request;
  session.initialDir = ofn.lpstrInitialDir;
  session.filters = filterDescriptions(ofn.lpstrFilter);
  FileDialogAnswer answer;
  HWND hDlg = createDialogFromTemplate(nullptr, t, "", ofn.hwndOwner, fileDialogProc,
                                       reinterpret_cast<LPARAM>(&session), true);
  if (!hDlg) return answer;
  answer.ok = runModalDialog(hDlg, ofn.hwndOwner, MSGF_DIALOGBOX, false) == IDOK;
  answer.path = session.chosen;
  answer.filterIndex = session.filterIndex;
  return answer;
}

void copyBounded(char* out, DWORD capacity, const std::string& s) {
  if (!out || capacity == 0) return;
  size_t n = std::min<size_t>(s.size(), capacity - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

BOOL runFileDialog(LPOPENFILENAMEA ofn, bool save) {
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
  request.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  request.filter = joinFilter(ofn->lpstrFilter);
  request.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  request.flags = ofn->Flags;
  request.filterIndex = static_cast<int>(ofn->nFilterIndex);
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";

  auto answerer = fileDialogAnswerer();
  FileDialogAnswer answer = answerer ? answerer(request) : showFileDialogWindow(request, *ofn);
  if (!answer.ok || answer.path.empty()) return FALSE;
  if (answer.filterIndex > 0) ofn->nFilterIndex = static_cast<DWORD>(answer.filterIndex);

  const std::string path = withDefaultExtension(completePath(answer.path, ofn->lpstrInitialDir), *ofn);
  if (path.size() + 1 > ofn->nMaxFile) {
    // The required size goes into the first two bytes of the buffer.
    if (ofn->nMaxFile >= 2) {
      WORD needed = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    setCommDlgError(FNERR_BUFFERTOOSMALL);
    return FALSE;
  }
  copyBounded(ofn->lpstrFile, ofn->nMaxFile, path);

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

  ofn->Flags &= ~static_cast<DWORD>(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (ofn->lpstrDefExt && dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    if (strcasecmp(ext.c_str(), ofn->lpstrDefExt) != 0) ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  return TRUE;
}

}  // namespace
}  // namespace platform::detail

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return platform::detail::runFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return platform::detail::runFileDialog(ofn, true); }
