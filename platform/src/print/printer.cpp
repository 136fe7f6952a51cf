// The simulated printer: printer DCs with a page surface, the document and page calls, pages
// written as PNG files into the spool folder (or sent to the print service as PNG jobs), and the
// records tests read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "gdi/gdi_internal.h"
#include "internal/gdi_dc.h"
#include "platform/code_page.h"
#include "platform/png.h"
#include "platform/print_automation.h"
#include "platform/run_mode.h"
#include "print/print_service.h"

namespace platform::detail::gdi {

struct PrintJob {
  int width = 0, height = 0, dpiX = 300, dpiY = 300;
  std::shared_ptr<Surface> page;
  bool inDoc = false;
  bool inPage = false;
  std::string docName;
  int pageNo = 0;
  int copy = 1;  // the printout's number among those of its name in the spool folder (1: the first)
  std::string servicePrinter;  // not empty: pages go to this printer of the print service
  std::string media;
};

namespace {

struct Settings {
  int width = 2480, height = 3508, dpiX = 300, dpiY = 300;
  std::string folder;
  bool startDocFails = false;
  bool endPageFails = false;
};

std::mutex sLock;
Settings sSettings;
std::vector<platform::PrinterStretchRecord> sStretches;
std::vector<std::string> sLog;
std::vector<std::string> sPages;

void log(const std::string& s) {
  std::lock_guard<std::mutex> hold(sLock);
  sLog.push_back(s);
}

std::string folderLocked() {
  if (!sSettings.folder.empty()) return sSettings.folder;
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  return cwd + "/spool";
}

std::string safeName(const char* name) {
  std::string s = name && *name ? name : "document";
  for (char& c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ' ')) c = '_';
  return s;
}

Dc* printerDc(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc && dc->kind == DcKind::Printer && dc->job ? dc : nullptr;
}

// Printouts of one name told apart in the spool folder; far more than anyone keeps there.
constexpr int kMaxCopies = 100000;

// A page's file: "<document>-<page>.png" for the first printout of that name, and
// "<document>-<page>-<copy>.png" for the later ones, so that no printout writes over another.
std::string spoolPagePath(const std::string& folder, const PrintJob& job) {
  std::string path = folder + "/" + job.docName + "-" + std::to_string(job.pageNo);
  if (job.copy > 1) {
    path += '-';
    path += std::to_string(job.copy);
  }
  path += ".png";
  return path;
}

// A print that fails shows the person only the program's box; the reason goes to standard error.
void sayDocumentRefused(const std::string& name, const char* why) {
  platform::report(platform::ReportLevel::Normal, "print of \"%s\" not started: %s", name.c_str(), why);
}
void sayPageFailed(const PrintJob& job, const std::string& why) {
  platform::report(platform::ReportLevel::Normal, "page %d of \"%s\" not printed: %s", job.pageNo, job.docName.c_str(),
                   why.c_str());
}

void clearPage(PrintJob& job) {
  std::lock_guard<std::mutex> hold(job.page->lock);
  std::fill(job.page->pixels.begin(), job.page->pixels.end(), 0xFFFFFF);
}

}  // namespace

bool lockPrinterTarget(Dc* dc, DrawTarget& t) {
  if (!dc->job || !dc->job->page) return false;
  Surface& s = *dc->job->page;
  t.hold = std::unique_lock<std::mutex>(s.lock);
  t.canvas = canvasOf(s);
  t.devX = t.devY = 0;
  t.clip = RECT{0, 0, s.width, s.height};
  return true;
}

int printerCaps(Dc* dc, int index) {
  const PrintJob& j = *dc->job;
  switch (index) {
    case DRIVERVERSION:
      return 0x400;
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZSIZE:
      return int(j.width * 25.4 / j.dpiX + 0.5);
    case VERTSIZE:
      return int(j.height * 25.4 / j.dpiY + 0.5);
    case HORZRES:
    case PHYSICALWIDTH:
      return j.width;
    case VERTRES:
    case PHYSICALHEIGHT:
      return j.height;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;
    case BITSPIXEL:
      return 24;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BANDING | RC_SCALING | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV |
             RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
      return j.dpiX;
    case ASPECTXY:
      return int(j.dpiX * 1.41421356 + 0.5);
    case LOGPIXELSX:
      return j.dpiX;
    case LOGPIXELSY:
      return j.dpiY;
    case COLORRES:
      return 24;
    default:
      return 0;
  }
}

void recordPrinterStretch(Dc* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                          int srcWidth, int srcHeight, const BITMAPINFOHEADER& header,
                          const std::vector<uint32_t>& pixels) {
  platform::PrinterStretchRecord r;
  r.hdc = dcHandle(dc);
  r.page = dc->job->inPage ? dc->job->pageNo : 0;
  r.xDest = xDest;
  r.yDest = yDest;
  r.destWidth = destWidth;
  r.destHeight = destHeight;
  r.xSrc = xSrc;
  r.ySrc = ySrc;
  r.srcWidth = srcWidth;
  r.srcHeight = srcHeight;
  r.dibWidth = header.biWidth;
  r.dibHeight = header.biHeight;
  r.dibBitCount = header.biBitCount;
  r.pixels = pixels;
  std::lock_guard<std::mutex> hold(sLock);
  sStretches.push_back(std::move(r));
}

}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

namespace {

HDC makePrinterDC(std::shared_ptr<PrintJob> job) {
  job->page = std::make_shared<Surface>();
  job->page->resize(job->width, job->height, 0xFFFFFF);
  auto* dc = new Dc(DcKind::Printer);
  dc->job = job;
  initDcState(dc);
  registerObject(dc);
  return dcHandle(dc);
}

}  // namespace

HDC platform::detail::createPrinterDC() {
  auto job = std::make_shared<PrintJob>();
  {
    std::lock_guard<std::mutex> hold(sLock);
    job->width = sSettings.width;
    job->height = sSettings.height;
    job->dpiX = sSettings.dpiX;
    job->dpiY = sSettings.dpiY;
  }
  return makePrinterDC(std::move(job));
}

HDC platform::detail::createServicePrinterDC(const std::string& printer, const std::string& media, int width,
                                             int height) {
  auto job = std::make_shared<PrintJob>();
  job->dpiX = job->dpiY = 300;
  job->width = std::max(1, static_cast<int>(width * 300.0 / 2540 + 0.5));
  job->height = std::max(1, static_cast<int>(height * 300.0 / 2540 + 0.5));
  job->servicePrinter = printer;
  job->media = media;
  return makePrinterDC(std::move(job));
}

int StartDocA(HDC hdc, const DOCINFOA* info) {
  Dc* dc = printerDc(hdc);
  std::string name = safeName(info ? info->lpszDocName : nullptr);
  bool fail;
  {
    std::lock_guard<std::mutex> hold(sLock);
    fail = sSettings.startDocFails;
  }
  if (!dc || fail || dc->job->inDoc) {
    log("StartDoc " + name + " failed");
    sayDocumentRefused(name, !dc              ? "not a printer's device context"
                             : dc->job->inDoc ? "a document is open on the printer already"
                                              : "the printer refuses documents");
    return SP_ERROR;
  }
  dc->job->inDoc = true;
  dc->job->docName = name;
  dc->job->pageNo = 0;
  dc->job->copy = 1;
  log("StartDoc " + name);
  static std::atomic<int> nextJob{1};
  return nextJob.fetch_add(1);
}

int StartPage(HDC hdc) {
  Dc* dc = printerDc(hdc);
  if (!dc || !dc->job->inDoc || dc->job->inPage) {
    log("StartPage failed");
    return SP_ERROR;
  }
  clearPage(*dc->job);
  dc->job->inPage = true;
  ++dc->job->pageNo;
  log("StartPage");
  return 1;
}

int EndPage(HDC hdc) {
  Dc* dc = printerDc(hdc);
  bool fail;
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(sLock);
    fail = sSettings.endPageFails;
    folder = folderLocked();
  }
  if (!dc || !dc->job->inPage || fail) {
    log("EndPage failed");
    if (dc) sayPageFailed(*dc->job, dc->job->inPage ? "the printer refuses the page" : "no page was started");
    return SP_ERROR;
  }
  PrintJob& job = *dc->job;
  job.inPage = false;
  if (!job.servicePrinter.empty()) {
    // One job per page, so that a page the service refuses fails here, where the program looks.
    std::vector<uint8_t> png;
    bool encoded;
    {
      std::lock_guard<std::mutex> hold(job.page->lock);
      encoded = platform::encodePng(job.page->width, job.page->height, job.page->pixels.data(), png);
    }
    std::string title = job.pageNo > 1 ? job.docName + " (" + std::to_string(job.pageNo) + ")" : job.docName;
    std::string error = "the page could not be encoded";
    int id = encoded ? submitPngJob(job.servicePrinter, title, job.media, job.dpiX, png, error) : 0;
    if (!id) {
      log("EndPage " + job.servicePrinter + " failed: " + error);
      sayPageFailed(job, "printer \"" + job.servicePrinter + "\": " + platform::ansiFromUtf8(error));
      return SP_ERROR;
    }
    log("EndPage " + job.servicePrinter + " job " + std::to_string(id));
    return 1;
  }
  std::error_code madeFolder;
  std::filesystem::create_directories(folder, madeFolder);
  std::string path;
  bool ok;
  int error = 0;
  {
    std::lock_guard<std::mutex> hold(job.page->lock);
    do {
      path = spoolPagePath(folder, job);
      errno = 0;
      ok = platform::writeNewPng(path.c_str(), job.page->width, job.page->height, job.page->pixels.data());
      error = errno;
    } while (!ok && error == EEXIST && ++job.copy < kMaxCopies);
  }
  if (!ok) {
    log("EndPage " + path + " failed");
    // A folder that could not be made is why; otherwise what the page's own file met.
    if (madeFolder)
      sayPageFailed(job, "spool folder " + platform::programPath(folder) + ": " + madeFolder.message());
    else
      sayPageFailed(job, platform::programPath(path) + ": " + (error ? std::strerror(error) : "not written"));
    return SP_ERROR;
  }
  {
    std::lock_guard<std::mutex> hold(sLock);
    sPages.push_back(path);
  }
  log("EndPage " + path);
  return 1;
}

int EndDoc(HDC hdc) {
  Dc* dc = printerDc(hdc);
  if (!dc || !dc->job->inDoc) {
    log("EndDoc failed");
    return SP_ERROR;
  }
  if (dc->job->inPage) EndPage(hdc);
  dc->job->inDoc = false;
  dc->job->inPage = false;
  log("EndDoc");
  return 1;
}

int AbortDoc(HDC hdc) {
  Dc* dc = printerDc(hdc);
  if (!dc || !dc->job->inDoc) {
    log("AbortDoc failed");
    return SP_ERROR;
  }
  dc->job->inDoc = false;
  dc->job->inPage = false;
  log("AbortDoc");
  return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) { return printerDc(hdc) ? 1 : SP_ERROR; }

void platform::setPrinterPage(int horzRes, int vertRes, int dpiX, int dpiY) {
  std::lock_guard<std::mutex> hold(sLock);
  sSettings.width = horzRes > 0 ? horzRes : 1;
  sSettings.height = vertRes > 0 ? vertRes : 1;
  sSettings.dpiX = dpiX > 0 ? dpiX : 300;
  sSettings.dpiY = dpiY > 0 ? dpiY : 300;
}

void platform::setSpoolFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(sLock);
  sSettings.folder = folder;
}

std::string platform::spoolFolder() {
  std::lock_guard<std::mutex> hold(sLock);
  return folderLocked();
}

void platform::setStartDocFails(bool fail) {
  std::lock_guard<std::mutex> hold(sLock);
  sSettings.startDocFails = fail;
}

void platform::setEndPageFails(bool fail) {
  std::lock_guard<std::mutex> hold(sLock);
  sSettings.endPageFails = fail;
}

std::vector<platform::PrinterStretchRecord> platform::printerStretchRecords() {
  std::lock_guard<std::mutex> hold(sLock);
  return sStretches;
}

std::vector<std::string> platform::printerLog() {
  std::lock_guard<std::mutex> hold(sLock);
  return sLog;
}

std::vector<std::string> platform::printedPages() {
  std::lock_guard<std::mutex> hold(sLock);
  return sPages;
}

void platform::resetPrinter() {
  std::lock_guard<std::mutex> hold(sLock);
  sSettings = Settings{};
  sStretches.clear();
  sLog.clear();
  sPages.clear();
}
