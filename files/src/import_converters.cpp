// The import converters. Until they are built nothing is imported.
#include "files/import_converters.h"

void initImpImportDialog(HWND) {}
int chooseImpImportFile(HWND, char*, char*) { return 0; }
void initLmsImportDialog(HWND) {}
int chooseLmsImportFile(HWND, char*, char*) { return 0; }
void initClioImportDialog(HWND) {}
int chooseClioImportFile(HWND, char*, char*) { return 0; }
