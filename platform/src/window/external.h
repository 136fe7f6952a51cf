// Functions of other areas the window core calls (drawing, menus, window DCs). They are
// declared weak so the core links and runs on its own; each call site checks for presence.
#pragma once

#include "internal/gdi_dc.h"
#include "internal/system_classes.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail {
__attribute__((weak)) void registerControlClasses();
__attribute__((weak)) void registerDialogClasses();
__attribute__((weak)) HDC createWindowDC(HWND hwnd, bool wholeWindow);
__attribute__((weak)) bool releaseWindowDC(HDC hdc);
__attribute__((weak)) void limitWindowDC(HDC hdc, const RECT& rect);
}  // namespace platform::detail

__attribute__((weak)) int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
__attribute__((weak)) DWORD GetSysColor(int index);
__attribute__((weak)) HBRUSH GetSysColorBrush(int index);
__attribute__((weak)) HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
__attribute__((weak)) HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
__attribute__((weak)) BOOL DeleteObject(HGDIOBJ object);
__attribute__((weak)) int SetBkMode(HDC hdc, int mode);
__attribute__((weak)) COLORREF SetBkColor(HDC hdc, COLORREF color);
__attribute__((weak)) COLORREF SetTextColor(HDC hdc, COLORREF color);
__attribute__((weak)) BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
__attribute__((weak)) BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
__attribute__((weak)) int GetMenuItemCount(HMENU menu);
__attribute__((weak)) int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount, UINT flags);
