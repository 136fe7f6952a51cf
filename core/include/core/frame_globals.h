// The globals start-up fills and the whole program reads: the instance, the frame and its MDI
// client, the shared icon, brush and menus, the frame's title and message caption, and the path
// buffers the frame hands to the file services.
#pragma once

#include "core/preferences_record.h"
#include "platform/win32.h"

inline constexpr const char* kFrameTitle = "Orvanta V10.0 - DIGITAL - 8P";
inline constexpr const char* kMessageCaption = "OV Message";
inline constexpr int kFirstMdiChildId = 40;  // the File menu lists open MDI children from here

extern HINSTANCE gInstance;
extern HICON gAppIcon;           // "MyIcon", shared by every window class
extern HBRUSH gBackgroundBrush;  // RGB(158, 194, 216): plot and tool-child background
extern HMENU gMainMenu;          // "Main_Menu"
extern HMENU gFileMenu;          // its first pop-up, also the MDI window menu
extern HWND gFrameWindow;
extern HWND gMdiClient;
extern char gFrameTitle[kPathSize];

// Path and file-title buffers the frame hands to the file services; each dialog starts from the
// path last used.
extern char gDriverFilePath[kPathSize];
extern char gDriverFileTitle[kPathSize];
extern char gProjectFilePath[kPathSize];
extern char gProjectFileTitle[kPathSize];
extern char gImpImportPath[kPathSize];
extern char gImpImportTitle[kPathSize];
extern char gLmsImportPath[kPathSize];
extern char gLmsImportTitle[kPathSize];
extern char gClioImportPath[kPathSize];
extern char gClioImportTitle[kPathSize];
extern char gSplPhaseExportPath[kPathSize];
extern char gSplPhaseExportTitle[kPathSize];

// Sets gFrameTitle to the fixed title, " - " and `path` (cut to fit) and shows it on the frame.
void setFrameTitleWithPath(const char* path);
