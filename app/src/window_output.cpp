// Printing a window and copying it to the clipboard. Both read the screen, not the shared
// records, and run on the user-interface thread only.
#include "app/window_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "core/shared.h"
#include "resources/printout_control_dialog.h"

// Turns a window's screen pixels into a printed page or a clipboard bitmap. printWindow drives the
// print path: it fills the printer texts and colour count, runs the settings dialog, captures the
// window as a packed DIB, obtains a printer DC and lets printDib stretch the picture onto one
// page. The steps share globals: the dialog edits them, getSystemPalette reads the colour count,
// and printDib reads scale, orientation and offsets. Capture comes after the settings dialog has
// closed and before the printer box opens. Functions here that return a bitmap, palette, DIB or
// printer DC leave the caller to free it.
char gPrinterModel[kPrinterFieldSize] = "";
char gPrinterType[kPrinterFieldSize] = "";
char gPrinterPort[kPrinterFieldSize] = "";

namespace {

using namespace printout_control_dialog;

constexpr int kProfileDeviceSize = 80;      // the "device" entry is read up to 79 characters
constexpr int kOffsetTextLength = 6;        // characters of an offset edit kept on Done
constexpr int kColourCountTextLength = 9;   // characters of the colour-count edit kept on Done
constexpr int kMaxPaletteEntries = 256;     // what a display of 8 bits per pixel can hold
constexpr int kDibHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr const char* kDocumentName = "Tembrik";
constexpr const char* kPrintCaption = "Test";

// The index of a row in kScaleItems is also used as its index in the list box, both to select a
// row and to read one back. A new scale must therefore go where the list box will sort its text.
struct ScaleItem {
  const char* text;
  int percent;
};
// In the order the sorted list shows them.
constexpr ScaleItem kScaleItems[] = {{"100 %", 100}, {"30 %", 30}, {"50 %", 50}, {"80 %", 80}};

// The integer a text starts with (blanks and a sign allowed before the digits), 0 when it does
// not start with one; saturates instead of overflowing.
long long leadingNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // One sign is accepted and digits must follow at once, so "-12" gives -12 but "- 12" gives 0.
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  // The cap of 2^40 leaves room for the next multiplication by ten, and is still large enough to
  // keep "4294967296" exact. Reading stops at the first non-digit: "12abc" gives 12.
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min<long long>(value * 10 + (*text - '0'), 1LL << 40);
  return negative ? -value : value;
}

// destination holds kPrinterFieldSize characters.
void copyField(char* destination, const char* begin, const char* end) {
  // end is exclusive, so equal pointers give an empty field. Longer text is cut without notice to
  // leave room for the terminator.
  const std::size_t length = std::min<std::size_t>(end - begin, kPrinterFieldSize - 1);
  std::memcpy(destination, begin, length);
  destination[length] = '\0';
}

// 2 to the power (planes x bits per pixel) of the screen as decimal text; the count is formed in
// 64 bits so that a 32-bit display gives "4294967296".
bool presetColourCount() {
  // printWindow calls this before each dialog, so a count typed for an earlier print is replaced
  // by the screen's own. A 24-bit screen gives "16777216".
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  const int bits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  // Displays have at most 32 bits per pixel; 2^32 is ten digits and fits the text.
  const unsigned long long count = 1ULL << std::clamp(bits, 0, 32);
  char text[24] = {};
  std::snprintf(text, sizeof text, "%llu", count);
  // A fixed number of bytes is copied whatever the length of the number, so gPrintColourCountText
  // may be at most 25 bytes, or the read would run past text. The zero fill supplies the padding.
  std::memcpy(gPrintColourCountText, text, sizeof gPrintColourCountText - 1);
  gPrintColourCountText[sizeof gPrintColourCountText - 1] = '\0';
  return true;
}

void updateWindows(HWND window, HWND dialog) {
  // UpdateWindow paints pending areas at once instead of waiting for the message loop. Without it,
  // a capture could pick up what a closed dialog left on the screen.
  UpdateWindow(window);
  if (dialog != nullptr) UpdateWindow(dialog);
}

void showPrintWarning(HWND window, const char* text) {
  MessageBoxA(window, text, kPrintCaption, MB_OK | MB_ICONWARNING);
}

// ---- Printout Control --------------------------------------------------------------------------

void setOrientation(HWND dialog, int landscape) {
  // Both boxes are set together, so exactly one is checked. Callers should pass 0 or 1: any
  // nonzero value checks the landscape box, but printDib treats only 1 as landscape.
  gPrintLandscape = landscape;
  CheckDlgButton(dialog, kLandscapeBox, landscape != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPortraitBox, landscape != 0 ? BST_UNCHECKED : BST_CHECKED);
}

INT_PTR onInitPrintoutControl(HWND dialog) {
  SetDlgItemTextA(dialog, kPrinterTypeField, gPrinterType);
  SetDlgItemTextA(dialog, kPrinterModelField, gPrinterModel);
  SetDlgItemTextA(dialog, kPrinterPortField, gPrinterPort);
  HWND list = GetDlgItem(dialog, kScaleList);
  for (const ScaleItem& item : kScaleItems) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text));
  for (int i = 0; i < static_cast<int>(std::size(kScaleItems)); ++i) {
    // If the stored percentage matches no row, nothing is selected and the scale text is left
    // alone.
    if (kScaleItems[i].percent != gPrintScalePercent) continue;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SetDlgItemTextA(dialog, kScaleField, kScaleItems[i].text);
  }
  setOrientation(dialog, gPrintLandscape);
  SetDlgItemTextA(dialog, kOffsetXEdit, gPrintOffsetXText);
  SetDlgItemTextA(dialog, kOffsetYEdit, gPrintOffsetYText);
  SetDlgItemTextA(dialog, kColourCountEdit, gPrintColourCountText);
  SetFocus(GetDlgItem(dialog, IDOK));
  return FALSE;  // the focus is set
}

// Any notification of the list takes its caret item.
void onScaleList(HWND dialog) {
  const LRESULT caret = SendDlgItemMessageA(dialog, kScaleList, LB_GETCARETINDEX, 0, 0);
  // The range test keeps an error result of -1 from being used as an index.
  if (caret < 0 || caret >= static_cast<LRESULT>(std::size(kScaleItems))) return;
  SetDlgItemTextA(dialog, kScaleField, kScaleItems[caret].text);
  // Stored at once, so Cancel does not bring back the earlier scale.
  gPrintScalePercent = kScaleItems[caret].percent;
}

void onPrintoutDone(HWND dialog) {
  // The size passed includes the terminator, so each offset array must hold at least 7 characters
  // and the colour-count array at least 10.
  GetDlgItemTextA(dialog, kOffsetXEdit, gPrintOffsetXText, kOffsetTextLength + 1);
  GetDlgItemTextA(dialog, kOffsetYEdit, gPrintOffsetYText, kOffsetTextLength + 1);
  GetDlgItemTextA(dialog, kColourCountEdit, gPrintColourCountText, kColourCountTextLength + 1);
  EndDialog(dialog, IDOK);
}

INT_PTR onPrintoutCommand(HWND dialog, WPARAM wParam) {
  // Only the control id is examined, not the notification code in the high word.
  switch (LOWORD(wParam)) {
    case kLandscapeBox: setOrientation(dialog, 1); return TRUE;
    case kPortraitBox: setOrientation(dialog, 0); return TRUE;
    case kScaleList: onScaleList(dialog); return TRUE;
    case IDOK: onPrintoutDone(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// "Printout Control" (template "EnterScales"): the detected printer's fields, the orientation
// boxes, the scale list with its text, the offset and colour-count edits, Done and Cancel.
// Changes: gPrintLandscape and gPrintScalePercent at once; the three texts on Done only.
INT_PTR CALLBACK printoutControlDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return onInitPrintoutControl(dialog);
    case WM_COMMAND: return onPrintoutCommand(dialog, wParam);
    // A right click on the dialog copies the frame window, not the dialog itself.
    case WM_RBUTTONDOWN: copyWindowToClipboard(gFrameWindow); return TRUE;
    default: return FALSE;
  }
}

void setDefaultPrinterDescription(const char* device) {
  // The text has the form model,type,port. "Laser A,winspool,LPT1:" gives "Laser A", "winspool"
  // and "LPT1:".
  char* fields[3] = {gPrinterModel, gPrinterType, gPrinterPort};
  const char* cursor = device;
  for (int field = 0; field < 3; ++field) {
    // The last field takes everything that is left, including further commas.
    const char* end = field < 2 ? std::strchr(cursor, ',') : nullptr;
    if (end == nullptr) end = cursor + std::strlen(cursor);
    copyField(fields[field], cursor, end);
    cursor = end;
    // At the end of the text the cursor stays on the terminator, so missing fields come out empty
    // rather than keeping old values.
    if (*cursor == ',') ++cursor;
    while (*cursor == ' ') ++cursor;
  }
}

void printWindow(HWND window, HWND dialog) {
  char device[kProfileDeviceSize] = "";
  GetProfileStringA("windows", "device", "", device, sizeof device);
  setDefaultPrinterDescription(device);
  if (!presetColourCount()) return;
  // Cancel and a dialog that could not be created both end the print here, before anything has
  // been allocated.
  if (DialogBoxParamA(gInstance, "EnterScales", window, printoutControlDlgProc, 0) != IDOK) return;

  // The closed dialog may have uncovered parts of the window, which must be repainted before their
  // pixels are read.
  updateWindows(window, dialog);
  HGLOBAL dib = captureWindowToDib(window);
  if (dib == nullptr) {
    showPrintWarning(window, "Screen NOT captured");
    return;
  }
  HDC printer = choosePrinter(window);
  // The picture already exists at this point, so giving up on the printer must still free it.
  if (printer == nullptr) {
    GlobalFree(dib);
    return;
  }
  updateWindows(window, dialog);
  // printDib unlocks the DIB on each of its return paths but frees neither it nor the DC, so both
  // are released below whatever the result.
  switch (printDib(window, dib, printer)) {
    case kPrintStartFailed: showPrintWarning(window, "Unable To Start Print Job"); break;
    case kPrintEndPageFailed: showPrintWarning(window, "Error Closing Print Job"); break;
    case kPrintDone:
    case kPrintLockFailed: break;
  }
  DeleteDC(printer);
  GlobalFree(dib);
}

// ---- Capture -------------------------------------------------------------------------------------

HGLOBAL captureWindowToDib(HWND window) {
  RECT client;
  if (!GetClientRect(window, &client)) return nullptr;
  // Only the client area is taken, without caption or frame. A client area of 800 by 600 whose
  // corner is at 100, 120 on the screen becomes the rectangle 100, 120, 900, 720.
  POINT topLeft{client.left, client.top};
  POINT bottomRight{client.right, client.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  return captureScreenRectToDib(RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
}

HGLOBAL captureScreenRectToDib(const RECT& screenRect) {
  HBITMAP bitmap = copyScreenToBitmap(screenRect);
  if (bitmap == nullptr) return nullptr;
  // A null palette is normal on displays above 8 bits per pixel, and bitmapToDib then uses the
  // stock palette.
  HPALETTE palette = getSystemPalette();
  HGLOBAL dib = bitmapToDib(bitmap, palette);
  DeleteObject(bitmap);
  if (palette != nullptr) DeleteObject(palette);
  return dib;
}

HBITMAP copyScreenToBitmap(const RECT& screenRect) {
  if (IsRectEmpty(&screenRect)) return nullptr;
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (screen == nullptr) return nullptr;
  HDC memory = CreateCompatibleDC(screen);
  // The rectangle is clipped to the display, so the bitmap can be smaller than what was asked for:
  // left -20 and right 500 give a width of 500.
  const int left = std::max(0, static_cast<int>(screenRect.left));
  const int top = std::max(0, static_cast<int>(screenRect.top));
  const int right = std::min(static_cast<int>(screenRect.right), GetDeviceCaps(screen, HORZRES));
  const int bottom = std::min(static_cast<int>(screenRect.bottom), GetDeviceCaps(screen, VERTRES));
  HBITMAP bitmap = nullptr;
  // A rectangle wholly off the screen leaves nothing to copy.
  if (memory != nullptr && right > left && bottom > top) {
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // a bitmap compatible with that would lose the colours.
    bitmap = CreateCompatibleBitmap(screen, right - left, bottom - top);
    if (bitmap != nullptr) {
      HGDIOBJ previous = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, right - left, bottom - top, screen, left, top, SRCCOPY);
      // The bitmap must be out of the DC before GetDIBits reads it later.
      SelectObject(memory, previous);
    }
  }
  if (memory != nullptr) DeleteDC(memory);
  DeleteDC(screen);
  return bitmap;
}

HPALETTE getSystemPalette() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  HPALETTE palette = nullptr;
  const int bits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
  const long long asked = leadingNumber(gPrintColourCountText);
  // The user's count can only reduce the palette: "16" gives 16 entries, while "4294967296" is
  // held at 256. Zero or text without a number gives no palette.
  const int count = static_cast<int>(std::clamp<long long>(asked, 0, kMaxPaletteEntries));
  if (bits <= 8 && count > 0) {
    // LOGPALETTE already contains one entry, so the block has room for one more than count.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    GetSystemPaletteEntries(screen, 0, static_cast<UINT>(count), logical->palPalEntry);
    palette = CreatePalette(logical);
  }
  ReleaseDC(nullptr, screen);
  return palette;
}

int dibColourCount(const BITMAPINFOHEADER& header) {
  // A count stated in the header wins over the depth. It is capped at 256, the largest table used
  // here.
  if (header.biClrUsed != 0) return static_cast<int>(std::min<DWORD>(header.biClrUsed, kMaxPaletteEntries));
  switch (header.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int dibPaletteSize(const BITMAPINFOHEADER& header) {
  // An 8-bit picture has 256 entries of 4 bytes, 1024 in all; a 24-bit one has no table and gives
  // 0.
  return dibColourCount(header) * static_cast<int>(sizeof(RGBQUAD));
}

const BYTE* findDibBits(const BITMAPINFOHEADER* dib) {
  // A packed DIB is header, colour table and pixels without gaps. With a 40-byte header, 8-bit
  // pixels start at byte 1064 and 24-bit pixels at byte 40.
  return reinterpret_cast<const BYTE*>(dib) + dib->biSize + dibPaletteSize(*dib);
}

namespace {

WORD dibBitCount(const BITMAP& bitmap) {
  // The depth is rounded up to one the DIB is stored in, so 5 to 8 bits give 8. Anything above 8,
  // such as 16 or 32, is stored as 24 and needs no colour table.
  const int bits = bitmap.bmPlanes * bitmap.bmBitsPixel;
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

// Fills the block (header and colour table already allocated) with the bitmap's rows; the block
// is freed and null returned when any step fails.
HGLOBAL fillDib(HDC screen, HBITMAP bitmap, const BITMAPINFOHEADER& description, HGLOBAL block) {
  const std::size_t tableSize = static_cast<std::size_t>(dibPaletteSize(description));
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
  if (info == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  info->bmiHeader = description;
  // With a null pixel pointer this call copies no rows; it lets the driver complete the header,
  // including the image size when it reports one.
  GetDIBits(screen, bitmap, 0, static_cast<UINT>(description.biHeight), nullptr, info, DIB_RGB_COLORS);
  // The header is kept in a local copy because the block is unlocked and may move when it grows.
  BITMAPINFOHEADER header = info->bmiHeader;
  GlobalUnlock(block);
  if (header.biSizeImage == 0) {
    // DIB rows are padded to a multiple of 4 bytes. A 24-bit row 101 pixels wide has 303 bytes of
    // colour and takes (2424 + 31) / 32 * 4 = 304.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::uint64_t>(header.biHeight));
  }
  HGLOBAL grown = GlobalReAlloc(block, kDibHeaderSize + tableSize + header.biSizeImage, GMEM_MOVEABLE);
  // When GlobalReAlloc fails the old block is still allocated, so it is the one to free.
  if (grown == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  info = static_cast<BITMAPINFO*>(GlobalLock(grown));
  info->bmiHeader = header;
  BYTE* rows = reinterpret_cast<BYTE*>(info) + kDibHeaderSize + tableSize;
  // The second call writes the rows and, for depths up to 8, the colour table in front of them.
  const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(header.biHeight), rows, info, DIB_RGB_COLORS);
  GlobalUnlock(grown);
  if (lines == 0) {
    GlobalFree(grown);
    return nullptr;
  }
  return grown;
}

}  // namespace

HGLOBAL bitmapToDib(HBITMAP bitmap, HPALETTE palette) {
  BITMAP description{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof description, &description) == 0) return nullptr;
  // The stock palette belongs to the system and is not deleted; a palette passed in stays the
  // caller's.
  if (palette == nullptr) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));

  BITMAPINFOHEADER header{};
  header.biSize = kDibHeaderSize;
  header.biWidth = description.bmWidth;
  // A positive height makes the rows run from bottom to top, which printDibBand relies on when it
  // picks its source rows.
  header.biHeight = description.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = dibBitCount(description);
  header.biCompression = BI_RGB;

  HDC screen = GetDC(nullptr);
  // GetDIBits builds the colour table from the palette selected into the DC, so it has to be
  // selected and realized before fillDib runs.
  HPALETTE previous = SelectPalette(screen, palette, FALSE);
  RealizePalette(screen);
  HGLOBAL result = GlobalAlloc(GHND, kDibHeaderSize + dibPaletteSize(header));
  // fillDib takes over the block: it returns the grown one or frees it and returns null, so the
  // old handle must not be used again.
  if (result != nullptr) result = fillDib(screen, bitmap, header, result);
  // The earlier palette goes back in before the caller deletes the one it passed, which must not
  // still be selected.
  SelectPalette(screen, previous, TRUE);
  RealizePalette(screen);
  ReleaseDC(nullptr, screen);
  return result;
}

// ---- Printing ------------------------------------------------------------------------------------

HDC choosePrinter(HWND owner) {
  PRINTDLGA setup{};
  setup.lStructSize = sizeof setup;
  setup.hwndOwner = owner;
  setup.Flags = PD_RETURNDC | PD_HIDEPRINTTOFILE | PD_NOPAGENUMS | PD_NOSELECTION;
  setup.nFromPage = 1;
  setup.nToPage = 1;
  setup.nMinPage = 1;
  setup.nMaxPage = 1;
  setup.nCopies = 1;
  const BOOL confirmed = PrintDlgA(&setup);
  // The printer box can allocate these two blocks even when it is cancelled. Freeing them also
  // means a choice made here is not carried over to the next call.
  if (setup.hDevMode != nullptr) GlobalFree(setup.hDevMode);
  if (setup.hDevNames != nullptr) GlobalFree(setup.hDevNames);
  return confirmed ? setup.hDC : nullptr;
}

PrintResult printDib(HWND, HGLOBAL dib, HDC printer) {
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  if (header == nullptr) return kPrintLockFailed;
  SetStretchBltMode(printer, COLORONCOLOR);

  // 80 percent becomes 8 tenths. Integer division would drop anything finer than ten percent.
  const int scale = gPrintScalePercent * 10 / 100;  // tenths of the page
  // Landscape moves the picture 100 device units to the right and changes its height below; the
  // printer's own paper orientation is not touched.
  const long long x = leadingNumber(gPrintOffsetXText) + (gPrintLandscape == 1 ? 100 : 0);
  const long long y = leadingNumber(gPrintOffsetYText);
  const long long width = GetDeviceCaps(printer, HORZRES);
  const long long height = GetDeviceCaps(printer, VERTRES);
  // In portrait the picture gets half the scaled page height.
  const long long bottom = y + (gPrintLandscape == 1 ? height * scale / 10 : height * scale / 20);
  // The size follows the page, not the bitmap's proportions. At 80 percent on a page of 4800 by
  // 6800 units the picture is 3840 wide, and 2720 high in portrait or 5440 in landscape.
  const RECT destination{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width * scale / 10),
                         static_cast<LONG>(bottom)};

  DOCINFOA document{};
  document.cbSize = sizeof document;
  document.lpszDocName = kDocumentName;
  if (StartDocA(printer, &document) <= 0) {
    GlobalUnlock(dib);
    return kPrintStartFailed;
  }
  StartPage(printer);
  // The destination also serves as the clip, so the whole picture goes out as one band.
  printDibBand(printer, destination, destination, header, findDibBits(header));
  if (EndPage(printer) < 0) {
    // After a failed page the job is aborted rather than ended, so EndDoc must not follow.
    AbortDoc(printer);
    GlobalUnlock(dib);
    return kPrintEndPageFailed;
  }
  EndDoc(printer);
  GlobalUnlock(dib);
  return kPrintDone;
}

void printDibBand(HDC printer, const RECT& destination, const RECT& clip, const BITMAPINFOHEADER* header,
                  const BYTE* bits) {
  const int bitmapWidth = header->biWidth;
  const int bitmapHeight = header->biHeight;
  // Empty bitmaps and top-down ones, whose height is negative, are left undrawn.
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return;
  const double xScale = static_cast<double>(destination.right - destination.left) / bitmapWidth;
  const double yScale = static_cast<double>(destination.bottom - destination.top) / bitmapHeight;
  RECT band;
  // An empty or reversed destination and a clip that misses it draw nothing. This also keeps zero
  // scales out of the divisions below.
  if (xScale <= 0 || yScale <= 0 || !IntersectRect(&band, &destination, &clip)) return;
  const int bandWidth = band.right - band.left;
  const int bandHeight = band.bottom - band.top;
  // Source edges round to the nearest bitmap pixel; the casts cut toward zero after the + 0.5.
  const int xSource = static_cast<int>((band.left - destination.left) / xScale + 0.5);
  const int ySource = static_cast<int>((band.top - destination.top) / yScale + 0.5);
  // If a bitmap 200 wide fills 1000 units, the scale is 5; a band from 500 to 1000 units in takes
  // source columns 100 to 200.
  const int xEnd = static_cast<int>(xSource + bandWidth / xScale + 0.5);
  const int yEnd = static_cast<int>(ySource + bandHeight / yScale + 0.5);
  // The source y is measured from the bottom row. For a bitmap 300 high, a band showing the top
  // 150 rows has yEnd 150 and so starts at 300 - 150 = 150.
  StretchDIBits(printer, band.left, band.top, bandWidth, bandHeight, xSource, bitmapHeight - yEnd, xEnd - xSource,
                yEnd - ySource, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
}

// ---- Clipboard -----------------------------------------------------------------------------------

void copyWindowToClipboard(HWND window) {
  HDC client = GetDC(window);
  HDC memory = CreateCompatibleDC(client);
  // The bitmap has the size of the usable screen, whatever the size of the window.
  HBITMAP bitmap = CreateCompatibleBitmap(client, gUsableScreenWidth, gUsableScreenHeight);
  bool copied = false;
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, gUsableScreenWidth, gUsableScreenHeight, client, 0, 0, SRCCOPY);
    // The clipboard cannot take a bitmap that is still selected into a DC.
    SelectObject(memory, previous);
    if (OpenClipboard(window)) {
      // From a successful SetClipboardData on, the clipboard owns the bitmap.
      copied = EmptyClipboard() && SetClipboardData(CF_BITMAP, bitmap) != nullptr;
      CloseClipboard();
    }
    // The bitmap is still ours only if the clipboard did not accept it; deleting it after success
    // would destroy the clipboard's contents.
    if (!copied) DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, client);
  if (copied) MessageBoxA(window, "Screen Copied", kMessageCaption, MB_OK | MB_ICONINFORMATION);
  else MessageBeep(MB_OK);
}
