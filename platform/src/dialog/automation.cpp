// The answerers and observers a test installs to play the person, the beep log, and the
// template name of a dialog.

#include <mutex>

#include "dialog/dialog_internal.h"

namespace platform {
namespace {

// Holds one process-wide set of test callbacks and a list of beeps behind a single mutex. Setters
// store the callbacks, and the getters in detail hand out copies, so the lock is no longer held
// when a callback runs. An empty function means that none is installed. dialogTemplateName stands
// apart and reads the dialog's own state.
struct Automation {
  // Not recursive: code holding it must not call another function here that locks it.
  std::mutex lock;
  std::function<int(const MessageBoxRequest&)> messageBox;
  std::function<FileDialogAnswer(const FileDialogRequest&)> fileDialog;
  std::function<bool()> printSetup;
  std::function<void(HWND, const std::string&, bool)> modalObserver;
  std::vector<UINT> beeps;
};

// Built on first use, which C++ makes thread-safe. It takes no lock itself, so callers lock before
// touching the other fields.
Automation& automation() {
  static Automation a;
  return a;
}

}  // namespace

// Passing an empty function removes the current answerer.
void setMessageBoxAnswerer(std::function<int(const MessageBoxRequest&)> answerer) {
  std::lock_guard<std::mutex> guard(automation().lock);
  automation().messageBox = std::move(answerer);
}

void setFileDialogAnswerer(std::function<FileDialogAnswer(const FileDialogRequest&)> answerer) {
  std::lock_guard<std::mutex> guard(automation().lock);
  automation().fileDialog = std::move(answerer);
}

void setPrintSetupAnswerer(std::function<bool()> answerer) {
  std::lock_guard<std::mutex> guard(automation().lock);
  automation().printSetup = std::move(answerer);
}

void setModalDialogObserver(std::function<void(HWND, const std::string&, bool)> observer) {
  std::lock_guard<std::mutex> guard(automation().lock);
  automation().modalObserver = std::move(observer);
}

void clearUiAutomation() {
  std::lock_guard<std::mutex> guard(automation().lock);
  Automation& a = automation();
  a.messageBox = nullptr;
  a.fileDialog = nullptr;
  a.printSetup = nullptr;
  a.modalObserver = nullptr;
  a.beeps.clear();
}

std::string dialogTemplateName(HWND dialog) {
  std::string name;
  // The name stays empty if the callback isn't run for this window.
  detail::withDialogState(dialog, [&](detail::DialogState& s) { name = s.templateName; });
  return name;
}

std::vector<UINT> beepLog() {
  std::lock_guard<std::mutex> guard(automation().lock);
  // Returns a copy, so later beeps don't alter what the caller holds.
  return automation().beeps;
}

void clearBeepLog() {
  std::lock_guard<std::mutex> guard(automation().lock);
  automation().beeps.clear();
}

namespace detail {

std::function<int(const MessageBoxRequest&)> messageBoxAnswerer() {
  std::lock_guard<std::mutex> guard(automation().lock);
  return automation().messageBox;
}

std::function<FileDialogAnswer(const FileDialogRequest&)> fileDialogAnswerer() {
  std::lock_guard<std::mutex> guard(automation().lock);
  return automation().fileDialog;
}

std::function<bool()> printSetupAnswerer() {
  std::lock_guard<std::mutex> guard(automation().lock);
  return automation().printSetup;
}

void notifyModalDialog(HWND dialog, const std::string& templateName, bool opened) {
  std::function<void(HWND, const std::string&, bool)> observer;
  {
    std::lock_guard<std::mutex> guard(automation().lock);
    observer = automation().modalObserver;
  }
  // Called outside the lock, so the observer may use the setters or beepLog without deadlock. The
  // local copy stays alive even if another thread replaces the observer meanwhile.
  if (observer) observer(dialog, templateName, opened);
}

}  // namespace detail
}  // namespace platform

// No sound: the beep is recorded for tests to read.
BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> guard(platform::automation().lock);
  platform::automation().beeps.push_back(type);
  return TRUE;
}
