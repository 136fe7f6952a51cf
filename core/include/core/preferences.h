// The preferences record behind `gPreferences` and the globals that mirror its fields.
// At start-up the defaults are written, the file is read over them, sanitised and applied to
// the mirrors; at exit the mirrors are gathered back and the record is written.
#pragma once

#include <span>

#include "core/file_image.h"
#include "core/preferences_record.h"

inline constexpr const char* kPreferencesFileName = "OV_Preferences.pre";
inline constexpr int kMaxEndpoints = 100;         // rows of the endpoint lists
inline constexpr int kPlotRangeStartDefault = 3;  // 10 Hz
inline constexpr int kPlotRangeEndDefault = 6;    // 50 kHz

// ---- Mirrors (initial values are the record's defaults, except gCapture24Bit = 1) -------------

extern int gPlotRangeStart;             // `PlotRangeStart` 0..7
extern int gPlotRangeEnd;               // `PlotRangeEnd` 0..7
extern int gEditedPenFlags[kPenCount];  // one-hot: the pen the colour editors edit
extern PenStyle gPenTable[kPenCount];
extern WindowRect gWindowRects[kWindowRectCount];
extern int gCurveFamilyVisible[kCurveFamilyCount];  // 1 = family selected for plotting
extern int gMlsDataPolarity;
extern int gMlsReferencePolarity;
extern int gOutputMode;  // `OutputMode`
extern int gInputMode;   // `InputMode`
extern int gCaptureEndpointIndex;
extern int gRenderEndpointIndex;
extern int gSpareDeviceIndex;
extern int gCapture24Bit;  // 1 = 24 valid bits in 32, 0 = 16-bit
extern int gWasapiDebugMode;
extern char gMlsOutputDelayText[11];
extern char gSpeedOfSoundText[11];
extern int gMlsOutputLevel;
extern int gMlsRateIndex;
extern char gMlsAddDbText[11];
extern char gMergeFrequencyText[11];
extern int gUseSavedBuffer;
extern int gUseMikeCal;
extern int gUsePreampCal;
extern int gMlsLengthIndex;
extern int gSplSmoothingIndex;
extern int gMlsWindowType;
extern int gPreEmphasisBothChannels;
extern int gDelayRead;
extern char gPreEmphasisText[11];
extern char gTimeWindowWidthText[11];
extern char gTimeWindowMsText[11];
extern char gPulseDelayText[11];
extern char gDelayReadText[11];
extern int gImpulseZoomIndex;
extern int gComplexSmoothingLevel;
extern int gShowWindowShape;
extern int gShowPhase;
extern char gCopyMasterTargetText[5];
extern char gAddDbAmountText[10];
extern char gAddDbTargetText[5];
extern char gAddDelayAmountText[10];
extern char gAddDelayTargetText[5];
extern char gMergeSourceAText[5];
extern char gMergeSourceBText[5];
extern char gAddDiffractionTargetText[5];

// Default window positions, also the initial value of gWindowRects.
extern const WindowRect kDefaultWindowRects[kWindowRectCount];
// Default pen table, also the initial value of gPenTable.
extern const PenStyle kDefaultPens[kPenCount];

// ---- Operations ---------------------------------------------------------------------------------

// Writes the defaults into `record` (zero bytes first), resets gWindowRects to the defaults and
// copies the mirrors' current values into their fields. Returns 0.
int setDefaultPreferences(PreferencesRecord* record);

// Makes a record read from a file safe to use: every text slot ends in a NUL, every enumerated
// field lies in its range (else takes its default), the MLS rate index above 3 is reduced by 4,
// the edited-pen flags are one-hot or empty and the window rectangles are clamped to the
// usable screen (when it is known).
void sanitizePreferences(PreferencesRecord& record);

// Copies every mirrored field of `gPreferences` into its global; sanitises the record first.
void applyPreferences();

// Clamps gWindowRects to the usable screen, then copies every mirror into `gPreferences`.
void gatherPreferences();

// Clamps one remembered rectangle to a usable screen of `width` x `height` pixels: negative
// positions become 0, negative sizes 50, positions beyond the screen 0, sizes beyond it the
// screen's. With an unknown (non-positive) screen only the first two rules apply.
void clampWindowRect(WindowRect& rect, int width, int height);

// Reads up to one record from `path` over `record` (a shorter file replaces only its own length).
[[nodiscard]] ImageReadResult readPreferencesImage(const char* path, PreferencesRecord& record);

// Writes the record to `path` through a temporary file renamed over it; false when any step
// failed, in which case a previous file at `path` is unchanged.
[[nodiscard]] bool writePreferencesImage(const char* path, const PreferencesRecord& record);
