// Names of the COM and Core Audio result codes that stream set-up texts show.
#pragma once

#include "platform/win32.h"

// "AUDCLNT_E_DEVICE_IN_USE" and the like; null for a code without a name here.
const char* resultName(HRESULT hr);
