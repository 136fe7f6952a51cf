// The simulated printer, as tests see it: page size and resolution, the spool folder the pages go
// to as PNG files, switches that make StartDoc or EndPage fail, and records of what was printed.
#pragma once

#include <string>
#include <vector>

#include "platform/win_gdi.h"

namespace platform {

// Printer DCs made after the call use these. Defaults: 2480 x 3508 pixels at 300 dpi (A4).
void setPrinterPage(int horzRes, int vertRes, int dpiX = 300, int dpiY = 300);
// Pages are written as "<folder>/<document name>-<page number>.png" (page numbers from 1 in each
// document). An empty folder means "<current directory>/spool" (the default). The folder is
// created when the first page is written.
void setSpoolFolder(const std::string& folder);
std::string spoolFolder();

// While set, StartDocA (or EndPage) returns SP_ERROR and does nothing.
void setStartDocFails(bool fail);
void setEndPageFails(bool fail);

// One StretchDIBits call made on a printer DC.
struct PrinterStretchRecord {
  HDC hdc = nullptr;
  int page = 0;  // the page being drawn (0 before the first StartPage)
  int xDest = 0, yDest = 0, destWidth = 0, destHeight = 0;
  int xSrc = 0, ySrc = 0, srcWidth = 0, srcHeight = 0;
  int dibWidth = 0, dibHeight = 0, dibBitCount = 0;  // dibHeight as given (negative = top-down)
  std::vector<uint32_t> pixels;  // the source rectangle, 0x00RRGGBB, top row first
};
std::vector<PrinterStretchRecord> printerStretchRecords();

// Every printing call made, in order: "StartDoc <name>", "StartPage", "EndPage <path>" (or
// "EndPage <printer> job <number>" for the print service), "EndDoc", "AbortDoc", with " failed"
// appended when the call failed (and the service's reason after it).
std::vector<std::string> printerLog();
// The page files written, in order.
std::vector<std::string> printedPages();

// Printer DCs made after the call send their pages to the system's print service (CUPS) when it
// runs and has a printer, and the print set-up lists its printers and page sizes; off (the
// default, and so in every test that does not ask for it): the simulated printer and its spool
// folder. The process entry point switches it on.
void usePrintService(bool on);

// Defaults back, records cleared, failure switches off.
void resetPrinter();

}  // namespace platform
