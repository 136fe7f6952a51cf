// What the three component dialogs share: reading and writing number texts in their edits, the
// warning box, and keeping the modeless tool dialogs out of the way while one of them is open.
#pragma once

#include <array>
#include <span>

#include "network/number_text.h"
#include "platform/win32.h"

using NumberText = std::array<char, kNumberTextSize>;

// gSelectedComponent names a component slot.
bool selectedSlotValid();

// WM_INITDIALOG of a component dialog, before its own: without a component slot the dialog ends
// at once (false). Otherwise the frame's modeless tool dialogs (System Design + Player, the
// players, the playlist, ...) are disabled until WM_DESTROY calls endComponentDialog: their channel
// buttons would load another channel into the working network that the dialog is editing, and
// Play would start audio under it. Only the dialogs that were enabled are enabled again.
bool beginComponentDialog(HWND dialog);
void endComponentDialog();

// Reads at most maxChars characters of control `id` into text (always NUL-terminated).
void readEditText(HWND dialog, int id, std::span<char> text, int maxChars);
// Decimal value of at most maxChars characters of control `id`.
double readEditValue(HWND dialog, int id, int maxChars);
// Warning box owned by the dialog, caption "OV Message" unless given.
void showDialogWarning(HWND dialog, const char* text, const char* caption = nullptr);
// "[Node %.0f]" of a net word into control `id`.
void showNodeText(HWND dialog, int id, float net);
