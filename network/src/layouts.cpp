// The configuration layouts. Until their panes are built each is a plain MDI child that keeps
// its handle global true.
#include "network/layouts.h"

#include "app/window_management.h"

namespace {

LRESULT layoutProc(int layout, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gConfigurationWindows[layout] == hwnd) gConfigurationWindows[layout] = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK homeTheatreSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kHomeTheatreLayout, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK stereoSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kStereoLayout, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK quadroSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQuadroLayout, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm52SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm52Layout, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm72SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm72Layout, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm22SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm22Layout, hwnd, msg, wParam, lParam);
}
