// SPL/phase text export of the current driver and of its calibration copies.
#include "files/spl_phase_export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "core/file_image.h"
#include "core/shared.h"
#include "file_dialogs.h"

namespace {

constexpr char kExportFilter[] =
    "Export SPL/Phase (*.TRG)\0*.trg\0"
    "Export SPL/Phase (*.TXT)\0*.txt\0"
    "All Files (*.*)\0*.*\0";

// The one save dialog description of both exports.
OPENFILENAMEA sSplPhaseExportDialog{};

// A value the readers can scan back: "nan" or "inf" would be read as separators and shift every
// later column, so a corrupt value is written as 0.
double printable(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

// The 131,072 lines, taking (dB, degrees) of bin i from `pointAt`; empty when a line does not fit.
template <class PointAt>
std::string exportLines(PointAt pointAt) {
  std::string text;
  text.reserve(static_cast<std::size_t>(kLinearFreqBins) * 32);
  char line[192];  // three widest floats in "%.2f" (43 characters each) and the separators fit
  for (int bin = 0; bin < kLinearFreqBins; ++bin) {
    const CalibrationPoint point = pointAt(bin);
    const int length = std::snprintf(line, sizeof(line), "%.2f    %.2f    %.2f  %c%c", printable(gLinearFreqGrid[bin]),
                                     printable(point.db), printable(point.degrees), 13, 10);
    if (length <= 0 || length >= static_cast<int>(sizeof(line))) return {};
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

// Saves the text whole or not at all, so an export that fails (a full disk) keeps the file it
// would have replaced; the path box on any failure, with the system's reason where it gave one.
int writeTextFile(HWND owner, const char* path, const std::string& text) {
  if (text.empty()) {
    warnFileProblem(owner, path);
    return 0;
  }
  if (!writeFileImageAtomically(path, std::as_bytes(std::span<const char>(text)))) {
    warnFileProblem(owner, path, errno);
    return 0;
  }
  return 1;
}

// Measurements and imports leave a level of 1 dB or less where they have no value; a driver made
// new or reset holds 90 dB and 0 degrees in every bin.
constexpr float kHoleLevelDb = 1.0f;
constexpr float kResetLevelDb = 90.0f;

// Whether the driver's linear grid holds a response of its own (measured, imported or made by
// the processing page): some level above the hole level, and not the reset curve.
bool hasLinearResponse(const DriverRecord& driver) {
  bool anyLevel = false;
  bool reset = true;
  for (int bin = 0; bin < kLinearFreqBins; ++bin) {
    anyLevel = anyLevel || driver.linSplDb[bin] > kHoleLevelDb;
    reset = reset && driver.linSplDb[bin] == kResetLevelDb && driver.linPhaseDeg[bin] == 0.0f;
  }
  return anyLevel && !reset;
}

// The driver's response, or the box saying there is none to write.
const DriverRecord* exportableDriver(HWND owner) {
  if (gCurrentDriver != nullptr && hasLinearResponse(*gCurrentDriver)) return gCurrentDriver;
  warnFileProblem(owner, kNoDriverResponseText);
  return nullptr;
}

// The calibration in use that the export writes: the microphone's (gUseMikeCal) or the
// preamplifier's (gUsePreampCal). With both or neither selected the box says so and there is none.
const CalibrationCurve* selectedCalibration(HWND owner) {
  const bool mike = gUseMikeCal == 1;
  const bool preamp = gUsePreampCal == 1;
  if (mike == preamp) {
    warnFileProblem(owner, "Please Select Either Mike File Or Preamp File For Saving");
    return nullptr;
  }
  return mike ? gMikeCalibration : gPreampCalibration;
}

}  // namespace

void initSplPhaseExportDialog(HWND owner) { initFileDialog(sSplPhaseExportDialog, owner, kExportFilter, "*.*"); }

int exportDriverSplPhase(HWND owner, char* path, char* title) {
  if (exportableDriver(owner) == nullptr) return 0;
  if (!runFileDialog(sSplPhaseExportDialog, FileDialogKind::Save, owner, path, title)) return 0;
  return writeDriverSplPhase(owner, path);
}

int exportTargetSplPhase(HWND owner, char* path, char* title) {
  if (selectedCalibration(owner) == nullptr) return 0;
  if (!runFileDialog(sSplPhaseExportDialog, FileDialogKind::Save, owner, path, title)) return 0;
  return writeTargetSplPhase(owner, path);
}

int writeDriverSplPhase(HWND owner, const char* path) {
  const DriverRecord* driver = exportableDriver(owner);
  if (driver == nullptr) return 0;
  return writeTextFile(owner, path, exportLines([&](int bin) {
                         return CalibrationPoint{driver->linSplDb[bin], driver->linPhaseDeg[bin]};
                       }));
}

int writeTargetSplPhase(HWND owner, const char* path) {
  const CalibrationCurve* curve = selectedCalibration(owner);
  if (curve == nullptr) return 0;
  return writeTextFile(owner, path, exportLines([&](int bin) { return curve->points[bin]; }));
}
