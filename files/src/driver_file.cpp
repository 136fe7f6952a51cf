// Driver files: open and save dialogs, the exact-size reader and the writer.
#include "files/driver_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/file_image.h"
#include "core/frame_globals.h"
#include "core/record_texts.h"
#include "core/shared.h"
#include "exact_image.h"
#include "file_dialogs.h"

namespace {

constexpr char kDriverFilter[] =
    "Woofer Files (*.WFR)\0*.wfr\0"
    "UpperBass Files (*.UBA)\0*.uba\0"
    "Midrange Files (*.MRD)\0*.mrd\0"
    "Tweeter Files (*.TWE)\0*.twe\0"
    "S/Tweeter Files (*.STW)\0*.stw\0"
    "All Drivers (*.WFR;*.UBA;*.MRD;*.TWE;*.STW;)\0*.wfr;*.uba;*.mrd;*.twe;*.stw;\0";

// The one open/save dialog description of driver files, kept for the program's lifetime.
OPENFILENAMEA sDriverDialog{};

// A stored baffle float as a grid coordinate: truncated, and kept on the grid (0 when not finite).
std::int32_t gridCoordinate(float stored, int gridSize) {
  if (!std::isfinite(stored)) return 0;
  return static_cast<std::int32_t>(std::clamp(stored, 0.0f, static_cast<float>(gridSize - 1)));
}

// An edge count restored only when it fits the edge lists; otherwise the next plot rebuilds them.
int edgeCount(std::int32_t stored) { return stored >= 0 && stored <= kEdgeCapacity ? stored : 0; }

// A driver-slot coordinate as the integer the header stores (truncated towards zero).
std::int32_t storedPosition(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

// ---- Baffle header -------------------------------------------------------------------------------

void restoreBaffleFromDriver(const DriverRecord& record) {
  const DriverBaffleHeader& header = record.baffleHeader;
  BaffleSetup& baffle = *gBaffleSetup;
  for (int i = 0; i < kBaffleNodesStored; ++i) {
    baffle.nodes[i].x = gridCoordinate(header.nodeCoordinates[2 * i], kBaffleGridColumns);
    baffle.nodes[i].y = gridCoordinate(header.nodeCoordinates[2 * i + 1], kBaffleGridRows);
    gEdgePoints[i].spare[1] = 0.0f;
  }
  // A closed outline repeats node 0 after its last node, so a count of n uses nodes 0..n. Only
  // nodes 0..4 travel with a driver: a longer outline is cut to them and left open, never
  // completed with whatever nodes the live drawing held.
  const bool cut = header.nodeCount > kBaffleNodesStored - 1;
  baffle.nodeCount = cut ? kBaffleNodesStored - 1 : std::max(header.nodeCount, 0);
  gEdgePointCount = cut ? 0 : edgeCount(header.edgePointCount);
  gEdgeElementCount = cut ? 0 : edgeCount(header.edgeElementCount);
  const float outline = header.outlineState;
  baffle.outlineState = cut || !std::isfinite(outline) ? 0 : static_cast<std::int32_t>(std::clamp(outline, 0.0f, 4.0f));
  baffle.editMode = kBaffleMove;
  baffle.insertAfter = 1;

  for (DriverSlot& slot : baffle.drivers) {
    slot.x = 1.0f;
    slot.y = 1.0f;
    slot.enabled = 0;
  }
  const std::int32_t* positions = header.positions;
  baffle.drivers[0].x = static_cast<float>(positions[0]);
  baffle.drivers[0].y = static_cast<float>(positions[1]);
  baffle.drivers[0].enabled = 1;
  // Slots 1..3 and the microphone never lie left of or below the first grid unit; slot 0 may.
  for (int slot = 1; slot < kBaffleDriverSlots; ++slot) {
    baffle.drivers[slot].x = std::max(static_cast<float>(positions[2 * slot]), 1.0f);
    baffle.drivers[slot].y = std::max(static_cast<float>(positions[2 * slot + 1]), 1.0f);
  }
  baffle.micX = std::max(static_cast<float>(positions[8]), 1.0f);
  baffle.micY = std::max(static_cast<float>(positions[9]), 1.0f);
}

void storeBaffleInDriver(DriverRecord& record) {
  DriverBaffleHeader& header = record.baffleHeader;
  BaffleSetup& baffle = *gBaffleSetup;
  for (int i = 0; i < kBaffleNodesStored; ++i) {
    header.nodeCoordinates[2 * i] = static_cast<float>(baffle.nodes[i].x);
    header.nodeCoordinates[2 * i + 1] = static_cast<float>(baffle.nodes[i].y);
    gEdgePoints[i].spare[1] = 0.0f;
  }
  header.edgePointCount = gEdgePointCount;
  header.nodeCount = baffle.nodeCount;
  header.edgeElementCount = gEdgeElementCount;
  header.outlineState = static_cast<float>(baffle.outlineState);
  for (int slot = 0; slot < kBaffleDriverSlots; ++slot) {
    header.positions[2 * slot] = storedPosition(baffle.drivers[slot].x);
    header.positions[2 * slot + 1] = storedPosition(baffle.drivers[slot].y);
  }
  header.positions[8] = storedPosition(baffle.micX);
  header.positions[9] = storedPosition(baffle.micY);
  baffle.drivers[0].enabled = 1;
}

// ---- Dialogs -------------------------------------------------------------------------------------

void initDriverFileDialog(HWND owner) { initFileDialog(sDriverDialog, owner, kDriverFilter, "*.*"); }

int openDriverFile(HWND owner, char* path, char* title) {
  if (!runFileDialog(sDriverDialog, FileDialogKind::Open, owner, path, title)) return 0;
  return readDriverFile(owner, path);
}

int saveDriverFileAs(HWND owner, char* path, char* title) {
  if (!runFileDialog(sDriverDialog, FileDialogKind::Save, owner, path, title)) return 0;
  return writeDriverFile(owner, path);
}

// ---- Reading and writing -------------------------------------------------------------------------

int readDriverFile(HWND owner, const char* path) {
  // The file is read into a scratch record first, so a short read changes nothing live.
  std::unique_ptr<DriverRecord, FreeDeleter> scratch(static_cast<DriverRecord*>(std::calloc(1, sizeof(DriverRecord))));
  if (scratch == nullptr) {
    warnFileProblem(owner, "Not Enough Memory To Read The Driver File");
    return 0;
  }
  switch (readExactImage(path, {recordBytes(*scratch)})) {
    case ExactReadResult::NotOpened:
      warnFileProblem(owner, path, errno);
      return 0;
    case ExactReadResult::WrongSize:
    case ExactReadResult::Truncated:
      warnFileProblem(owner, "This Driver File is NOT Recognized");
      return 0;
    case ExactReadResult::Complete:
      break;
  }
  terminateTexts(*scratch);
  std::memcpy(gCurrentDriver, scratch.get(), sizeof(DriverRecord));
  restoreBaffleFromDriver(*gCurrentDriver);
  return 1;
}

int writeDriverFile(HWND owner, const char* path) {
  DriverRecord& driver = *gCurrentDriver;
  driver.plotRangeStart = gPlotRangeStart;
  driver.plotRangeEnd = gPlotRangeEnd;
  driver.mikeCalibration = *gMikeCalibration;
  driver.preampCalibration = *gPreampCalibration;
  storeBaffleInDriver(driver);
  if (!writeFileImageAtomically(path, recordBytes(driver))) {
    warnFileProblem(owner, path, errno);
    return 0;
  }
  return 1;
}
