// The print service through libcups: the destinations the scheduler knows (not those found on
// the network), their media from the scheduler's printer attributes, and jobs of one PNG document.
#include "print/print_service.h"

#include <cups/cups.h>

#include <atomic>

#include "platform/print_automation.h"

namespace platform::detail {
namespace {

std::atomic<bool> sServiceOn{false};

// A size as a person names it, from the service's self-describing name
// ("iso_a4_210x297mm_borderless" is "A4 (borderless)"; one without a common name is given by its
// dimensions, "100 x 150 mm").
std::string sizeText(const std::string& media) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"iso_a3_", "A3"},          {"iso_a4_", "A4"},           {"iso_a5_", "A5"},
      {"iso_a6_", "A6"},          {"iso_b5_", "B5"},           {"jis_b5_", "B5 (JIS)"},
      {"na_letter_", "US Letter"}, {"na_legal_", "US Legal"},   {"na_executive_", "Executive"},
      {"na_ledger_", "Ledger"},   {"na_index-4x6_", "4 x 6 in"}, {"na_5x7_", "5 x 7 in"},
  };
  std::string text;
  for (auto& [prefix, name] : kNames)
    if (media.rfind(prefix, 0) == 0) text = name;
  if (text.empty()) {
    // class_name_WxHunit: the dimensions as they are written.
    size_t end = media.find_last_of("_");
    size_t size = end == std::string::npos ? std::string::npos : media.rfind('_', end - 1);
    std::string dims = media.substr(media.rfind('_') + 1);
    if (media.size() > 11 && media.compare(media.size() - 11, 11, "_borderless") == 0 && size != std::string::npos)
      dims = media.substr(size + 1, end - size - 1);
    size_t x = dims.find('x');
    size_t unit = dims.find_first_not_of("0123456789.", x == std::string::npos ? 0 : x + 1);
    if (x != std::string::npos && unit != std::string::npos)
      text = dims.substr(0, x) + " x " + dims.substr(x + 1, unit - x - 1) + " " + dims.substr(unit);
    else
      text = media;
  }
  if (media.size() > 11 && media.compare(media.size() - 11, 11, "_borderless") == 0) text += " (borderless)";
  return text;
}

// What the service said of the last request; one that never reached it names where it was sought.
std::string serviceSaid() {
  const char* said = cupsLastErrorString();
  std::string text = said && *said ? said : ippErrorString(cupsLastError());
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
    text = std::string("no print service at ") + cupsServer() + " (" + text + ")";
  return text;
}

}  // namespace

bool printServiceOn() { return sServiceOn; }

std::vector<ServicePrinter> servicePrinters() {
  std::vector<ServicePrinter> printers;
  if (!sServiceOn) return printers;
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    cups_dest_t* dest = &dests[i];
    if (dest->instance) continue;  // instances are option sets of a printer listed already
    ServicePrinter printer;
    printer.name = dest->name;
    printer.isDefault = dest->is_default != 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      cups_size_t chosen{};
      bool hasDefault = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &chosen) != 0;
      int n = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
      for (int m = 0; m < n; ++m) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, m, 0, &size) || size.width <= 0 || size.length <= 0)
          continue;
        ServicePage page;
        page.name = size.media;
        // The service's own words where it has them for this size, ours otherwise.
        const char* text = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, 0, &size);
        page.text = text && *text && page.name != text ? text : sizeText(page.name);
        page.width = size.width;
        page.height = size.length;
        if (hasDefault && page.name == chosen.media) printer.defaultPage = static_cast<int>(printer.pages.size());
        printer.pages.push_back(std::move(page));
      }
      cupsFreeDestInfo(info);
    }
    if (printer.isDefault)
      printers.insert(printers.begin(), std::move(printer));
    else
      printers.push_back(std::move(printer));
  }
  cupsFreeDests(count, dests);
  return printers;
}

int submitPngJob(const std::string& printer, const std::string& title, const std::string& media, int dpi,
                 const std::vector<uint8_t>& png, std::string& error) {
  error.clear();
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* dest = cupsGetDest(printer.c_str(), nullptr, count, dests);
  int job = 0;
  if (!dest) {
    // The list came back empty when the service could not be asked: then that is the reason.
    error = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? serviceSaid() : "no printer \"" + printer + "\"";
  } else if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (!media.empty()) optionCount = cupsAddOption(CUPS_MEDIA, media.c_str(), optionCount, &options);
    // The page is a picture of the whole sheet at the printer's resolution: printed at its size.
    optionCount = cupsAddOption("ppi", std::to_string(dpi).c_str(), optionCount, &options);
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job, title.c_str(), optionCount, options) != IPP_STATUS_OK) {
      error = serviceSaid();
      job = 0;
    } else if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job, title.c_str(), "image/png", 0, nullptr, 1) !=
                   HTTP_STATUS_CONTINUE ||
               cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(png.data()), png.size()) !=
                   HTTP_STATUS_CONTINUE ||
               cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) != IPP_STATUS_OK) {
      error = serviceSaid();  // before the cancel, a request whose answer would take its place
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      job = 0;
    }
    cupsFreeOptions(optionCount, options);
    cupsFreeDestInfo(info);
  } else {
    error = serviceSaid();
  }
  cupsFreeDests(count, dests);
  return job;
}

}  // namespace platform::detail

void platform::usePrintService(bool on) { platform::detail::sServiceOn = on; }
