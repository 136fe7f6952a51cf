// The automatic start chain. Until the chain is built each step only ends its own timer.
#include "app/autostart.h"

LRESULT handleAutostartTimer(HWND frame, UINT_PTR timerId) {
  KillTimer(frame, timerId);
  return 1;
}
