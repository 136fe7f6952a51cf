// The calibration filter builder: a synthetic microphone or preamplifier calibration curve made
// of five analog filter sections the user describes in "EnterCreateCalibration". The product of
// the section responses (inverted on request) is evaluated at every bin of gLinearFreqGrid and
// becomes the calibration curve, its copy in the current driver record and the calibration curves
// of the MLS frequency view (gMlsCurves 25/26 microphone dB/degrees, 27/28 preamplifier).
//
// The section formulas are the builder's own, not the network's filter elements: the Butterworth
// constants 1.414, 2.6134, 3.4145 and 6.8429 are used as they stand.
#pragma once

#include <complex>
#include <cstdint>

#include "platform/win32.h"

// Section types beyond FilterType's first eight.
inline constexpr int kCalibrationBypass = 8;
inline constexpr int kCalibrationTypeCount = 9;
inline constexpr int kCalibrationSections = 5;

struct CalibrationFilterSection {
  std::int32_t type;    // 0..7 as FilterType, 8 "By-Pass"
  std::int32_t slope;   // FilterSlope 0..9; types 0..2 only
  float cutoff;         // Hz: cut-off, centre ("Q-Parametric") or transition (shelves)
  float q;              // "Q-Parametric" only
  float gain;           // dB, types 3..7
};

struct CalibrationFilterSet {
  CalibrationFilterSection sections[kCalibrationSections];
  std::int32_t invert;  // 1: the curve is 1 / product
};

// The set the dialog edits; it keeps the last values (also after "Cancel") until the program ends.
extern CalibrationFilterSet gCalibrationFilterSet;
// The set the program starts with.
extern const CalibrationFilterSet kDefaultCalibrationFilterSet;

// Response of one section at f Hz; q and gain come from section `index` (0..4) of
// gCalibrationFilterSet. Types and slopes outside the tables give 1 + 0j.
std::complex<float> analogSectionResponse(float f, int type, int slope, float fc, int index);

// Dialog procedure of "EnterCreateCalibration": every change goes into gCalibrationFilterSet at
// once; "Done" raises cut-offs below 1 Hz to 1.0 and refuses a Linkwitz section of odd order.
INT_PTR CALLBACK calibrationFilterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// "Create Cal. Files" of the MLS page: refuses when both "Use It" boxes are on, runs the dialog
// owned by the frame window and, on "Done", builds the calibration whose box is on; then shows
// the "Mike + Preamp" page of the MLS frequency view when it is open. Returns 1 when a curve was
// built, else 0.
int createCalibrationFiles();

// Builds one calibration from gCalibrationFilterSet into `curve`, the driver's copy and the two
// view slots, with the floor epsilon of its kind (1e-10 microphone, 1e-13 preamplifier).
enum class CalibrationTarget { Microphone, Preamplifier };
void buildCalibrationCurve(CalibrationTarget target);
