// The calibration filter builder: each section type against its analog transfer function, the
// dialog operated as a person would ("Create Cal. Files" with the microphone or the preamplifier
// box on), the curve it builds against the closed form of the typed sections, the refusals, and
// "Cancel" keeping what was typed. A PNG of the dialog is written beside the test program.
#include <cmath>
#include <complex>

#include "measure/calibration_builder.h"
#include "measure_dialog_fixture.h"
#include "resources/calibration_dialog.h"

namespace {

using calibration_dialog::kSectionControls;
using Complex = std::complex<double>;

double db(Complex h) { return 10.0 * std::log10(std::norm(h)); }
double deg(Complex h) { return std::arg(h) * 180.0 / M_PI; }
Complex toDouble(std::complex<float> h) { return {h.real(), h.imag()}; }

// Polynomial with coefficients from s^0 up, at s.
Complex poly(std::initializer_list<double> c, Complex s) {
  Complex v = 0.0, p = 1.0;
  for (double a : c) v += a * p, p *= s;
  return v;
}

// Butterworth low passes with the program's constants (1.414, 2.6134, 3.4145; order 8 standard).
Complex butterworthLp(int order, Complex s) {
  switch (order) {
    case 1: return 1.0 / poly({1, 1}, s);
    case 2: return 1.0 / poly({1, 1.414, 1}, s);
    case 3: return 1.0 / poly({1, 2, 2, 1}, s);
    case 4: return 1.0 / poly({1, 2.6134, 3.4145, 2.6134, 1}, s);
    default: return 1.0 / poly({1, 5.126, 13.137, 21.846, 25.688, 21.846, 13.137, 5.126, 1}, s);
  }
}

constexpr int kOrders[] = {1, 2, 3, 4, 8};

TEST(CalibrationSections, ButterworthAndLinkwitzFollowTheirPolynomials) {
  gCalibrationFilterSet = kDefaultCalibrationFilterSet;
  for (int slope = 0; slope < 10; ++slope)
    for (double x : {0.05, 0.3, 0.9, 1.0, 1.7, 6.0}) {
      SCOPED_TRACE(testing::Message() << "slope " << slope << " x " << x);
      const int order = kOrders[slope % 5];
      const Complex s(0.0, x);
      const Complex lp = butterworthLp(order, slope < 5 ? s : 1.0 / s);
      const Complex h = toDouble(analogSectionResponse(static_cast<float>(1000 * x), kFilterButterworth, slope, 1000, 0));
      // 6.8429 in the fourth order is not 2.6134 squared: a few hundredths of a dB.
      EXPECT_NEAR(db(h), db(lp), 0.06);
      EXPECT_NEAR(std::remainder(deg(h) - deg(lp), 360.0), 0.0, 0.6);
      if (order % 2 == 0) {
        const Complex half = butterworthLp(order / 2, slope < 5 ? s : 1.0 / s);
        const Complex l = toDouble(analogSectionResponse(static_cast<float>(1000 * x), kFilterLinkwitz, slope, 1000, 0));
        EXPECT_NEAR(db(l), 2 * db(half), 0.12);
      }
    }
}

// The levels at the cut-off each kind is known for.
TEST(CalibrationSections, LevelsAtTheCutOff) {
  gCalibrationFilterSet = kDefaultCalibrationFilterSet;
  struct Case {
    int type, slope;
    double db, deg;
  };
  const Case cases[] = {
      {kFilterBessel, kSlopeLp6, -3.01, NAN},        {kFilterBessel, kSlopeLp12, -3.00, NAN},
      {kFilterBessel, kSlopeLp18, -2.99, NAN},       {kFilterBessel, kSlopeLp24, -3.06, NAN},
      {kFilterBessel, kSlopeLp48, -2.99, NAN},       {kFilterBessel, kSlopeHp24, -3.06, NAN},
      {kFilterButterworth, kSlopeLp12, -3.01, -90},  {kFilterButterworth, kSlopeLp18, -3.01, -135},
      {kFilterButterworth, kSlopeLp24, -3.01, 180},  {kFilterButterworth, kSlopeLp48, -3.01, 0},
      {kFilterLinkwitz, kSlopeLp24, -6.02, NAN},     {kFilterLinkwitz, kSlopeLp18, 0.0, 0.0},
      {kCalibrationBypass, kSlopeLp24, 0.0, 0.0},    {42, 3, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " slope " << c.slope);
    const Complex h = toDouble(analogSectionResponse(500.0f, c.type, c.slope, 500.0f, 0));
    EXPECT_NEAR(db(h), c.db, 0.006);
    if (!std::isnan(c.deg)) {
      EXPECT_NEAR(std::remainder(deg(h) - c.deg, 360.0), 0.0, 0.5);
    }
  }
}

// Q-Parametric and the four shelves against H(s) of their tables, q and gain from the section.
TEST(CalibrationSections, ParametricAndShelvesFollowTheirTransferFunctions) {
  gCalibrationFilterSet = kDefaultCalibrationFilterSet;
  for (double g : {10.0, -10.0, 6.0}) {
    CalibrationFilterSection& s = gCalibrationFilterSet.sections[2];
    s.gain = static_cast<float>(g);
    s.q = 2.0f;
    const double a = std::pow(10.0, 0.025 * g);
    for (double x : {0.1, 0.5, 1.0, 2.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << "G " << g << " x " << x);
      const Complex sx(0.0, x);
      const Complex peak = g >= 0 ? poly({1, a * a / 2.0, 1}, sx) / poly({1, 1 / 2.0, 1}, sx)
                                  : poly({1, 1 / 2.0, 1}, sx) / poly({1, 1 / (a * a * 2.0), 1}, sx);
      const auto at = [&](int type) {
        return toDouble(analogSectionResponse(static_cast<float>(800 * x), type, 0, 800.0f, 2));
      };
      EXPECT_NEAR(std::abs(at(kFilterQParametric) - peak), 0.0, 1e-5);
      const double r = std::sqrt(2 * a);
      const Complex shelves[] = {a * (a * sx + 1.0) / (sx + a), a * poly({1, r, a}, sx) / poly({a, r, 1}, sx),
                                 a * (a + sx) / (1.0 + a * sx), a * poly({a, r, 1}, sx) / poly({1, r, a}, sx)};
      for (int t = 0; t < 4; ++t) EXPECT_NEAR(std::abs(at(kFilterShelvingMinus6 + t) - shelves[t]), 0.0, 1e-5) << t;
    }
  }
  gCalibrationFilterSet.sections[2].q = 0.0005f;
  EXPECT_EQ(analogSectionResponse(800.0f, kFilterQParametric, 0, 800.0f, 2), std::complex<float>(1.0f, 0.0f));
}

class CalibrationBuilder : public measuretest::MeasureDialog {
 protected:
  void SetUp() override {
    MeasureDialog::SetUp();
    gCalibrationFilterSet = kDefaultCalibrationFilterSet;
    gUseMikeCal = 1;
    gUsePreampCal = 0;
    for (int s = 25; s <= 28; ++s) std::fill(gMlsCurves[s], gMlsCurves[s] + kCurveSlotFloats, 0.0f);
    std::memset(gMikeCalibration, 0, sizeof(CalibrationCurve));
    std::memset(gPreampCalibration, 0, sizeof(CalibrationCurve));
  }

  HWND open() {
    ui.expectDialog("EnterCreateCalibration");
    runOnHost([this] { built = createCalibrationFiles(); });
    return ui.modalDialog();
  }

  // Section s becomes a single Q-Parametric peak, the others By-Pass.
  void typeSinglePeak(HWND dialog, const char* fc, const char* gain, const char* q) {
    for (int s = 0; s < 5; ++s) ui.chooseListItem(ui.control(dialog, kSectionControls[s].typeList), kCalibrationBypass);
    ui.chooseListItem(ui.control(dialog, kSectionControls[1].typeList), kFilterQParametric);
    type(dialog, kSectionControls[1].cutoffEdit, fc);
    type(dialog, kSectionControls[1].gainEdit, gain);
    type(dialog, kSectionControls[1].qEdit, q);
  }

  int built = -1;
};

// A +10 dB peak at 1,500 Hz (bin 256 at 48 kHz and N = 1024), Q 2: the microphone curve, its copy
// in the driver and view slots 25 and 26 follow the closed form; the preamplifier stays untouched.
TEST_F(CalibrationBuilder, DoneBuildsTheMicrophoneCurveOfTheTypedSections) {
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui.text(dialog, kSectionControls[0].cutoffEdit), "10.0");
  EXPECT_EQ(ui.text(dialog, kSectionControls[4].gainEdit), "13.0");
  EXPECT_EQ(ui.listSelection(ui.control(dialog, kSectionControls[0].slopeList)), kSlopeHp6);
  EXPECT_EQ(ui.listItems(ui.control(dialog, kSectionControls[2].typeList)).back(), "By-Pass");
  typeSinglePeak(dialog, "1500", "10", "2");
  press(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(built, 1);
  ASSERT_FLOAT_EQ(gLinearFreqGrid[256], 1500.0f);
  EXPECT_NEAR(gMikeCalibration->points[256].db, 10.0, 1e-4);
  EXPECT_NEAR(gMikeCalibration->points[256].degrees, 0.0, 1e-3);
  const double a = std::pow(10.0, 0.025 * 10.0);
  for (int k = 1; k < kCalibrationPoints; k += 61) {
    const Complex s(0.0, gLinearFreqGrid[k] / 1500.0);
    const Complex h = poly({1, a * a / 2.0, 1}, s) / poly({1, 1 / 2.0, 1}, s);
    ASSERT_NEAR(gMikeCalibration->points[k].db, db(h), 1e-3) << k;
    ASSERT_NEAR(gMikeCalibration->points[k].degrees, std::arg(h) * 57.288, 2e-3) << k;
    ASSERT_EQ(gCurrentDriver->mikeCalibration.points[k].db, gMikeCalibration->points[k].db);
    ASSERT_EQ(gMlsCurves[25][k], gMikeCalibration->points[k].db);
    ASSERT_EQ(gMlsCurves[26][k], gMikeCalibration->points[k].degrees);
    ASSERT_EQ(gPreampCalibration->points[k].db, 0.0f);
  }
  const float* trailer = gMlsCurves[25] + kLinearCurvePoints;
  EXPECT_EQ(trailer[kCurveVisible], 1.0f);
  EXPECT_EQ(trailer[kCurveRed], static_cast<float>(gPenTable[5].red));
  EXPECT_EQ(gMlsCurves[26][kLinearCurvePoints + kCurveBlue], static_cast<float>(gPenTable[6].blue));
  EXPECT_EQ(gMlsCurves[27][kLinearCurvePoints + kCurveVisible], 0.0f);
}

// With "Invert Response" the peak becomes a dip; the preamplifier curve goes to slots 27 and 28.
TEST_F(CalibrationBuilder, InvertedPreamplifierCurveIsTheDip) {
  gUseMikeCal = 0;
  gUsePreampCal = 1;
  HWND dialog = open();
  typeSinglePeak(dialog, "1500", "10", "2");
  press(dialog, calibration_dialog::kInvertCheck);
  EXPECT_TRUE(ui.checked(dialog, calibration_dialog::kInvertCheck));
  press(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_NEAR(gPreampCalibration->points[256].db, -10.0, 1e-4);
  EXPECT_EQ(gMlsCurves[27][256], gPreampCalibration->points[256].db);
  EXPECT_EQ(gMlsCurves[27][kLinearCurvePoints + kCurveGreen], static_cast<float>(gPenTable[3].green));
  EXPECT_EQ(gMikeCalibration->points[256].db, 0.0f);
  EXPECT_EQ(gCalibrationFilterSet.invert, 1);
}

TEST_F(CalibrationBuilder, RefusalsAndCancelBuildNothing) {
  // Both boxes on: the message, and no dialog.
  gUsePreampCal = 1;
  ui.expectMessageBox(IDOK, "Please Select Either Mike File Or Preamp File For Construction");
  runOnHost([this] { built = createCalibrationFiles(); });
  EXPECT_EQ(built, 0);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].owner, host);
  gUsePreampCal = 0;

  // A Linkwitz section of odd order is refused with its section's text; a cut-off below 1 Hz
  // is raised to 1.0 first.
  HWND dialog = open();
  type(dialog, kSectionControls[3].cutoffEdit, "0.5");
  ui.chooseListItem(ui.control(dialog, kSectionControls[2].typeList), kFilterLinkwitz);
  ui.expectMessageBox(IDOK, "LP Option NOT Applicable To Linkwitz Filters 2");
  press(dialog, IDOK);
  EXPECT_EQ(ui.messageBoxes().back().owner, dialog);
  EXPECT_EQ(ui.modalDialog(), dialog);
  EXPECT_EQ(ui.text(dialog, kSectionControls[3].cutoffEdit), "1.0");
  EXPECT_EQ(gCalibrationFilterSet.sections[3].cutoff, 1.0f);

  // Cancel builds nothing and keeps what was typed.
  type(dialog, kSectionControls[4].qEdit, "3.5");
  press(dialog, IDCANCEL);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(gMlsCurves[25][kLinearCurvePoints + kCurveVisible], 0.0f);
  EXPECT_EQ(gCalibrationFilterSet.sections[4].q, 3.5f);
  EXPECT_EQ(gCalibrationFilterSet.sections[2].type, kFilterLinkwitz);
}

// The defaults: -3.01 dB at 10 Hz from the first-order high pass. All sections by-passed: 0 dB.
TEST_F(CalibrationBuilder, DefaultSetAndFlatSet) {
  open();
  press(ui.modalDialog(), IDOK);
  int k10 = 0;
  while (gLinearFreqGrid[k10] < 10.0f) ++k10;
  const Complex expected = Complex(0, gLinearFreqGrid[k10] / 10.0) / (1.0 + Complex(0, gLinearFreqGrid[k10] / 10.0));
  EXPECT_NEAR(gMikeCalibration->points[k10].db, db(expected), 0.01);

  HWND dialog = open();
  for (int s = 0; s < 5; ++s) ui.chooseListItem(ui.control(dialog, kSectionControls[s].typeList), kCalibrationBypass);
  press(dialog, IDOK);
  for (int k = 0; k < kCalibrationPoints; k += 977) {
    ASSERT_NEAR(gMikeCalibration->points[k].db, 0.0, 1e-6);
    ASSERT_EQ(gMikeCalibration->points[k].degrees, 0.0f);
  }
}

TEST_F(CalibrationBuilder, DialogLayoutIsTidy) {
  HWND dialog = open();
  expectTidyLayout(dialog);
  // Every list shows whole rows: no row is cut at the bottom.
  for (const auto& section : kSectionControls)
    for (int id : {section.slopeList, section.typeList}) {
      HWND list = ui.control(dialog, id);
      RECT client{};
      ui.run([&] { GetClientRect(list, &client); });
      const int row = static_cast<int>(ui.send(list, LB_GETITEMHEIGHT));
      ASSERT_GT(row, 0);
      EXPECT_EQ(client.bottom % row, 0) << "list " << id << ": " << client.bottom << " pixels, rows of " << row;
      EXPECT_GE(client.bottom / row, 5) << "list " << id;
    }
  EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
  EXPECT_TRUE(ui.writePng(dialog, measuretest::pictureDirectory() / "calibration_builder.png"));
  press(dialog, IDCANCEL);
}

}  // namespace
