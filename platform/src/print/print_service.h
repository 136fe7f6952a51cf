// The system's print service (CUPS): its printers with their page sizes, and pages sent to one
// of them as PNG jobs. Used only once the process has switched the service on
// (platform::usePrintService); otherwise printing stays with the spool folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail {

struct ServicePage {
  std::string name;     // the service's name of the size ("iso_a4_210x297mm")
  std::string text;     // as a person reads it ("A4")
  int width = 0;        // hundredths of a millimetre
  int height = 0;
};

struct ServicePrinter {
  std::string name;
  bool isDefault = false;
  std::vector<ServicePage> pages;
  int defaultPage = 0;  // index into pages
};

bool printServiceOn();
// The service's printers, the default one first; empty when the service is off, does not run or
// has no printer.
std::vector<ServicePrinter> servicePrinters();
// Sends one printed page, as PNG bytes, to printer on paper of size media ("" for the printer's
// own choice). The job's number, or 0 with the service's reason in error.
int submitPngJob(const std::string& printer, const std::string& title, const std::string& media, int dpi,
                 const std::vector<uint8_t>& png, std::string& error);

}  // namespace platform::detail
