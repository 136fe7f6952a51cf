// The steps a lower folder must take in a window that the shell above it owns. app/ installs
// each hook once at start-up, before the first window opens; until then a hook is null and the
// caller does nothing.
#pragma once

#include "platform/win32.h"

struct AppHooks {
  // Opens "System Design + Player" if it is closed, then repaints the frequency plot (or
  // creates it) and brings it to the top.
  void (*openSystemDesignDialog)(HWND owner) = nullptr;
  // Creates the pen-colour window with its controls.
  void (*createPenColourWindow)() = nullptr;
  // Prints the client area of `window` on one page; `dialog` (may be null) is repainted first.
  void (*printWindow)(HWND window, HWND dialog) = nullptr;
  // Puts a screen-sized bitmap of the client area of `window` on the clipboard.
  void (*copyWindowToClipboard)(HWND window) = nullptr;
};

extern AppHooks gAppHooks;
