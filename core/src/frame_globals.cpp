// The globals start-up fills and the frame's path buffers. They live apart from the frame's
// procedure so that code reading a handle does not bring the whole frame with it.
#include "core/frame_globals.h"

#include <cstdio>

HINSTANCE gInstance = nullptr;
HICON gAppIcon = nullptr;
HBRUSH gBackgroundBrush = nullptr;
HMENU gMainMenu = nullptr;
HMENU gFileMenu = nullptr;
HWND gFrameWindow = nullptr;
HWND gMdiClient = nullptr;
char gFrameTitle[kPathSize] = "Orvanta V10.0 - DIGITAL - 8P";

char gDriverFilePath[kPathSize];
char gDriverFileTitle[kPathSize];
char gProjectFilePath[kPathSize];
char gProjectFileTitle[kPathSize];
char gImpImportPath[kPathSize];
char gImpImportTitle[kPathSize];
char gLmsImportPath[kPathSize];
char gLmsImportTitle[kPathSize];
char gClioImportPath[kPathSize];
char gClioImportTitle[kPathSize];
char gSplPhaseExportPath[kPathSize];
char gSplPhaseExportTitle[kPathSize];

void setFrameTitleWithPath(const char* path) {
  std::snprintf(gFrameTitle, sizeof(gFrameTitle), "%s - %s", kFrameTitle, path);
  SetWindowTextA(gFrameWindow, gFrameTitle);
}
