// Default contents of the driver record, the project settings, the playlist and the baffle.
#include "core/record_defaults.h"

#include <algorithm>
#include <cstring>

#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/text_slot.h"

namespace {

// The MLS band texts the preferences carry (the first, third and fourth are copied into a
// driver record); their defaults until a preferences record exists.
const char* preferencesBandText(int index) {
  static const char* const kDefaults[4] = {"1000.0", "4000.0", "100.0", "1000.0"};
  // The index must be 0 to 3. The texts in the record win as soon as one exists, so a driver
  // record reset later picks up the person's own values.
  return gPreferences != nullptr ? gPreferences->mlsBandTexts[index] : kDefaults[index];
}

// Relies on resetDriverRecord having zeroed the record; a text not set by these helpers stays
// empty.
void resetDriverTexts(DriverRecord& r) {
  setTexts(r.parameterTexts1024, {"0.0", "0.0", "0.0", "0.0", "0.0", "60.0", "0.0"});
  setText(r.efficiencyText, "90.0");
  setTexts(r.parameterTexts1112, {"0.0", "0.0"});
  setText(r.diameterText, "25.0");
  setTexts(r.parameterTexts1145,
           {"0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "1.00", "0.280", "1.280", "0.00393"});
  setText(r.parameterText1266, "Alnico 5");
  setText(r.parameterText1286, "8.0");
  setText(r.inputPowerText, "1.0");
  setTexts(r.parameterTexts1319, {"0.0", "0.0", "0.0", "0.0"});
  setText(r.parameterText1363, "Woofer");
  setText(r.parameterText1383, " ");
  setTexts(r.hbtTailTexts, {"48.0", "2650.0", "24.0", "10.00"});
  setTexts(r.parameterTexts1447, {"-3.20", "10000.0", "0.0", "5.10"});
  setTexts(r.importCorrectionTexts, {"0.0", "0.0"});
}

// The logarithmic and linear arrays get the same constants, so both grids start with the same flat
// curve. Curves not filled here keep the zeros from the memset.
void resetDriverCurves(DriverRecord& r) {
  std::fill(std::begin(r.logSplDb), std::end(r.logSplDb), 90.0f);
  std::fill(std::begin(r.logHbtRe), std::end(r.logHbtRe), 1.0f);
  std::fill(std::begin(r.linSplDb), std::end(r.linSplDb), 90.0f);
  std::fill(std::begin(r.linHbtRe), std::end(r.linHbtRe), 1.0f);
}

// Mixes fixed values with the current print settings and plot range, so a new driver record
// follows what the program is using at that moment.
void resetDriverSettings(DriverRecord& r) {
  r.dr.Sampling = kRate48000;
  r.dr.Buffer_Size = OV_Buffer_Size;
  r.hbtDistanceM = 1.0f;
  setText(r.reservedText2148288, "0.00");
  setTexts(r.enclosureTexts, {"80.0", "80.0", "22.5", "22.5", "22.5", "55.0", "55.0", "22.5", "55.0", "55.0"});
  r.micDistanceCm = 100.0f;
  setText(r.reservedText2148508, "0.0");
  setText(r.printScaleText, gPrintScaleText);
  r.printScalePercent = gPrintScalePercent;
  r.printLandscape = gPrintLandscape;
  setText(r.printOffsetXText, gPrintOffsetXText);
  setText(r.printOffsetYText, gPrintOffsetYText);
  setText(r.printColourCountText, gPrintColourCountText);
  setText(r.reservedText2148661, "0.00");
  setText(r.diffractionPlotLevelText, "90");
  setText(r.diffractionPlotStepText, "5");
  setTexts(r.reservedTexts2148786, {"1.0", "10", "0.5", "2", "1", "1", "0", "1", "2", "50", "0.2", "60.00"});
  const std::int32_t words2148920[5] = {1, 1, 1, 0, 0};
  std::memcpy(r.reserved2148920, words2148920, sizeof(words2148920));
  setTexts(r.reservedTexts2148940, {"10.00", "1.0"});
  // These hold the person's range only once applyPreferences has run; before that they are the
  // built-in defaults.
  r.plotRangeStart = gPlotRangeStart;
  r.plotRangeEnd = gPlotRangeEnd;
  setText(r.reservedText2148972, "0.00");
}

void resetDriverMeasurementSettings(DriverRecord& r) {
  // Slots 0, 1 and 2 take preference texts 0, 2 and 3. With the default texts that gives 1000.0,
  // 100.0 and 1000.0.
  setText(r.reservedTexts2149292[0], preferencesBandText(0));
  setText(r.reservedTexts2149292[1], preferencesBandText(2));
  setText(r.reservedTexts2149292[2], preferencesBandText(3));
  r.reserved2149328 = gMlsOutputLevel;

  // A never-saved baffle header: the driver-file writer replaces these with the live baffle.
  DriverBaffleHeader& baffle = r.baffleHeader;
  baffle.edgePointCount = 1;
  baffle.nodeCount = 2;
  baffle.edgeElementCount = 1;
  baffle.outlineState = 1.0f;
  // Entries 6 and 7 are placeholders that the next two calls replace with the current global
  // texts, so those calls must come after this one. The other entries repeat the defaults that
  // setDefaultPreferences gives mlsReservedTexts and processReservedTexts.
  setTexts(baffle.reservedTexts,
           {"180.0", "0.00", "6.10", "5.00", "4.00", "0.0", "0.0", "500.0", "121", "131", "151", "161", "0.0"});
  setText(baffle.reservedTexts[6], gMlsAddDbText);
  setText(baffle.reservedTexts[7], gMergeFrequencyText);
  setText(baffle.reservedText, "0.0");
  baffle.nodeCoordinates[0] = 12.0f;
  baffle.nodeCoordinates[1] = 12.0f;
  baffle.positions[0] = 10;
  baffle.positions[1] = 50000;

  // The measurement settings are copied from the globals, so they too reflect the applied
  // preferences.
  r.reserved2149604[0] = gMlsLengthIndex;
  r.reserved2149604[1] = gSplSmoothingIndex;
  r.reserved2149604[2] = gMlsWindowType;
  setText(r.reservedTexts2149616[0], gTimeWindowWidthText);
  setText(r.reservedTexts2149616[1], gPulseDelayText);
  setText(r.reservedText2149638, "0.0");
  r.reserved2149660[10] = 1;
  r.reserved2149660[13] = 1;
  r.reserved2149660[16] = gComplexSmoothingLevel;
  setText(r.reservedText4251148, "0.0");
}

}  // namespace

// The memset has to come first, since the helpers assign only what differs from zero and would
// otherwise be wiped. The result is always 0.
int resetDriverRecord(DriverRecord* record) {
  DriverRecord& r = *record;
  std::memset(&r, 0, sizeof(r));
  resetDriverTexts(r);
  resetDriverCurves(r);
  resetDriverSettings(r);
  resetDriverMeasurementSettings(r);
  // Fills the marker to its last byte and leaves no NUL, so it must be compared by length and not
  // read as a string.
  std::memset(r.marker, '#', sizeof(r.marker));
  return 0;
}

// Resets only the settings part; the rest of the project record is left as it was. Device and mode
// choices come from the globals, so preferences should be applied beforehand.
int resetProjectSettings(ProjectRecord* project) {
  ProjectSettings& s = project->settings;
  std::memset(&s, 0, sizeof(s));
  s.OV_Sampling = kRate48000;
  s.systemConfiguration = kConfigStereo;
  s.reserved5256 = 1;
  s.volumePosition = 9;
  s.bassMode = gBassMode;
  s.wideWindow = gWideWindow;
  s.inputMode = gInputMode;
  s.outputMode = gOutputMode;
  s.capture24Bit = gCapture24Bit;
  s.captureDeviceIndex = gCaptureEndpointIndex;
  s.renderDeviceIndex = gRenderEndpointIndex;
  s.spareDeviceIndex = gSpareDeviceIndex;
  setTexts(s.portAssignments,
           {"3", "4", "5", "6", "7", "8", "9", "10", "1", "2", "1", "2", "0", "0", "0", "0", "0", "0", "0", "0"});
  s.bufferSizeIndex = OV_Buffer_Size;
  s.qlmGain = 0.5f;
  for (IrWindowSetting& window : s.irWindows) {
    window.windowLength = 256;
    window.windowType = 6;  // Hanning
  }
  // The accessor returns something assignable, so this call stores the method; it must follow the
  // memset, as the other assignments do.
  s.irOptimizationMethod() = gIrOptimizationMethod;
  return 0;
}

void clearPlaylist(Playlist* playlist) {
  std::memset(playlist, 0, sizeof(*playlist));
  // The six texts become a single space, not an empty string, so a test for an unused song has to
  // expect " ".
  for (SongRecord& song : playlist->songs) {
    setText(song.title, " ");
    setText(song.length, " ");
    setText(song.size, " ");
    setText(song.type, " ");
    setText(song.bitRate, " ");
    setText(song.path, " ");
  }
}

// Resets the baffle record and the separate node and edge globals together, because both describe
// the same outline. gBaffleSetup must point at a record.
void resetBaffleSetup() {
  BaffleSetup& b = *gBaffleSetup;
  std::memset(&b, 0, sizeof(b));
  setText(b.rasterText, "1.0");
  setText(b.editModeText, "1");
  b.editMode = kBaffleMove;
  b.insertAfter = 1;
  // Every slot gets common values first. Slot 0 is then replaced whole, while slots 1 to 3 change
  // only x and y and keep the rest from this loop.
  for (DriverSlot& slot : b.drivers) slot = {1.0f, 1.0f, 1.0f, 0};
  b.drivers[0] = {40.0f, 40.0f, 0.0f, 1};
  b.drivers[1].x = 45.0f;
  b.drivers[1].y = 50.0f;
  b.drivers[2].x = 40.0f;
  b.drivers[2].y = 45.0f;
  b.drivers[3].x = 35.0f;
  b.drivers[3].y = 40.0f;

  gEdgeElementCount = 0;
  // An 80 by 80 square whose fifth point repeats the first to close the outline. Five points are
  // written although the counts below say 4, so the arrays need room for count + 1.
  constexpr float kSquare[5][2] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    gBaffleNodePoints[i].x = kSquare[i][0];
    gBaffleNodePoints[i].y = kSquare[i][1];
    gEdgePoints[i].spare[1] = 0.0f;
  }
  gEdgePointCount = 4;
  b.nodeCount = 4;
  // The <= takes in the closing point, so indices 0 to 4 are copied. The cast drops fractions,
  // which loses nothing for these whole-number corners.
  for (int i = 0; i <= b.nodeCount; ++i) {
    b.nodes[i].x = static_cast<std::int32_t>(gBaffleNodePoints[i].x);
    b.nodes[i].y = static_cast<std::int32_t>(gBaffleNodePoints[i].y);
  }
  b.outlineState = 2;
  // The centre of the 80 by 80 square, so it should move if the default outline changes.
  b.micX = 40.0f;
  b.micY = 40.0f;
}
