// Printing and screen capture: a picture of a window's client area as the screen shows it,
// stretched onto one printed page ("Printout Control" dialog, template "EnterScales"), and a
// screen-sized bitmap of a window's client area put on the clipboard.
// The printout settings (gPrintScalePercent, gPrintLandscape, gPrintOffsetXText, ...) are in
// core/shared.h.
#pragma once

#include "platform/win32.h"

inline constexpr int kPrinterFieldSize = 128;

// The default printer as the profile names it, refreshed by every printWindow.
extern char gPrinterModel[kPrinterFieldSize];
extern char gPrinterType[kPrinterFieldSize];
extern char gPrinterPort[kPrinterFieldSize];

// Result of printDib.
enum PrintResult : int {
  kPrintDone = 0,
  kPrintLockFailed = 1,      // the packed bitmap could not be locked
  kPrintStartFailed = 2,     // StartDoc failed
  kPrintEndPageFailed = 3,   // EndPage failed; the document was aborted
};

// Asks for the printout settings and a printer, then prints the client area of window on one
// page. dialog (may be null) is repainted with window before the capture and before printing.
void printWindow(HWND window, HWND dialog);
INT_PTR CALLBACK printoutControlDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Splits a profile "device" entry ("model,type,port"; blanks after a comma skipped, the third
// field runs to the end) into gPrinterModel, gPrinterType and gPrinterPort.
void setDefaultPrinterDescription(const char* device);

// Packed device-independent bitmaps (BITMAPINFOHEADER, colour table, bottom-up rows) in one
// movable global block; the caller frees it with GlobalFree. Null when nothing was captured.
HGLOBAL captureWindowToDib(HWND window);
HGLOBAL captureScreenRectToDib(const RECT& screenRect);
// The part of screenRect that lies on the screen, as a display-compatible bitmap; null when that
// part is empty.
HBITMAP copyScreenToBitmap(const RECT& screenRect);
// The first entries of the system palette, as many as gPrintColourCountText says (at most 256);
// null on displays of more than 8 bits per pixel, where the capture needs no colour table.
HPALETTE getSystemPalette();
HGLOBAL bitmapToDib(HBITMAP bitmap, HPALETTE palette);
const BYTE* findDibBits(const BITMAPINFOHEADER* dib);
int dibColourCount(const BITMAPINFOHEADER& header);  // colour-table entries
int dibPaletteSize(const BITMAPINFOHEADER& header);  // colour-table bytes

// The print set-up dialog; the chosen printer's DC (the caller deletes it), or null.
HDC choosePrinter(HWND owner);
PrintResult printDib(HWND window, HGLOBAL dib, HDC printer);
// Stretches the part of the bitmap that falls in destination ∩ clip onto that band.
void printDibBand(HDC printer, const RECT& destination, const RECT& clip, const BITMAPINFOHEADER* header,
                  const BYTE* bits);

// Puts a gUsableScreenWidth x gUsableScreenHeight bitmap of window's client area, from its
// top-left corner, on the clipboard and says "Screen Copied"; beeps when that failed.
void copyWindowToClipboard(HWND window);
