// Small value types and enumerations shared by the file records and the working state.
// Every record that is a file image is built from these: 32-bit little-endian ints and
// floats and fixed char slots, no pointers, so a record's bytes are its file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "records assume 32-bit int and float");

// A point on a pane's 10-pixel grid, or any (x, y) pair of ints.
struct GridPoint {
  std::int32_t x;
  std::int32_t y;
};

// One complex value as stored in the records: real part first.
struct ComplexBin {
  float re;
  float im;
};

// One graph pen: colour 0..255, thickness 1..4 pixels, `PenType` 1 solid, 2 dotted, 3 dashed
// (0 is drawn solid as well).
struct PenStyle {
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
  std::int32_t thickness;
  std::int32_t type;
};
static_assert(sizeof(PenStyle) == 20);

// A remembered window position in the frame's client area (dialogs use x and y only).
// A configuration layout's second entry holds its splitter-bar positions instead.
struct WindowRect {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};
static_assert(sizeof(WindowRect) == 16);

// Microphone or preamplifier calibration: (dB, degrees) on the 131,072 linear bins.
struct CalibrationPoint {
  float db;
  float degrees;
};
inline constexpr int kCalibrationPoints = 131072;
struct CalibrationCurve {
  CalibrationPoint points[kCalibrationPoints];
};
static_assert(sizeof(CalibrationCurve) == 1048576);

enum SampleRateIndex : std::int32_t { kRate44100 = 0, kRate48000 = 1, kRate96000 = 2 };
inline constexpr int kSampleRateCount = 3;

enum BufferSizeIndex : std::int32_t { kBlock512 = 0, kBlock1024 = 1, kBlock2048 = 2, kBlock4096 = 3 };
inline constexpr int kBufferSizeCount = 4;

enum OutputMode : std::int32_t { kOutputs8 = 0, kOutputs16 = 1, kOutputs8PlusSpdif = 2 };
inline constexpr int kOutputModeCount = 3;

enum InputMode : std::int32_t { kInputs1To2 = 0, kInputs1To12 = 1, kInputs1To8 = 2, kInputs1To6 = 3 };
inline constexpr int kInputModeCount = 4;

enum BassMode : std::int32_t { kBassStandard = 0, kBassQlmInput = 1, kBassSummedLR = 2, kBassQlmOutput = 3 };
inline constexpr int kBassModeCount = 4;

enum SystemConfiguration : std::int32_t {
  kConfigStereo = 0,
  kConfigHomeTheatre = 1,
  kConfigQuadro = 2,
  kConfigQlm52 = 3,
  kConfigQlm72 = 4,
  kConfigQlm72Cabs = 5,
  kConfigQlm22 = 6,
};
inline constexpr int kSystemConfigurationCount = 7;

// Kind of a network component; 0 marks a free slot and ends the component list.
enum ComponentKind : std::int32_t {
  kKindFree = 0,
  kKindOutputPort = 1,
  kKindInputTerminal = 2,
  kKindFilter = 3,
  kKindJoint = 4,
  kKindGround = 5,
  kKindRoomEqualiser = 6,
};

// What a left click in a pane does.
enum EditorMode : std::int32_t {
  kModeNone = 0,
  kModeDraw = 1,
  kModeMove = 5,
  kModeWipeComp = 6,
  kModeWipeWire = 8,
};

// Filter family of a filter element (stored as a float index in `ComponentValues.filterType`).
enum FilterType : std::int32_t {
  kFilterBessel = 0,
  kFilterButterworth = 1,
  kFilterLinkwitz = 2,
  kFilterQParametric = 3,
  kFilterShelvingMinus6 = 4,
  kFilterShelvingMinus12 = 5,
  kFilterShelvingPlus6 = 6,
  kFilterShelvingPlus12 = 7,
  kFilterKeeleLpW = 8,
  kFilterKeeleHpN = 9,
  kFilterKeeleLpN = 10,
  kFilterKeeleTwe = 11,
};
inline constexpr int kFilterTypeCount = 12;
inline constexpr const char* kFilterTypeNames[kFilterTypeCount] = {
    "Bessel",       "Butterworth",   "Linkwitz",   "Q-Parametric", "Shelving-6dB", "Shelving-12dB",
    "Shelving+6dB", "Shelving+12dB", "Keele LP-W", "Keele HP-N",   "Keele LP-N",   "Keele TWE"};

// Slope of a filter element: 0..4 low pass, 5..9 high pass.
enum FilterSlope : std::int32_t {
  kSlopeLp6 = 0,
  kSlopeLp12 = 1,
  kSlopeLp18 = 2,
  kSlopeLp24 = 3,
  kSlopeLp48 = 4,
  kSlopeHp6 = 5,
  kSlopeHp12 = 6,
  kSlopeHp18 = 7,
  kSlopeHp24 = 8,
  kSlopeHp48 = 9,
};
inline constexpr int kFilterSlopeCount = 10;
inline constexpr const char* kFilterSlopeNames[kFilterSlopeCount] = {
    "LP -6dB/oct", "LP -12dB/oct", "LP -18dB/oct", "LP -24dB/oct", "LP -48dB/oct",
    "HP +6dB/oct", "HP +12dB/oct", "HP +18dB/oct", "HP +24dB/oct", "HP +48dB/oct"};
// Filter order of each slope (1 = 6 dB per octave).
inline constexpr int kFilterSlopeOrders[kFilterSlopeCount] = {1, 2, 3, 4, 8, 1, 2, 3, 4, 8};

// The rate of each `SampleRateIndex`, as the text every user converts when it needs the number.
inline constexpr const char* kSampleRateTexts[kSampleRateCount] = {"44100", "48000", "96000"};

// Checks shared by every record header: the layout is the file layout.
template <class Record>
inline constexpr bool kIsFileImage = std::is_standard_layout_v<Record>&& std::is_trivially_copyable_v<Record>;
