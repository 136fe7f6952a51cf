// The frame window ("Frame"): the multiple-document main window with the menu "Main_Menu", and
// the globals that start-up fills and the whole program reads.
#pragma once

#include "app/preferences_record.h"
#include "platform/win32.h"

inline constexpr const char* kFrameTitle = "Orvanta V10.0 - DIGITAL - 8P";
inline constexpr const char* kMessageCaption = "OV Message";
inline constexpr int kFirstMdiChildId = 40;  // the File menu lists open MDI children from here

// Frame timers: the automatic start loads the last project on 10100; 10101 .. 10110 are the
// steps of the chain that solves the channels and presses Play.
inline constexpr UINT_PTR kAutostartTimerId = 10100;
inline constexpr UINT_PTR kAutostartStepTimerId = 10101;
inline constexpr UINT_PTR kAutostartPlayTimerId = 10110;

extern HINSTANCE gInstance;
extern HICON gAppIcon;              // "MyIcon", shared by every window class
extern HBRUSH gBackgroundBrush;     // RGB(158, 194, 216): plot and tool-child background
extern HMENU gMainMenu;             // "Main_Menu"
extern HMENU gFileMenu;             // its first pop-up, also the MDI window menu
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

// Window procedure of the class "Frame".
LRESULT CALLBACK frameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sets gFrameTitle to the fixed title, " - " and `path` (cut to fit) and shows it on the frame.
void setFrameTitleWithPath(const char* path);

// The menu commands of "Main_Menu".
enum MenuCommand : UINT {
  kCmdNew = 100,
  kCmdOpenDriver = 101,
  kCmdSaveDriver = 102,
  kCmdOpenProject = 103,
  kCmdSaveProject = 104,
  kCmdPrint = 105,
  kCmdExit = 106,
  kCmdAbout = 107,
  kCmdCopy = 108,
  kCmdCopyScreen = 109,
  kCmdPreferences = 110,
  kCmdLastDriver = 113,
  kCmdLastProject = 114,
  kCmdStereo2x3Way = 200,
  kCmdStereo2x4Way = 201,
  kCmdStereo2x2Way = 202,
  kCmdHomeTheatre1 = 210,
  kCmdHomeTheatre2 = 211,
  kCmdHomeTheatre3 = 212,
  kCmdHomeTheatre4 = 213,
  kCmdHomeTheatre5 = 214,
  kCmdHomeTheatre6x1Way = 220,
  kCmdHomeTheatre6x2Way = 221,
  kCmdBlankStereo = 230,
  kCmdBlankHomeTheatre = 231,
  kCmdBlankQuadro = 232,
  kCmdAssignProfiles = 233,
  kCmdPlayerMode = 234,
  kCmdBlankQlm52 = 235,
  kCmdQlmHomeTheatre2 = 236,
  kCmdHomeTheatre72Qlm = 237,
  kCmdHomeTheatre72QlmCabs = 238,
  kCmdStereo2x2WaySubs = 239,
  kCmdCurrentSystem = 240,
  kCmdWavePlayerMode = 250,
  kCmdDiffractionModel = 306,
  kCmdFileEditor = 308,
  kCmdPenColours = 310,
  kCmdImportImp = 401,
  kCmdImportLms = 402,
  kCmdImportClio = 403,
  kCmdImportMlssa = 404,
  kCmdImportLmsHidden = 406,  // no menu item; imports like 402
  kCmdExportSplPhase = 501,
  kCmdExportImpulseResponse = 502,
  kCmdPositionIrWindows = 503,
  kCmdMlsMeasurements = 1102,
  kCmdHelp = 1201,
};
