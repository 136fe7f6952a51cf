// The simulated printer: device caps, documents and pages written as PNG files, failure switches,
// the record of StretchDIBits calls, and the PNG writer and reader themselves.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "gdi_fixture.h"
#include "internal/gdi_dc.h"
#include "platform/png.h"
#include "platform/print_automation.h"
#include "platform/run_mode.h"

namespace {

// What the printer says on standard error while act runs, at the program's usual report level.
template <class Act>
std::string saidWhile(Act act, platform::ReportLevel level = platform::ReportLevel::Normal) {
  // The level is set before the capture starts, so the captured text holds only what act itself
  // causes to be written.
  platform::setReportLevel(level);
  testing::internal::CaptureStderr();
  act();
  std::string said = testing::internal::GetCapturedStderr();
  // The level ends at Quiet whatever it was before the call, so a caller that needs another level
  // afterwards has to set it again.
  platform::setReportLevel(platform::ReportLevel::Quiet);
  return said;
}

class PrintTest : public ::testing::Test {
 protected:
  // The reset comes first so that it cannot undo the folder and page set after it. The spool
  // folder is only named here, not created: the printer makes it when the first page is written.
  void SetUp() override {
    platform::resetPrinter();
    // The process id and test name keep tests that run at the same time in separate processes out
    // of each other's files.
    dir = std::filesystem::temp_directory_path() / ("gdi_print_" + std::to_string(getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder of the same name may remain from an earlier run that did
    // not finish. Its files would change the names the printer picks.
    std::filesystem::remove_all(dir);
    platform::setSpoolFolder((dir / "spool").string());
    platform::setPrinterPage(200, 300, 100, 100);
  }
  void TearDown() override {
    platform::resetPrinter();
    std::filesystem::remove_all(dir);
  }
  // Root of all that a test puts on disk. Tests keep their own files below it too, so that
  // TearDown removes everything in one call.
  std::filesystem::path dir;
};

TEST_F(PrintTest, PrinterDcReportsThePageItWasMadeWith) {
  HDC dc = CreateDCA("WINSPOOL", "Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 300);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 100);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
  // With no resolution given, the page gets 300 dots per inch. The page is read when a DC is
  // created, so the new size shows in other and leaves dc at 200 pixels wide.
  platform::setPrinterPage(50, 60);
  HDC other = platform::detail::createPrinterDC();
  EXPECT_EQ(GetDeviceCaps(other, HORZRES), 50);
  EXPECT_EQ(GetDeviceCaps(other, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200) << "an existing DC keeps its page";
  DeleteDC(other);
  DeleteDC(dc);
}

TEST_F(PrintTest, APrintedPageIsWrittenAsPngAndReadsBack) {
  int live = platform::liveGdiObjects();
  HDC dc = CreateDCA("WINSPOOL", "Printer", nullptr, nullptr);
  DOCINFOA di{sizeof(DOCINFOA), "Tembrik", nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(dc, &di), 0);
  EXPECT_GT(StartPage(dc), 0);
  // A 4 x 2 bottom-up 24-bit image, stretched 10x onto the page.
  const uint32_t colours[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0x000000}, {0x808080, 0xFFFF00, 0x00FFFF, 0xFF00FF}};
  // Four pixels of three bytes are 12 bytes, already a multiple of four, so the rows need no
  // padding.
  std::vector<uint8_t> dib(12 * 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // The DIB is stored bottom-up, so picture row 0 goes to byte offset 12 and row 1 to offset
      // 0. Within a pixel the order is blue, green, red.
      uint8_t* q = dib.data() + (1 - y) * 12 + x * 3;
      q[0] = uint8_t(colours[y][x]);
      q[1] = uint8_t(colours[y][x] >> 8);
      q[2] = uint8_t(colours[y][x] >> 16);
    }
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // This mode drops or repeats pixels without blending them, so each source pixel becomes a 10 x
  // 10 block of exactly its own colour.
  SetStretchBltMode(dc, COLORONCOLOR);
  // The result counts source scan lines, 2, and not the 20 rows covered on the page.
  EXPECT_EQ(StretchDIBits(dc, 10, 20, 40, 20, 0, 0, 4, 2, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  Rectangle(dc, 100, 100, 150, 130);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(platform::liveGdiObjects(), live);

  auto pages = platform::printedPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (dir / "spool" / "Tembrik-1.png").string());
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::readPng(pages[0].c_str(), w, h, px));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 300);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // The two checks probe the first and last pixel of each block. For x = 3, y = 1 these are
      // (40, 30) and (49, 39), so a block that is shifted or too small by one pixel would fail.
      EXPECT_EQ(px[size_t((20 + y * 10) * w + 10 + x * 10)], colours[y][x]) << x << "," << y;
      EXPECT_EQ(px[size_t((29 + y * 10) * w + 19 + x * 10)], colours[y][x]) << x << "," << y;
    }
  // Row 19 is the one directly above the image. The later checks use the rectangle's exclusive
  // edges: (149, 129) is its last outlined corner and (150, 130) lies just outside.
  EXPECT_EQ(px[size_t(19 * w + 10)], 0xFFFFFFu) << "page background is white";
  EXPECT_EQ(px[size_t(100 * w + 120)], 0u) << "rectangle outline";
  EXPECT_EQ(px[size_t(129 * w + 149)], 0u);
  EXPECT_EQ(px[size_t(130 * w + 150)], 0xFFFFFFu);

  auto rec = platform::printerStretchRecords();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].page, 1);
  EXPECT_EQ(rec[0].xDest, 10);
  EXPECT_EQ(rec[0].yDest, 20);
  EXPECT_EQ(rec[0].destWidth, 40);
  EXPECT_EQ(rec[0].destHeight, 20);
  EXPECT_EQ(rec[0].srcWidth, 4);
  EXPECT_EQ(rec[0].srcHeight, 2);
  EXPECT_EQ(rec[0].dibWidth, 4);
  EXPECT_EQ(rec[0].dibHeight, 2);
  EXPECT_EQ(rec[0].dibBitCount, 24);
  // One entry for each of the 4 * 2 source pixels, unstretched. The order is top-down although the
  // DIB is bottom-up: entry 0 is the top left red and entry 7 the bottom right magenta.
  ASSERT_EQ(rec[0].pixels.size(), 8u);
  EXPECT_EQ(rec[0].pixels[0], colours[0][0]);
  EXPECT_EQ(rec[0].pixels[7], colours[1][3]);
  auto log = platform::printerLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "StartDoc Tembrik");
  EXPECT_EQ(log[1], "StartPage");
  EXPECT_EQ(log[3], "EndDoc");
}

TEST_F(PrintTest, PagesAreNumberedAndEachStartsWhite) {
  HDC dc = platform::detail::createPrinterDC();
  DOCINFOA di{sizeof(DOCINFOA), "Two pages", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  StartPage(dc);
  // The fill covers the whole page, and the second page is ended without drawing. A page that
  // inherited the pixels of the one before would therefore read back black instead of white.
  RECT r{0, 0, 200, 300};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPage(dc);
  StartPage(dc);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  auto pages = platform::printedPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(std::filesystem::path(pages[1]).filename(), "Two pages-2.png");
  int w, h;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::readPng(pages[0].c_str(), w, h, px));
  EXPECT_EQ(px[0], 0u);
  ASSERT_TRUE(platform::readPng(pages[1].c_str(), w, h, px));
  EXPECT_EQ(px[0], 0xFFFFFFu);
}

// Prints one document of the given page colours; returns the files its pages went to.
std::vector<std::string> printDocument(HDC dc, const char* name, const std::vector<COLORREF>& pageColours) {
  // The list of printed pages grows across documents, so the length before printing marks where
  // this document's files begin. After one earlier page, a two-page document returns entries 1 and
  // 2.
  size_t before = platform::printedPages().size();
  DOCINFOA di{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(dc, &di), 0);
  for (COLORREF colour : pageColours) {
    StartPage(dc);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, 0, 200, 300};
    FillRect(dc, &r, brush);
    // FillRect takes the brush as an argument and does not leave it selected, so it can be deleted
    // before the page ends.
    DeleteObject(brush);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  auto pages = platform::printedPages();
  return std::vector<std::string>(pages.begin() + static_cast<std::ptrdiff_t>(before), pages.end());
}

uint32_t firstPixelOf(const std::filesystem::path& file) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  EXPECT_TRUE(platform::readPng(file.c_str(), w, h, px)) << file;
  // The fallback has a nonzero top byte, so it can never equal a 24-bit colour and an unreadable
  // file also fails the caller's comparison. The check above is an EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  return px.empty() ? 0xDEADBEEF : px[0];
}

TEST_F(PrintTest, APrintoutNeverWritesOverAnotherFile) {
  const std::filesystem::path spool = dir / "spool";
  HDC dc = platform::detail::createPrinterDC();
  auto first = printDocument(dc, "Tembrik", {RGB(255, 0, 0)});
  // Tembrik-1.png is taken, so page 1 becomes Tembrik-1-2.png. Page 2 keeps the same suffix
  // although Tembrik-2.png is free, which keeps the files of one printout recognisable as a set.
  auto second = printDocument(dc, "Tembrik", {RGB(0, 255, 0), RGB(0, 0, 255)});
  EXPECT_EQ(first, (std::vector<std::string>{(spool / "Tembrik-1.png").string()}));
  EXPECT_EQ(second, (std::vector<std::string>{(spool / "Tembrik-1-2.png").string(), (spool / "Tembrik-2-2.png").string()}));
  EXPECT_EQ(firstPixelOf(spool / "Tembrik-1.png"), 0xFF0000u);
  EXPECT_EQ(firstPixelOf(spool / "Tembrik-1-2.png"), 0x00FF00u);
  EXPECT_EQ(firstPixelOf(spool / "Tembrik-2-2.png"), 0x0000FFu);

  // A file of a name a page would take, not the printer's own, is left as it is.
  { std::ofstream(spool / "Notes-1.png") << "mine"; }
  // The printer did not write Notes-1.png itself, so avoiding it takes a look at the folder and
  // not just at the list of pages printed so far.
  EXPECT_EQ(printDocument(dc, "Notes", {RGB(1, 2, 3)}), (std::vector<std::string>{(spool / "Notes-1-2.png").string()}));
  std::ifstream kept(spool / "Notes-1.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");

  // Two printouts of one name at once, their pages in turn: each page has a file of its own.
  HDC other = platform::detail::createPrinterDC();
  DOCINFOA di{sizeof(DOCINFOA), "Both", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  ASSERT_GT(StartDocA(other, &di), 0);
  // The DC other takes its suffix on its first page and keeps it, so its second page is
  // Both-2-2.png even though Both-2.png is only written afterwards, by dc. The list follows the
  // order in which pages end.
  for (HDC d : {dc, other, other, dc}) {
    StartPage(d);
    EXPECT_GT(EndPage(d), 0);
  }
  EndDoc(dc);
  EndDoc(other);
  DeleteDC(other);
  DeleteDC(dc);
  auto pages = platform::printedPages();
  // Four pages were printed earlier in this test, so only the last four entries belong to these
  // two documents.
  std::vector<std::string> both(pages.end() - 4, pages.end());
  EXPECT_EQ(both, (std::vector<std::string>{(spool / "Both-1.png").string(), (spool / "Both-1-2.png").string(),
                                            (spool / "Both-2-2.png").string(), (spool / "Both-2.png").string()}));
}

TEST_F(PrintTest, FailureSwitchesAndCallsOutOfOrder) {
  HDC dc = CreateDCA("WINSPOOL", "Printer", nullptr, nullptr);
  DOCINFOA di{sizeof(DOCINFOA), "Tembrik", nullptr, nullptr, 0};
  EXPECT_LT(StartPage(dc), 0) << "no document started";
  // The switch stays on until it is turned off, so it has to be cleared before the StartDocA below
  // that must succeed.
  platform::setStartDocFails(true);
  int result = 0;
  EXPECT_EQ(saidWhile([&] { result = StartDocA(dc, &di); }),
            "orvanta: print of \"Tembrik\" not started: the printer refuses documents\n");
  EXPECT_LT(result, 0);
  platform::setStartDocFails(false);
  ASSERT_GT(StartDocA(dc, &di), 0);
  EXPECT_LT(StartDocA(dc, &di), 0) << "one document at a time";
  StartPage(dc);
  platform::setEndPageFails(true);
  EXPECT_EQ(saidWhile([&] { result = EndPage(dc); }),
            "orvanta: page 1 of \"Tembrik\" not printed: the printer refuses the page\n");
  EXPECT_LT(result, 0);
  EXPECT_TRUE(platform::printedPages().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "spool" / "Tembrik-1.png"));
  // The refused page leaves the document open, so there is still something to abort. After that no
  // document remains and EndDoc fails.
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_LT(EndDoc(dc), 0) << "aborted";
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_LT(StartDocA(nullptr, &di), 0);
  auto log = platform::printerLog();
  // Failed calls are logged as well, in call order, so the StartPage made before any document is
  // the first entry.
  EXPECT_EQ(log.front(), "StartPage failed");
  EXPECT_EQ(log[1], "StartDoc Tembrik failed");
}

// A page that cannot be written says on standard error where and why: the spool folder that could
// not be made, or the page's file, with the system's reason. The box the program shows says only
// that the job failed.
TEST_F(PrintTest, APageThatCannotBeWrittenSaysWhereAndWhy) {
  namespace fs = std::filesystem;
  // Each case pairs a spool folder and document name with the text that must follow the fixed
  // start of the message. The system's reason comes from strerror, so the test does not depend on
  // its wording.
  struct Case {
    const char* name;
    fs::path spool;
    std::string document;
    std::string says;     // after "not printed: "
    bool permissionOnly;  // only permissions stop the write, and they do not stop root
  };
  const fs::path file = dir / "file";
  const fs::path readOnly = dir / "read-only";
  // With "-1.png" added the name has 306 characters, while common file systems allow 255.
  const std::string longName(300, 'x');  // "<name>-1.png" is longer than a file system's names
  const Case cases[] = {
      {"spool folder is a file", file, "Tembrik", "spool folder " + file.string() + ": " + std::strerror(ENOTDIR)},
      {"spool folder inside a file", file / "spool", "Tembrik",
       "spool folder " + (file / "spool").string() + ": " + std::strerror(ENOTDIR)},
      {"read-only spool folder", readOnly, "Tembrik",
       (readOnly / "Tembrik-1.png").string() + ": " + std::strerror(EACCES), true},
      {"page name too long", dir / "spool", longName,
       (dir / "spool" / (longName + "-1.png")).string() + ": " + std::strerror(ENAMETOOLONG)},
  };
  fs::create_directories(readOnly);
  std::ofstream(file) << "not a folder";
  // Without write permission no file can be created in the folder, but it can still be entered, so
  // the failure concerns the page file and not the folder. The folder has to exist before its
  // permissions are cut.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.permissionOnly && geteuid() == 0) {
      std::printf("not tried as root, whom permissions do not stop: %s\n", c.name);
      continue;
    }
    platform::setSpoolFolder(c.spool.string());
    HDC dc = platform::detail::createPrinterDC();
    DOCINFOA di{sizeof(DOCINFOA), c.document.c_str(), nullptr, nullptr, 0};
    // An unusable folder does not stop the document or the page from starting. The write happens
    // in EndPage, so that is where the error appears.
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    int ended = 0;
    EXPECT_EQ(saidWhile([&] { ended = EndPage(dc); }),
              "orvanta: page 1 of \"" + c.document + "\" not printed: " + c.says + "\n");
    EXPECT_EQ(ended, SP_ERROR);
    // --quiet keeps it to the box.
    ASSERT_GT(StartPage(dc), 0);
    // The document survived the failed page, so a second page could be started. The same failure
    // now prints nothing, but the return value still reports it.
    EXPECT_EQ(saidWhile([&] { ended = EndPage(dc); }, platform::ReportLevel::Quiet), "");
    EXPECT_EQ(ended, SP_ERROR);
    AbortDoc(dc);
    DeleteDC(dc);
  }
  EXPECT_TRUE(platform::printedPages().empty());
  // Deleting a file needs write permission on the folder that holds it, so this is given back
  // before TearDown removes the tree.
  fs::permissions(readOnly, fs::perms::owner_all);
}

TEST(Png, WriteAndReadBack) {
  const int w = 7, h = 3;
  std::vector<uint32_t> px(w * h);
  // The largest value is 20 * 0x0A0B0C = 0xC8DCF0, so no channel overflows into the next. All
  // pixels differ, as do the three channels of each one after the first, so swapped channels or
  // misplaced rows would show.
  for (int i = 0; i < w * h; ++i) px[size_t(i)] = uint32_t(i * 0x0A0B0C) & 0xFFFFFF;
  auto path = std::filesystem::temp_directory_path() / ("gdi_png_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(platform::writePng(path.c_str(), w, h, px.data()));
  int rw = 0, rh = 0;
  std::vector<uint32_t> back;
  ASSERT_TRUE(platform::readPng(path.c_str(), rw, rh, back));
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_EQ(back, px);
  std::filesystem::remove(path);
  // The writer does not create missing folders, and both functions report failure through their
  // result.
  EXPECT_FALSE(platform::writePng("/nonexistent-dir/x.png", w, h, px.data()));
  EXPECT_FALSE(platform::readPng("/nonexistent-dir/x.png", rw, rh, back));
}

}  // namespace
