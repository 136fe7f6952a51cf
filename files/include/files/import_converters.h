// Import converters for other measurement systems' text exports: IMP, LMS/LAUD, CLIO/MLSSA.
// Each initialiser prepares its converter's open dialog; each chooser runs it, reads the file
// and shows the converter dialog, which imports into the current driver record. A chooser
// returns 1 when the user imported, 0 when anything was cancelled or failed.
#pragma once

#include "platform/win32.h"

void initImpImportDialog(HWND owner);
int chooseImpImportFile(HWND owner, char* path, char* title);
void initLmsImportDialog(HWND owner);
int chooseLmsImportFile(HWND owner, char* path, char* title);
void initClioImportDialog(HWND owner);
int chooseClioImportFile(HWND owner, char* path, char* title);
