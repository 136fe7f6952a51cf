// The component dialogs a pane opens by a right click on a component: they edit slot
// gSelectedComponent of the working network in place while they are open.
#pragma once

#include "platform/win32.h"

// "EnterInputPort": the input terminal's port.
INT_PTR CALLBACK inputPortDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// "EnterOutputPort": the output port (loudspeaker driver): port, band, gains, delays, driver file.
INT_PTR CALLBACK outputPortDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// "EnterBehringer": the filter element: type, slope, frequency, Q or R, gain, by-pass.
INT_PTR CALLBACK filterElementDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
