// The preferences record: defaults, sanitising a file's image, mirroring it into the globals
// and gathering the globals back.
//
// The mirrored fields are described once, in the tables below, so the default, apply and
// gather directions cannot drift apart. Every enumerated field carries its accepted range and
// the value that replaces anything outside it: a foreign or damaged file can never leave an
// index that a table lookup or a loop bound would trust.
#include "core/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/shared.h"
#include "core/text_slot.h"

// ---- Mirror definitions -------------------------------------------------------------------------

const PenStyle kDefaultPens[kPenCount] = {
    {142, 185, 210, 1, 1},  // Dialogue Box Background
    {196, 0, 0, 1, 1},      // Filter SPL Curve
    {0, 164, 0, 1, 1},      // Driver SPL Curve
    {0, 0, 196, 1, 1},      // HBT SPL Curve
    {196, 0, 196, 1, 1},    // SPL Corrected Curve
    {96, 0, 0, 1, 1},       // Filter Phase Curve
    {128, 128, 0, 1, 1},    // Driver Phase Curve
    {0, 196, 255, 1, 1},    // HBT Phase Curve
    {228, 128, 0, 1, 1},    // Phase Corrected Curve
    {0, 128, 128, 1, 1},    // System SPL Corrected
    {128, 128, 128, 1, 1},  // System Phase Corrected
    {128, 228, 0, 1, 1},    // HBT + Filter SPL Curve
    {76, 154, 255, 1, 1},   // Equalized Room SPL
    {196, 196, 196, 1, 1},  // Room EQ Curve SPL
    {0, 0, 0, 1, 1},        // Room EQ Phase
    {0, 164, 0, 1, 1},      // HBT + Filter Phase Curve
    {164, 0, 0, 1, 1},      // Excess Group Delay
    {0, 0, 164, 1, 1},      // MLS In
    {128, 128, 128, 1, 1},  // MLS Ref
};

// The table is copied whole into the globals and the record, so an entry's position is its stored
// index. The all-zero entries at the end pass clampWindowRect unchanged, because it replaces
// negative sizes but not zero ones.
const WindowRect kDefaultWindowRects[kWindowRectCount] = {
    {0, 0, 900, 500},     {150, 450, 820, 230}, {0, 0, 900, 500},     {0, 0, 1016, 720},    {0, 0, 675, 455},
    {0, 460, 675, 255},   {660, 60, 355, 652},  {0, 0, 900, 500},     {10, 10, 1000, 800},  {450, 440, 900, 20},
    {10, 10, 800, 800},   {500, 450, 600, 20},  {10, 10, 800, 800},   {500, 400, 600, 20},  {50, 100, 300, 600},
    {0, 290, 600, 200},   {0, 290, 800, 400},   {0, 290, 600, 300},   {0, 290, 800, 400},   {10, 10, 800, 800},
    {500, 400, 600, 500}, {10, 400, 600, 300},  {10, 400, 600, 300},  {10, 10, 800, 800},   {500, 400, 600, 500},
    {550, 0, 460, 360},   {0, 0, 460, 360},     {0, 345, 460, 360},   {550, 345, 460, 360}, {300, 150, 460, 360},
    {530, 370, 600, 500}, {0, 0, 900, 600},     {200, 450, 600, 300}, {0, 0, 650, 350},     {0, 360, 650, 350},
    {700, 50, 500, 300},  {0, 0, 650, 350},     {0, 360, 650, 350},   {700, 50, 500, 300},  {0, 0, 750, 350},
    {0, 360, 750, 350},   {800, 50, 500, 300},  {0, 0, 650, 350},     {0, 360, 650, 350},   {700, 40, 500, 300},
    {560, 0, 400, 300},   {0, 330, 650, 370},   {0, 0, 550, 300},     {700, 200, 500, 300}, {10, 10, 400, 300},
    {200, 10, 650, 370},  {100, 10, 650, 370},  {100, 10, 650, 370},  {100, 10, 250, 250},  {100, 10, 250, 250},
    {480, 10, 450, 350},  {850, 50, 460, 360},  {10, 10, 450, 350},   {10, 370, 500, 500},  {100, 350, 300, 250},
    {100, 350, 300, 250}, {400, 350, 300, 250}, {350, 50, 850, 350},  {350, 50, 850, 650},  {100, 100, 300, 250},
    {100, 100, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250},
    {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250},
    {400, 350, 300, 250}, {400, 350, 300, 250}, {400, 350, 300, 250}, {0, 0, 0, 0},         {0, 0, 0, 0},
    {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},
    {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},
};

// The initial values of the mirrored globals below also serve as the record's defaults:
// setDefaultPreferences reads the globals, not constants. Called after applyPreferences, it would
// therefore store the applied values instead of these.
int gPlotRangeStart = kPlotRangeStartDefault;
int gPlotRangeEnd = kPlotRangeEndDefault;
// One pen is selected, at index 1, the same state that sanitizeEditedPenFlags falls back to.
int gEditedPenFlags[kPenCount] = {0, 1};
PenStyle gPenTable[kPenCount];              // set from kDefaultPens before first use
WindowRect gWindowRects[kWindowRectCount];  // set from kDefaultWindowRects before first use
// Indexed by family number. The record keeps the same flags in another order, so copies between
// the two go through familyOfStoredFlag.
int gCurveFamilyVisible[kCurveFamilyCount] = {};
int gMlsDataPolarity = 1;
int gMlsReferencePolarity = 1;
int gOutputMode = kOutputs16;
int gInputMode = kInputs1To2;
int gCaptureEndpointIndex = 0;
int gRenderEndpointIndex = 0;
int gSpareDeviceIndex = 0;
// Starts at 1, while the fallback in kIntMirrors is 0, so an invalid stored value does not bring
// this initial value back.
int gCapture24Bit = 1;
int gWasapiDebugMode = 0;
// The length of each mirrored text must equal that of its slot in the record, since copyText moves
// the slot's full size in both directions. A shorter array here would be overrun.
char gMlsOutputDelayText[11] = "200";
char gSpeedOfSoundText[11] = "344.00";
int gMlsOutputLevel = 10;
// Holds the newer numbering; reduceMlsRateIndex is applied to it before it is copied into a
// record.
int gMlsRateIndex = kRate48000;
char gMlsAddDbText[11] = "0.0";
char gMergeFrequencyText[11] = "500.0";
int gUseSavedBuffer = 0;
int gUseMikeCal = 1;
int gUsePreampCal = 1;
int gMlsLengthIndex = 2;
int gSplSmoothingIndex = 2;
int gMlsWindowType = 1;
int gPreEmphasisBothChannels = 1;
int gDelayRead = 0;
char gPreEmphasisText[11] = "0.0";
char gTimeWindowWidthText[11] = "30000";
char gTimeWindowMsText[11] = "";
char gPulseDelayText[11] = "0.0";
char gDelayReadText[11] = "2.00";
int gImpulseZoomIndex = 0;
int gComplexSmoothingLevel = 1;
int gShowWindowShape = 0;
int gShowPhase = 0;
char gCopyMasterTargetText[5] = "5";
char gAddDbAmountText[10] = "0.00";
char gAddDbTargetText[5] = "5";
char gAddDelayAmountText[10] = "0.00";
char gAddDelayTargetText[5] = "5";
char gMergeSourceAText[5] = "4";
char gMergeSourceBText[5] = "5";
char gAddDiffractionTargetText[5] = "5";

namespace {

// The pen table and the window rectangles start as their defaults; copying them here keeps
// each table in one place.
const bool gInitialTablesCopied = [] {
  // This runs during start-up initialisation and the tables hold zeros until then. The order
  // between source files is not defined, so an initialiser elsewhere cannot count on finding the
  // defaults here.
  std::memcpy(gPenTable, kDefaultPens, sizeof(gPenTable));
  std::memcpy(gWindowRects, kDefaultWindowRects, sizeof(gWindowRects));
  return true;
}();

enum class Rule { Range, Sign };  // Sign: only +1 and -1 are valid

// Ties one integer field of the record to its global. Because the field is a pointer to member,
// one row serves every direction: global to record for defaults and gathering, record to global
// for applying, and the record alone for sanitising.
struct IntMirror {
  std::int32_t PreferencesRecord::*field;
  int* global;
  Rule rule;
  // Both bounds are inclusive. For Rule::Sign they are not consulted, because isValid returns
  // before reading them.
  int minValue;
  int maxValue;
  int fallback;  // replaces a value outside minValue..maxValue
};

// A row here is all a new integer setting needs to be defaulted, checked, applied and gathered.
// Counts appear as count - 1 because the upper bound is itself accepted, and each fallback must
// satisfy its own rule, since it is stored without a second check.
constexpr IntMirror kIntMirrors[] = {
    {&PreferencesRecord::plotRangeStart, &gPlotRangeStart, Rule::Range, 0, kPlotRangeCount - 1, kPlotRangeStartDefault},
    {&PreferencesRecord::plotRangeEnd, &gPlotRangeEnd, Rule::Range, 0, kPlotRangeCount - 1, kPlotRangeEndDefault},
    {&PreferencesRecord::mlsDataPolarity, &gMlsDataPolarity, Rule::Sign, -1, 1, 1},
    {&PreferencesRecord::mlsReferencePolarity, &gMlsReferencePolarity, Rule::Sign, -1, 1, 1},
    {&PreferencesRecord::outputMode, &gOutputMode, Rule::Range, 0, kOutputModeCount - 1, kOutputs16},
    {&PreferencesRecord::inputMode, &gInputMode, Rule::Range, 0, kInputModeCount - 1, kInputs1To2},
    {&PreferencesRecord::captureDeviceIndex, &gCaptureEndpointIndex, Rule::Range, 0, kMaxEndpoints - 1, 0},
    {&PreferencesRecord::renderDeviceIndex, &gRenderEndpointIndex, Rule::Range, 0, kMaxEndpoints - 1, 0},
    {&PreferencesRecord::spareDeviceIndex, &gSpareDeviceIndex, Rule::Range, 0, kMaxEndpoints - 1, 0},
    {&PreferencesRecord::capture24Bit, &gCapture24Bit, Rule::Range, 0, 1, 0},
    {&PreferencesRecord::wasapiDebugMode, &gWasapiDebugMode, Rule::Range, 0, 1, 0},
    {&PreferencesRecord::mlsOutputLevel, &gMlsOutputLevel, Rule::Range, 0, 100, 10},
    {&PreferencesRecord::mlsRateIndex, &gMlsRateIndex, Rule::Range, 0, kSampleRateCount - 1, kRate48000},
    {&PreferencesRecord::useSavedBuffer, &gUseSavedBuffer, Rule::Range, 0, 1, 0},
    {&PreferencesRecord::useMikeCal, &gUseMikeCal, Rule::Range, 0, 1, 1},
    {&PreferencesRecord::usePreampCal, &gUsePreampCal, Rule::Range, 0, 1, 1},
    {&PreferencesRecord::mlsLengthIndex, &gMlsLengthIndex, Rule::Range, 0, 5, 2},
    {&PreferencesRecord::splSmoothingIndex, &gSplSmoothingIndex, Rule::Range, 0, 5, 2},
    {&PreferencesRecord::mlsWindowType, &gMlsWindowType, Rule::Range, 0, 9, 1},
    {&PreferencesRecord::preEmphasisBothChannels, &gPreEmphasisBothChannels, Rule::Range, 0, 1, 1},
    {&PreferencesRecord::delayRead, &gDelayRead, Rule::Range, 0, 1, 0},
    {&PreferencesRecord::impulseZoomIndex, &gImpulseZoomIndex, Rule::Range, 0, 6, 0},
    {&PreferencesRecord::complexSmoothingLevel, &gComplexSmoothingLevel, Rule::Range, 0, 8, 1},
    {&PreferencesRecord::showWindowShape, &gShowWindowShape, Rule::Range, 0, 1, 0},
    {&PreferencesRecord::showPhase, &gShowPhase, Rule::Range, 0, 1, 0},
};

// Uses a byte offset instead of a pointer to member because the slots have different lengths, and
// char arrays of different lengths are different types that could not share one table column.
struct TextMirror {
  std::size_t offset;  // of the slot in the record
  char* global;        // a global text of the same size
  // Includes the byte for the NUL, so a slot of 11 carries at most 10 characters.
  std::size_t size;
};

// Offset and size both come from the one field name, so they cannot disagree. The length of the
// global is not compared, so it has to be kept equal by hand.
#define PREFERENCES_TEXT(field, global) \
  { offsetof(PreferencesRecord, field), global, sizeof(PreferencesRecord::field) }

// Only texts with a global belong here. Those that live in the record alone, such as
// lastDriverPath or profilePaths, are left untouched by applying apart from their terminator, and
// gathering does not write them at all.
constexpr TextMirror kTextMirrors[] = {
    PREFERENCES_TEXT(mlsOutputDelayText, gMlsOutputDelayText),
    PREFERENCES_TEXT(speedOfSoundText, gSpeedOfSoundText),
    PREFERENCES_TEXT(mlsAddDbText, gMlsAddDbText),
    PREFERENCES_TEXT(mergeFrequencyText, gMergeFrequencyText),
    PREFERENCES_TEXT(preEmphasisText, gPreEmphasisText),
    PREFERENCES_TEXT(timeWindowWidthText, gTimeWindowWidthText),
    PREFERENCES_TEXT(timeWindowMsText, gTimeWindowMsText),
    PREFERENCES_TEXT(pulseDelayText, gPulseDelayText),
    PREFERENCES_TEXT(delayReadText, gDelayReadText),
    PREFERENCES_TEXT(copyMasterTargetText, gCopyMasterTargetText),
    PREFERENCES_TEXT(addDbAmountText, gAddDbAmountText),
    PREFERENCES_TEXT(addDbTargetText, gAddDbTargetText),
    PREFERENCES_TEXT(addDelayAmountText, gAddDelayAmountText),
    PREFERENCES_TEXT(addDelayTargetText, gAddDelayTargetText),
    PREFERENCES_TEXT(mergeSourceAText, gMergeSourceAText),
    PREFERENCES_TEXT(mergeSourceBText, gMergeSourceBText),
    PREFERENCES_TEXT(addDiffractionTargetText, gAddDiffractionTargetText),
};
#undef PREFERENCES_TEXT

// Every text slot of the record (slot size, number of consecutive slots), mirrored or not.
struct TextSlots {
  std::size_t offset;
  std::size_t size;
  // Slots follow one another without a gap, so slot i starts at offset + i * size.
  std::size_t count;
};

// The count is derived from the field's total size: a field of 44 bytes with slots of 11 gives 4,
// and a single text gives 1. The size passed in must divide the field exactly.
#define PREFERENCES_SLOTS(field, size) \
  { offsetof(PreferencesRecord, field), size, sizeof(PreferencesRecord::field) / (size) }

// Covers unmirrored texts too, because sanitizePreferences must terminate each one before it is
// read as a string. A new text field needs an entry here even when it has no global.
constexpr TextSlots kTextSlots[] = {
    PREFERENCES_SLOTS(reservedText620, 11),        PREFERENCES_SLOTS(reservedText631, 11),
    PREFERENCES_SLOTS(mlsOutputDelayText, 11),     PREFERENCES_SLOTS(speedOfSoundText, 11),
    PREFERENCES_SLOTS(reservedText664, 11),        PREFERENCES_SLOTS(lastDriverPath, kPathSize),
    PREFERENCES_SLOTS(lastProjectPath, kPathSize), PREFERENCES_SLOTS(reservedText4771, 21),
    PREFERENCES_SLOTS(mikeCalFileName, kPathSize), PREFERENCES_SLOTS(preampCalFileName, kPathSize),
    PREFERENCES_SLOTS(mlsBandTexts, 11),           PREFERENCES_SLOTS(mlsReservedTexts, 11),
    PREFERENCES_SLOTS(mlsAddDbText, 11),           PREFERENCES_SLOTS(mergeFrequencyText, 11),
    PREFERENCES_SLOTS(processReservedTexts, 11),   PREFERENCES_SLOTS(preEmphasisText, 11),
    PREFERENCES_SLOTS(timeWindowWidthText, 11),    PREFERENCES_SLOTS(timeWindowMsText, 11),
    PREFERENCES_SLOTS(pulseDelayText, 11),         PREFERENCES_SLOTS(delayReadText, 11),
    PREFERENCES_SLOTS(copyMasterTargetText, 5),    PREFERENCES_SLOTS(addDbAmountText, 10),
    PREFERENCES_SLOTS(addDbTargetText, 5),         PREFERENCES_SLOTS(addDelayAmountText, 10),
    PREFERENCES_SLOTS(addDelayTargetText, 5),      PREFERENCES_SLOTS(mergeSourceAText, 5),
    PREFERENCES_SLOTS(mergeSourceBText, 5),        PREFERENCES_SLOTS(addDiffractionTargetText, 5),
    PREFERENCES_SLOTS(profilePaths, kPathSize),
};
#undef PREFERENCES_SLOTS

// The offset counts bytes from the start of the record, which is why the record is viewed as char
// before adding. The returned pointer is writable and lasts as long as the record.
char* slotAt(PreferencesRecord& record, std::size_t offset) { return reinterpret_cast<char*>(&record) + offset; }

// Copies a whole text slot and guarantees the copy ends in a NUL.
void copyText(char* destination, const char* source, std::size_t size) {
  // Moves size - 1 bytes whatever they hold, not stopping at a NUL, so both buffers must be that
  // long. A size of 0 would wrap around to a huge length.
  std::memcpy(destination, source, size - 1);
  destination[size - 1] = '\0';
}

bool isValid(const IntMirror& mirror, int value) {
  // Needs its own rule because 0 lies between -1 and 1 and would pass the range test below,
  // although it is no valid sign.
  if (mirror.rule == Rule::Sign) return value == 1 || value == -1;
  return value >= mirror.minValue && value <= mirror.maxValue;
}

// The MLS measurement keeps an older rate numbering in which 4..7 meant 0..3.
int reduceMlsRateIndex(int index) { return index > 3 ? index - 4 : index; }

// Stored order of the curve-family flags: families 8..11, then 4..7, then 0..3.
int familyOfStoredFlag(int stored) {
  // The mapping is its own inverse, swapping the outer groups: 0 gives 8, 8 gives 0 and 5 stays 5.
  // It holds for indices 0 to 11; a larger count of families would need a new mapping.
  if (stored < 4) return stored + 8;
  if (stored < 8) return stored;
  return stored - 8;
}

// The array must hold kWindowRectCount entries. The screen size should be set beforehand, since
// without it only negative values are corrected.
void clampAllWindowRects(WindowRect* rects) {
  for (int i = 0; i < kWindowRectCount; ++i) clampWindowRect(rects[i], gUsableScreenWidth, gUsableScreenHeight);
}

// Accepts flags that are all 0 or contain a single 1. Anything else discards the whole selection
// and marks index 1 alone: two flags set to 1 are each valid, but selected reaches 2, so both give
// way to the default.
void sanitizeEditedPenFlags(std::int32_t (&flags)[kPersistedPenFlags]) {
  int selected = 0;
  bool valid = true;
  for (std::int32_t flag : flags) {
    if (flag != 0 && flag != 1) valid = false;
    selected += flag == 1;
  }
  if (valid && selected <= 1) return;
  std::fill(std::begin(flags), std::end(flags), 0);
  flags[1] = 1;
}

// Colours and thickness are amounts, so they move to the nearest bound: 300 becomes 255 and a
// thickness of 0 becomes 1. The type is a choice with no meaningful nearest value, so anything
// outside 0..3 becomes 1.
void sanitizePen(PenStyle& pen) {
  pen.red = std::clamp(pen.red, 0, 255);
  pen.green = std::clamp(pen.green, 0, 255);
  pen.blue = std::clamp(pen.blue, 0, 255);
  pen.thickness = std::clamp(pen.thickness, 1, 4);
  if (pen.type < 0 || pen.type > 3) pen.type = 1;
}

void sanitizeImportColumnFormat(std::int32_t (&format)[kImportColumnWords]) {
  // The same seven values as importFormat in setDefaultPreferences; a change to one has to be made
  // in both.
  constexpr std::int32_t kDefaults[kImportColumnWords] = {1, 1, 1, 0, 0, 0, 3};
  // The first five words are flags, each repaired on its own, so one bad word does not reset its
  // neighbours.
  for (int column = 0; column < 5; ++column)
    if (format[column] != 0 && format[column] != 1) format[column] = kDefaults[column];
  // Any value from 0 up is accepted for this word, whereas the next must lie in 2..5 and otherwise
  // becomes 3.
  if (format[5] < 0) format[5] = 0;
  if (format[6] < 2 || format[6] > 5) format[6] = kDefaults[6];
}

}  // namespace

void clampWindowRect(WindowRect& rect, int width, int height) {
  if (rect.x < 0) rect.x = 0;
  if (rect.y < 0) rect.y = 0;
  // A negative size becomes 50, not 0, so that the window keeps a visible extent. A size of
  // exactly 0 is left alone.
  if (rect.width < 0) rect.width = 50;
  if (rect.height < 0) rect.height = 50;
  // Without a usable screen size the upper limits are skipped; comparing against 0 would shrink
  // every window to nothing.
  if (width <= 0 || height <= 0) return;
  // Position and size are limited separately. On a 1920 wide screen an x of 2500 returns to 0 and
  // a width of 3000 becomes 1920, while an x of 100 with a width of 1900 stays.
  if (rect.x > width) rect.x = 0;
  if (rect.y > height) rect.y = 0;
  if (rect.width > width) rect.width = width;
  if (rect.height > height) rect.height = height;
}

// Fills the record mostly from the current globals. It also changes two of them: gWindowRects goes
// back to the default table and gMlsRateIndex is reduced. The result is always 0.
int setDefaultPreferences(PreferencesRecord* record) {
  PreferencesRecord& r = *record;
  // Everything not assigned below stays 0, and texts not assigned stay empty.
  std::memset(&r, 0, sizeof(r));

  std::memcpy(gWindowRects, kDefaultWindowRects, sizeof(gWindowRects));
  std::memcpy(r.windowRects, gWindowRects, sizeof(r.windowRects));
  // Must come before the loop, which copies the global as it stands. An index of 5 becomes 1 in
  // the global and then in the record.
  gMlsRateIndex = reduceMlsRateIndex(gMlsRateIndex);
  for (const IntMirror& m : kIntMirrors) r.*m.field = *m.global;
  for (const TextMirror& m : kTextMirrors) copyText(slotAt(r, m.offset), m.global, m.size);
  // The size is that of the record's array, so only the first kPersistedPenFlags flags are stored.
  std::memcpy(r.editedPenFlags, gEditedPenFlags, sizeof(r.editedPenFlags));
  std::memcpy(r.pens, gPenTable, sizeof(r.pens));
  for (int stored = 0; stored < kCurveFamilyCount; ++stored)
    r.curveFamilyFlags[stored] = gCurveFamilyVisible[familyOfStoredFlag(stored)];
  // The file default is 16-bit capture although the running default is 24-bit: a first run
  // without a file captures 24-bit, an empty file applies 16-bit.
  r.capture24Bit = 0;

  // Has to pass sanitizeImportColumnFormat unchanged, or a fresh record would be altered the first
  // time it is applied.
  const std::int32_t importFormat[kImportColumnWords] = {1, 1, 1, 0, 0, 0, 3};
  std::memcpy(r.importColumnFormat, importFormat, sizeof(importFormat));
  setText(r.reservedText620, "0.0");
  setText(r.reservedText631, "0.0");
  setText(r.reservedText664, "10");
  setText(r.lastDriverPath, "**");
  setText(r.lastProjectPath, "**");
  setText(r.reservedText4771, "0.0");
  const std::int32_t reserved4840[5] = {2, 0, 2, 0, 0};
  std::memcpy(r.reserved4840, reserved4840, sizeof(reserved4840));
  // preferencesBandText repeats these four texts for use while gPreferences is null, so the two
  // lists have to stay equal.
  setTexts(r.mlsBandTexts, {"1000.0", "4000.0", "100.0", "1000.0"});
  r.mlsReservedWords[0] = 2;
  r.mlsReservedWords[1] = 1;
  r.mlsReservedFloat = 1.0f;
  setTexts(r.mlsReservedTexts, {"180.0", "0.00", "6.10", "5.00", "4.00", "0.0"});
  setTexts(r.processReservedTexts, {"121", "131", "151", "161", "0.0"});
  r.reserved42780[2] = 1;
  return 0;
}

// Repairs the record in place, field by field: a bad field takes its own replacement while the
// good ones survive, and the caller is not told that anything changed. Running it again on the
// result changes nothing as long as the screen size is the same and the rate index is already
// below 4.
void sanitizePreferences(PreferencesRecord& record) {
  // Overwrites the last byte of each slot, so a text of 11 characters in a slot of 11 loses its
  // final one and a properly terminated text is unaffected.
  for (const TextSlots& slots : kTextSlots)
    for (std::size_t i = 0; i < slots.count; ++i) slotAt(record, slots.offset + i * slots.size)[slots.size - 1] = '\0';

  // Must precede the range check. An index of 6 in the older numbering means 2; checked first, it
  // would be judged as 6 and could be replaced by the default.
  record.mlsRateIndex = reduceMlsRateIndex(record.mlsRateIndex);
  for (const IntMirror& m : kIntMirrors)
    if (!isValid(m, record.*m.field)) record.*m.field = m.fallback;

  sanitizeEditedPenFlags(record.editedPenFlags);
  for (PenStyle& pen : record.pens) sanitizePen(pen);
  sanitizeImportColumnFormat(record.importColumnFormat);
  // Each flag is judged alone and any number of families may be visible, unlike the pen flags,
  // where at most one may be set.
  for (std::int32_t& flag : record.curveFamilyFlags)
    if (flag != 0 && flag != 1) flag = 0;
  // NaN and infinity would spread through any arithmetic that used the delay. Finite values,
  // negative ones included, are kept.
  if (!std::isfinite(record.delayReadMs)) record.delayReadMs = 0.0f;
  clampAllWindowRects(record.windowRects);
}

// Needs gPreferences to point at a record. Sanitising that record first means no out-of-range
// index reaches a global, and leaves the record and the globals in agreement.
void applyPreferences() {
  PreferencesRecord& r = *gPreferences;
  sanitizePreferences(r);
  for (const IntMirror& m : kIntMirrors) *m.global = r.*m.field;
  for (const TextMirror& m : kTextMirrors) copyText(m.global, slotAt(r, m.offset), m.size);
  std::memcpy(gWindowRects, r.windowRects, sizeof(gWindowRects));
  std::memcpy(gPenTable, r.pens, sizeof(gPenTable));
  // Clears the whole global array first, because the record covers only kPersistedPenFlags entries
  // and the copy would leave older flags standing in any beyond them.
  std::fill(std::begin(gEditedPenFlags), std::end(gEditedPenFlags), 0);
  std::memcpy(gEditedPenFlags, r.editedPenFlags, sizeof(r.editedPenFlags));
  for (int stored = 0; stored < kCurveFamilyCount; ++stored)
    gCurveFamilyVisible[familyOfStoredFlag(stored)] = r.curveFamilyFlags[stored];
}

// The reverse of applyPreferences, to be run before the record is written so that it carries the
// current settings. Apart from the rectangles and the rate index, values are stored as they stand
// and are checked when the record is next applied.
void gatherPreferences() {
  PreferencesRecord& r = *gPreferences;
  // Works on the live rectangles, so the running program sees the corrected values as well as the
  // record.
  clampAllWindowRects(gWindowRects);
  std::memcpy(r.windowRects, gWindowRects, sizeof(r.windowRects));
  gMlsRateIndex = reduceMlsRateIndex(gMlsRateIndex);
  for (const IntMirror& m : kIntMirrors) r.*m.field = *m.global;
  for (const TextMirror& m : kTextMirrors) copyText(slotAt(r, m.offset), m.global, m.size);
  std::memcpy(r.pens, gPenTable, sizeof(r.pens));
  // Only the persisted flags are kept. A selection beyond them would be stored as all zeros, which
  // sanitizeEditedPenFlags accepts as no selection.
  std::memcpy(r.editedPenFlags, gEditedPenFlags, sizeof(r.editedPenFlags));
  for (int stored = 0; stored < kCurveFamilyCount; ++stored)
    r.curveFamilyFlags[stored] = gCurveFamilyVisible[familyOfStoredFlag(stored)];
}

// Puts the file's bytes into the record without checking any value, so the record must go through
// sanitizePreferences before use. loadPreferencesFile passes a scratch copy, so that an incomplete
// read leaves gPreferences untouched.
ImageReadResult readPreferencesImage(const char* path, PreferencesRecord& record) {
  return readFileImagePrefix(path, recordBytes(record));
}

// The record's memory layout is the file format. Adding or resizing a field changes the size that
// damageOf expects, and existing files would then be treated as damaged. After a false return
// savePreferencesFile reads errno, so nothing that could alter it may be added behind the write.
bool writePreferencesImage(const char* path, const PreferencesRecord& record) {
  return writeFileImageAtomically(path, recordBytes(record));
}
