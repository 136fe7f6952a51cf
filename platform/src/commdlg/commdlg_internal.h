// Private contract of the common dialogs: the extended error, the file names the Open and Save As
// dialogs work with, the folder listing they show, and their window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_automation.h"
#include "platform/win_commdlg.h"

namespace platform::detail {

void setCommDlgError(DWORD error);

// ---- file names (file_dialog.cpp) ---------------------------------------------------------

// One entry of lpstrFilter: the description shown and its ';'-separated patterns.
struct FilterPair {
  std::string description;
  std::string patterns;
};
std::vector<FilterPair> filterPairs(LPCSTR filter);

// A name typed without an extension gets the one of filter pair filterIndex (1-based), or else
// defExt (its first three characters; a wildcard default adds nothing).
std::string withDefaultExtension(const std::string& path, LPCSTR filter, DWORD filterIndex, LPCSTR defExt);

// Offset of the name after the last '/' or '\\' (0 when there is none).
size_t nameOffset(const std::string& path);

// ---- folder listing (folder_listing.cpp) -------------------------------------------------

struct FolderEntry {
  std::string name;
  bool folder = false;
  uint64_t sizeBytes = 0;
  int64_t modifiedSeconds = 0;  // since the epoch
};

// The folders of `folder` and its files whose names match one of the ';'-separated patterns
// (case ignored; "" matches every file), folders first, each group sorted by name without regard
// to case. Hidden entries (names starting with '.') are left out. Empty when the folder cannot be
// read.
std::vector<FolderEntry> listFolder(const std::string& folder, const std::string& patterns);

// True when name matches one of the ';'-separated patterns, case ignored.
bool matchesPatterns(const std::string& name, const std::string& patterns);

// How the list shows a size ("0 KB", "1 KB", "296,223 KB": kilobytes rounded up), a time
// ("2026-12-15 14:38", local time) and a kind ("Folder", "HIF File", "File").
std::string sizeText(uint64_t bytes);
std::string dateText(int64_t seconds);
std::string typeText(const FolderEntry& entry);

// ---- the dialog window (file_dialog_window.cpp) ------------------------------------------

// Shows the Open (request.save false) or Save As dialog and runs it modally. The answer's path is
// final: absolute, with the default extension applied and the checks the flags ask for passed.
// observed tells the modal dialog observer about it (the testkit's person operates it).
FileDialogAnswer showFileDialogWindow(const FileDialogRequest& request, const OPENFILENAMEA& ofn, bool observed);

}  // namespace platform::detail
