// Preparation of measured driver curves after a driver load or import.
#pragma once

// Checks the current driver's efficiency (above 50 dB, else the box "Efficiency Error" and a
// nonzero result) and fills the holes of its SPL and phase curves. Returns 0 on success.
int prepareDriverCurves();
