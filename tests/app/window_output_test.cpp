// Printing a window and copying it to the clipboard, with the whole program on screen: the
// printed page and the clipboard bitmap are compared with the pixels a person sees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/window_output.h"
#include "platform/gdi_debug.h"
#include "platform/png.h"
#include "platform/print_automation.h"
#include "platform/shell_automation.h"
#include "resources/printout_control_dialog.h"
#include "../core/program_fixture.h"

namespace {

using programtest::ProgramTest;
using namespace printout_control_dialog;

// Drives the printing and clipboard code through the running program and compares what it produces
// with the pixels of the frame. A hidden trigger window turns posted messages into calls on the UI
// thread, and the fixture starts the program, resets the simulated printer, clipboard and profile
// strings, and creates that window. A test first scripts the dialogs and boxes it expects, then
// posts the message and works the Printout Control dialog. The printout settings are globals that
// outlive a print, so they are restored around each test of the fixture. The last tests call the
// bitmap helpers directly, without the program.
constexpr UINT kPrintMessage = WM_APP + 1;  // wParam: the window to print
constexpr UINT kCopyMessage = WM_APP + 2;   // wParam: the window to copy

// What a converter dialog's Print button or a right click does, on the UI thread.
LRESULT CALLBACK triggerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handler stays inside this call while the Printout Control dialog is open, so the tests
  // post the message and then work the dialog from their own thread.
  if (msg == kPrintMessage) printWindow(reinterpret_cast<HWND>(wParam), nullptr);
  else if (msg == kCopyMessage) copyWindowToClipboard(reinterpret_cast<HWND>(wParam));
  else return DefWindowProcA(hwnd, msg, wParam, lParam);
  return 0;
}

// The size is that of the whole buffer and must be at least 1, or size - 1 wraps round. strncpy
// adds no NUL when the text fills the space, hence the explicit one in the last byte; longer text
// is cut.
void setText(char* destination, std::size_t size, const char* text) {
  std::strncpy(destination, text, size - 1);
  destination[size - 1] = '\0';
}

// A print changes these globals: the scale and orientation stay changed even after Cancel. Without
// this reset, a test would open the dialog with the choices of the one before it.
void restorePrintoutDefaults() {
  gPrintScalePercent = 80;
  gPrintLandscape = 0;
  setText(gPrintOffsetXText, sizeof gPrintOffsetXText, "200");
  setText(gPrintOffsetYText, sizeof gPrintOffsetYText, "200");
  setText(gPrintColourCountText, sizeof gPrintColourCountText, "65536");
}

// The items of the sorted scale list.
enum ScaleItem : int { k100 = 0, k30 = 1, k50 = 2, k80 = 3 };

class WindowOutput : public ProgramTest {
 protected:
  // The printer, profile strings and clipboard are put in a known state before the program starts.
  // The trigger needs the running UI thread, so it comes after startFresh, and the beep log and
  // box count are taken last to leave start-up out of the results.
  void SetUp() override {
    ProgramTest::SetUp();
    restorePrintoutDefaults();
    platform::resetPrinter();
    platform::setSpoolFolder((directory.path() / "spool").string());
    platform::setPrinterPage(1000, 1400);
    platform::resetProfileStrings();
    platform::resetClipboard();
    startFresh();
    // A window's messages go to the thread that created it, so the trigger is created on the UI
    // thread. Created here on the test thread, it would run printWindow outside that thread.
    program.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = triggerProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "OutputTrigger";
      RegisterClassA(&wc);
      // Never shown and of no size: also the window with an empty client area.
      trigger = CreateWindowExA(0, "OutputTrigger", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    });
    ASSERT_NE(trigger, nullptr);
    platform::clearBeepLog();
    boxesAtStart = program.messageBoxes().size();
  }

  // The base class finishes first; the printer, clipboard, profile strings and globals are
  // process-wide and are put back after it for the next test.
  void TearDown() override {
    ProgramTest::TearDown();
    platform::resetPrinter();
    platform::resetClipboard();
    platform::resetProfileStrings();
    restorePrintoutDefaults();
  }

  // Starts a print of the frame and returns the open Printout Control dialog.
  HWND openPrintout() {
    // The dialog is announced before the post, because it opens while the message is being
    // handled.
    program.expectDialog("EnterScales");
    program.post(trigger, kPrintMessage, reinterpret_cast<WPARAM>(program.frame()));
    HWND dialog = program.modalDialog();
    // An ASSERT cannot be used in a function that returns a value, so a missing dialog comes back
    // as null and the caller must test for it.
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // Sets the printout as a person does, and presses Done.
  void printWith(int scaleItem, bool landscape, const std::string& x, const std::string& y) {
    // The scale is given as a place in the list, not as a percentage. Pressing Done runs the rest
    // of the print, so the caller must already have scripted the print set-up and any message box
    // that follows it.
    HWND dialog = openPrintout();
    if (dialog == nullptr) return;
    program.clickControl(dialog, landscape ? kLandscapeBox : kPortraitBox);
    program.chooseListItem(program.control(dialog, kScaleList), scaleItem);
    program.typeText(program.control(dialog, kOffsetXEdit), x);
    program.typeText(program.control(dialog, kOffsetYEdit), y);
    program.clickControl(dialog, IDOK);
  }

  // The pixels come row by row from the top, so the pixel at x, y is at y * width + x. Both sizes
  // are results, set by the call.
  std::vector<uint32_t> framePixels(int& width, int& height) { return program.pixels(program.frame(), width, height); }

  // Message boxes shown since start-up.
  std::vector<testkit::MessageBoxRecord> boxes() const {
    // The result is a copy: a box shown later appears in the next call, not in a vector already
    // taken.
    return {program.messageBoxes().begin() + static_cast<std::ptrdiff_t>(boxesAtStart), program.messageBoxes().end()};
  }

  HWND trigger = nullptr;
  std::size_t boxesAtStart = 0;
};

TEST_F(WindowOutput, PrintedPageShowsTheFrameAtTheChosenPlace) {
  RECT client;
  GetClientRect(program.frame(), &client);
  // A page of exactly the client's size: at 100 % landscape the picture is copied pixel for pixel.
  platform::setPrinterPage(client.right, client.bottom);
  // Counted before the dialog opens, so the comparison at the end covers the whole path from
  // dialog to finished page.
  const int objectsBefore = platform::liveGdiObjects();
  program.expectPrintSetup(true);
  printWith(k100, true, "0", "50");

  int width = 0, height = 0;
  const std::vector<uint32_t> screen = framePixels(width, height);
  ASSERT_EQ(width, client.right);
  ASSERT_EQ(platform::printedPages().size(), 1u);
  int pageWidth = 0, pageHeight = 0;
  std::vector<uint32_t> page;
  ASSERT_TRUE(platform::readPng(platform::printedPages()[0].c_str(), pageWidth, pageHeight, page));
  ASSERT_EQ(pageWidth, width);
  // Landscape moves the picture 100 pixels right of the X offset.
  const int left = 100, top = 50;
  // The picture is as large as the page but starts at 100, 50, so its last 100 columns and 50 rows
  // fall off the page. The loops stop at the page edge and compare the part that was printed.
  int mismatches = 0;
  for (int y = 0; y + top < pageHeight; ++y)
    for (int x = 0; x + left < pageWidth; ++x)
      mismatches += page[(y + top) * pageWidth + x + left] != screen[y * width + x];
  EXPECT_EQ(mismatches, 0);
  // Column 50 lies left of the picture's edge at 100 and row 25 above its top at 50, so this pixel
  // must be white.
  EXPECT_EQ(page[25 * pageWidth + 50], 0xFFFFFFu);  // paper outside the picture

  const std::vector<std::string> log = platform::printerLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "StartDoc Tembrik");
  EXPECT_EQ(log[3], "EndDoc");
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(platform::liveGdiObjects(), objectsBefore);  // printer DC, screen bitmap and DCs released
}

// Checks the arguments of the stretch call rather than the page, so placement can be tested at
// scales where pixels no longer match one to one.
TEST_F(WindowOutput, PictureFillsTheRectangleOfScaleOrientationAndOffsets) {
  constexpr int W = 1000, H = 1400;
  struct Case {
    const char* name;
    int scaleItem;
    bool landscape;
    const char* x;
    const char* y;
    RECT expected;
  };
  // Portrait scales the full page width but half its height: at 30 % a page of 1000 by 1400 gives
  // 300 by 210. Landscape scales the whole height, so 80 % gives 800 by 1120, and its left edge
  // moves from 200 to 300. An offset that is not a number counts as 0.
  const Case cases[] = {
      {"100 % portrait: half the page height", k100, false, "200", "200", {200, 200, 200 + W, 200 + H / 2}},
      {"80 % landscape", k80, true, "200", "200", {300, 200, 300 + 8 * W / 10, 200 + 8 * H / 10}},
      {"30 % portrait", k30, false, "200", "200", {200, 200, 200 + 3 * W / 10, 200 + 3 * H / 20}},
      {"50 % portrait, offset not a number", k50, false, "abc", "10", {0, 10, 5 * W / 10, 10 + 5 * H / 20}},
      {"seven digits keep six", k30, false, "1234567", "7", {123456, 7, 123456 + 3 * W / 10, 7 + 3 * H / 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset printer, so one record is expected rather than a running
    // total. The spool folder and page size are set again after the reset.
    platform::resetPrinter();
    platform::setSpoolFolder((directory.path() / "spool").string());
    platform::setPrinterPage(W, H);
    program.expectPrintSetup(true);
    printWith(c.scaleItem, c.landscape, c.x, c.y);
    const auto records = platform::printerStretchRecords();
    ASSERT_EQ(records.size(), 1u);
    const platform::PrinterStretchRecord& r = records[0];
    // The screen as it is after the print is what was captured (the dialog closed first).
    int width = 0, height = 0;
    const std::vector<uint32_t> screen = framePixels(width, height);
    EXPECT_EQ(r.xDest, c.expected.left);
    EXPECT_EQ(r.yDest, c.expected.top);
    EXPECT_EQ(r.destWidth, c.expected.right - c.expected.left);
    EXPECT_EQ(r.destHeight, c.expected.bottom - c.expected.top);
    // The whole capture, whatever its aspect, is the window as seen.
    EXPECT_EQ(r.xSrc, 0);
    EXPECT_EQ(r.srcWidth, width);
    EXPECT_EQ(r.srcHeight, height);
    // The capture goes to the printer with 24 bits a pixel, a depth that needs no colour table.
    EXPECT_EQ(r.dibBitCount, 24);
    EXPECT_EQ(r.pixels.size(), screen.size());
    // Compared as a single truth value, so a mismatch does not print two whole screens of numbers.
    EXPECT_TRUE(r.pixels == screen);
  }
  EXPECT_STREQ(gPrintOffsetXText, "123456");
}

TEST_F(WindowOutput, DialogShowsThePrinterAndKeepsChoicesMadeBeforeCancel) {
  // The commas part the model, type and port, and the blanks after them must not reach the fields.
  // The string is set before the dialog opens, since the fields are filled from it.
  platform::setProfileString("windows", "device", "HP LaserJet 4, winspool,  LPT1:");
  HWND dialog = openPrintout();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, kPrinterModelField), "HP LaserJet 4");
  EXPECT_EQ(program.text(dialog, kPrinterTypeField), "winspool");
  EXPECT_EQ(program.text(dialog, kPrinterPortField), "LPT1:");
  // The list is sorted as text, which puts 100 before 30, 50 and 80; the default of 80 % is
  // therefore the last item, number 3.
  EXPECT_EQ(program.listSelection(program.control(dialog, kScaleList)), k80);
  EXPECT_EQ(program.text(dialog, kScaleField), "80 %");
  EXPECT_FALSE(program.checked(dialog, kLandscapeBox));
  EXPECT_TRUE(program.checked(dialog, kPortraitBox));
  // 2^32 on this 32-bit display, counted without overflow.
  EXPECT_EQ(program.text(dialog, kColourCountEdit), "4294967296");
  EXPECT_EQ(GetFocus(), program.control(dialog, IDOK));

  // A right click on the dialog copies the frame.
  program.expectMessageBox(IDOK, "Screen Copied");
  RECT box;
  GetClientRect(dialog, &box);
  // The point is worked out from the client size, three pixels in from the bottom right corner, so
  // it stays inside the dialog whatever its size.
  program.rightClick(dialog, box.right - 3, box.bottom - 3);
  EXPECT_NE(platform::clipboardBitmap(), nullptr);

  // Cancel treats these four changes in two ways. The scale and orientation are kept, so the
  // reopened dialog shows 50 % and landscape; the typed 77 and 12 are dropped, and the offset is
  // 200 again.
  program.chooseListItem(program.control(dialog, kScaleList), k50);
  program.clickControl(dialog, kLandscapeBox);
  program.typeText(program.control(dialog, kOffsetXEdit), "77");
  program.typeText(program.control(dialog, kColourCountEdit), "12");
  program.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_TRUE(platform::printerLog().empty());

  // A device string without commas is all model name; the type and port must be empty, not left
  // over from the first opening.
  platform::setProfileString("windows", "device", "Solo");
  dialog = openPrintout();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, kPrinterModelField), "Solo");
  EXPECT_EQ(program.text(dialog, kPrinterTypeField), "");
  EXPECT_EQ(program.text(dialog, kPrinterPortField), "");
  EXPECT_EQ(program.listSelection(program.control(dialog, kScaleList)), k50);
  EXPECT_EQ(program.text(dialog, kScaleField), "50 %");
  EXPECT_TRUE(program.checked(dialog, kLandscapeBox));
  EXPECT_EQ(program.text(dialog, kOffsetXEdit), "200");
  // The stored default is 65536, yet the dialog shows 2^32: the count is worked out from the
  // display each time the dialog opens.
  EXPECT_EQ(program.text(dialog, kColourCountEdit), "4294967296");
  program.key(VK_ESCAPE);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(boxes().size(), 1u);  // only "Screen Copied"
}

TEST_F(WindowOutput, PrintFailuresAreReportedAndReleaseEverything) {
  struct Case {
    const char* name;
    bool setupConfirmed;
    bool startDocFails;
    bool endPageFails;
    const char* message;  // "" for none
    std::vector<std::string> log;
  };
  // The log tells how far each print got. A document that failed to start is neither ended nor
  // aborted, while one whose page fails to end was already open and must be closed with AbortDoc
  // in place of EndDoc.
  const Case cases[] = {
      {"print set-up cancelled", false, false, false, "", {}},
      {"start of the document fails", true, true, false, "Unable To Start Print Job", {"StartDoc Tembrik failed"}},
      {"end of the page fails: the document is aborted", true, false, true, "Error Closing Print Job",
       {"StartDoc Tembrik", "StartPage", "EndPage failed", "AbortDoc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetPrinter();
    platform::setSpoolFolder((directory.path() / "spool").string());
    // Both failure switches are set in each case, after the reset, so a failure asked for by one
    // case does not reach the next.
    platform::setStartDocFails(c.startDocFails);
    platform::setEndPageFails(c.endPageFails);
    const std::size_t boxesBefore = program.messageBoxes().size();
    const int objectsBefore = platform::liveGdiObjects();
    program.expectPrintSetup(c.setupConfirmed);
    // The box opens during printWith, so it has to be announced before it. The cancelled set-up
    // announces none, since giving up there is not an error.
    if (*c.message != '\0') program.expectMessageBox(IDOK, c.message);
    printWith(k80, false, "200", "200");
    if (*c.message == '\0') {
      EXPECT_EQ(program.messageBoxes().size(), boxesBefore);
    } else {
      // This stops the test before back() is called on a list that lacks the expected box.
      ASSERT_EQ(program.messageBoxes().size(), boxesBefore + 1);
      const testkit::MessageBoxRecord& box = program.messageBoxes().back();
      EXPECT_EQ(box.caption, "Test");
      EXPECT_EQ(box.owner, program.frame());
      EXPECT_EQ(box.flags & MB_ICONWARNING, UINT(MB_ICONWARNING));
    }
    EXPECT_EQ(platform::printerLog(), c.log);
    EXPECT_TRUE(platform::printedPages().empty());
    // The same count must hold on all three ways out: before a document exists, after a failed
    // start, and after an abort.
    EXPECT_EQ(platform::liveGdiObjects(), objectsBefore);
  }
}

// The trigger serves as both the sender and the window to print. The dialog still opens, and the
// empty client area shows up when Done is pressed, before the print set-up, which is why none is
// scripted here.
TEST_F(WindowOutput, WindowWithoutClientAreaIsNotCaptured) {
  program.expectDialog("EnterScales");
  program.expectMessageBox(IDOK, "Screen NOT captured");
  program.post(trigger, kPrintMessage, reinterpret_cast<WPARAM>(trigger));
  ASSERT_NE(program.modalDialog(), nullptr);
  program.clickControl(program.modalDialog(), IDOK);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "Test");
  EXPECT_EQ(boxes()[0].owner, trigger);
  EXPECT_TRUE(platform::printerLog().empty());  // no printer was asked for
}

TEST_F(WindowOutput, ClipboardGetsAScreenSizedBitmapOfTheFrame) {
  const int bitmapsBefore = platform::liveGdiObjects(OBJ_BITMAP);
  program.expectMessageBox(IDOK, "Screen Copied");
  program.post(trigger, kCopyMessage, reinterpret_cast<WPARAM>(program.frame()));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "OV Message");
  EXPECT_EQ(boxes()[0].owner, program.frame());
  EXPECT_EQ(boxes()[0].flags & MB_ICONINFORMATION, UINT(MB_ICONINFORMATION));
  EXPECT_TRUE(platform::beepLog().empty());

  HBITMAP copy = platform::clipboardBitmap();
  ASSERT_NE(copy, nullptr);
  // The owner is the window in whose name the clipboard was emptied: the copied frame, not the
  // trigger that received the message.
  EXPECT_EQ(GetClipboardOwner(), program.frame());
  BITMAP description{};
  ASSERT_NE(GetObjectA(copy, sizeof description, &description), 0);
  // The bitmap has the size of the usable screen, not of the frame. The frame's picture sits in
  // its top left corner, and the comparison below is limited to that part.
  EXPECT_EQ(description.bmWidth, gUsableScreenWidth);
  EXPECT_EQ(description.bmHeight, gUsableScreenHeight);
  EXPECT_EQ(platform::liveGdiObjects(OBJ_BITMAP), bitmapsBefore + 1);  // only the clipboard's

  int width = 0, height = 0;
  const std::vector<uint32_t> screen = framePixels(width, height);
  // The loops index the copied bitmap with the frame's sizes, so a smaller bitmap has to stop the
  // test here.
  ASSERT_LE(width, description.bmWidth);
  ASSERT_LE(height, description.bmHeight);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = description.bmWidth;
  info.bmiHeader.biHeight = -description.bmHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> copied(std::size_t(description.bmWidth) * description.bmHeight);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_EQ(GetDIBits(memory, copy, 0, description.bmHeight, copied.data(), &info, DIB_RGB_COLORS),
            description.bmHeight);
  DeleteDC(memory);
  int mismatches = 0;
  // The two pictures have different row lengths, so each is indexed with its own width. The mask
  // drops the top byte of a 32-bit pixel, which carries no colour.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      mismatches += (copied[y * description.bmWidth + x] & 0xFFFFFF) != screen[y * width + x];
  EXPECT_EQ(mismatches, 0);
}

TEST_F(WindowOutput, ClipboardRefusingTheCopyBeepsAndKeepsNoBitmap) {
  const int bitmapsBefore = platform::liveGdiObjects(OBJ_BITMAP);
  // While the test holds the clipboard the program cannot open it. The message is posted before
  // CloseClipboard, so the copy is tried during that time.
  ASSERT_TRUE(OpenClipboard(nullptr));  // another program holds the clipboard
  program.post(trigger, kCopyMessage, reinterpret_cast<WPARAM>(program.frame()));
  CloseClipboard();
  EXPECT_TRUE(boxes().empty());  // no "Screen Copied"
  EXPECT_EQ(platform::beepLog().size(), 1u);
  EXPECT_EQ(platform::clipboardBitmap(), nullptr);
  EXPECT_EQ(platform::liveGdiObjects(OBJ_BITMAP), bitmapsBefore);  // the bitmap was deleted
}

// ---- The packed bitmap --------------------------------------------------------------------------

TEST(ScreenCapture, RectangleIsClippedToTheScreen) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  struct Case {
    const char* name;
    RECT rect;
    int width;  // 0: no bitmap
    int height;
  };
  // The size left is what lies on the screen: 100 columns starting 20 before the right edge give
  // 20, and columns -30 to 40 give 40. Where nothing is left, or the rectangle has no width, the
  // result is null rather than an empty bitmap.
  const Case cases[] = {
      {"inside", {10, 20, 110, 70}, 100, 50},
      {"beyond the right edge", {screenWidth - 20, 5, screenWidth + 80, 45}, 20, 40},
      {"above and left of the screen", {-30, -10, 40, 30}, 40, 30},
      {"wholly off the screen", {screenWidth + 10, 0, screenWidth + 50, 30}, 0, 0},
      {"empty", {50, 50, 50, 80}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bitmap = copyScreenToBitmap(c.rect);
    if (c.width == 0) {
      EXPECT_EQ(bitmap, nullptr);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    GetObjectA(bitmap, sizeof description, &description);
    EXPECT_EQ(description.bmWidth, c.width);
    EXPECT_EQ(description.bmHeight, c.height);
    // The returned bitmap belongs to the caller.
    DeleteObject(bitmap);
  }
}

TEST(PackedBitmap, ColourTableFollowsTheBitCountUnlessTheHeaderCountsIt) {
  struct Case {
    WORD bitCount;
    DWORD coloursUsed;
    int entries;
  };
  // Without a count in the header, 1, 4 and 8 bits give 2, 16 and 256 entries, and 24 bits give
  // none. A count of 20 is taken as it is, but 100000 is held to the 256 that 8 bits can address.
  // Each entry takes 4 bytes, so 20 entries make 80.
  constexpr Case cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {8, 20, 20}, {8, 100000, 256}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER header{};
    header.biBitCount = c.bitCount;
    header.biClrUsed = c.coloursUsed;
    EXPECT_EQ(dibColourCount(header), c.entries) << c.bitCount << " bits, " << c.coloursUsed << " used";
    EXPECT_EQ(dibPaletteSize(header), 4 * c.entries);
  }
}

TEST(PackedBitmap, RowsAreBottomUpPaddedTo4BytesWithoutPaletteOnA32BitDisplay) {
  // Whatever count is asked for, a display of more than 8 bits per pixel takes no palette.
  for (const char* count : {"256", "999999999", "-5", "x"}) {
    setText(gPrintColourCountText, sizeof gPrintColourCountText, count);
    EXPECT_EQ(getSystemPalette(), nullptr) << count;
  }
  restorePrintoutDefaults();

  // Two rows of 12 bytes make the 24 bytes of image expected below, and with the 40-byte header
  // the block is 64 bytes.
  constexpr int kWidth = 3, kHeight = 2;  // 9 bytes a row, padded to 12
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const COLORREF colours[kHeight][kWidth] = {{RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)},
                                             {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) SetPixel(memory, x, y, colours[y][x]);
  // The bitmap is taken out of the memory DC before conversion, because GetDIBits requires a
  // bitmap that is not selected into a DC.
  SelectObject(memory, previous);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  HGLOBAL dib = bitmapToDib(bitmap, nullptr);
  // The packed block holds its own copy of the pixels, so the bitmap can go before the block is
  // read.
  DeleteObject(bitmap);
  ASSERT_NE(dib, nullptr);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  EXPECT_EQ(header->biSize, 40u);
  EXPECT_EQ(header->biWidth, kWidth);
  EXPECT_EQ(header->biHeight, kHeight);
  EXPECT_EQ(header->biBitCount, 24);
  EXPECT_EQ(header->biCompression, DWORD(BI_RGB));
  EXPECT_EQ(header->biSizeImage, 24u);
  EXPECT_EQ(GlobalSize(dib), 40u + 24u);
  const BYTE* rows = findDibBits(header);
  EXPECT_EQ(rows, reinterpret_cast<const BYTE*>(header) + 40);
  for (int y = 0; y < kHeight; ++y) {
    // With two rows, the top row starts at byte 12 and the bottom row at byte 0. Within a row each
    // pixel is stored blue, green, red.
    const BYTE* row = rows + (kHeight - 1 - y) * 12;  // bottom row first
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(row[3 * x + 0], GetBValue(colours[y][x]));
      EXPECT_EQ(row[3 * x + 1], GetGValue(colours[y][x]));
      EXPECT_EQ(row[3 * x + 2], GetRValue(colours[y][x]));
    }
  }
  GlobalUnlock(dib);
  GlobalFree(dib);
}

}  // namespace
