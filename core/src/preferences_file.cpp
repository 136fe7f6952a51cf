// The preferences file of the start directory.
#include "core/preferences_file.h"

#include "core/paths.h"
#include "core/preferences.h"
#include "core/shared.h"

namespace {
constexpr const char* kMessageCaption = "OV Message";
}

int loadPreferencesFile() {
  const bool pathFits = buildFullPath(kPreferencesFileName);
  if (!pathFits || readPreferencesImage(gFullPath, *gPreferences) == ImageReadResult::NotOpened) {
    MessageBoxA(nullptr, "Unable To OPEN Preferences File", kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  applyPreferences();
  return 1;
}

int savePreferencesFile(HWND owner) {
  const bool pathFits = buildFullPath(kPreferencesFileName);
  if (!pathFits || !writePreferencesImage(gFullPath, *gPreferences)) {
    MessageBoxA(owner, "Unable To SAVE Preferences File", kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  return 1;
}
