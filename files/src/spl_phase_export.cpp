// SPL/phase export. Until it is built nothing is written.
#include "files/spl_phase_export.h"

void initSplPhaseExportDialog(HWND) {}
int exportDriverSplPhase(HWND, char*, char*) { return 0; }
