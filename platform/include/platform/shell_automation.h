// Test and headless-run hooks of the shell, profile and clipboard stand-ins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// ---- ShellExecuteA ----
struct ShellExecuteCall {
  HWND hwnd;
  std::string verb;  // "" when the caller passed NULL
  std::string file;
  std::string parameters;
  std::string directory;
  int showCommand;
};

// With a value, ShellExecuteA starts nothing and returns it; std::nullopt restores the default
// (the file is opened with the open command).
void setShellExecuteResult(std::optional<INT_PTR> result);
// Every ShellExecuteA call so far, oldest first (kept whatever the result).
std::vector<ShellExecuteCall> shellExecuteLog();
void clearShellExecuteLog();
// The program that opens documents, with its leading arguments; the document's path is passed as
// one more argument. The default is {"xdg-open"}. Nothing goes through a command shell.
void setShellOpenCommand(std::vector<std::string> command);
// Waits (real time, at most timeoutMs) until every process ShellExecuteA started has ended.
bool waitForShellChildren(int timeoutMs);

// ---- GetProfileStringA ----
// Sections and keys match without regard to case. The defaults hold "windows"/"device" = ""
// (no printer configured).
void setProfileString(const std::string& section, const std::string& key, const std::string& value);
void removeProfileString(const std::string& section, const std::string& key);
void resetProfileStrings();

// ---- Clipboard ----
// The bitmap the clipboard holds as CF_BITMAP (it owns it), or null.
HBITMAP clipboardBitmap();
// Empties the clipboard (deleting what it owns) and forgets who has it open.
void resetClipboard();

}  // namespace platform
