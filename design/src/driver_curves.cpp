// Driver curve preparation. Until it is built the curves are taken as they are.
#include "design/driver_curves.h"

int prepareDriverCurves() { return 0; }
