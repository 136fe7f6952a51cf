// The HBT editor run through the whole program: a driver whose measured level is a known
// minimum-phase response (a second-order high pass behind a high shelf), opened in the editor
// from the menu, with the tails that fit it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>

#include "../core/program_fixture.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "design/hbt_editor.h"
#include "resources/main_menu.h"
#include "resources/transfer_function.h"
#include "testkit/testkit.h"

namespace hbttest {

using Cd = std::complex<double>;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDegPerRad = 180.0 / kPi;

// The driver: 90 dB times a 60 Hz second-order high pass (Q 0.7) and a +6 dB shelf from 2 kHz.
inline Cd driverResponse(double f) {
  const Cd s(0.0, 2 * kPi * f);
  const double w = 2 * kPi * 60.0, q = 0.7;
  const Cd highPass = s * s / (s * s + s * w / q + w * w);
  const double wp = 2 * kPi * 2000.0, wz = wp * std::pow(10.0, -6.0 / 20.0);
  const Cd shelf = (s / wz + 1.0) / (s / wp + 1.0) * (wz / wp);
  return highPass * shelf;
}

inline double degreesApart(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

inline std::filesystem::path pngPath(const char* name) {
  return testkit::pictureFolder() / name;
}

class HbtEditor : public programtest::ProgramTest {
 protected:
  // Starts the program with N = 1,024 at 48 kHz, the plot range 10 Hz .. 50 kHz and the known
  // driver in memory, then opens the editor from the menu.
  void openWithKnownDriver() {
    startFresh();
    program.run([] {
      OV_Buffer_Size = 1;
      deriveBlockSize();
      buildLinearFreqGrid();
      gPlotRangeStart = 3;
      gPlotRangeEnd = 6;
      buildLogFreqGrid();
      DriverRecord& d = *gCurrentDriver;
      for (int j = 0; j < kLogFreqPoints; ++j) {
        const Cd h = driverResponse(gLogFreqGrid[j]);
        d.logSplDb[j] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(h)));
        d.logPhaseDeg[j] = static_cast<float>(std::arg(h) * kDegPerRad);
      }
      for (int k = 0; k < kLinearFreqBins; ++k) {
        const Cd h = driverResponse(gLinearFreqGrid[k]);
        d.linSplDb[k] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(h)));
        d.linPhaseDeg[k] = static_cast<float>(std::arg(h) * kDegPerRad);
      }
    });
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdFileEditor));
    dialog = gHbtDialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(gHbtEditorWindow, nullptr);
    program.run([] {
      SetWindowPos(gHbtEditorWindow, nullptr, 0, 250, 1000, 560, SWP_NOZORDER);
      MoveWindow(gHbtDialog, 1100, 120, 600, 242, TRUE);
    });
    program.waitIdle();
  }

  // Types the tails that fit the driver: the high pass falls 12 dB/oct below the band, nothing
  // falls above it; both tail frequencies lie outside the plot range and are clamped to it.
  void typeTails() {
    program.typeText(program.control(dialog, kHbtHighPassStopEdit), "0");
    program.typeText(program.control(dialog, kHbtHighPassSlopeEdit), "12");
    program.typeText(program.control(dialog, kHbtLowPassStartEdit), "100000");
    program.typeText(program.control(dialog, kHbtLowPassSlopeEdit), "0");
  }

  // Largest phase difference (degrees) of got(i) from the driver times `extra` over 20 Hz..20 kHz.
  static double worstPhase(const float* grid, int n, const std::function<Cd(int)>& got,
                           const std::function<Cd(double)>& extra) {
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
      if (grid[i] < 20.0 || grid[i] > 20000.0) continue;
      const Cd exact = driverResponse(grid[i]) * extra(grid[i]);
      worst = std::max(worst, degreesApart(std::arg(got(i)) * kDegPerRad, std::arg(exact) * kDegPerRad));
    }
    return worst;
  }

  // "Linear Frequency HBT": the button's click, with time for the transform's 32N x 32N terms on
  // a busy machine.
  void runLinearTransform() {
    program.post(dialog, WM_COMMAND, MAKEWPARAM(kHbtLinearButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(program.control(dialog, kHbtLinearButton)));
    ASSERT_TRUE(program.waitIdle(300000));
  }

  HWND dialog = nullptr;
};

inline Cd logResult(int j) { return {gCurrentDriver->logHbtRe[j], gCurrentDriver->logHbtIm[j]}; }
inline Cd linResult(int k) { return {gCurrentDriver->linHbtRe[k], gCurrentDriver->linHbtIm[k]}; }
inline Cd one(double) { return 1.0; }


}  // namespace hbttest
