// "Create Cal. Files": until the builder's dialog exists, no curve is built.
#include "measure/calibration_builder.h"

int createCalibrationFiles() { return 0; }
