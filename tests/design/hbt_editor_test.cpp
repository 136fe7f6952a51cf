// The HBT editor through the whole program, operated as a person would: a driver whose measured
// level is a known minimum-phase response (a second-order high pass behind a high shelf) gets its
// phase from the transforms, stored and drawn within 1 degree of the closed form; the tails,
// distance and options follow the typing; the result becomes the calibration curves; closing
// keeps the edits.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/curve_buffer.h"
#include "core/window_handles.h"
#include "hbt_editor_fixture.h"
#include "platform/gdi_debug.h"
#include "platform/shell_automation.h"

namespace {

using namespace hbttest;

// The log-grid transform: the phase stored and the phase drawn follow the closed form within one
// degree from 20 Hz to 20 kHz; with the distance options the result turns by the distance delay
// and falls by the distance.
TEST_F(HbtEditor, LogTransformStoresAndShowsTheMinimumPhase) {
  openWithKnownDriver();
  typeTails();
  EXPECT_STREQ(gCurrentDriver->hbtTailTexts[2], "12");
  EXPECT_STREQ(gCurrentDriver->hbtTailTexts[1], "100000");
  program.clickControl(dialog, kHbtLogButton);
  EXPECT_EQ(gCurrentDriver->hbtComputed, 1);
  EXPECT_LT(worstPhase(gLogFreqGrid, kLogFreqPoints, logResult, one), 1.0);

  // The drawn phase: at every column of the derived phase the dark red pen passes within a degree
  // (and the pixel the drawing truncates to) of where the closed form lies.
  HWND window = gHbtEditorWindow;
  const int w = gHbtEditorSize[0], h = gHbtEditorSize[1];
  const double u = (h - 40) / 18.0;
  EXPECT_EQ(program.text(window), "HBT Editor Window");
  int checked = 0;
  for (int j = 760; j < 2860; j += 37) {
    if (gLogFreqGrid[j] < 20.0 || gLogFreqGrid[j] > 20000.0) continue;
    const int x = 60 + j * (w - 80) / kLogFreqPoints;
    const double deg = std::arg(driverResponse(gLogFreqGrid[j])) * kDegPerRad;
    const double y = 20 + 9 * u - 0.05 * u * deg;
    if (std::abs(deg) < 3.0) continue;  // the 0-degree line has the same pen
    const int reach = static_cast<int>(0.05 * u * 1.0) + 2;
    bool found = false;
    for (int yy = static_cast<int>(y) - reach; yy <= static_cast<int>(y) + reach && !found; ++yy)
      found = program.pixel(window, x, yy) == 0xA40000u;
    EXPECT_TRUE(found) << "point " << j << " at " << x << "," << y;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  EXPECT_TRUE(program.writeScreenPng(pngPath("hbt_editor_log.png")));
  // Its labels read one by one, none closer to the next than a few blank pixels, and where the
  // decades crowd, the decades are the ones labelled.
  program.run([] { platform::clearRecordedTexts(); });
  EXPECT_EQ(program.textFitProblems(window, 3), std::vector<std::string>{});
  std::set<std::string> axis;
  std::vector<platform::TextRecord> drawn;
  program.run([&] { drawn = platform::recordedTexts(window); });
  for (const auto& t : drawn)
    if (t.y == h - 15) axis.insert(t.text);
  for (const char* decade : {"1.0", "10", "100", "1k", "10k", "100k", "Hz"}) EXPECT_EQ(axis.count(decade), 1u) << decade;

  // Distance: 0.75 m by the thumb, one more millimetre by the right arrow.
  HWND bar = program.control(dialog, kHbtDistanceScroll);
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 750), reinterpret_cast<LPARAM>(bar));
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(gHbtDistanceScrollPos, 751);
  EXPECT_FLOAT_EQ(gCurrentDriver->hbtDistanceM, 0.751f);
  EXPECT_EQ(program.text(dialog, kHbtDistanceText), "Dist = 0.75100[m], Delay = 2.18314[ms]");
  program.clickControl(dialog, kHbtDistanceInPhaseCheck);
  program.clickControl(dialog, kHbtDistanceInAmplitudeCheck);
  EXPECT_TRUE(program.checked(dialog, kHbtDistanceInPhaseCheck));
  EXPECT_EQ(gCurrentDriver->includeDistanceInAmplitude, 1);
  program.clickControl(dialog, kHbtLogButton);
  // The delay turns by 6.284 d f / 344, the design's own constants.
  const auto delay = [](double f) { return std::polar(1.0 / 0.751, -6.284 * 0.751 * f / 344.0); };
  EXPECT_LT(worstPhase(gLogFreqGrid, kLogFreqPoints, logResult, delay), 1.0);
  for (int j : {800, 1500, 2500})
    EXPECT_NEAR(std::abs(logResult(j)), std::abs(driverResponse(gLogFreqGrid[j])) / 0.751, 2e-3) << j;
  // Pressing an option twice returns the flag and the box to their first state.
  program.clickControl(dialog, kHbtDistanceInAmplitudeCheck);
  EXPECT_EQ(gCurrentDriver->includeDistanceInAmplitude, 0);
  EXPECT_FALSE(program.checked(dialog, kHbtDistanceInAmplitudeCheck));
  // The bar at 0 keeps 1e-6 m.
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(gCurrentDriver->hbtDistanceM, 1e-6f);
  EXPECT_EQ(program.text(dialog, kHbtDistanceText), "Dist = 0.00000[m], Delay = 0.00000[ms]");
}

// The linear-grid transform at N = 1,024 (48 kHz: bins of 5.86 Hz), its view, and the two "Use As
// ... Cal File" buttons. (tests/measure/hbt_calibration_test.cpp measures through the result.)
TEST_F(HbtEditor, LinearTransformBecomesTheCalibrations) {
  openWithKnownDriver();
  ASSERT_EQ(gBlockSize, 1024);
  typeTails();
  runLinearTransform();
  const int n = 32 * gBlockSize;
  EXPECT_EQ(program.text(dialog, kHbtProgressText), "Run: " + std::to_string(n - 1) + " of " + std::to_string(n));
  EXPECT_LT(worstPhase(gLinearFreqGrid, n, linResult, one), 1.0);
  EXPECT_TRUE(program.writeScreenPng(pngPath("hbt_editor_linear.png")));
  EXPECT_TRUE(program.writePng(gHbtEditorWindow, pngPath("hbt_editor_window.png")));
  EXPECT_TRUE(program.writePng(dialog, pngPath("hbt_editor_dialog.png")));

  program.clickControl(dialog, kHbtMikeCalButton);
  for (int k : {0, 4, 700, 3413, 131071}) {
    const Cd z = linResult(k);
    const CalibrationPoint p = gMikeCalibration->points[k];
    EXPECT_FLOAT_EQ(p.db, static_cast<float>(10 * std::log10(std::norm(z) + 1e-16))) << k;
    EXPECT_FLOAT_EQ(p.degrees, static_cast<float>(57.288 * std::atan2(z.imag(), z.real()))) << k;
    EXPECT_EQ(gCurrentDriver->mikeCalibration.points[k].db, p.db);
    EXPECT_EQ(gMlsCurves[25][k], p.db);
    EXPECT_EQ(gMlsCurves[26][k], p.degrees);
  }
  EXPECT_EQ(gPreampCalibration->points[700].db, 0.0f);

  // The same result as the preamplifier's calibration, into its own copies and view curves.
  program.clickControl(dialog, kHbtPreampCalButton);
  for (int k : {4, 700}) {
    EXPECT_EQ(gPreampCalibration->points[k].db, gMikeCalibration->points[k].db) << k;
    EXPECT_EQ(gCurrentDriver->preampCalibration.points[k].degrees, gMikeCalibration->points[k].degrees) << k;
    EXPECT_EQ(gMlsCurves[27][k], gMikeCalibration->points[k].db) << k;
    EXPECT_EQ(gMlsCurves[28][k], gMikeCalibration->points[k].degrees) << k;
  }
}

// Values typed go into the driver at once and stay when the dialog is closed by its close box;
// the window stays open. The help file that is not there is reported.
TEST_F(HbtEditor, ClosingKeepsTheEditsAndTheWindow) {
  openWithKnownDriver();
  // The dialog shows the driver's texts (the edits' first focus changes do not copy them empty).
  EXPECT_EQ(program.text(dialog, kHbtHighPassStopEdit), "10.00");
  EXPECT_STREQ(gCurrentDriver->hbtTailTexts[3], "10.00");
  EXPECT_EQ(program.text(dialog, kHbtLowPassStartEdit), "2650.0");
  program.typeText(program.control(dialog, kHbtInputPowerEdit), "4.0");
  program.typeText(program.control(dialog, kHbtEfficiencyEdit), "92.5678901234");
  EXPECT_STREQ(gCurrentDriver->inputPowerText, "4.0");
  EXPECT_STREQ(gCurrentDriver->efficiencyText, "92.567890");  // 9 characters taken
  program.clickControl(dialog, kHbtReferencePhaseCheck);
  EXPECT_EQ(gShowReferencePhase, 0);

  platform::setShellExecuteResult(2);
  program.expectMessageBox(IDOK, "HILBERT.CHM File");
  program.clickControl(dialog, kHbtHelpButton);
  platform::setShellExecuteResult(std::nullopt);
  EXPECT_EQ(program.messageBoxes().back().caption, "OV MEssage");

  program.send(dialog, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(gHbtDialog, nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_NE(gHbtEditorWindow, nullptr);
  EXPECT_STREQ(gCurrentDriver->inputPowerText, "4.0");

  // Reopened, the dialog shows what the driver holds.
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdFileEditor));
  ASSERT_NE(gHbtDialog, nullptr);
  EXPECT_EQ(program.text(gHbtDialog, kHbtInputPowerEdit), "4.0");
  EXPECT_FALSE(program.checked(gHbtDialog, kHbtReferencePhaseCheck));
  program.send(gHbtEditorWindow, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(gHbtEditorWindow, nullptr);
}

}  // namespace
