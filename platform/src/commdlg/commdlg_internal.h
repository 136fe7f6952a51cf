// The extended error of the last common dialog call on this thread.
#pragma once

#include "platform/win_types.h"

namespace platform::detail {

void setCommDlgError(DWORD error);

}  // namespace platform::detail
