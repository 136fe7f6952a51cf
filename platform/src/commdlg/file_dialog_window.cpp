// The Open and Save As dialog window of GetOpenFileNameA / GetSaveFileNameA.
//
// Controls (dlgs.h ids): stc4 "Look in:" and stc1 the current folder; lst1 the folder's entries
// in a report list view (the parent entry "..", the folders, then the files the filter matches;
// Name, Size, Type, Modified); stc3 "File name:" and edt1; stc2 "Files of type:" and cmb1, the
// filters; chx1 "Open as read-only" (Open without OFN_HIDEREADONLY); IDOK "Open" or "Save";
// IDCANCEL.
//
// A click on a file puts its name into edt1; a double click or Enter on an entry opens a folder
// or chooses a file; Backspace in the list goes up. Enter elsewhere follows what edt1 holds: a
// folder (absolute, relative to the current one, or "~"; a name ending in '/' is one, and the
// dialog says so if it does not exist) is opened, a pattern ("*.wfr", "sub/*.txt") lists what it
// matches, a file name gets the default extension (a folder of that name opens) and then passes
// the checks the flags ask for.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commdlg/commdlg_internal.h"
#include "dialog/dialog_internal.h"
#include "platform/code_page.h"
#include "platform/win_controls.h"

namespace platform::detail {
namespace {

// Column widths in dialog units; the name column takes what the others leave.
constexpr int kSizeColumnDu = 46;
constexpr int kTypeColumnDu = 44;
constexpr int kDateColumnDu = 66;
constexpr const char* kParentEntry = "..";

struct BrowseSession {
  const FileDialogRequest* request = nullptr;  // what the program asked for
  const OPENFILENAMEA* ofn = nullptr;          // its filter and default extension
  std::vector<FilterPair> filters;             // the entries of cmb1, in order
  std::string folder;                          // the folder listed: absolute, no trailing '/' but "/"
  std::string typedPattern;                    // a pattern typed into edt1; "" lists by the filter
  std::vector<FolderEntry> entries;            // the rows of lst1, in order
  bool folderPicked = false;                   // a folder row was selected after the last typing
  std::string chosen;                          // the accepted path
  int filterIndex = 0;                         // 1-based filter chosen; 0 without filters
  bool readOnly = false;                       // chx1 checked when the dialog ended
};

bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(nativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The reason a name cannot be looked at (a loop of links, a folder on the way that may not be
// searched), 0 when it can or when it is simply not there.
int lookUpError(const std::string& path) {
  struct stat st {};
  if (stat(nativePath(path).c_str(), &st) == 0) return 0;
  return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

// A name that is there, whatever it is: a file, a named pipe, a device. Whether it may be read or
// written is for the program's reader or save to say, with the reason.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(nativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string currentDirectory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? programPath(cwd) : std::string("/");
}

// An absolute, lexically normal path without a trailing '/' (but "/").
std::string normalPath(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? std::string("/") : out;
}

// What the person typed, as an absolute path: '\\' read as '/', "~" as the home folder, a
// relative path taken from the folder listed.
std::string resolveTyped(const BrowseSession& s, std::string typed) {
  std::replace(typed.begin(), typed.end(), '\\', '/');
  if (typed == "~" || typed.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    typed = programPath(home ? home : "/") + typed.substr(1);
  }
  if (typed.empty() || typed[0] != '/') typed = s.folder + "/" + typed;
  return normalPath(typed);
}

std::string parentOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder of the file last chosen in an Open or Save As window of this process.
struct LastFolder {
  std::mutex lock;
  std::string folder;
};

LastFolder& lastFolder() {
  static LastFolder last;
  return last;
}

void rememberFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(lastFolder().lock);
  lastFolder().folder = folder;
}

// Where a dialog without an initial folder of its own opens: the folder last chosen in, as the
// desktop remembers it for a program, else the current directory.
std::string defaultFolder() {
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(lastFolder().lock);
    folder = lastFolder().folder;
  }
  return isFolder(folder) ? folder : currentDirectory();
}

// The folder the dialog opens in: the folder part of the initial file, else the initial
// directory, else the default folder (the first of them that exists).
std::string startFolder(const FileDialogRequest& r) {
  const std::string initialDir = isFolder(r.initialDir) ? normalPath(r.initialDir) : std::string();
  std::string file = r.initialFile;
  std::replace(file.begin(), file.end(), '\\', '/');
  const size_t at = nameOffset(file);
  if (at > 0) {
    std::string folder = file.substr(0, at);
    if (folder[0] != '/') folder = (initialDir.empty() ? currentDirectory() : initialDir) + "/" + folder;
    folder = normalPath(folder);
    if (isFolder(folder)) return folder;
  }
  return initialDir.empty() ? defaultFolder() : initialDir;
}

// The name edt1 opens with: the initial file's name, unless it is a pattern (the program's "**"
// stands for "no file yet").
std::string startName(const FileDialogRequest& r) {
  std::string name = r.initialFile.substr(nameOffset(r.initialFile));
  return name.find_first_of("*?") == std::string::npos ? name : std::string();
}

std::string selectedPatterns(HWND hDlg, const BrowseSession& s) {
  if (!s.typedPattern.empty()) return s.typedPattern;
  const LRESULT sel = SendDlgItemMessageA(hDlg, cmb1, CB_GETCURSEL, 0, 0);
  if (sel < 0 || static_cast<size_t>(sel) >= s.filters.size()) return {};
  return s.filters[static_cast<size_t>(sel)].patterns;
}

// stc1 shows the folder; a path too wide for it loses its leading folders to "...".
void showFolderText(HWND hDlg, const std::string& folder) {
  HWND label = GetDlgItem(hDlg, stc1);
  RECT r{};
  GetClientRect(label, &r);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  auto width = [&](const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  };
  std::string shown = folder;
  for (size_t cut = 1; width(shown) > r.right && cut < folder.size(); ++cut) {
    cut = folder.find('/', cut);
    if (cut == std::string::npos) break;
    shown = "..." + folder.substr(cut);
  }
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  SetWindowTextA(label, shown.c_str());
}

void insertRow(HWND list, int row, const FolderEntry& entry) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<char*>(entry.name.c_str());
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  const std::string cells[] = {entry.folder ? std::string() : sizeText(entry.sizeBytes), typeText(entry),
                               entry.name == kParentEntry ? std::string() : dateText(entry.modifiedSeconds)};
  for (int sub = 1; sub <= 3; ++sub) {
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(cells[sub - 1].c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

// Lists s.folder with the patterns in force.
void refreshList(HWND hDlg, BrowseSession& s) {
  s.entries = listFolder(s.folder, selectedPatterns(hDlg, s));
  s.folderPicked = false;
  if (s.folder != "/") {
    FolderEntry parent;
    parent.name = kParentEntry;
    parent.folder = true;
    s.entries.insert(s.entries.begin(), parent);
  }
  HWND list = GetDlgItem(hDlg, lst1);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < s.entries.size(); ++i) insertRow(list, static_cast<int>(i), s.entries[i]);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  showFolderText(hDlg, s.folder);
}

void openFolder(HWND hDlg, BrowseSession& s, const std::string& folder) {
  s.folder = normalPath(folder);
  refreshList(hDlg, s);
}

// The path a typed file name stands for: the default extension added first; an Open of a name
// without that extension which exists as typed keeps the name as typed.
std::string completedName(HWND hDlg, const BrowseSession& s, const std::string& path) {
  const DWORD filterIndex = static_cast<DWORD>(SendDlgItemMessageA(hDlg, cmb1, CB_GETCURSEL, 0, 0) + 1);
  const std::string extended = withDefaultExtension(path, s.ofn->lpstrFilter, filterIndex, s.ofn->lpstrDefExt);
  if (!s.request->save && extended != path && !exists(extended) && exists(path)) return path;
  return extended;
}

const char* captionOf(const BrowseSession& s) { return s.request->save ? "Save As" : "Open"; }

void warnMissingPath(HWND hDlg, const BrowseSession& s, const std::string& path) {
  MessageBoxA(hDlg, (path + "\nPath does not exist.\nCheck the path and try again.").c_str(), captionOf(s),
              MB_OK | MB_ICONWARNING);
}

// A name that cannot be looked at is said with its reason ("Too many levels of symbolic links"),
// never as one that does not exist.
void warnUnreachable(HWND hDlg, const BrowseSession& s, const std::string& path, int error) {
  MessageBoxA(hDlg, (path + "\n" + std::strerror(error) + ".\nCheck the path and try again.").c_str(), captionOf(s),
              MB_OK | MB_ICONWARNING);
}

// The checks the flags ask for before a name is accepted; false keeps the dialog open. A name in
// a folder that does not exist is refused whatever the flags: nothing could be read or written
// there.
bool confirmChoice(HWND hDlg, const BrowseSession& s, const std::string& path) {
  const DWORD flags = s.request->flags;
  const bool save = s.request->save;
  const char* caption = captionOf(s);
  const int error = lookUpError(path);
  if (error != 0) {
    warnUnreachable(hDlg, s, path, error);
    return false;
  }
  if (!isFolder(parentOf(path))) {
    warnMissingPath(hDlg, s, path);
    return false;
  }
  const bool there = exists(path);
  if (!save && !there) {
    if (flags & OFN_CREATEPROMPT)
      return MessageBoxA(hDlg, (path + "\nThis file does not exist.\nDo you want to create it?").c_str(), caption,
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (flags & OFN_FILEMUSTEXIST) {
      MessageBoxA(hDlg, (path + "\nFile not found.\nCheck the file name and try again.").c_str(), caption,
                  MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  if (save && there && (flags & OFN_OVERWRITEPROMPT))
    return MessageBoxA(hDlg, (path + " already exists.\nDo you want to replace it?").c_str(), "Confirm Save As",
                       MB_YESNO | MB_ICONWARNING) == IDYES;
  return true;
}

void chooseFile(HWND hDlg, BrowseSession& s, const std::string& path) {
  const std::string final = completedName(hDlg, s, path);
  if (isFolder(final)) {  // "dir" where "dir.hif" is a folder: the folder opens
    SetDlgItemTextA(hDlg, edt1, "");
    openFolder(hDlg, s, final);
    return;
  }
  if (!confirmChoice(hDlg, s, final)) return;
  s.chosen = final;
  rememberFolder(parentOf(final));
  if (!s.filters.empty()) s.filterIndex = static_cast<int>(SendDlgItemMessageA(hDlg, cmb1, CB_GETCURSEL, 0, 0)) + 1;
  s.readOnly = IsDlgButtonChecked(hDlg, chx1) == BST_CHECKED;
  EndDialog(hDlg, IDOK);
}

void selectNameText(HWND hDlg) { SendDlgItemMessageA(hDlg, edt1, EM_SETSEL, 0, -1); }

// A pattern typed into edt1 lists what it matches, in the folder it names if it names one.
void followPattern(HWND hDlg, BrowseSession& s, const std::string& typed) {
  const size_t at = nameOffset(typed);
  const std::string folder = at > 0 ? resolveTyped(s, typed.substr(0, at)) : s.folder;
  if (!isFolder(folder)) {
    warnMissingPath(hDlg, s, folder);
    return;
  }
  s.typedPattern = typed.substr(at);
  SetDlgItemTextA(hDlg, edt1, s.typedPattern.c_str());
  openFolder(hDlg, s, folder);
  selectNameText(hDlg);
}

// Enter with the focus outside the list: what edt1 holds is followed.
void followTypedName(HWND hDlg, BrowseSession& s) {
  char text[4096] = "";
  GetDlgItemTextA(hDlg, edt1, text, static_cast<int>(sizeof text));
  std::string typed = text;
  typed.erase(0, typed.find_first_not_of(' '));
  typed.erase(typed.find_last_not_of(' ') + 1);
  if (typed.empty()) return;
  if (typed.find_first_of("*?") != std::string::npos) {
    followPattern(hDlg, s, typed);
    return;
  }
  const std::string path = resolveTyped(s, typed);
  if (isFolder(path)) {
    SetDlgItemTextA(hDlg, edt1, "");
    openFolder(hDlg, s, path);
    return;
  }
  // A name ending in a separator is a folder, never a file to be completed.
  if (typed.back() == '/' || typed.back() == '\\') {
    warnMissingPath(hDlg, s, path);
    return;
  }
  chooseFile(hDlg, s, path);
}

// A double click or Enter on row `row`: a folder opens, a file is chosen.
void activateRow(HWND hDlg, BrowseSession& s, int row) {
  if (row < 0 || static_cast<size_t>(row) >= s.entries.size()) return;
  const FolderEntry entry = s.entries[static_cast<size_t>(row)];
  if (entry.name == kParentEntry) {
    openFolder(hDlg, s, parentOf(s.folder));
  } else if (entry.folder) {
    openFolder(hDlg, s, joinPath(s.folder, entry.name));
  } else {
    SetDlgItemTextA(hDlg, edt1, entry.name.c_str());
    chooseFile(hDlg, s, joinPath(s.folder, entry.name));
  }
}

int selectedRow(HWND hDlg) {
  return static_cast<int>(SendDlgItemMessageA(hDlg, lst1, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Enter, or the Open/Save button: the selected row when the list has the focus or a folder was
// picked in it last (the button then opens the folder), else what edt1 holds.
void onOk(HWND hDlg, BrowseSession& s) {
  const int row = selectedRow(hDlg);
  if (row >= 0 && (GetFocus() == GetDlgItem(hDlg, lst1) || s.folderPicked))
    activateRow(hDlg, s, row);
  else
    followTypedName(hDlg, s);
}

// A file row that becomes selected puts its name into edt1; folders leave edt1 alone.
void onRowChanged(HWND hDlg, BrowseSession& s, const NMLISTVIEW& change) {
  const bool selected = (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
  if (!selected || change.iItem < 0 || static_cast<size_t>(change.iItem) >= s.entries.size()) return;
  const FolderEntry& entry = s.entries[static_cast<size_t>(change.iItem)];
  s.folderPicked = entry.folder;
  if (!entry.folder) SetDlgItemTextA(hDlg, edt1, entry.name.c_str());
}

LRESULT onListNotify(HWND hDlg, BrowseSession& s, const NMHDR* nm) {
  switch (nm->code) {
    case LVN_ITEMCHANGED: onRowChanged(hDlg, s, *reinterpret_cast<const NMLISTVIEW*>(nm)); return 0;
    case NM_DBLCLK: activateRow(hDlg, s, reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem); return 0;
    case LVN_KEYDOWN:
      if (reinterpret_cast<const NMLVKEYDOWN*>(nm)->wVKey == VK_BACK && s.folder != "/")
        openFolder(hDlg, s, parentOf(s.folder));
      return 0;
    default: return 0;
  }
}

void addColumns(HWND hDlg) {
  HWND list = GetDlgItem(hDlg, lst1);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  RECT du{0, 0, kSizeColumnDu + kTypeColumnDu + kDateColumnDu, 0};
  MapDialogRect(hDlg, &du);
  RECT size{0, 0, kSizeColumnDu, 0}, type{0, 0, kTypeColumnDu, 0};
  MapDialogRect(hDlg, &size);
  MapDialogRect(hDlg, &type);
  RECT client{};
  GetClientRect(list, &client);
  const int nameWidth = std::max<int>(60, client.right - du.right - GetSystemMetrics(SM_CXVSCROLL));
  const struct {
    const char* title;
    int width;
    int format;
  } columns[] = {{"Name", nameWidth, LVCFMT_LEFT},
                 {"Size", size.right, LVCFMT_RIGHT},
                 {"Type", type.right, LVCFMT_LEFT},
                 {"Modified", du.right - size.right - type.right, LVCFMT_LEFT}};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = const_cast<char*>(columns[c].title);
    column.cx = columns[c].width;
    column.fmt = columns[c].format;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
  }
}

INT_PTR onInitDialog(HWND hDlg, BrowseSession& s) {
  addColumns(hDlg);
  for (const FilterPair& pair : s.filters)
    SendDlgItemMessageA(hDlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pair.description.c_str()));
  if (!s.filters.empty()) {
    const int first = std::clamp(s.request->filterIndex - 1, 0, static_cast<int>(s.filters.size()) - 1);
    SendDlgItemMessageA(hDlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(first), 0);
  }
  if (s.request->flags & OFN_READONLY) CheckDlgButton(hDlg, chx1, BST_CHECKED);
  SetDlgItemTextA(hDlg, edt1, startName(*s.request).c_str());
  openFolder(hDlg, s, startFolder(*s.request));
  // The name field takes the first focus, its text selected, so typing replaces it.
  SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, edt1)), TRUE);
  return FALSE;
}

INT_PTR onCommand(HWND hDlg, BrowseSession& s, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDOK: onOk(hDlg, s); return TRUE;
    case IDCANCEL: EndDialog(hDlg, IDCANCEL); return TRUE;
    case cmb1:
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        s.typedPattern.clear();
        refreshList(hDlg, s);
      }
      return TRUE;
    case edt1:
      // Typing into the name field makes it, not the folder picked, what Open follows.
      if (HIWORD(wParam) == EN_CHANGE && GetFocus() == GetDlgItem(hDlg, edt1)) s.folderPicked = false;
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK fileDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
  auto* s = reinterpret_cast<BrowseSession*>(GetWindowLongPtrA(hDlg, DWLP_USER));
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(hDlg, *s);
    case WM_COMMAND: return onCommand(hDlg, *s, wParam);
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->idFrom != lst1) return FALSE;
      SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, onListNotify(hDlg, *s, reinterpret_cast<const NMHDR*>(lParam)));
      return TRUE;
    default: return FALSE;
  }
}

DialogTemplate fileDialogTemplate(const FileDialogRequest& request) {
  const bool readOnlyBox = !request.save && !(request.flags & OFN_HIDEREADONLY);
  DialogTemplate t;
  t.name = "";
  t.caption = !request.title.empty() ? request.title.c_str() : (request.save ? "Save As" : "Open");
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 330;
  t.cy = readOnlyBox ? 198 : 184;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {ltext("Look &in:", stc4, 7, 8, 42, 8),
             ltext("", stc1, 52, 8, 271, 8, SS_NOPREFIX),
             control("", lst1, WC_LISTVIEWA,
                     WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7,
                     20, 316, 120),
             ltext("File &name:", stc3, 7, 149, 52, 8),
             editText(edt1, 62, 147, 200, 12, ES_AUTOHSCROLL),
             ltext("Files of &type:", stc2, 7, 167, 52, 8),
             comboBox(cmb1, 62, 165, 200, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
             defPushButton(request.save ? "&Save" : "&Open", IDOK, 270, 146, 53, 14),
             pushButton("Cancel", IDCANCEL, 270, 164, 53, 14)};
  if (readOnlyBox) t.items.push_back(autoCheckBox("Open as &read-only", chx1, 62, 183, 100, 10));
  return t;
}

}  // namespace

FileDialogAnswer showFileDialogWindow(const FileDialogRequest& request, const OPENFILENAMEA& ofn, bool observed) {
  BrowseSession session;
  session.request = &request;
  session.ofn = &ofn;
  session.filters = filterPairs(ofn.lpstrFilter);
  FileDialogAnswer answer;
  HWND hDlg = createDialogFromTemplate(nullptr, fileDialogTemplate(request), kFileDialogTemplateName, ofn.hwndOwner,
                                       fileDialogProc, reinterpret_cast<LPARAM>(&session), true);
  if (!hDlg) return answer;
  answer.ok = runModalDialog(hDlg, ofn.hwndOwner, MSGF_DIALOGBOX, observed) == IDOK;
  answer.path = session.chosen;
  answer.filterIndex = session.filterIndex;
  answer.readOnly = session.readOnly;
  return answer;
}

}  // namespace platform::detail
