// The presenter: with a display, every visible top-level window is shown as a window of its own
// on the X11 display, showing the compositor's picture of it, and the display's mouse, keyboard
// and window-manager input comes back as the platform's input. Without it the platform runs
// headless. Only the process start-up (and tests of the presenter) call these.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace platform {

// Opens the display (nullptr or "": $DISPLAY) and starts presenting. False, and the platform
// stays headless, when no display can be opened or its screen has no 24-bit TrueColor visual;
// whyNot (if given) then gets the reason for a person, "it offers depth 16 TrueColor, and the
// program needs a 24-bit TrueColor visual ...". The screen metrics and the work area follow the
// display's screen.
bool startPresenter(const char* display, std::string* whyNot = nullptr);
// Closes the display's windows and the connection.
void stopPresenter();
bool presenterRunning();

// Returns once the presenter has taken in every event the display had sent it before the call,
// and has put on the display every picture the user-interface threads had finished. For tests.
void presenterSync();

// While held, the presenter puts nothing on the display: the pictures the user-interface threads
// take wait for it, as for a display slow to take them (presenterSync does not wait for them).
// For tests.
void presenterHold(bool held);

// The display's window that shows hwnd (0 if none yet), with the part of hwnd it shows in
// hwnd's window coordinates (without the caption and frame where the window manager draws them).
unsigned long presenterWindowOf(HWND hwnd, RECT* shownPart);

// Times of the last picture taken: composing on the user-interface thread and putting it on the
// display (until the display had it), in nanoseconds, and the number of pictures put.
struct PresenterTimes {
  int64_t composeNs = 0;
  int64_t putNs = 0;
  int64_t pixels = 0;  // pixels in the last picture put
  uint64_t frames = 0;
};
PresenterTimes presenterTimes();

}  // namespace platform
