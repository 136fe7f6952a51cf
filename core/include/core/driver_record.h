// The driver record: everything known about one loudspeaker driver, and byte for byte the
// driver file (*.WFR, *.UBA, *.MRD, *.TWE, *.STW) of exactly 4,251,248 bytes.
// Fields named "reserved" are stored and saved with the record; no operation gives them meaning.
#pragma once

#include "core/record_types.h"

inline constexpr int kLogGridPoints = 3100;
inline constexpr int kLinearGridBins = 131072;
inline constexpr int kDriverTextSlot = 11;

// The format the driver's curves were taken in.
struct DriverFormat {
  std::int32_t Sampling;     // `SampleRateIndex`
  std::int32_t Buffer_Size;  // `BufferSizeIndex`
};

// The part of the baffle drawing that travels with a driver (its members' meaning is the
// baffle set-up's).
struct DriverBaffleHeader {
  std::int32_t edgePointCount;
  std::int32_t nodeCount;
  std::int32_t edgeElementCount;
  float outlineState;  // an integer stored as a float
  char reservedTexts[13][kDriverTextSlot];
  char reservedText[21];
  float nodeCoordinates[10];   // x0, y0 .. x4, y4 of outline nodes 0..4
  std::int32_t positions[10];  // driver slots 0..3 (x, y), then the microphone (x, y)
  char reserved[12];
};
static_assert(sizeof(DriverBaffleHeader) == 272);
static_assert(offsetof(DriverBaffleHeader, nodeCoordinates) == 180);
static_assert(offsetof(DriverBaffleHeader, positions) == 220);

struct DriverRecord {
  char marker[10];  // ten '#', no NUL; nothing tests it
  char reserved10[1014];
  char parameterTexts1024[7][kDriverTextSlot];
  char efficiencyText[kDriverTextSlot];  // efficiency in dB, decimal text
  char parameterTexts1112[2][kDriverTextSlot];
  char diameterText[kDriverTextSlot];  // diameter in cm
  char parameterTexts1145[11][kDriverTextSlot];
  char parameterText1266[20];
  char parameterText1286[kDriverTextSlot];
  char inputPowerText[22];  // HBT input power in W
  char parameterTexts1319[4][kDriverTextSlot];
  char parameterText1363[20];
  char parameterText1383[20];
  char hbtTailTexts[4][kDriverTextSlot];  // low-pass slope dB/oct, start Hz, high-pass slope, stop Hz
  char parameterTexts1447[4][kDriverTextSlot];
  char importCorrectionTexts[2][kDriverTextSlot];  // import delay ms, scale dB
  char reserved1513[3];
  float logSplDb[kLogGridPoints];  // on `gLogFreqGrid`
  float logPhaseDeg[kLogGridPoints];
  float logHbtRe[kLogGridPoints];  // minimum-phase response on the log grid
  float logHbtIm[kLogGridPoints];
  float linSplDb[kLinearGridBins];  // on `gLinearFreqGrid`
  float linPhaseDeg[kLinearGridBins];
  float linHbtRe[kLinearGridBins];  // minimum-phase response on the linear grid
  float linHbtIm[kLinearGridBins];
  std::int32_t hbtComputed;  // first word of the header: 1 once an HBT ran
  std::int32_t reserved2148272;
  DriverFormat dr;
  float hbtDistanceM;
  char reservedText2148288[20];
  std::int32_t reserved2148308[17];
  std::int32_t impedanceMode;  // 1 = the curves hold impedance
  std::int32_t includeDistanceInPhase;
  std::int32_t includeDistanceInAmplitude;
  char enclosureTexts[10][kDriverTextSlot];  // [0] width cm, [1] height cm
  char reserved2148498[2];
  float micDistanceCm;
  std::int32_t reserved2148504;
  char reservedText2148508[20];
  std::int32_t reserved2148528[11];
  std::int32_t diffractionDriverCount;  // 0 = one driver, 1 (or 2) = two
  std::int32_t reserved2148576[8];
  char printScaleText[12];  // print settings: carried, read by nothing
  std::int32_t printScalePercent;
  std::int32_t printLandscape;
  char printOffsetXText[kDriverTextSlot];
  char printOffsetYText[kDriverTextSlot];
  char printColourCountText[kDriverTextSlot];
  char reservedText2148661[kDriverTextSlot];
  char reserved2148672[12];
  std::int32_t reserved2148684[20];
  char diffractionPlotLevelText[kDriverTextSlot];  // dB at the seventh grid line of the diffraction plot
  char diffractionPlotStepText[kDriverTextSlot];   // dB per division of that plot
  char reservedTexts2148786[12][kDriverTextSlot];
  char reserved2148918[2];
  std::int32_t reserved2148920[5];
  char reservedTexts2148940[2][kDriverTextSlot];
  char reserved2148962[2];
  std::int32_t plotRangeStart;  // written on save, never read back
  std::int32_t plotRangeEnd;
  char reservedText2148972[20];
  std::int32_t reserved2148992[20];
  char reserved2149072[220];
  char reservedTexts2149292[3][kDriverTextSlot];
  char reserved2149325[3];
  std::int32_t reserved2149328;
  DriverBaffleHeader baffleHeader;
  std::int32_t reserved2149604[3];
  char reservedTexts2149616[2][kDriverTextSlot];
  char reservedText2149638[22];
  std::int32_t reserved2149660[20];
  char reserved2149740[160];
  CalibrationCurve mikeCalibration;  // copies saved with the driver
  CalibrationCurve preampCalibration;
  char reservedPath4247052[2048];
  char reservedPath4249100[2048];
  char reservedText4251148[20];
  std::int32_t reserved4251168[20];
};
static_assert(kIsFileImage<DriverRecord>);
static_assert(sizeof(DriverRecord) == 4251248);
static_assert(offsetof(DriverRecord, marker) == 0);
static_assert(offsetof(DriverRecord, reserved10) == 10);
static_assert(offsetof(DriverRecord, parameterTexts1024) == 1024);
static_assert(offsetof(DriverRecord, efficiencyText) == 1101);
static_assert(offsetof(DriverRecord, parameterTexts1112) == 1112);
static_assert(offsetof(DriverRecord, diameterText) == 1134);
static_assert(offsetof(DriverRecord, parameterTexts1145) == 1145);
static_assert(offsetof(DriverRecord, parameterText1266) == 1266);
static_assert(offsetof(DriverRecord, parameterText1286) == 1286);
static_assert(offsetof(DriverRecord, inputPowerText) == 1297);
static_assert(offsetof(DriverRecord, parameterTexts1319) == 1319);
static_assert(offsetof(DriverRecord, parameterText1363) == 1363);
static_assert(offsetof(DriverRecord, parameterText1383) == 1383);
static_assert(offsetof(DriverRecord, hbtTailTexts) == 1403);
static_assert(offsetof(DriverRecord, parameterTexts1447) == 1447);
static_assert(offsetof(DriverRecord, importCorrectionTexts) == 1491);
static_assert(offsetof(DriverRecord, reserved1513) == 1513);
static_assert(offsetof(DriverRecord, logSplDb) == 1516);
static_assert(offsetof(DriverRecord, logPhaseDeg) == 13916);
static_assert(offsetof(DriverRecord, logHbtRe) == 26316);
static_assert(offsetof(DriverRecord, logHbtIm) == 38716);
static_assert(offsetof(DriverRecord, linSplDb) == 51116);
static_assert(offsetof(DriverRecord, linPhaseDeg) == 575404);
static_assert(offsetof(DriverRecord, linHbtRe) == 1099692);
static_assert(offsetof(DriverRecord, linHbtIm) == 1623980);
static_assert(offsetof(DriverRecord, hbtComputed) == 2148268);
static_assert(offsetof(DriverRecord, reserved2148272) == 2148272);
static_assert(offsetof(DriverRecord, dr) + offsetof(DriverFormat, Sampling) == 2148276);
static_assert(offsetof(DriverRecord, dr) + offsetof(DriverFormat, Buffer_Size) == 2148280);
static_assert(offsetof(DriverRecord, hbtDistanceM) == 2148284);
static_assert(offsetof(DriverRecord, reservedText2148288) == 2148288);
static_assert(offsetof(DriverRecord, reserved2148308) == 2148308);
static_assert(offsetof(DriverRecord, impedanceMode) == 2148376);
static_assert(offsetof(DriverRecord, includeDistanceInPhase) == 2148380);
static_assert(offsetof(DriverRecord, includeDistanceInAmplitude) == 2148384);
static_assert(offsetof(DriverRecord, enclosureTexts) == 2148388);
static_assert(offsetof(DriverRecord, reserved2148498) == 2148498);
static_assert(offsetof(DriverRecord, micDistanceCm) == 2148500);
static_assert(offsetof(DriverRecord, reserved2148504) == 2148504);
static_assert(offsetof(DriverRecord, reservedText2148508) == 2148508);
static_assert(offsetof(DriverRecord, reserved2148528) == 2148528);
static_assert(offsetof(DriverRecord, diffractionDriverCount) == 2148572);
static_assert(offsetof(DriverRecord, reserved2148576) == 2148576);
static_assert(offsetof(DriverRecord, printScaleText) == 2148608);
static_assert(offsetof(DriverRecord, printScalePercent) == 2148620);
static_assert(offsetof(DriverRecord, printLandscape) == 2148624);
static_assert(offsetof(DriverRecord, printOffsetXText) == 2148628);
static_assert(offsetof(DriverRecord, printOffsetYText) == 2148639);
static_assert(offsetof(DriverRecord, printColourCountText) == 2148650);
static_assert(offsetof(DriverRecord, reservedText2148661) == 2148661);
static_assert(offsetof(DriverRecord, reserved2148672) == 2148672);
static_assert(offsetof(DriverRecord, reserved2148684) == 2148684);
static_assert(offsetof(DriverRecord, diffractionPlotLevelText) == 2148764);
static_assert(offsetof(DriverRecord, diffractionPlotStepText) == 2148775);
static_assert(offsetof(DriverRecord, reservedTexts2148786) == 2148786);
static_assert(offsetof(DriverRecord, reserved2148918) == 2148918);
static_assert(offsetof(DriverRecord, reserved2148920) == 2148920);
static_assert(offsetof(DriverRecord, reservedTexts2148940) == 2148940);
static_assert(offsetof(DriverRecord, reserved2148962) == 2148962);
static_assert(offsetof(DriverRecord, plotRangeStart) == 2148964);
static_assert(offsetof(DriverRecord, plotRangeEnd) == 2148968);
static_assert(offsetof(DriverRecord, reservedText2148972) == 2148972);
static_assert(offsetof(DriverRecord, reserved2148992) == 2148992);
static_assert(offsetof(DriverRecord, reservedTexts2149292) == 2149292);
static_assert(offsetof(DriverRecord, reserved2149072) == 2149072);
static_assert(offsetof(DriverRecord, reserved2149325) == 2149325);
static_assert(offsetof(DriverRecord, reserved2149328) == 2149328);
static_assert(offsetof(DriverRecord, baffleHeader) == 2149332);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, outlineState) == 2149344);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, reservedTexts) == 2149348);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, reservedText) == 2149491);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, nodeCoordinates) == 2149512);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, positions) == 2149552);
static_assert(offsetof(DriverRecord, baffleHeader) + offsetof(DriverBaffleHeader, reserved) == 2149592);
static_assert(offsetof(DriverRecord, reserved2149604) == 2149604);
static_assert(offsetof(DriverRecord, reservedTexts2149616) == 2149616);
static_assert(offsetof(DriverRecord, reservedText2149638) == 2149638);
static_assert(offsetof(DriverRecord, reserved2149660) == 2149660);
static_assert(offsetof(DriverRecord, reserved2149740) == 2149740);
static_assert(offsetof(DriverRecord, mikeCalibration) == 2149900);
static_assert(offsetof(DriverRecord, preampCalibration) == 3198476);
static_assert(offsetof(DriverRecord, reservedPath4247052) == 4247052);
static_assert(offsetof(DriverRecord, reservedPath4249100) == 4249100);
static_assert(offsetof(DriverRecord, reservedText4251148) == 4251148);
static_assert(offsetof(DriverRecord, reserved4251168) == 4251168);
