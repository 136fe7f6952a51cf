// Hardware-like input for tests and the testkit: mouse and keyboard events that go through
// hit testing, capture, double-click detection, activation and the message queue of the
// window's thread, as a person's input would.
#pragma once

#include <array>
#include <map>
#include <memory>

#include "platform/win_types.h"

namespace platform {

// A mouse event at a screen point: msg is WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP,
// WM_MBUTTONDOWN/UP (a double click is two downs: the second one becomes WM_xBUTTONDBLCLK for
// CS_DBLCLKS classes when it comes within GetDoubleClickTime() on the platform clock and
// SM_CXDOUBLECLK x SM_CYDOUBLECLK of the first). keys is the MK_* state sent as wParam (for
// WM_MOUSEWHEEL with the wheel delta in the high word; its lParam stays in screen coordinates).
// Over the non-client area the WM_NCxxx messages are sent instead. The cursor moves to the point
// and the button state follows msg. Clicks activate the window as a person's click would.
void injectMouse(UINT msg, POINT screenPt, WPARAM keys);

// The same from a display, which has found the top-level window under the pointer itself: the
// event goes to that window or one of its children, never to another top-level window whose
// rectangle reaches there (a window's rectangle takes in its caption and borders, which a window
// manager replaces with frames of its own, so the rectangles of a dialog and of the window beneath
// it can overlap where the display shows only the one beneath).
void injectMouse(UINT msg, POINT screenPt, WPARAM keys, HWND topLevel);

// A key going down or up: WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP with Alt but not Ctrl, or F10)
// for the focus window, posted to its thread; GetKeyState/GetAsyncKeyState follow.
void injectKey(UINT vk, bool down);

// The same from a keyboard with scan codes: scanCode (1-255) goes into bits 16-23 of the key
// messages' lParam, where TranslateMessage finds it to look the key up in the keyboard layout.
void injectKey(UINT vk, bool down, UINT scanCode);

// The keys held down on the keyboard, by virtual key, as a display tells them when the program's
// windows get the keyboard back: a key the program holds down that is up there is up again (a
// key another program or the window manager took the release of), and one held there is down.
// GetKeyState and GetAsyncKeyState and the choice of system keys follow; no key message is sent.
// The left and right variants of Shift, Ctrl and Alt are let go with their key; the mouse
// buttons and the toggled states stay as they are.
void followKeyboard(const std::array<bool, 256>& held);

// A keyboard layout: the character (Windows-1252; -1 for none) each key types, by scan code, plain,
// with Shift, with AltGr (Ctrl+Alt held) and with Shift+AltGr. With Caps Lock on, a letter types
// its Shift character. Keys the layout does not list, and Ctrl without Alt, translate as on a US
// keyboard. nullptr (the default): a US keyboard for every key.
struct KeyboardLayout {
  std::map<UINT, std::array<int, 4>> chars;
};
void setKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout);

// A typed character: WM_CHAR for the focus window.
void injectChar(char c);

// Forgets the pressed keys and buttons, the capture and the double-click history.
void resetInputState();

}  // namespace platform
