// First contents of the shared records at start-up.
#include "core/startup_records.h"

#include <algorithm>
#include <cstring>

#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/record_defaults.h"
#include "core/shared.h"

// Allocates the three groups, then writes the start values through the new pointers. A result of
// 1, 2 or 3 names the group that failed; no start values are written then, and blocks obtained so
// far remain until releaseSharedRecords.
int initialiseSharedRecords() {
  if (allocateProjectAndSolverBuffers() != 0) return 1;
  if (allocateCurveAndRecordBuffers() != 0) return 2;
  if (allocateDspAndMeasurementBuffers() != 0) return 3;

  gPlotRangeStart = kPlotRangeStartDefault;
  gPlotRangeEnd = kPlotRangeEndDefault;
  setDefaultPreferences(gPreferences);
  gEditorMode = kModeDraw;
  gCurrentPane = 0;
  std::fill(std::begin(gOutputPolarity), std::end(gOutputPolarity), 0);
  std::fill(std::begin(gOutputFirDelayMs), std::end(gOutputFirDelayMs), 0.0f);
  gSolvedChannels = 0;
  // The resets copy the current settings, so they run before the preferences file is read.
  resetDriverRecord(OV_Driver_Data);
  resetDriverRecord(gCurrentDriver);
  resetBaffleSetup();
  resetProjectSettings(pr_file);
  clearPlaylist(gPlaylist);
  // Comes after the reset, which could otherwise replace the text; only the current driver gets
  // it, not OV_Driver_Data.
  std::strcpy(gCurrentDriver->diameterText, "25.0");
  std::fill(std::begin(gCurveFamilyVisible), std::end(gCurveFamilyVisible), 0);
  // Of the curve families, only the first starts visible.
  gCurveFamilyVisible[0] = 1;
  return 0;
}

void buildStartupGrids() {
  deriveBlockSize();
  buildLinearFreqGrid();
  buildPlotFreqAxis();
  buildLogFreqGrid();
}
