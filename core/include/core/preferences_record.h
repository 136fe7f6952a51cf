// The preferences record: every setting that outlives a run and is not a project's, byte for
// byte the file "OV_Preferences.pre" of 63,432 bytes in the start directory.
#pragma once

#include "core/record_types.h"

// Fixes the byte layout of the saved settings, so that the struct in memory and the file on disk
// are the same image and no field is parsed or converted. At start-up defaults go in first, the
// file is read over them, and the values are sanitised before they are copied to the global
// mirrors; at exit the mirrors are gathered back before the image is written. Reserved fields hold
// the gaps open, and the assertions at the end pin the size and the field positions. The constants
// here are array lengths within that image, so changing one moves the fields after it.
inline constexpr int kPenCount = 19;
// Shorter than kPenCount, so a copy between these flags and the 19-entry gEditedPenFlags must stop
// at 15. With pen 15..18 being edited, the saved flags are all 0, which sanitising accepts as well
// as one-hot.
inline constexpr int kPersistedPenFlags = 15;  // only pens 0..14 can be saved as the edited pen
inline constexpr int kWindowRectCount = 90;
inline constexpr int kCurveFamilyCount = 12;
inline constexpr int kProfileCount = 10;
// Includes the terminating NUL, so a path of at most 2047 characters fits.
inline constexpr int kPathSize = 2048;
inline constexpr int kPlotRangeCount = 8;  // `PlotRangeStart` and `PlotRangeEnd` 0..7
inline constexpr int kImportColumnWords = 7;

// A regular file whose length is not exactly this struct's size is treated as damaged, so a new
// setting has to take its bytes from a reserved field rather than lengthen the record. Swapping
// two fields of equal size would pass the length check yet load old files into the wrong settings.
struct PreferencesRecord {
  std::int32_t plotRangeStart;  // `PlotRangeStart` 0..7
  std::int32_t plotRangeEnd;    // `PlotRangeEnd` 0..7
  // The number in such a reserved name is the field's byte offset in the record, here 8.
  char reserved8[8];
  std::int32_t editedPenFlags[kPersistedPenFlags];  // one-hot: the pen the colour editors edit
  // 19 entries of 20 bytes fill 76..455. The pens sit in the middle of the record, so another
  // entry would have to come out of the 100 reserved bytes that follow.
  PenStyle pens[kPenCount];
  char reserved456[100];
  std::int32_t importColumnFormat[kImportColumnWords];  // include flags of columns 1..5, lines to erase, columns 2..5
  std::int32_t reserved584[3];
  std::int32_t mlsDataPolarity;       // +1 or -1
  std::int32_t mlsReferencePolarity;  // +1 or -1
  std::int32_t outputMode;            // `OutputMode`
  std::int32_t inputMode;             // `InputMode`
  std::int32_t captureDeviceIndex;    // preferred capture endpoint
  std::int32_t renderDeviceIndex;     // preferred render endpoint
  char reservedText620[11];
  char reservedText631[11];
  char mlsOutputDelayText[11];  // MLS output delay, samples
  char speedOfSoundText[11];    // m/s
  char reservedText664[11];
  char lastDriverPath[kPathSize];
  char lastProjectPath[kPathSize];
  // 21 bytes rather than 11: the paths end at 4771, and 4771 + 21 = 4792 puts the float below on a
  // four-byte boundary without hidden padding.
  char reservedText4771[21];
  float delayReadMs;  // delay of the measured channel with "Delay Read"
  std::int32_t reserved4796[9];
  std::int32_t autostart;   // 1 = load the last project and play at launch
  std::int32_t playerMode;  // nonzero = start in Player Mode
  std::int32_t reserved4840[5];
  std::int32_t spareDeviceIndex;
  std::int32_t capture24Bit;     // 0 = 16-bit, 1 = 24 valid bits in 32
  std::int32_t wasapiDebugMode;  // 1 = draw every audio set-up step's result
  WindowRect windowRects[kWindowRectCount];
  char reserved6312[80];
  // The groups of four are stored in reverse, but the order within a group is kept: family f is at
  // index (2 - f / 4) * 4 + f % 4. Family 9 is thus at index 1, family 5 at 5 and family 2 at 10,
  // so a straight copy from gCurveFamilyVisible would mix the families up.
  std::int32_t curveFamilyFlags[kCurveFamilyCount];  // families 8..11, then 4..7, then 0..3
  std::int32_t reserved6440;
  char reserved6444[32028];
  char mikeCalFileName[kPathSize];  // title of the last imported microphone calibration
  char preampCalFileName[kPathSize];
  char mlsBandTexts[4][11];
  std::int32_t mlsOutputLevel;  // percent 0..100
  std::int32_t reserved42616;
  // A value above 3 is reduced by 4 when the record is sanitised, so a stored 5 becomes 1.
  std::int32_t mlsRateIndex;  // `SampleRateIndex` of the measurement
  std::int32_t mlsReservedWords[2];
  float mlsReservedFloat;
  char mlsReservedTexts[6][11];
  char mlsAddDbText[11];        // dB added to the calculated SPL
  char mergeFrequencyText[11];  // merge frequency of the MLS Process page, Hz
  char processReservedTexts[5][11];
  // One filler byte: the 13 texts of 11 bytes from 42636 end at 42779, and the next integers need
  // a multiple of 4.
  char reserved42779;
  std::int32_t reserved42780[4];
  std::int32_t useSavedBuffer;
  std::int32_t useMikeCal;
  std::int32_t usePreampCal;
  // Index i stands for 2^(13 + i) - 1 points, so 2 gives 32767.
  std::int32_t mlsLengthIndex;     // 0..5: 8191 .. 262143 points
  std::int32_t splSmoothingIndex;  // 0..5: 1/6 oct .. none
  std::int32_t mlsWindowType;      // `MlsWindowType` 0..9
  std::int32_t preEmphasisBothChannels;
  std::int32_t delayRead;
  // An 11-byte slot holds ten characters and a NUL. A file may fill all 11 bytes, so the text must
  // not be used as a string before sanitising has ended it.
  char preEmphasisText[11];      // ms
  char timeWindowWidthText[11];  // samples
  char timeWindowMsText[11];     // ms
  char pulseDelayText[11];       // ms
  char delayReadText[11];        // ms
  char reserved42883;
  // The factor is 2 to the power of the index: 3 gives 8x.
  std::int32_t impulseZoomIndex;       // 0..6: 1x .. 64x
  std::int32_t complexSmoothingLevel;  // 0..8
  std::int32_t showWindowShape;
  std::int32_t showPhase;
  // These eight slots have the sizes of their global mirrors, 5 or 10 bytes with the NUL. They
  // take 50 bytes, from 42900 to 42950; that is no multiple of 4, which the character arrays after
  // them don't need.
  char copyMasterTargetText[5];
  char addDbAmountText[10];
  char addDbTargetText[5];
  char addDelayAmountText[10];
  char addDelayTargetText[5];
  char mergeSourceAText[5];
  char mergeSourceBText[5];
  char addDiffractionTargetText[5];
  // Profile n is at index n - 1, so profile 3 starts at 42950 + 2 * 2048 = 47046.
  char profilePaths[kProfileCount][kPathSize];  // project files of profiles 1..10
  // Names the two bytes that round the record up to a multiple of 4; otherwise they would be
  // unnamed padding, written to the file with no defined value.
  char reserved63430[2];
};
static_assert(kIsFileImage<PreferencesRecord>);
// Guards the length by which a file is accepted: if it changed, existing preferences files would
// count as damaged and be moved aside.
static_assert(sizeof(PreferencesRecord) == 63432);
static_assert(offsetof(PreferencesRecord, plotRangeStart) == 0);
static_assert(offsetof(PreferencesRecord, plotRangeEnd) == 4);
// Also pins the unasserted reserved8, which lies between plotRangeEnd, ending at 8, and this
// offset.
static_assert(offsetof(PreferencesRecord, editedPenFlags) == 16);
static_assert(offsetof(PreferencesRecord, pens) == 76);
static_assert(offsetof(PreferencesRecord, reserved456) == 456);
static_assert(offsetof(PreferencesRecord, importColumnFormat) == 556);
static_assert(offsetof(PreferencesRecord, reserved584) == 584);
static_assert(offsetof(PreferencesRecord, mlsDataPolarity) == 596);
static_assert(offsetof(PreferencesRecord, mlsReferencePolarity) == 600);
static_assert(offsetof(PreferencesRecord, outputMode) == 604);
static_assert(offsetof(PreferencesRecord, inputMode) == 608);
static_assert(offsetof(PreferencesRecord, captureDeviceIndex) == 612);
static_assert(offsetof(PreferencesRecord, renderDeviceIndex) == 616);
static_assert(offsetof(PreferencesRecord, reservedText620) == 620);
static_assert(offsetof(PreferencesRecord, reservedText631) == 631);
static_assert(offsetof(PreferencesRecord, mlsOutputDelayText) == 642);
static_assert(offsetof(PreferencesRecord, speedOfSoundText) == 653);
static_assert(offsetof(PreferencesRecord, reservedText664) == 664);
// Odd because five 11-byte texts precede it from 620; character arrays may start at any byte.
static_assert(offsetof(PreferencesRecord, lastDriverPath) == 675);
static_assert(offsetof(PreferencesRecord, lastProjectPath) == 2723);
static_assert(offsetof(PreferencesRecord, reservedText4771) == 4771);
static_assert(offsetof(PreferencesRecord, delayReadMs) == 4792);
static_assert(offsetof(PreferencesRecord, reserved4796) == 4796);
static_assert(offsetof(PreferencesRecord, autostart) == 4832);
static_assert(offsetof(PreferencesRecord, playerMode) == 4836);
static_assert(offsetof(PreferencesRecord, reserved4840) == 4840);
static_assert(offsetof(PreferencesRecord, spareDeviceIndex) == 4860);
static_assert(offsetof(PreferencesRecord, capture24Bit) == 4864);
static_assert(offsetof(PreferencesRecord, wasapiDebugMode) == 4868);
static_assert(offsetof(PreferencesRecord, windowRects) == 4872);
// 4872 + 90 * 16, so this also catches a change in the size of WindowRect.
static_assert(offsetof(PreferencesRecord, reserved6312) == 6312);
static_assert(offsetof(PreferencesRecord, curveFamilyFlags) == 6392);
static_assert(offsetof(PreferencesRecord, reserved6440) == 6440);
static_assert(offsetof(PreferencesRecord, reserved6444) == 6444);
static_assert(offsetof(PreferencesRecord, mikeCalFileName) == 38472);
static_assert(offsetof(PreferencesRecord, preampCalFileName) == 40520);
static_assert(offsetof(PreferencesRecord, mlsBandTexts) == 42568);
static_assert(offsetof(PreferencesRecord, mlsOutputLevel) == 42612);
static_assert(offsetof(PreferencesRecord, reserved42616) == 42616);
static_assert(offsetof(PreferencesRecord, mlsRateIndex) == 42620);
static_assert(offsetof(PreferencesRecord, mlsReservedWords) == 42624);
static_assert(offsetof(PreferencesRecord, mlsReservedFloat) == 42632);
static_assert(offsetof(PreferencesRecord, mlsReservedTexts) == 42636);
static_assert(offsetof(PreferencesRecord, mlsAddDbText) == 42702);
static_assert(offsetof(PreferencesRecord, mergeFrequencyText) == 42713);
static_assert(offsetof(PreferencesRecord, processReservedTexts) == 42724);
static_assert(offsetof(PreferencesRecord, reserved42779) == 42779);
static_assert(offsetof(PreferencesRecord, reserved42780) == 42780);
static_assert(offsetof(PreferencesRecord, useSavedBuffer) == 42796);
static_assert(offsetof(PreferencesRecord, useMikeCal) == 42800);
static_assert(offsetof(PreferencesRecord, usePreampCal) == 42804);
static_assert(offsetof(PreferencesRecord, mlsLengthIndex) == 42808);
static_assert(offsetof(PreferencesRecord, splSmoothingIndex) == 42812);
static_assert(offsetof(PreferencesRecord, mlsWindowType) == 42816);
static_assert(offsetof(PreferencesRecord, preEmphasisBothChannels) == 42820);
static_assert(offsetof(PreferencesRecord, delayRead) == 42824);
static_assert(offsetof(PreferencesRecord, preEmphasisText) == 42828);
static_assert(offsetof(PreferencesRecord, timeWindowWidthText) == 42839);
static_assert(offsetof(PreferencesRecord, timeWindowMsText) == 42850);
static_assert(offsetof(PreferencesRecord, pulseDelayText) == 42861);
static_assert(offsetof(PreferencesRecord, delayReadText) == 42872);
static_assert(offsetof(PreferencesRecord, reserved42883) == 42883);
static_assert(offsetof(PreferencesRecord, impulseZoomIndex) == 42884);
static_assert(offsetof(PreferencesRecord, complexSmoothingLevel) == 42888);
static_assert(offsetof(PreferencesRecord, showWindowShape) == 42892);
static_assert(offsetof(PreferencesRecord, showPhase) == 42896);
static_assert(offsetof(PreferencesRecord, copyMasterTargetText) == 42900);
static_assert(offsetof(PreferencesRecord, addDbAmountText) == 42905);
static_assert(offsetof(PreferencesRecord, addDbTargetText) == 42915);
static_assert(offsetof(PreferencesRecord, addDelayAmountText) == 42920);
static_assert(offsetof(PreferencesRecord, addDelayTargetText) == 42930);
static_assert(offsetof(PreferencesRecord, mergeSourceAText) == 42935);
static_assert(offsetof(PreferencesRecord, mergeSourceBText) == 42940);
static_assert(offsetof(PreferencesRecord, addDiffractionTargetText) == 42945);
static_assert(offsetof(PreferencesRecord, profilePaths) == 42950);
static_assert(offsetof(PreferencesRecord, reserved63430) == 63430);
