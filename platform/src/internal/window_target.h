// What the window core tells GDI about the surface a window DC draws into, and what the
// screen compositor gives back. Implemented by the window core (src/window) and the
// compositor (src/screen); used by GDI (src/gdi).
#pragma once

#include <memory>

#include "internal/surface.h"
#include "platform/win_types.h"

namespace platform::detail {

// The drawing target of a window DC.
//   surface:  the window's own surface, covering its whole window rectangle
//   originX/Y: where the DC's (0,0) lies in the surface (the client origin for GetDC and
//             BeginPaint, 0,0 for GetWindowDC)
//   clip:     the rectangle, in surface coordinates, that drawing may touch (the client area,
//             or the whole window)
//   screenX/Y: where the surface's (0,0) lies on the screen
struct WindowTarget {
  std::shared_ptr<Surface> surface;
  int originX = 0;
  int originY = 0;
  RECT clip{};
  int screenX = 0;
  int screenY = 0;
};

// Fills target for hwnd; false if hwnd is not a window. wholeWindow selects GetWindowDC.
bool windowTarget(HWND hwnd, bool wholeWindow, WindowTarget& target);

// Paints rect (in the window's client coordinates) of hwnd's surface with what a person sees
// there: the window itself with its children and every window above it stacked over it.
// Pixels are written into out (rect's width * height, row-major). Used when a window DC is a
// BitBlt source. Returns false if hwnd is not a window.
bool composeWindowArea(HWND hwnd, bool wholeWindow, const RECT& rect, uint32_t* out);

// The picture of one top-level window's own tree over rect (window coordinates), without the
// windows of others that may lie over it: what a display shows in that window's own place.
bool composeTopLevel(HWND hwnd, const RECT& rect, uint32_t* out);
// What changed in a top-level window's picture since the last call: returns a signature of the
// layout of its tree (which surfaces show where), and sets dirty to the union of what was drawn
// into them (window coordinates). Clears the surfaces' dirty rectangles.
uint64_t takeTopLevelChanges(HWND hwnd, RECT& dirty);

// The whole screen as a person would see it (screen size from the system metrics).
void composeScreen(Surface& out);

}  // namespace platform::detail
