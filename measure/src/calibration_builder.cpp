// "EnterCreateCalibration" (calibrationFilterDlgProc) and the calibration build; see
// calibration_builder.h.
// Controls: per section a slope list, a type list and the cut-off, gain and Q edits
// (resources/calibration_dialog.h), 7010 "Invert Response", 1 Done, 2 Cancel.
// Changes: gCalibrationFilterSet at every notification; a build writes gMikeCalibration or
// gPreampCalibration, the driver's copy and gMlsCurves 25..28.
#include "measure/calibration_builder.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "core/curve_buffer.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "measure/frequency_response.h"
#include "measure/mls_windows.h"
#include "network/number_text.h"
#include "resources/calibration_dialog.h"

const CalibrationFilterSet kDefaultCalibrationFilterSet = {
    {{kFilterButterworth, kSlopeHp6, 10.0f, 20.0f, -10.0f},
     {kFilterButterworth, kSlopeLp24, 20000.0f, 20.0f, -10.0f},
     {kFilterQParametric, kSlopeLp18, 15000.0f, 10.0f, 10.0f},
     {kFilterQParametric, kSlopeLp12, 20000.0f, 10.0f, 14.0f},
     {kFilterQParametric, kSlopeLp48, 30000.0f, 7.0f, 13.0f}},
    0};
// The dialog edits this set in place, and analogSectionResponse and buildCalibrationCurve read it,
// so a changed field takes effect without a copy step and outlives a cancelled dialog.
CalibrationFilterSet gCalibrationFilterSet = kDefaultCalibrationFilterSet;

namespace {

using calibration_dialog::kInvertCheck;
using calibration_dialog::kSectionControls;
using Complex = std::complex<double>;

// readNumber adds one byte for the NUL, so a longer entry is cut to its first nine characters.
constexpr int kEditChars = 9;
// The section responses divide by the cut-off, or use its ratio to the frequency, so onDone raises
// smaller values to this before a build.
constexpr float kLowestCutoffHz = 1.0f;
constexpr const char* kCaption = "OV Message";
constexpr const char* kTypeTexts[kCalibrationTypeCount] = {
    "Bessel",       "Butterworth",  "Linkwitz",      "Q-Parametric", "Shelving-6dB",
    "Shelving-12dB", "Shelving+6dB", "Shelving+12dB", "By-Pass"};
constexpr const char* kLinkwitzRefusals[kCalibrationSections] = {
    "HP Option NOT Applicable To Linkwitz Filters", "LP Option NOT Applicable To Linkwitz Filters 1",
    "LP Option NOT Applicable To Linkwitz Filters 2", "LP Option NOT Applicable To Linkwitz Filters 3",
    "LP Option NOT Applicable To Linkwitz Filters 4"};

// ---- Section responses --------------------------------------------------------------------------

// Bessel polynomials theta_n (coefficients from s^0 up) and their frequency factors, orders 1, 2,
// 3, 4 and 8 for the slope index mod 5.
struct BesselPolynomial {
  int order;
  // Scales the normalised frequency so that the response is about -3 dB at the cut-off. For order
  // 2, w = 1.35994 gives 9 / 17.97, or 0.501 of the power.
  double factor;
  // Entry i multiplies s^i. Order 8 needs all nine entries; shorter polynomials leave the rest 0,
  // and the loop starts at the order.
  double coefficients[9];
};
constexpr BesselPolynomial kBessel[5] = {
    {1, 1.0, {1, 1}},
    {2, 1.35994, {3, 3, 1}},
    {3, 1.74993, {15, 15, 6, 1}},
    {4, 2.13011, {105, 105, 45, 10, 1}},
    {8, 3.17002, {2027025, 2027025, 945945, 270270, 51975, 6930, 630, 36, 1}},
};

// Evaluates theta(0) / theta(s). A high pass replaces s by 1/s, which turns jx into -j/x: the code
// evaluates at +j factor/x and conjugates the result. Order 1 at x = 1 has theta = 1 + j and d =
// 2, giving 0.5 - 0.5j for the low pass and 0.5 + 0.5j for the high pass.
Complex bessel(double x, int slope) {
  const BesselPolynomial& p = kBessel[slope % 5];
  const bool highPass = slope >= kSlopeHp6;
  const double w = highPass ? p.factor / x : p.factor * x;
  Complex theta = 0.0;
  // Horner's scheme from the highest power down, so no power of jw is formed separately.
  for (int i = p.order; i >= 0; --i) theta = theta * Complex(0.0, w) + p.coefficients[i];
  const double r = theta.real(), im = theta.imag(), d = r * r + im * im;
  const double n0 = p.coefficients[0];
  return highPass ? Complex(n0 * r / d, n0 * im / d) : Complex(n0 * r / d, -n0 * im / d);
}

// The low passes are the conjugate of the denominator polynomial at s = jx over its squared
// magnitude; d2, d3, d4 and d8 are those squares for orders 2, 3, 4 and 8. At x = 1 order 3 has d3
// = 2 and gives -0.5 - 0.5j, which is -3 dB at -135 degrees.
Complex butterworth(double x, int slope) {
  const double x2 = x * x, x3 = x2 * x, x4 = x2 * x2;
  const double d2 = (1 - x2) * (1 - x2) + 2 * x2;
  const double d3 = (1 - 2 * x2) * (1 - 2 * x2) + (2 * x - x3) * (2 * x - x3);
  const double n4 = x4 - 3.4145 * x2 + 1;
  const double d4 = n4 * n4 + 6.8429 * x2 * (1 - x2) * (1 - x2);
  const double x6 = x4 * x2, x8 = x4 * x4;
  const double r8 = x8 - 13.137 * x6 + 25.688 * x4 - 13.137 * x2 + 1;
  const double i8 = 5.126 - 21.846 * x2 + 21.846 * x4 - 5.126 * x6;
  const double d8 = x2 * i8 * i8 + r8 * r8;
  switch (slope) {
    case kSlopeLp6: return {1 / (1 + x2), -x / (1 + x2)};
    case kSlopeLp12: return {(1 - x2) / d2, -1.414 * x / d2};
    case kSlopeLp18: return {(1 - 2 * x2) / d3, -x * (2 - x2) / d3};
    case kSlopeLp24: return {n4 / d4, -2.6134 * x * (1 - x2) / d4};
    case kSlopeLp48: return {r8 / d8, -x * i8 / d8};
    // Each high pass is the low pass of the same order times (jx)^n. That factor turns real into
    // imaginary parts for orders 1 and 3, changes the sign for order 2 and is plain x^4 or x^8 for
    // orders 4 and 8.
    case kSlopeHp6: return {x2 / (1 + x2), x / (1 + x2)};
    case kSlopeHp12: return {-x2 * (1 - x2) / d2, 1.414 * x3 / d2};
    case kSlopeHp18: return {-x4 * (2 - x2) / d3, -x3 * (1 - 2 * x2) / d3};
    case kSlopeHp24: return {x4 * n4 / d4, -2.6134 * x4 * x * (1 - x2) / d4};
    case kSlopeHp48: return {x8 * r8 / d8, -x8 * x * i8 / d8};
    default: return 1.0;
  }
}

// The square of the Butterworth response of half the order; odd orders have none.
Complex linkwitz(double x, int slope) {
  int half = -1;
  switch (slope) {
    case kSlopeLp12: half = kSlopeLp6; break;
    case kSlopeLp24: half = kSlopeLp12; break;
    case kSlopeLp48: half = kSlopeLp24; break;
    case kSlopeHp12: half = kSlopeHp6; break;
    case kSlopeHp24: half = kSlopeHp12; break;
    case kSlopeHp48: half = kSlopeHp24; break;
    // An odd order passes flat here; onDone refuses the combination, so a build after the dialog
    // does not reach it.
    default: return 1.0;
  }
  // Squaring doubles both the decibels and the phase. With 24 dB per octave at x = 1, the
  // second-order value -0.707j becomes -0.5: -6 dB at 180 degrees.
  const Complex b = butterworth(x, half);
  return {b.real() * b.real() - b.imag() * b.imag(), 2 * b.real() * b.imag()};
}

// (s^2 + kn s + 1) / (s^2 + kd s + 1) at s = jx: a peak or dip of G dB at the centre.
Complex parametric(double x, double q, double gainDb) {
  // Written as a negated test so that a NaN also passes flat; a Q of 0 would otherwise divide by
  // zero below.
  if (!(q > 0.001)) return 1.0;
  const double a = std::pow(10.0, 0.025 * gainDb);
  // Boost and cut of equal size become exact inverses. With Q = 2, +20 dB gives kn = 5 and kd =
  // 0.5, and -20 dB swaps them; at the centre u is 0 and the gain is kn / kd, so 10 or 0.1.
  const double qq = gainDb >= 0 ? q / a : q * a;
  const double kn = a / qq, kd = 1 / (a * qq);
  const double u = 1 - x * x;
  const double d = u * u + x * x * kd * kd;
  return {(u * u + x * x * kn * kd) / d, (kn - kd) * x * u / d};
}

Complex shelf(double f, double fc, int type, double gainDb) {
  // The square root of the shelf's linear gain. The curve runs from 1 on the flat side to a * a at
  // the far end and passes through a at fc: +20 dB gives 10 at the far end and 3.16, or +10 dB, at
  // fc.
  const double a = static_cast<float>(std::pow(10.0, 0.025 * gainDb));
  const bool rising = type == kFilterShelvingMinus6 || type == kFilterShelvingMinus12;
  const bool firstOrder = type == kFilterShelvingMinus6 || type == kFilterShelvingPlus6;
  // A rising shelf applies the gain above fc. The others use the inverted ratio and so apply it
  // below fc, which also mirrors the phase; the return line flips the imaginary part for that.
  const double m = rising ? f / fc : fc / f;
  // The first-order value equals a + 1, so numerator and denominator share a factor (s + 1) that
  // cancels and leaves a first-order slope. The second-order value is the square root of 2a.
  const double g = firstOrder ? std::sqrt(a) * std::sqrt(a + 1 / a + 2) : std::sqrt(a) * std::sqrt(2.0);
  const double p = a - m * m, r = 1 - a * m * m;
  const double d = p * p + m * m * g * g;
  const double im = a * g * m * (p - r) / d;
  return {a * (p * r + m * m * g * g) / d, rising ? im : -im};
}

Complex sectionResponse(double f, int type, int slope, double fc, const CalibrationFilterSection& s) {
  const double x = f / fc;
  switch (type) {
    // The range test belongs here because bessel indexes its table with the slope; butterworth and
    // linkwitz handle unknown slopes in their own default cases.
    case kFilterBessel: return slope >= 0 && slope < kFilterSlopeCount ? bessel(x, slope) : 1.0;
    case kFilterButterworth: return butterworth(x, slope);
    case kFilterLinkwitz: return linkwitz(x, slope);
    case kFilterQParametric: return parametric(x, s.q, s.gain);
    case kFilterShelvingMinus6:
    case kFilterShelvingMinus12:
    case kFilterShelvingPlus6:
    case kFilterShelvingPlus12: return shelf(f, fc, type, s.gain);
    default: return 1.0;
  }
}

// ---- The dialog ---------------------------------------------------------------------------------

bool oddOrder(int slope) {
  // Slopes of 6 and 18 dB per octave are orders 1 and 3, which cannot be split into two equal
  // Butterworth halves.
  return slope == kSlopeLp6 || slope == kSlopeLp18 || slope == kSlopeHp6 || slope == kSlopeHp18;
}

// Setting the text raises the edit's change notification, and onSectionControl then reads the text
// back, so the set takes the value rounded to one decimal.
void showNumber(HWND dialog, int id, float value) {
  char text[kNumberTextSize];
  formatFixed(text, value, 1);
  SetDlgItemTextA(dialog, id, text);
}

float readNumber(HWND dialog, int id) {
  char text[kEditChars + 1] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return static_cast<float>(decimalValue(text));
}

INT_PTR onInitDialog(HWND dialog) {
  CheckDlgButton(dialog, kInvertCheck, gCalibrationFilterSet.invert == 1 ? BST_CHECKED : BST_UNCHECKED);
  for (int s = 0; s < kCalibrationSections; ++s) {
    const auto& c = kSectionControls[s];
    const CalibrationFilterSection& section = gCalibrationFilterSet.sections[s];
    for (const char* text : kTypeTexts) SendDlgItemMessageA(dialog, c.typeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    for (const char* text : kFilterSlopeNames)
      SendDlgItemMessageA(dialog, c.slopeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The selection comes after the strings are added, since an empty list has no entry to select.
    SendDlgItemMessageA(dialog, c.typeList, LB_SETCURSEL, static_cast<WPARAM>(section.type), 0);
    SendDlgItemMessageA(dialog, c.slopeList, LB_SETCURSEL, static_cast<WPARAM>(section.slope), 0);
    showNumber(dialog, c.cutoffEdit, section.cutoff);
    showNumber(dialog, c.gainEdit, section.gain);
    showNumber(dialog, c.qEdit, section.q);
  }
  return TRUE;
}

// A notification of one of a section's controls: the value goes into the set at once.
bool onSectionControl(HWND dialog, int id) {
  for (int s = 0; s < kCalibrationSections; ++s) {
    const auto& c = kSectionControls[s];
    CalibrationFilterSection& section = gCalibrationFilterSet.sections[s];
    // The list position is the stored value itself, which works only while the lists are filled in
    // enum order.
    const auto caret = [&] { return static_cast<std::int32_t>(SendDlgItemMessageA(dialog, id, LB_GETCARETINDEX, 0, 0)); };
    if (id == c.typeList) section.type = caret();
    else if (id == c.slopeList) section.slope = caret();
    else if (id == c.cutoffEdit) section.cutoff = readNumber(dialog, id);
    else if (id == c.gainEdit) section.gain = readNumber(dialog, id);
    else if (id == c.qEdit) section.q = readNumber(dialog, id);
    else continue;
    // The notification code is not examined, so any message from a known control, a focus change
    // included, re-reads its value.
    return true;
  }
  return false;
}

void onDone(HWND dialog) {
  // All cut-offs are corrected before the Linkwitz check, so a refusal leaves the set and the
  // edits already agreeing on the raised values.
  for (int s = 0; s < kCalibrationSections; ++s) {
    CalibrationFilterSection& section = gCalibrationFilterSet.sections[s];
    if (section.cutoff < kLowestCutoffHz) {
      section.cutoff = kLowestCutoffHz;
      SetDlgItemTextA(dialog, kSectionControls[s].cutoffEdit, "1.0");
    }
  }
  for (int s = 0; s < kCalibrationSections; ++s) {
    const CalibrationFilterSection& section = gCalibrationFilterSet.sections[s];
    // The first offending section stops the check and keeps the dialog open; a later one is
    // reported at the next attempt.
    if (section.type == kFilterLinkwitz && oddOrder(section.slope)) {
      MessageBoxA(dialog, kLinkwitzRefusals[s], kCaption, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

// Type, slope and cut-off come from the caller, but gain and Q are read from section `index` of
// the shared set. The index is not checked and must be below kCalibrationSections.
std::complex<float> analogSectionResponse(float f, int type, int slope, float fc, int index) {
  const CalibrationFilterSection& s = gCalibrationFilterSet.sections[index];
  const Complex h = sectionResponse(f, type, slope, fc, s);
  return {static_cast<float>(h.real()), static_cast<float>(h.imag())};
}

INT_PTR CALLBACK calibrationFilterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(dialog);
    case WM_COMMAND:
      switch (const int id = LOWORD(wParam)) {
        case IDOK: onDone(dialog); return TRUE;
        // Cancelling prevents the build only; edits already stored in the set remain and appear at
        // the next opening.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kInvertCheck:
          // The set holds the state and the box is redrawn from it, so the two agree whether or
          // not the button toggles itself.
          gCalibrationFilterSet.invert = gCalibrationFilterSet.invert == 1 ? 0 : 1;
          CheckDlgButton(dialog, kInvertCheck, gCalibrationFilterSet.invert == 1 ? BST_CHECKED : BST_UNCHECKED);
          return TRUE;
        default: return onSectionControl(dialog, id) ? TRUE : FALSE;
      }
    default: return FALSE;
  }
}

// Multiplies the five section responses at each linear grid frequency, so their decibels and
// phases add. The working curve, the driver record and the plot slots receive the same points; all
// of these buffers must exist before the call.
void buildCalibrationCurve(CalibrationTarget target) {
  const bool microphone = target == CalibrationTarget::Microphone;
  // Added to the squared magnitude, this keeps the logarithm finite and sets the lowest level:
  // -100 dB for the microphone, -130 dB for the preamplifier.
  const double epsilon = microphone ? 1e-10 : 1e-13;
  CalibrationCurve& curve = microphone ? *gMikeCalibration : *gPreampCalibration;
  CalibrationCurve& copy = microphone ? gCurrentDriver->mikeCalibration : gCurrentDriver->preampCalibration;
  const int dbSlot = microphone ? 25 : 27;
  float* db = gMlsCurves[dbSlot];
  float* degrees = gMlsCurves[dbSlot + 1];
  const CalibrationFilterSet& set = gCalibrationFilterSet;
  for (int k = 0; k < kCalibrationPoints; ++k) {
    const double f = gLinearFreqGrid[k];
    Complex h = 1.0;
    for (int s = 0; s < kCalibrationSections; ++s) {
      const CalibrationFilterSection& section = set.sections[s];
      const std::complex<float> r = analogSectionResponse(static_cast<float>(f), section.type, section.slope,
                                                          section.cutoff, s);
      h *= Complex(r.real(), r.imag());
    }
    // A product of exactly 0 has no inverse; it keeps the floor rather than turning into a NaN.
    if (set.invert == 1 && std::norm(h) > 0.0) h = std::conj(h) / std::norm(h);
    // Only the phase uses this substitute; the level is taken from h itself. A product of 0 thus
    // gets 0 degrees even when its real part is a negative zero, for which atan2 could return half
    // a turn.
    const double re = h.real() == 0.0 ? 1e-6 : h.real();
    const CalibrationPoint point{static_cast<float>(10.0 * std::log10(std::norm(h) + epsilon)),
                                 static_cast<float>(kDegreesPerRadian * std::atan2(h.imag(), re))};
    curve.points[k] = copy.points[k] = point;
    db[k] = point.db;
    degrees[k] = point.degrees;
  }
  const int pen = microphone ? 5 : 3;
  writeCurveTrailer(std::span<float>(db, kCurveSlotFloats), kLinearCurvePoints, gPenTable[pen], 1.0f);
  writeCurveTrailer(std::span<float>(degrees, kCurveSlotFloats), kLinearCurvePoints, gPenTable[pen + 1], 1.0f);
}

// Returns 1 when a curve was built, and 0 after a refusal, a cancelled dialog or a run with
// neither calibration selected.
int createCalibrationFiles() {
  if (gUseMikeCal == 1 && gUsePreampCal == 1) {
    MessageBoxA(gFrameWindow, "Please Select Either Mike File Or Preamp File For Construction", kCaption,
                MB_OK | MB_ICONWARNING);
    return 0;
  }
  // A dialog that fails to open returns a value other than IDOK and so counts as cancelled.
  if (DialogBoxParamA(gInstance, "EnterCreateCalibration", gFrameWindow, calibrationFilterDlgProc, 0) != IDOK)
    return 0;
  int built = 0;
  if (gUseMikeCal == 1) buildCalibrationCurve(CalibrationTarget::Microphone), built = 1;
  if (gUsePreampCal == 1) buildCalibrationCurve(CalibrationTarget::Preamplifier), built = 1;
  if (gMlsSplWindow != nullptr) selectMlsSplPage(1);   // "Mike + Preamp"
  return built;
}
