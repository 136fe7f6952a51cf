// Printing through the system's print service. The suite runs a print scheduler of its own
// (cupsd on a private socket, in a temporary directory) with three queues whose device is a file:
// "Pages", the default, takes any job as it is; "Sheets" has a PPD with three paper sizes;
// "Stopped" refuses jobs. What reaches a queue's file is what the scheduler was sent, so a printed
// page is read back from it.
// Skips when cupsd is not installed (tools/deps installs it).
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

#include "dialog_fixture.h"
#include "internal/gdi_dc.h"
#include "internal/window_target.h"
#include "platform/input.h"
#include "platform/png.h"
#include "testkit/testkit.h"
#include "platform/print_automation.h"
#include "platform/run_mode.h"
#include "print/print_service.h"

using namespace dlgtest;

namespace {

namespace fs = std::filesystem;

const fs::path kPictureDirectory = testkit::pictureFolder();
const char* const kCupsd = "/usr/sbin/cupsd";

fs::path gRoot;
pid_t gCupsd = 0;

void write(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

const char* const kSheetsPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "SHEETS.PPD"
*Manufacturer: "Test"
*Product: "(Sheets)"
*ModelName: "Sheets"
*ShortNickName: "Sheets"
*NickName: "Sheets"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "image/png 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A5
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A5
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A5
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*ImageableArea A5/A5: "0 0 420 595"
*DefaultPaperDimension: A5
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A5/A5: "420 595"
)ppd";

// The scheduler, its two queues, and a backend and a pass-through filter of our own (the
// system's filters need not be installed).
bool startScheduler() {
  gRoot = fs::temp_directory_path() / ("orvanta_cups_" + std::to_string(getpid()));
  fs::remove_all(gRoot);
  for (const char* dir : {"spool", "cache", "state", "log", "ppd", "bin/filter", "bin/backend"})
    fs::create_directories(gRoot / dir);
  fs::permissions(gRoot, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::create_directory_symlink("/usr/lib/cups/daemon", gRoot / "bin/daemon");
  const std::string root = gRoot.string();
  write(gRoot / "cupsd.conf", "Listen " + root + "/cups.sock\nLogLevel warn\nBrowsing No\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
  std::string files = "ServerRoot " + root + "\nServerBin " + root + "/bin\nRequestRoot " + root +
                      "/spool\nTempDir " + root + "/spool\nStateDir " + root + "/state\nCacheDir " + root +
                      "/cache\nErrorLog " + root + "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " +
                      root + "/log/page_log\nFileDevice Yes\n";
  if (geteuid() == 0) files += "User lp\nGroup lp\n";
  write(gRoot / "cups-files.conf", files);
  write(gRoot / "printers.conf", "<DefaultPrinter Pages>\nDeviceURI pagefile:" + root + "/Pages.out\n"
                                 "State Idle\nAccepting Yes\n</DefaultPrinter>\n"
                                 "<Printer Sheets>\nDeviceURI pagefile:" + root + "/Sheets.out\n"
                                 "State Idle\nAccepting Yes\n</Printer>\n"
                                 "<Printer Stopped>\nDeviceURI pagefile:" + root + "/Stopped.out\n"
                                 "State Stopped\nAccepting No\n</Printer>\n");
  write(gRoot / "ppd/Sheets.ppd", kSheetsPpd, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read);
  const auto script = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
  write(gRoot / "bin/filter/gziptoany", "#!/bin/sh\nexec cat \"${6:--}\"\n", script);
  // Only the owner may run the backend: the scheduler then runs it as itself, which can write
  // into the directory.
  write(gRoot / "bin/backend/pagefile",
        "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct pagefile \"Unknown\" \"Page file\"'; exit 0; }\n"
        "cat \"${6:--}\" > \"${DEVICE_URI#pagefile:}.part\" && mv \"${DEVICE_URI#pagefile:}.part\" \"${DEVICE_URI#pagefile:}\"\n",
        fs::perms::owner_all);
  setenv("CUPS_SERVER", (root + "/cups.sock").c_str(), 1);
  gCupsd = fork();
  if (gCupsd == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes with the test, however it ends
    execl(kCupsd, kCupsd, "-f", "-c", (root + "/cupsd.conf").c_str(), "-s", (root + "/cups-files.conf").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 200 && !fs::exists(gRoot / "cups.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return fs::exists(gRoot / "cups.sock");
}

// What the queue's device received, once the scheduler has finished the job (empty after 20 s).
std::vector<uint8_t> received(const char* queue) {
  fs::path out = gRoot / (std::string(queue) + ".out");
  for (int i = 0; i < 800 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(out);
  return bytes;
}

bool decodePng(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint32_t>& pixels) {
  // In this process's own scheduler folder: the suite's tests run side by side in separate processes.
  fs::path path = gRoot / "received.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return platform::readPng(path.c_str(), width, height, pixels);
}

// What the person at the set-up dialog does: one step each time the dialog's loop asks the
// message filter, once the dialog shows.
int gStep = 0;
std::vector<std::string> gPaperTexts;
const int kPaperCombo = 1137;

LRESULT CALLBACK person(int code, WPARAM wParam, LPARAM lParam) {
  // A key goes to the control focused when it is pressed: the next one only once the last is handled.
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  HWND dialog = FindWindowA("#32770", "Print Setup");
  MSG pending;
  if (code == MSGF_DIALOGBOX && dialog && IsWindowVisible(dialog) && (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) &&
      !PeekMessageA(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) {
    UINT key = 0;
    switch (gStep) {
      case 0:
        key = VK_DOWN;  // in the printer list, which has the focus: the second printer
        break;
      case 1: {
        // The paper list now holds the second printer's sizes; a picture of the dialog.
        gPaperTexts.clear();
        int n = static_cast<int>(SendDlgItemMessageA(dialog, kPaperCombo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          char text[64] = "";
          SendDlgItemMessageA(dialog, kPaperCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
          gPaperTexts.push_back(text);
        }
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        RECT r;
        GetWindowRect(dialog, &r);
        RECT whole{0, 0, r.right - r.left, r.bottom - r.top};
        std::vector<uint32_t> pixels(static_cast<size_t>(whole.right) * whole.bottom);
        platform::detail::composeTopLevel(dialog, whole, pixels.data());
        platform::writePng((kPictureDirectory / "print_setup_service.png").c_str(), whole.right, whole.bottom,
                           pixels.data());
        key = VK_TAB;
        break;
      }
      case 2:
        key = VK_HOME;  // the first size
        break;
      case 3:
        key = VK_RETURN;
        break;
      default:
        break;
    }
    if (key) {
      ++gStep;
      platform::injectKey(key, true);
      platform::injectKey(key, false);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class PrintService : public DialogTest {
 protected:
  static void SetUpTestSuite() {
    if (fs::exists(kCupsd) && !startScheduler()) ADD_FAILURE() << "the scheduler did not start";
  }
  static void TearDownTestSuite() {
    if (gCupsd > 0) {
      kill(gCupsd, SIGTERM);
      waitpid(gCupsd, nullptr, 0);
      gCupsd = 0;
    }
    fs::remove_all(gRoot);
  }
  void SetUp() override {
    if (gCupsd <= 0) GTEST_SKIP() << "no print scheduler: " << kCupsd << " is missing (Debian package cups-daemon, which tools/deps installs)";
    DialogTest::SetUp();
    platform::resetPrinter();
    platform::usePrintService(true);
  }
  void TearDown() override {
    if (gCupsd <= 0) return;
    platform::usePrintService(false);
    platform::resetPrinter();
    DialogTest::TearDown();
  }

  // Prints a page with a red rectangle at (100, 200)-(400, 300) on printer DC dc.
  static void printPage(HDC dc) {
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Response";
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{100, 200, 400, 300};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_GT(EndDoc(dc), 0);
  }

  // The page as the queue got it equals white paper of the DC's size with the rectangle on it.
  static void expectPage(const char* queue, int width, int height) {
    std::vector<uint8_t> bytes = received(queue);
    ASSERT_FALSE(bytes.empty()) << "nothing reached " << queue;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(decodePng(bytes, w, h, pixels));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool inside = x >= 100 && x < 400 && y >= 200 && y < 300;
        wrong += pixels[static_cast<size_t>(y) * w + x] != (inside ? 0xFF0000u : 0xFFFFFFu);
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(PrintService, ItsPrintersComeWithTheirPageSizesTheDefaultFirst) {
  std::vector<platform::detail::ServicePrinter> printers = platform::detail::servicePrinters();
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].name, "Pages");
  EXPECT_TRUE(printers[0].isDefault);
  EXPECT_EQ(printers[2].name, "Stopped");
  const auto& sheets = printers[1];
  EXPECT_EQ(sheets.name, "Sheets");
  struct Size {
    const char* text;
    int width, height;  // hundredths of a millimetre
  };
  for (const Size& want : {Size{"A4", 21000, 29700}, Size{"US Letter", 21590, 27940}, Size{"A5", 14800, 21000}}) {
    auto it = std::find_if(sheets.pages.begin(), sheets.pages.end(),
                           [&](const platform::detail::ServicePage& p) { return p.text.rfind(want.text, 0) == 0; });
    std::string offered;
    for (const auto& p : sheets.pages) offered += " " + p.name + "=" + p.text;
    ASSERT_NE(it, sheets.pages.end()) << want.text << " among" << offered;
    EXPECT_NEAR(it->width, want.width, 20) << want.text;
    EXPECT_NEAR(it->height, want.height, 20) << want.text;
  }
  EXPECT_LT(sheets.defaultPage, static_cast<int>(sheets.pages.size()));

  platform::usePrintService(false);
  EXPECT_TRUE(platform::detail::servicePrinters().empty());
}

TEST_F(PrintService, APageConfirmedInTheSetUpGoesToTheDefaultPrinterAsAPng) {
  platform::setPrintSetupAnswerer([] { return true; });
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  int width = GetDeviceCaps(pd.hDC, HORZRES), height = GetDeviceCaps(pd.hDC, VERTRES);
  printPage(pd.hDC);
  DeleteDC(pd.hDC);
  expectPage("Pages", width, height);
  EXPECT_TRUE(platform::printedPages().empty()) << "nothing goes to the spool folder";
}

TEST_F(PrintService, ThePersonChoosesAnotherPrinterAndItsPaperInTheSetUpDialog) {
  gStep = 0;
  hook(person);
  HWND owner = host();
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_RETURNDC | PD_PRINTSETUP;
  BOOL ok;
  {
    ModalWatchdog watchdog;
    PostMessageA(owner, WM_NULL, 0, 0);
    ok = PrintDlgA(&pd);
  }
  ASSERT_TRUE(ok);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(gStep, 4);
  ASSERT_EQ(gPaperTexts.size(), 3u);
  // The first size of "Sheets", drawn at 300 dots per inch.
  std::vector<platform::detail::ServicePrinter> printers = platform::detail::servicePrinters();
  ASSERT_EQ(printers.size(), 3u);
  const auto& first = printers[1].pages.at(0);
  EXPECT_EQ(gPaperTexts[0], first.text);
  int width = GetDeviceCaps(pd.hDC, HORZRES), height = GetDeviceCaps(pd.hDC, VERTRES);
  EXPECT_EQ(width, static_cast<int>(first.width * 300.0 / 2540 + 0.5));
  EXPECT_EQ(height, static_cast<int>(first.height * 300.0 / 2540 + 0.5));
  printPage(pd.hDC);
  DeleteDC(pd.hDC);
  expectPage("Sheets", width, height);
}

// A page the service does not take fails at EndPage, where the program looks, and says on standard
// error which printer and what the service said.
TEST_F(PrintService, APageThePrintServiceRefusesFailsAtEndPageAndSaysWhy) {
  struct Case {
    const char* name;
    const char* printer;
    std::string server;  // "" for the suite's scheduler
    std::string says;    // the line after "not printed: " starts so
    const char* reason;  // and then holds this, the service's own words
  };
  const std::string gone = (gRoot / "gone.sock").string();  // no scheduler listens there
  const Case cases[] = {
      {"no such printer", "NoSuchPrinter", "", "printer \"NoSuchPrinter\": no printer \"NoSuchPrinter\"", ""},
      {"a printer that refuses jobs", "Stopped", "", "printer \"Stopped\": ", "not accepting jobs"},
      {"the service went away", "Pages", gone, "printer \"Pages\": no print service at " + gone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cupsSetServer(c.server.empty() ? nullptr : c.server.c_str());  // nullptr: CUPS_SERVER, the suite's
    HDC dc = platform::detail::createServicePrinterDC(c.printer, "", 14800, 21000);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Response";
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    platform::setReportLevel(platform::ReportLevel::Normal);
    testing::internal::CaptureStderr();
    const int ended = EndPage(dc);
    const std::string said = testing::internal::GetCapturedStderr();
    platform::setReportLevel(platform::ReportLevel::Quiet);
    cupsSetServer(nullptr);
    EXPECT_EQ(ended, SP_ERROR);
    const std::string start = "orvanta: page 1 of \"Response\" not printed: " + c.says;
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_NE(said.find(c.reason, start.size()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    std::vector<std::string> log = platform::printerLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind(std::string("EndPage ") + c.printer + " failed", 0), 0u) << log.back();
    AbortDoc(dc);
    DeleteDC(dc);
  }
}

}  // namespace
