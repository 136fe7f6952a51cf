// The "Processing" page operated as a person would: each operation on the buffers and on the
// driver record checked against the same operation done here on plain arrays, the refusals
// changing nothing, the thumbnails' pixels, and a PNG of the page.
#include <cmath>
#include <array>
#include <complex>
#include <vector>

#include "design/edge_diffraction.h"
#include "measure/frequency_response.h"
#include "measure/mls_process_page.h"
#include "measure_dialog_fixture.h"
#include "resources/mls_process_page.h"

namespace {

using namespace mls_process_page;
using Complex = std::complex<double>;
constexpr int kBins = kLinearFreqBins;

// A driver response with some shape in level and phase.
float splAt(int k) { return 80.0f + 10.0f * std::sin(0.001f * k); }
float phaseAt(int k) { return 170.0f * std::cos(0.0003f * k); }

Complex fromDriver(double spl, double phase) { return std::polar(std::pow(10.0, (spl - 90) * 0.05), phase / 57.288); }

class ProcessPage : public measuretest::MeasureDialog {
 protected:
  void SetUp() override {
    MeasureDialog::SetUp();
    for (int s = 0; s < kProcessBufferSlots; ++s) std::fill(gProcessBuffers[s], gProcessBuffers[s] + kCurveSlotFloats, 0.0f);
    for (int s = 0; s <= 10; s += 2) {
      std::fill(gProcessBuffers[s], gProcessBuffers[s] + kCurveSlotFloats, 1.0f);
      for (int c = kCurveRed; c <= kCurveBlue; ++c) gProcessBuffers[s][kLinearCurvePoints + c] = 255.0f;
    }
    std::fill(std::begin(gProcessSumSigns), std::end(gProcessSumSigns), 0);
    for (int k = 0; k < kBins; ++k) {
      gCurrentDriver->linSplDb[k] = splAt(k);
      gCurrentDriver->linPhaseDeg[k] = phaseAt(k);
    }
    gMlsSplSlot = 3;
    gMlsPhaseSlot = 3;
    std::strcpy(gMergeFrequencyText, "500.0");
    std::strcpy(gMergeSourceAText, "4");
    std::strcpy(gMergeSourceBText, "5");
    std::strcpy(gAddDbAmountText, "0.00");
    std::strcpy(gAddDbTargetText, "5");
    std::strcpy(gAddDelayAmountText, "0.00");
    std::strcpy(gAddDelayTargetText, "5");
    std::strcpy(gCopyMasterTargetText, "5");
    ui.run([this] { page = CreateDialogParamA(gInstance, "TAB_MLS_Process", host, mlsProcessPageDlgProc, 0); });
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    ui.run([this] { DestroyWindow(page); });
    MeasureDialog::TearDown();
  }

  Complex buffer(int n, int k) const { return {gProcessBuffers[2 * (n - 1)][k], gProcessBuffers[2 * (n - 1) + 1][k]}; }
  void setBuffer(int n, const std::function<Complex(int)>& value) {
    for (int k = 0; k < kBins; ++k) {
      const Complex z = value(k);
      gProcessBuffers[2 * (n - 1)][k] = static_cast<float>(z.real());
      gProcessBuffers[2 * (n - 1) + 1][k] = static_cast<float>(z.imag());
    }
  }
  float trailerWord(int slot, int word) const { return gProcessBuffers[slot][kLinearCurvePoints + word]; }

  // Types into an edit and presses a button, expecting the given refusal or none.
  void operate(int edit, const char* text, int button, const char* refusal = nullptr) {
    if (edit != 0) type(page, edit, text);
    if (refusal != nullptr) ui.expectMessageBox(IDOK, refusal);
    const std::size_t boxes = ui.messageBoxes().size();
    press(page, button);
    ASSERT_EQ(ui.messageBoxes().size(), boxes + (refusal != nullptr ? 1 : 0));
    if (refusal != nullptr) {
      EXPECT_EQ(ui.messageBoxes().back().owner, host);
      EXPECT_EQ(ui.messageBoxes().back().caption, "OV Message");
    }
  }

  HWND page = nullptr;
};

TEST_F(ProcessPage, LoadSumAndMergeMatchPlainArrays) {
  EXPECT_EQ(ui.text(page, kMergeFrequencyEdit), "500.0");
  EXPECT_TRUE(ui.checked(page, kShowCurveBox[0]));
  press(page, kLoadButton[1]);   // driver -> B2
  for (int k = 0; k < kBins; k += 101) ASSERT_NEAR(std::abs(buffer(2, k) - fromDriver(splAt(k), phaseAt(k))), 0.0, 1e-6) << k;
  EXPECT_EQ(trailerWord(2, kCurveRed), static_cast<float>(gPenTable[3].red));
  EXPECT_EQ(trailerWord(3, kCurveGreen), static_cast<float>(gPenTable[4].green));

  // Plus on B1 and B3, then minus on B3 clears its plus; minus on B2: MB = B1 - B2 - B3.
  setBuffer(3, [](int k) { return Complex(0.25, -0.01 * (k % 7)); });
  press(page, kPlusBox[0]);
  press(page, kPlusBox[2]);
  press(page, kMinusBox[2]);
  press(page, kMinusBox[1]);
  EXPECT_FALSE(ui.checked(page, kPlusBox[2]));
  EXPECT_TRUE(ui.checked(page, kMinusBox[2]));
  press(page, kExecuteSum);
  for (int k = 0; k < kBins; k += 97) {
    const Complex expected = buffer(1, k) - buffer(2, k) - buffer(3, k);
    ASSERT_NEAR(std::abs(buffer(6, k) - expected), 0.0, 1e-6) << k;
  }

  // Merge B4 and B5 at 500 Hz: below the last bin at or under 500 Hz from B4, from it on B5.
  setBuffer(4, [](int) { return Complex(4, 0); });
  setBuffer(5, [](int) { return Complex(5, 0); });
  press(page, kMerge);
  int crossover = 0;
  while (gLinearFreqGrid[crossover + 1] <= 500.0f) ++crossover;
  for (int k = 0; k < kBins; ++k) ASSERT_EQ(buffer(6, k).real(), k < crossover ? 4.0 : 5.0) << k;
  // 1 Hz and below: all from the second source; a frequency beyond the grid switches at 131,070.
  operate(kMergeFrequencyEdit, "0", kMerge);
  EXPECT_EQ(buffer(6, 0).real(), 5.0);
  operate(kMergeFrequencyEdit, "999999", kMerge);
  EXPECT_EQ(buffer(6, 131069).real(), 4.0);
  EXPECT_EQ(buffer(6, 131070).real(), 5.0);
}

TEST_F(ProcessPage, GainAndDelayOnBuffersAndOnTheDriver) {
  setBuffer(3, [](int k) { return Complex(0.5, 0.001 * (k % 11)); });
  std::vector<Complex> before(kBins);
  for (int k = 0; k < kBins; ++k) before[k] = buffer(3, k);
  type(page, kAddDbAmountEdit, "6");
  operate(kAddDbTargetEdit, "3", kAddDb);
  for (int k = 0; k < kBins; k += 89) ASSERT_NEAR(std::abs(buffer(3, k) - before[k] * std::pow(10.0, 0.3)), 0.0, 1e-5);

  const std::vector<float> logBefore(std::begin(gCurrentDriver->logSplDb), std::end(gCurrentDriver->logSplDb));
  operate(kAddDbTargetEdit, "0", kAddDb);
  for (int k = 0; k < kBins; k += 89) ASSERT_FLOAT_EQ(gCurrentDriver->linSplDb[k], splAt(k) + 6.0f);
  EXPECT_EQ(gMlsCurves[2][1000], gCurrentDriver->linSplDb[1000] - 90.0f);   // the display pair of ring position 3
  EXPECT_TRUE(std::equal(logBefore.begin(), logBefore.end(), gCurrentDriver->logSplDb));

  // 1 ms: every bin turns by 2 pi f 1 ms; the driver keeps its level.
  for (int k = 0; k < kBins; ++k) before[k] = buffer(3, k);
  type(page, kAddDelayAmountEdit, "1");
  operate(kAddDelayTargetEdit, "3", kAddDelay);
  for (int k = 0; k < kBins; k += 83) {
    // The page holds the angle in single precision.
    const Complex expected = before[k] * std::polar(1.0, -static_cast<double>(static_cast<float>(2 * M_PI * gLinearFreqGrid[k] * 1e-3)));
    ASSERT_NEAR(std::abs(buffer(3, k) - expected), 0.0, 1e-5) << k;
  }
  operate(kAddDelayTargetEdit, "0", kAddDelay);
  for (int k = 0; k < kBins; k += 83) {
    ASSERT_NEAR(gCurrentDriver->linSplDb[k], splAt(k) + 6.0f, 1e-3) << k;
    // The angle is held in single precision and turned with 57.288 degrees per radian.
    const double phi = static_cast<float>(2 * M_PI * gLinearFreqGrid[k] * 1e-3);
    const double turned = phaseAt(k) - 57.288 * phi;
    ASSERT_NEAR(std::remainder(gCurrentDriver->linPhaseDeg[k] - turned, 57.288 * 2 * M_PI), 0.0, 0.01) << k;
  }
}

// Copy MB to the driver: linear curves from MB, and the log grid rebuilt from them.
TEST_F(ProcessPage, CopyMasterToDriverRebuildsTheLogGrid) {
  setBuffer(6, [](int k) { return std::polar(0.5 + 1e-6 * k, 0.3); });
  operate(kCopyMasterTargetEdit, "0", kCopyMaster);
  for (int k = 0; k < kBins; k += 79) {
    ASSERT_NEAR(gCurrentDriver->linSplDb[k], 20 * std::log10(0.5 + 1e-6 * k) + 90, 1e-3) << k;
    ASSERT_NEAR(gCurrentDriver->linPhaseDeg[k], 0.3 * 57.288, 1e-3);
  }
  // Each log point takes the highest bin below it; points no bin reaches lie on the line between.
  int lastReached = -1;
  for (int j = 0; j < kLogFreqPoints; ++j) {
    int highest = -1;
    for (int k = 0; k < kBins && gLinearFreqGrid[k] < gLogFreqGrid[j]; ++k)
      if (j == 0 || gLinearFreqGrid[k] >= gLogFreqGrid[j - 1]) highest = k;
    if (highest >= 0) {
      ASSERT_EQ(gCurrentDriver->logSplDb[j], gCurrentDriver->linSplDb[highest]) << j;
      lastReached = j;
    }
  }
  ASSERT_GT(lastReached, 0);
  for (int j = lastReached + 1; j < kLogFreqPoints; ++j) ASSERT_EQ(gCurrentDriver->logSplDb[j], -160.0f) << j;
  for (int j = 1; j < lastReached; ++j) ASSERT_GT(gCurrentDriver->logSplDb[j], -7.0f + 80.0f) << j;

  // After "Clear Screen" and a sum with no sign, MB is 0: -70 dB at every bin.
  press(page, kClearScreen);
  EXPECT_EQ(buffer(2, 500), Complex(1, 0));
  press(page, kExecuteSum);
  operate(kCopyMasterTargetEdit, "0", kCopyMaster);
  EXPECT_NEAR(gCurrentDriver->linSplDb[1234], -70.0f, 1e-4);
  EXPECT_EQ(gCurrentDriver->linPhaseDeg[1234], 0.0f);

  // To a buffer: the values, pens 1 and 2, shown and its box marked.
  setBuffer(6, [](int) { return Complex(0.1, 0.2); });
  press(page, kShowCurveBox[3]);
  EXPECT_FALSE(ui.checked(page, kShowCurveBox[3]));
  operate(kCopyMasterTargetEdit, "4", kCopyMaster);
  EXPECT_EQ(buffer(4, 77), Complex(0.1f, 0.2f));
  EXPECT_EQ(trailerWord(6, kCurveVisible), 1.0f);
  EXPECT_TRUE(ui.checked(page, kShowCurveBox[3]));
}

TEST_F(ProcessPage, PhaseDifferenceUnwrapsBothSources) {
  // B1 turns by 1 ms, B2 by 3 ms: their unwrapped difference grows as 2 ms x 360 degrees x f.
  setBuffer(1, [](int k) { return std::polar(1.0, -2 * M_PI * gLinearFreqGrid[k] * 1e-3); });
  setBuffer(2, [](int k) { return std::polar(1.0, -2 * M_PI * gLinearFreqGrid[k] * 3e-3); });
  press(page, kPhaseDifference);
  const float* difference = gProcessBuffers[13];
  EXPECT_EQ(difference[kLinearCurvePoints + kCurveVisible], 1.0f);
  EXPECT_EQ(gProcessBuffers[12][kLinearCurvePoints + kCurveVisible], 1.0f);
  for (int k = 1; k < 4000; k += 7) {
    double expected = 720.0 * gLinearFreqGrid[k] * 1e-3;
    for (int turns = 0; turns < 10 && expected > 360.0; ++turns) expected -= 360.0;
    ASSERT_NEAR(difference[k], expected, 0.05) << k;
  }
  operate(kPhaseSourceBEdit, "1", kPhaseDifference);
  for (int k = 0; k < kBins; k += 101) ASSERT_EQ(difference[k], 0.0f);
}

// Every refusal shows its text and leaves the buffers and the driver as they were.
TEST_F(ProcessPage, RefusalsChangeNothing) {
  setBuffer(6, [](int) { return Complex(0.7, 0); });
  struct Case {
    int edit;
    const char* text;
    int button;
    const char* refusal;
  };
  const Case cases[] = {
      {kMergeSourceAEdit, "0", kMerge, "Incorrect MERGE 1 Source"},
      {kMergeSourceAEdit, "1", 0, nullptr},
      {kMergeSourceBEdit, "6", kMerge, "Incorrect MERGE 2 Source"},
      {kAddDbTargetEdit, "7", kAddDb, "Incorrect SAVE Destination"},
      {kAddDelayTargetEdit, "-1", kAddDelay, "Incorrect SAVE Destination"},
      {kCopyMasterTargetEdit, "6", kCopyMaster, "Incorrect SAVE Destination"},
      {kAddDiffractionTargetEdit, "9", kAddDiffraction, "Incorrect ADD Destination"},
      {kPhaseSourceAEdit, "x", kPhaseDifference, "Incorrect PHASE 1 Source"},
      {kPhaseSourceAEdit, "2", 0, nullptr},
      {kPhaseSourceBEdit, "55", kPhaseDifference, "Incorrect PHASE 2 Source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal != nullptr ? c.refusal : c.text);
    if (c.button == 0) {
      type(page, c.edit, c.text);
      continue;
    }
    operate(c.edit, c.text, c.button, c.refusal);
    EXPECT_EQ(buffer(6, 321), Complex(0.7f, 0));
    EXPECT_EQ(gCurrentDriver->linSplDb[321], splAt(321));
  }
  EXPECT_STREQ(gPhaseDiffSourceBText, "55");
  // The phase texts keep at most four characters.
  type(page, kPhaseSourceAEdit, "123456");
  EXPECT_STREQ(gPhaseDiffSourceAText, "1234");
}

// Edge lists as the outline preparation leaves them: a w x h rectangle cut into 1-unit elements.
void setRectangleOutline(int w, int h) {
  std::vector<std::array<float, 2>> points;
  for (int x = 0; x < w; ++x) points.push_back({float(x), 0.0f});
  for (int y = 0; y < h; ++y) points.push_back({float(w), float(y)});
  for (int x = w; x > 0; --x) points.push_back({float(x), float(h)});
  for (int y = h; y > 0; --y) points.push_back({0.0f, float(y)});
  const int count = static_cast<int>(points.size());
  for (int e = 0; e < count; ++e) {
    const auto a = points[e], b = points[(e + 1) % count];
    EdgeElement& element = gEdgeElements[e];
    element = {};
    element.i = e;
    element.j = (e + 1) % count;
    element.first = {a[0], a[1], {0, 0}};
    element.second = {b[0], b[1], {0, 0}};
    element.midX = 0.5f * (a[0] + b[0]);
    element.midY = 0.5f * (a[1] + b[1]);
    gEdgePoints[e] = element.first;
  }
  gEdgePointCount = gEdgeElementCount = count;
  gBaffleSetup->micX = 15.0f;
  gBaffleSetup->micY = 20.0f;
}

// Diffraction: the baffle model missing or a diameter of 0 is refused; otherwise the factor
// applied to a buffer loaded from the driver is the factor applied to the driver.
TEST_F(ProcessPage, DiffractionOnBufferAndDriverAgree) {
  // A baffle outline of fewer than three nodes gives no model.
  const int nodes = gBaffleSetup->nodeCount;
  gBaffleSetup->nodeCount = 0;
  gEdgeElementCount = 0;
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction, "Front Baffle Setup Error");
  gBaffleSetup->nodeCount = nodes;
  setRectangleOutline(30, 40);
  std::strcpy(gCurrentDriver->diameterText, "0");
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction, "Driver's Dia Data Error");
  std::strcpy(gCurrentDriver->diameterText, "10");
  std::strcpy(gCurrentDriver->enclosureTexts[0], "30");
  std::strcpy(gCurrentDriver->enclosureTexts[1], "40");
  std::strcpy(gBaffleSetup->rasterText, "1");
  gBaffleSetup->drivers[0].x = 1.0f;
  gBaffleSetup->drivers[0].y = 20.0f;
  gCurrentDriver->diffractionDriverCount = 3;   // only a damaged driver file holds this
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction, "Number Of Drivers Data Error");
  gCurrentDriver->diffractionDriverCount = 0;
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction, "Driver 1 Geometry Data Error");
  gBaffleSetup->drivers[0].x = 15.0f;

  press(page, kLoadButton[1]);
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction);
  operate(kAddDiffractionTargetEdit, "0", kAddDiffraction);
  bool changed = false;
  for (int k = 0; k < kBins; k += 997) {
    const Complex driver = fromDriver(gCurrentDriver->linSplDb[k], gCurrentDriver->linPhaseDeg[k]);
    ASSERT_NEAR(std::abs(buffer(2, k) - driver), 0.0, 1e-3 * std::abs(driver)) << k;
    changed = changed || std::abs(gCurrentDriver->linSplDb[k] - splAt(k)) > 0.01f;
  }
  EXPECT_TRUE(changed);
}

// Two drivers: the factor is 0.525 times the sum of the two drivers' own piston averages, each
// found here by the page itself with that driver alone on the same baffle.
TEST_F(ProcessPage, TwoDriverFactorIsTheWeightedSumOfTheSingleDriverFactors) {
  setRectangleOutline(30, 40);
  std::strcpy(gCurrentDriver->diameterText, "10");
  std::strcpy(gCurrentDriver->enclosureTexts[0], "30");
  std::strcpy(gCurrentDriver->enclosureTexts[1], "40");
  std::strcpy(gBaffleSetup->rasterText, "1");
  const auto place = [](int driver, float x, float y) {
    gBaffleSetup->drivers[driver].x = x;
    gBaffleSetup->drivers[driver].y = y;
  };
  for (int n : {2, 3, 4}) setBuffer(n, [](int) { return Complex(1, 0); });
  gCurrentDriver->diffractionDriverCount = 0;
  place(0, 15.0f, 12.0f);
  operate(kAddDiffractionTargetEdit, "2", kAddDiffraction);   // B2 = the first driver's factor
  place(0, 9.0f, 28.0f);
  operate(kAddDiffractionTargetEdit, "3", kAddDiffraction);   // B3 = the second driver's factor
  gCurrentDriver->diffractionDriverCount = 1;
  place(0, 15.0f, 12.0f);
  place(1, 9.0f, 28.0f);
  operate(kAddDiffractionTargetEdit, "4", kAddDiffraction);
  int compared = 0;
  for (int k = 1; k < kBins; k += 1013) {
    const Complex expected = 0.525 * (buffer(2, k) + buffer(3, k));
    ASSERT_NEAR(std::abs(buffer(4, k) - expected), 0.0, 1e-5 * std::abs(expected) + 1e-7) << k;
    compared += std::abs(buffer(2, k) - buffer(3, k)) > 1e-3 * std::abs(buffer(2, k));
  }
  EXPECT_GT(compared, 10);   // the two places give different factors: the sum is not a doubling
}

// Target 0 rewrites the driver display pair the latest SPL calculation wrote, the position before
// the ring's next one, also when the ring has just wrapped to 0 (positions 9 and 19); with nothing
// written since the curves were cleared the pair is 0 and 10. "Show Driver" switches that pair.
TEST_F(ProcessPage, DriverDisplayIsThePairTheLatestCalculationWrote) {
  struct Case {
    const char* name;
    int next;
    bool ringWrapped;   // positions 9 and 19 carry a calculation's pens
    int shown;          // the SPL slot expected; the phase slot is 10 more
  };
  const Case cases[] = {{"after the fourth calculation", 4, false, 3},
                        {"after the tenth, wrapped", 0, true, 9},
                        {"nothing calculated", 0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int s = 0; s < 20; ++s) std::fill(gMlsCurves[s], gMlsCurves[s] + kCurveSlotFloats, 0.0f);
    if (c.ringWrapped)
      for (int s : {9, 19}) writeCurveTrailer({gMlsCurves[s], kCurveSlotFloats}, kLinearCurvePoints, gPenTable[10], 1.0f);
    gMlsSplSlot = gMlsPhaseSlot = c.next;
    type(page, kAddDbAmountEdit, "6");
    operate(kAddDbTargetEdit, "0", kAddDb);
    for (int s = 0; s < 20; ++s) {
      const int k = 4321;
      const bool written = s == c.shown || s == c.shown + 10;
      const float expected = s < 10 ? gCurrentDriver->linSplDb[k] - 90.0f : gCurrentDriver->linPhaseDeg[k];
      EXPECT_EQ(gMlsCurves[s][k], written ? expected : 0.0f) << s;
    }
    const float before = gMlsCurves[c.shown][kLinearCurvePoints + kCurveVisible];
    press(page, kShowDriverBox);
    const float after = before == 1.0f ? 0.0f : 1.0f;
    EXPECT_EQ(gMlsCurves[c.shown][kLinearCurvePoints + kCurveVisible], after);
    EXPECT_EQ(gMlsCurves[c.shown + 10][kLinearCurvePoints + kCurveVisible], after);
    EXPECT_EQ(ui.checked(page, kShowDriverBox), after == 1.0f);
  }
}

TEST_F(ProcessPage, ThumbnailsDrawTheBufferLevelAndThePageIsTidy) {
  // B1 at 1 + 0j (90 dB) is a line 15 pixels below the thumbnail's top; B2 at 0.01 (50 dB) at 35.
  setBuffer(2, [](int) { return Complex(0.01, 0); });
  gProcessBuffers[2][kLinearCurvePoints + kCurveRed] = 0.0f;
  gProcessBuffers[2][kLinearCurvePoints + kCurveGreen] = 0.0f;
  gProcessBuffers[2][kLinearCurvePoints + kCurveBlue] = 255.0f;
  ui.run([this] { InvalidateRect(page, nullptr, TRUE); UpdateWindow(page); });
  ui.waitIdle();
  HWND second = ui.control(page, kThumbnail[1]);
  EXPECT_EQ(ui.pixel(second, 40, 35) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(ui.pixel(second, 40, 34) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ui.pixel(second, 0, 10) & 0xFFFFFF, 0x000000u);  // the outline
  expectTidyLayout(page);
  EXPECT_EQ(ui.textFitProblems(page), std::vector<std::string>{});
  EXPECT_TRUE(ui.writePng(page, measuretest::pictureDirectory() / "mls_process_page.png"));
}

}  // namespace
