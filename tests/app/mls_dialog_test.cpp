// The MLS measurement through the whole program, as a person operates it, on the virtual card: the
// reference input hears the output directly, the measurement input hears it through a simulated
// loudspeaker (a band-pass of two biquads, a delay and a gain). The recovered impulses, the
// marker and its distance, the SPL and phase against the band-pass's closed form, a calibration
// curve's effect, the frequency view's pages, read-outs and overlap copies, the stored capture
// played back, and runs that fail or are refused changing nothing.
#include <algorithm>
#include <array>
#include <tuple>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "../core/program_fixture.h"
#include "../measure/box_picture.h"
#include "../measure/late_render.h"
#include "app/frame.h"
#include "core/frame_globals.h"
#include "resources/main_menu.h"
#include "resources/mls_dialogs.h"
#include "engine/engine.h"
#include "files/calibration_files.h"
#include "files/spl_phase_export.h"
#include "measure/frequency_response.h"
#include "measure/impulse_files.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/mls_acquire_page.h"
#include "measure/mls_frequency_plot.h"
#include "measure/mls_impulse_view.h"
#include "measure/mls_windows.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/kernel_automation.h"

using namespace programtest;

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;
using Complex = std::complex<double>;
namespace id = mls_acquire;

const fs::path kPictureDirectory = testkit::pictureFolder();

constexpr double kRate = 48000;
// Blank pixels between two labels' glyphs below which they read as one ("300400").
constexpr int kLabelGap = 3;
constexpr int kDelay = 37;
constexpr double kGain = 0.5;
constexpr int kTaps = 1500;
// The stimulus at 30 %: 21,346,816 x 30 in a 32-bit container, converted as (v >> 8) / 102.
constexpr double kAmplitude = (21346816.0 * 30 / 256) / 102;

// A biquad of the audio cookbook: b0..b2, a1, a2 (a0 = 1).
struct Biquad {
  double b0, b1, b2, a1, a2;
  Complex at(double f) const {
    const Complex z1 = std::polar(1.0, -2 * std::numbers::pi * f / kRate);
    return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
  }
};

Biquad highPass(double f0, double q) {
  const double w = 2 * std::numbers::pi * f0 / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
Biquad lowPass(double f0, double q) {
  const double w = 2 * std::numbers::pi * f0 / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The simulated loudspeaker: 80 Hz high-pass and 8 kHz low-pass, both Q 0.707.
const Biquad kHighPass = highPass(80, 0.707);
const Biquad kLowPass = lowPass(8000, 0.707);
Complex loudspeaker(double f) { return kHighPass.at(f) * kLowPass.at(f); }

std::vector<double> loudspeakerTaps() {
  std::vector<double> h(kTaps);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0;
  for (int n = 0; n < kTaps; ++n) {
    const double x = n == 0 ? 1.0 : 0.0;
    const double y = kHighPass.b0 * x + kHighPass.b1 * x1 + kHighPass.b2 * x2 - kHighPass.a1 * y1 - kHighPass.a2 * y2;
    const double u = kLowPass.b0 * y + kLowPass.b1 * y1 + kLowPass.b2 * y2 - kLowPass.a1 * u1 - kLowPass.a2 * u2;
    x2 = x1, x1 = x, u2 = u1, u1 = u;
    y2 = y1, y1 = y;
    h[n] = u;
  }
  return h;
}

double wrapDegrees(double d) { return std::remainder(d, 360.0); }

class MlsDialogTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setUpCard();
    {
      SCOPED_TRACE("starting");
      startFresh();
    }
    SCOPED_TRACE("opening the dialog");
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdMlsMeasurements));
    ASSERT_NE(page(), nullptr);
  }
  void TearDown() override {
    SCOPED_TRACE("stopping");
    platform::resetAudioAutomation();
    ProgramTest::TearDown();
  }

  // The card on manual clocks: the test plays each period, as the card's clock would.
  static void setUpCard() {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0, {1.0}, 1.0});
    platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 1, kDelay, loudspeakerTaps(), kGain});
  }

  // Clicks "Run MLS" without waiting for it (the program's thread spins until the run ends).
  void startRun() {
    HWND run = program.control(page(), id::kRunMls);
    PostMessageA(page(), WM_COMMAND, MAKEWPARAM(id::kRunMls, BN_CLICKED), reinterpret_cast<LPARAM>(run));
  }

  // Plays `periods` capture periods (and the render periods among them) once both streams run.
  void playPeriods(int periods) {
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 20000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 20000));
    for (int k = 0; k < periods; ++k) {
      if (k < kMeasureRenderPackets) {
        ASSERT_TRUE(waitFor([] { return platform::audioStreamStatus(kVirtualRenderId).queuedFrames >= 1024; }));
        ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
      }
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
      ASSERT_TRUE(waitFor([k] { return gMeasureCapturePacketsDone.load() > k; })) << "capture packet " << k;
    }
  }

  // As playPeriods, but the render thread is woken late once after period `late`.
  void playPeriodsWithLateRender(int late) { latewake::playPeriodsWithLateRender(MeasurementPair::Mls, late, waitFor); }

  void runMeasurement() {
    SCOPED_TRACE("measuring");
    startRun();
    playPeriods(kMeasureCapturePackets);
    program.waitIdle(60000);
  }

  static bool waitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

  HWND page() { return onUi([] { return gMlsControlPage; }); }
  HWND impulseView() { return onUi([] { return gMlsImpulseWindow; }); }
  HWND frequencyView() { return onUi([] { return gMlsSplWindow; }); }
  void press(int control) {
    SCOPED_TRACE(testing::Message() << "pressing " << control);
    program.clickControl(page(), control);
  }

  // Level 30 %, 48 kHz, no smoothing: what a person sets for a precise measurement.
  void setUpMeasurement() {
    SCOPED_TRACE("setting up");
    press(id::kClearSpl);
    HWND level = program.control(page(), id::kOutputLevel);
    RECT r{};
    GetClientRect(level, &r);
    // Clicks in the bar beside the thumb page by 10 %.
    for (int guard = 0; guard < 12 && onUi([] { return gMlsOutputLevel; }) != 30; ++guard) {
      const bool up = onUi([] { return gMlsOutputLevel; }) < 30;
      program.click(level, up ? r.right - 30 : 30, r.bottom / 2);
    }
    EXPECT_EQ(program.text(page(), id::kOutputLevelText), "Output = 30%");
    program.chooseComboItem(program.control(page(), id::kRate), 1);
    program.chooseComboItem(program.control(page(), id::kComplexSmoothing), 0);
    program.chooseComboItem(program.control(page(), id::kSplSmoothing), 5);
    EXPECT_EQ(onUi([] { return gMlsOutputLevel; }), 30);
    EXPECT_EQ(onUi([] { return gComplexSmoothingLevel; }), 0);
    EXPECT_EQ(onUi([] { return gSplSmoothingPasses; }), 0);
  }

  // Moves the marker with a click near `sample`, then the arrow keys onto it.
  void placeMarker(int sample) {
    SCOPED_TRACE("placing the marker");
    HWND view = impulseView();
    const int w = onUi([] { return gImpulseViewWidth; });
    const int h = onUi([] { return gImpulseViewHeight; });
    program.click(view, 60 + (sample - 5) * (w - 80) / 2000, h / 2);
    for (int guard = 0; guard < 100; ++guard) {
      const int at = onUi([] { return gTimeWindowStart; });
      if (at == sample) break;
      program.send(view, WM_KEYDOWN, at < sample ? VK_RIGHT : VK_LEFT, 0);
    }
    EXPECT_EQ(onUi([] { return gTimeWindowStart; }), sample);
  }

  std::vector<float> curve(float* const* table, int slot, int count) {
    return onUi([=] { return std::vector<float>(table[slot], table[slot] + count); });
  }
  std::vector<float> driverSpl() {
    return onUi([] { return std::vector<float>(gCurrentDriver->linSplDb, gCurrentDriver->linSplDb + kLinearFreqBins); });
  }
  std::vector<float> driverPhase() {
    return onUi(
        [] { return std::vector<float>(gCurrentDriver->linPhaseDeg, gCurrentDriver->linPhaseDeg + kLinearFreqBins); });
  }
  std::vector<float> impulse(bool reference) {
    return onUi([reference] {
      const float* x = reference ? gRefImpulse : gInImpulse;
      return std::vector<float>(x, x + 6000);
    });
  }

  void picture(HWND window, const char* name) {
    program.waitIdle();
    EXPECT_TRUE(program.writePng(window, kPictureDirectory / name));
  }
};

TEST_F(MlsDialogTest, LoudspeakerMeasurementMatchesTheBandPassClosedForm) {
  setUpMeasurement();
  runMeasurement();
  EXPECT_TRUE(program.messageBoxes().size() == 1u) << program.messageBoxes().back().text;

  // The impulses: the reference peak at 60, the loudspeaker 37 samples later, latency removed.
  const std::vector<float> ref = impulse(true), in = impulse(false);
  EXPECT_NEAR(ref[60], kAmplitude, 1e-3 * kAmplitude);
  const std::vector<double> taps = loudspeakerTaps();
  double worst = 0;
  for (int i = 0; i < 2000; ++i) {
    const int t = i - 60 - kDelay;
    const double expected = t >= 0 && t < kTaps ? kAmplitude * kGain * taps[t] : 0.0;
    worst = std::max(worst, std::fabs(in[i] - expected));
  }
  EXPECT_LT(worst, 2e-3 * kAmplitude);
  // The frequency view's title gives the distance between the two peaks: the delay and the
  // band-pass's own peak.
  int tapPeak = 0;
  for (int t = 1; t < kTaps; ++t)
    if (std::fabs(taps[t]) > std::fabs(taps[tapPeak])) tapPeak = t;
  const std::string title = program.text(frequencyView());
  EXPECT_NE(title.find("Delta " + std::to_string(kDelay + tapPeak) + " "), std::string::npos) << title;
  EXPECT_EQ(onUi([] { return gMlsCurves[20][60]; }), static_cast<float>(ref[60] * 0.01f));

  // The window starts where the loudspeaker's impulse starts: 37 samples after time zero.
  placeMarker(50 + kDelay);
  EXPECT_NEAR(onUi([] { return acousticDistanceCm(); }), kDelay / kRate * 344.0 * 100, 1e-3);
  EXPECT_NE(program.text(impulseView()).find("Bin=87, Scroll[0 - 2000]"), std::string::npos);
  // At its default size every label stands apart: the time axis keeps the labels that fit.
  EXPECT_EQ(onUi([] { return gWindowRects[33].width; }), kDefaultWindowRects[33].width);
  EXPECT_EQ(program.textFitProblems(impulseView(), kLabelGap), std::vector<std::string>{});
  picture(impulseView(), "mls_impulse_view.png");

  press(id::kCalculateSpl);
  const std::vector<float> spl = driverSpl(), phase = driverPhase();
  const float step = onUi([] { return gLinearFreqGrid[1]; });
  int compared = 0;
  double worstDb = 0, worstDeg = 0;
  for (int q = 1; q < kLinearFreqBins; ++q) {
    const double f = q * static_cast<double>(step);
    if (f < 150) continue;
    if (f > 5000) break;
    const Complex h = kAmplitude * kGain * loudspeaker(f);
    worstDb = std::max(worstDb, std::fabs(spl[q] - 20 * std::log10(std::abs(h))));
    worstDeg = std::max(worstDeg, std::fabs(wrapDegrees(phase[q] - std::arg(h) * 57.288)));
    ++compared;
  }
  EXPECT_GT(compared, 800);
  EXPECT_LT(worstDb, 0.5);
  EXPECT_LT(worstDeg, 5.0);
  // The first ring slot shows the SPL less the efficiency, visible.
  const float efficiency = onUi([] { return static_cast<float>(std::atof(gCurrentDriver->efficiencyText)); });
  EXPECT_EQ(onUi([] { return gMlsCurves[0][500]; }), spl[500] - efficiency);
  EXPECT_EQ(onUi([] { return gMlsCurves[0][kLinearCurvePoints]; }), 1.0f);

  // A microphone calibration divides out exactly as its curve says.
  const fs::path calibration = directory.path() / "mike.trg";
  {
    std::FILE* file = std::fopen(calibration.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int k = 0; k < kLinearFreqBins; ++k)
      std::fprintf(file, "%.2f    %.2f    %.2f  \r\n", k * step, 3 * std::sin(k / 700.0), 8 * std::cos(k / 900.0));
    std::fclose(file);
  }
  program.expectFileDialog(calibration.string());
  press(id::kImportMikeCal);
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 1);   // the calibration page is shown
  EXPECT_EQ(program.text(frequencyView()), "MLS Frequency Domain  " + calibration.string());
  // The preamplifier's import names its own file in the view's title, as the microphone's does;
  // it reads the same curve here, so the calculation below is unchanged (it is not in use).
  const fs::path preamp = directory.path() / "preamp.trg";
  fs::copy_file(calibration, preamp);
  program.expectFileDialog(preamp.string());
  press(id::kImportPreampCal);
  EXPECT_EQ(program.text(frequencyView()), "MLS Frequency Domain  " + preamp.string());
  EXPECT_EQ(onUi([] { return std::string(gPreferences->preampCalFileName); }), preamp.string());
  if (program.checked(page(), id::kUsePreampCal)) press(id::kUsePreampCal);
  if (!program.checked(page(), id::kUseMikeCal)) press(id::kUseMikeCal);
  ASSERT_EQ(onUi([] { return gUseMikeCal; }), 1);
  press(id::kCalculateSpl);
  const std::vector<float> calibrated = driverSpl(), calibratedPhase = driverPhase();
  worstDb = worstDeg = 0;
  for (int q = 1; q < 4096; ++q) {
    const CalibrationPoint c = onUi([q] { return gMikeCalibration->points[q]; });
    worstDb = std::max(worstDb, static_cast<double>(std::fabs(calibrated[q] - (spl[q] - c.db))));
    worstDeg = std::max(worstDeg, std::fabs(wrapDegrees(static_cast<double>(calibratedPhase[q]) - (phase[q] - c.degrees))));
  }
  EXPECT_LT(worstDb, 0.01);
  EXPECT_LT(worstDeg, 0.05);
  EXPECT_NE(onUi([] { return gMikeCalibration->points[300].db; }), 0.0f);
  press(id::kUseMikeCal);
  EXPECT_EQ(onUi([] { return gUseMikeCal; }), 0);

  // The frequency view's four pages, each photographed.
  HWND tab = onUi([] { return gMlsSplTab; });
  const char* names[4] = {"mls_frequency_spl_phase.png", "mls_frequency_mike_preamp.png",
                          "mls_frequency_post_processing.png", "mls_frequency_overlapped.png"};
  // At the view's default size no label runs into another.
  EXPECT_EQ(onUi([] { return gWindowRects[34].width; }), kDefaultWindowRects[34].width);
  for (int p = 0; p < 4; ++p) {
    program.chooseTab(tab, p);
    EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), p);
    EXPECT_EQ(program.textFitProblems(frequencyView(), kLabelGap), std::vector<std::string>{}) << names[p];
    picture(frequencyView(), names[p]);
  }
  // The control dialog on both of its pages.
  HWND controlTab = onUi([] { return gMlsControlTab; });
  picture(onUi([] { return gMlsControlDialog; }), "mls_control_mls_page.png");
  program.chooseTab(controlTab, 1);
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 2);
  picture(onUi([] { return gMlsControlDialog; }), "mls_control_processing_page.png");
  program.chooseTab(controlTab, 0);
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 0);
}

// With the default smoothing ("Level 1", "1/24 oct") and the window at the reference's time zero,
// the loudspeaker's 37 samples of delay stay in the phase, which wraps several times between
// 150 Hz and 5 kHz: the smoothed phase keeps to the closed form through every wrap.
TEST_F(MlsDialogTest, DefaultSmoothingKeepsThePhaseThroughItsWraps) {
  setUpMeasurement();
  program.chooseComboItem(program.control(page(), id::kComplexSmoothing), 1);
  program.chooseComboItem(program.control(page(), id::kSplSmoothing), 2);
  ASSERT_EQ(program.text(page(), id::kComplexSmoothing), "Level 1");
  ASSERT_EQ(program.text(page(), id::kSplSmoothing), "1/24 oct");
  ASSERT_EQ(onUi([] { return gSplSmoothingPasses; }), 4);
  runMeasurement();
  placeMarker(50);
  press(id::kCalculateSpl);

  const std::vector<float> phase = driverPhase();
  const float step = onUi([] { return gLinearFreqGrid[1]; });
  int compared = 0, wraps = 0;
  double worst = 0, previous = 0;
  for (int q = 1; q < kLinearFreqBins; ++q) {
    const double f = q * static_cast<double>(step);
    if (f < 150) continue;
    if (f > 5000) break;
    const double expected =
        std::arg(loudspeaker(f) * std::polar(1.0, -2 * std::numbers::pi * f * kDelay / kRate)) * 57.288;
    wraps += compared > 0 && std::fabs(expected - previous) > 180;
    previous = expected;
    worst = std::max(worst, std::fabs(wrapDegrees(phase[q] - expected)));
    ++compared;
  }
  EXPECT_GT(compared, 800);
  EXPECT_GE(wraps, 4);
  EXPECT_LT(worst, 1.0);
}

// "Export SPL/Phase At 0.0dB" writes the measured response: refused before a calculation made
// one, and after it read back by the target reader as the driver's curve to two decimals,
// normalised at the first bin above 1 kHz.
TEST_F(MlsDialogTest, SplPhaseExportWritesTheMeasuredResponse) {
  setUpMeasurement();
  runMeasurement();
  const fs::path exported = directory.path() / "measured.trg";
  program.expectMessageBox(IDOK, kNoDriverResponseText);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdExportSplPhase));
  EXPECT_FALSE(fs::exists(exported));

  placeMarker(50 + kDelay);
  press(id::kCalculateSpl);
  program.expectFileDialog(exported.string());
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdExportSplPhase));
  ASSERT_TRUE(fs::exists(exported));
  const std::vector<float> spl = driverSpl(), phase = driverPhase();
  const std::vector<CalibrationPoint> read = onUi([&] {
    readTargetFile(nullptr, exported.string().c_str(), gPreampCalibration);
    return std::vector<CalibrationPoint>(gPreampCalibration->points, gPreampCalibration->points + kCalibrationPoints);
  });
  const auto twoDecimals = [](float v) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.2f", static_cast<double>(v));
    return std::strtod(printed, nullptr);
  };
  const int reference = onUi([] {
    int bin = 0;
    while (gLinearFreqGrid[bin] <= 1000.0f) ++bin;
    return bin;
  });
  ASSERT_GT(spl[reference], 0.0f);   // the measured curve, not the presets
  int curveBins = 0;
  for (int bin = 0; bin < kCalibrationPoints - 1; ++bin) {
    ASSERT_NEAR(read[bin].db, twoDecimals(spl[bin]) - twoDecimals(spl[reference]), 1e-4) << bin;
    ASSERT_NEAR(read[bin].degrees, twoDecimals(phase[bin]), 1e-4) << bin;
    curveBins += spl[bin] > -160.0f;
  }
  EXPECT_GE(curveBins, 4000);
}

TEST_F(MlsDialogTest, FrequencyViewReadsOutAndCopiesCurvesUntilTheSlotsRunOut) {
  setUpMeasurement();
  runMeasurement();
  placeMarker(50 + kDelay);
  press(id::kCalculateSpl);
  HWND spl = onUi([] { return gMlsSplPage; });
  const int w = onUi([] { return gMlsPlotWidth; });
  const int h = onUi([] { return gMlsPlotHeight; });
  // The point of axis index 1000 and the curve's level there.
  const int x = 60 + 1000 * (w - 80) / 2000 + 1;
  const int idx = (x - 60) * 2000 / (w - 80);
  const int bin = onUi([idx] {
    int k = 0;
    while (gLinearFreqGrid[k] < gPlotFreqAxis[idx]) ++k;
    return k;
  });
  const float level = onUi([bin] { return gMlsCurves[0][bin]; });
  const double ys = (h - 40) / 18.0;
  const int y = static_cast<int>(20 + 7 * ys - ys / 5 * level);
  program.mouseMove(spl, x, y);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Ampl = %.2f dB", level + 90.0);
  EXPECT_NE(program.text(frequencyView()).find(expected), std::string::npos) << program.text(frequencyView());

  // A click beside every curve copies nothing; each click on the curve takes two slots.
  program.click(spl, x, y + 12);
  EXPECT_EQ(onUi([] { return gOverlapCount; }), 0);
  for (int copy = 1; copy <= 10; ++copy) {
    program.advance(600);   // a person's clicks, not a double click
    program.click(spl, x, y);
    EXPECT_EQ(onUi([] { return gOverlapCount; }), 2 * copy);
  }
  EXPECT_NE(program.text(frequencyView()).find("Copied Curve 1, 0 Buffer(s) Left"), std::string::npos);
  EXPECT_EQ(curve(gMlsCurves, 48, 4096), curve(gMlsCurves, 0, 4096));
  EXPECT_EQ(onUi([] { return gMlsCurves[49][kLinearCurvePoints + kCurveKind]; }), 2.0f);
  program.advance(600);
  program.click(spl, x, y);   // no slot left: only the title goes back
  EXPECT_EQ(onUi([] { return gOverlapCount; }), 20);
  EXPECT_EQ(program.text(frequencyView()).rfind("MLS Frequency Domain  ", 0), 0u);
  program.chooseTab(onUi([] { return gMlsSplTab; }), 3);
  picture(frequencyView(), "mls_frequency_overlapped_full.png");
  program.clickControl(onUi([] { return gOverlapClearButton; }));
  EXPECT_EQ(onUi([] { return gOverlapCount; }), 0);
  EXPECT_EQ(onUi([] { return gMlsCurves[30][kLinearCurvePoints]; }), 0.0f);

  // Scrolling the impulse view: line steps of 50, clamped at the ends, the marker stays.
  HWND view = impulseView();
  program.send(view, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(onUi([] { return gImpulseScrollPos; }), 50);
  // The painter writes the range last.
  EXPECT_NE(program.text(view).find("Scroll[50 - 2050]"), std::string::npos) << program.text(view);
  program.send(view, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60000), 0);
  EXPECT_EQ(onUi([] { return gImpulseScrollPos; }), 50000);
  EXPECT_EQ(onUi([] { return gMlsCurves[21][0]; }), onUi([] { return gInImpulse[50000] * 0.01f; }));
  program.send(view, WM_KEYDOWN, VK_RIGHT, 0);   // the marker is off screen: keys do nothing
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 50 + kDelay);
  program.send(view, WM_HSCROLL, SB_PAGELEFT, 0);
  program.send(view, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(onUi([] { return gImpulseScrollPos; }), 0);
}

TEST_F(MlsDialogTest, StoredCaptureReplaysWithoutTheLiveShiftAndKeepsItsFormat) {
  setUpMeasurement();
  runMeasurement();
  const std::vector<float> ref = impulse(true), in = impulse(false);
  // Save IR proposes a .res name at the capture's rate and writes the capture's own format, even
  // after the page was set to 16-bit since.
  program.run([] {
    std::strcpy(gImpulseFileTitle, "speaker.res");
    std::strcpy(gImpulseFilePath, "speaker.res");
    gCapture24Bit = 0;
  });
  const fs::path saved = directory.path() / "speaker_48k.res";
  program.expectFileDialog(saved.string());
  press(id::kSaveIr);
  EXPECT_EQ(program.fileDialogs().back().initialFile, "speaker_48k.res");
  EXPECT_EQ(fs::file_size(saved), static_cast<std::uintmax_t>(kResSize32));

  // Stamps of some other run that would call for a shift of hundreds of samples.
  program.run([] {
    gCapture24Bit = 1;
    gCapturePerfCounter = 0;
    gRenderPerfCounter = 50 * static_cast<std::int64_t>(1.0 / gMsPerTick);
  });
  press(id::kUseSavedBuffer);
  program.expectFileDialog(saved.string());
  press(id::kRunMls);
  EXPECT_EQ(impulse(true), ref);
  EXPECT_EQ(impulse(false), in);

  // The same capture as if made at 44.1 kHz (its rate field says index 0), loaded while the page
  // is set to 48 kHz: the file's rate is what the next calculation, the distance and the next
  // measurement use; the data replays unchanged.
  {
    std::vector<char> bytes = fileBytes(saved);
    bytes[kResData32Bytes] = '0';
    std::FILE* file = std::fopen(saved.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }
  ASSERT_EQ(onUi([] { return gMlsRateIndex; }), kRate48000);
  program.expectFileDialog(saved.string());
  press(id::kRunMls);
  EXPECT_EQ(onUi([] { return gMlsRateIndex; }), kRate44100);
  EXPECT_EQ(onUi([] { return mlsSampleRateHz(); }), 44100);
  EXPECT_EQ(impulse(true), ref);
  EXPECT_EQ(impulse(false), in);
  program.run([] { gTimeWindowStart = 50 + 441; });
  EXPECT_NEAR(onUi([] { return acousticDistanceCm(); }), 0.01 * 344.0 * 100, 1e-9);   // 441 samples: 10 ms

  // A file whose length field says index 3: the sequence of order 16 is what the next run uses.
  {
    std::vector<char> bytes = fileBytes(saved);
    bytes[kResData32Bytes + kResFieldBytes] = '3';
    std::FILE* file = std::fopen(saved.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }
  program.expectFileDialog(saved.string());
  press(id::kRunMls);
  EXPECT_EQ(onUi([] { return gMlsLengthIndex; }), 3);
  EXPECT_EQ(onUi([] { return gMlsOrder; }), 3 + kMlsMinOrder);
  // The page shows what the next run will use.
  EXPECT_EQ(program.text(page(), id::kRate), "44100");
  EXPECT_EQ(program.text(page(), id::kLengthText), "= 65535");
  press(id::kUseSavedBuffer);
  // A page opened again measures with 262143 points once more, and says so.
  HWND controlTab = onUi([] { return gMlsControlTab; });
  program.chooseTab(controlTab, 1);
  program.chooseTab(controlTab, 0);
  EXPECT_EQ(onUi([] { return gMlsOrder; }), 18);
  EXPECT_EQ(program.text(page(), id::kLengthText), "= 262143");
}

// A run whose render thread woke a period late, as on a busy machine, lost that period: the card
// played it as silence, so the captured sequence is broken. Once the run ends it says so, once, on
// standard error and in a box, and keeps its response as measured for the person to judge. (A
// clean run says nothing: every other run of these tests would meet an unexpected box.)
TEST_F(MlsDialogTest, ARunThatLostAPeriodSaysSoAndKeepsWhatItMeasured) {
  setUpMeasurement();
  const std::size_t boxes = program.messageBoxes().size();
  testkit::ReportCapture report;
  program.expectMessageBox(IDOK, "MLS measurement disturbed: 1 period lost (the machine was too busy); measure again");
  startRun();
  playPeriodsWithLateRender(100);
  program.waitIdle(60000);
  ASSERT_EQ(program.messageBoxes().size(), boxes + 1);
  const testkit::MessageBoxRecord box = program.messageBoxes().back();
  EXPECT_EQ(box.owner, program.frame());
  EXPECT_EQ(report.countStarting("MLS measurement disturbed: 1 period lost (capture 0 after 0 gaps, render 1,"), 1)
      << report.text();
  // The response is there, as measured: both peaks found, shown in the views.
  EXPECT_EQ(onUi([] { return gRefPeakIndex; }) > 0 && onUi([] { return gInPeakIndex; }) > 0, true);
  EXPECT_NE(program.text(frequencyView()).find("Ref "), std::string::npos);
  EXPECT_GT(impulse(true)[60], 0.5 * kAmplitude);
  EXPECT_EQ(program.text(program.frame()).find("ERROR"), std::string::npos);
  std::vector<std::string> problems;
  EXPECT_TRUE(boxpicture::write(program, box, kPictureDirectory / "mls_disturbed_run_box.png", &problems));
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// "Template", the calibration buttons and "Delay Read" through the page. The template is the
// driver's measured response mirrored about 90 dB, drawn on "Mike + Preamp". "Show Cal." puts the
// calibration in use into the view's slots, "Export Cal." writes it as text that reads back to
// two decimals (refused with both calibrations in use), and "Reset Cal." empties it, so a later
// calculation divides nothing out. "Delay Read" of 0.5 ms reads the measured channel 24 frames
// later: its impulse comes 24 samples earlier, the reference's stays.
TEST_F(MlsDialogTest, TemplateCalibrationButtonsAndDelayReadThroughThePage) {
  setUpMeasurement();
  runMeasurement();
  placeMarker(50 + kDelay);
  press(id::kCalculateSpl);
  const std::vector<float> spl = driverSpl(), phase = driverPhase();

  press(id::kTemplate);
  EXPECT_TRUE(program.checked(page(), id::kTemplate));
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 1);
  for (int k = 0; k < kLinearFreqBins; k += 997) {
    ASSERT_EQ(onUi([k] { return gMlsCurves[51][k]; }), 90.0f - spl[k]) << k;
    ASSERT_EQ(onUi([k] { return gMlsCurves[52][k]; }), phase[k]) << k;
  }
  {
    // The template's pen where the mirrored level of the first bin drawn at axis point 1000 or
    // beyond lies (a bin goes to the first axis point above its frequency).
    program.waitIdle();
    HWND calibrationPage = onUi([] { return gMlsSplPage; });
    const auto [w, h] = onUi([] { return std::pair{gMlsPlotWidth, gMlsPlotHeight}; });
    const auto [bin, point] = onUi([] {
      for (int k = 0;; ++k) {
        int j = 0;
        while (j < 2000 && !(gPlotFreqAxis[j] > gLinearFreqGrid[k])) ++j;
        if (j >= 1000) return std::pair{k, j};
      }
    });
    const double ys = (h - 40) / 18.0;
    const int x = static_cast<int>(60 + point * (w - 80) * 0.0005);
    const int y = static_cast<int>(std::clamp(20 + 7 * ys + ys / 5 * (90.0 - spl[bin]), 19.0, h - 21.0));
    const PenStyle pen = onUi([] { return gPenTable[3]; });
    const uint32_t colour = static_cast<uint32_t>(pen.red) << 16 | pen.green << 8 | pen.blue;
    bool drawn = false;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -2; dy <= 2; ++dy) drawn |= (program.pixel(calibrationPage, x + dx, y + dy) & 0xFFFFFF) == colour;
    EXPECT_TRUE(drawn) << "x " << x << " y " << y;
  }
  press(id::kTemplate);
  EXPECT_FALSE(program.checked(page(), id::kTemplate));
  EXPECT_EQ(onUi([] { return gShowTemplate; }), 0);

  // A microphone calibration imported, in use, shown with pens 1 and 2.
  const float step = onUi([] { return gLinearFreqGrid[1]; });
  const fs::path calibration = directory.path() / "mike.trg";
  {
    std::FILE* file = std::fopen(calibration.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int k = 0; k < kLinearFreqBins; ++k)
      std::fprintf(file, "%.2f    %.2f    %.2f  \r\n", k * step, 2 * std::cos(k / 500.0), 5 * std::sin(k / 800.0));
    std::fclose(file);
  }
  program.expectFileDialog(calibration.string());
  press(id::kImportMikeCal);
  if (!program.checked(page(), id::kUseMikeCal)) press(id::kUseMikeCal);
  if (program.checked(page(), id::kUsePreampCal)) press(id::kUsePreampCal);
  ASSERT_EQ(onUi([] { return gUsePreampCal; }), 0);
  press(id::kShowCal);
  const PenStyle pen1 = onUi([] { return gPenTable[1]; });
  EXPECT_EQ(onUi([] { return gMlsCurves[25][kLinearCurvePoints + kCurveRed]; }), static_cast<float>(pen1.red));
  for (int k = 0; k < kLinearFreqBins; k += 1009) {
    const CalibrationPoint c = onUi([k] { return gMikeCalibration->points[k]; });
    ASSERT_EQ(onUi([k] { return gMlsCurves[25][k]; }), c.db) << k;
    ASSERT_EQ(onUi([k] { return gMlsCurves[26][k]; }), c.degrees) << k;
  }

  const fs::path exported = directory.path() / "mike_export.trg";
  program.expectFileDialog(exported.string());
  press(id::kExportCal);
  {
    std::FILE* file = std::fopen(exported.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    int lines = 0;
    double hz = 0, db = 0, degrees = 0;
    while (std::fscanf(file, "%lf %lf %lf", &hz, &db, &degrees) == 3) {
      const CalibrationPoint c = onUi([lines] { return gMikeCalibration->points[lines]; });
      ASSERT_NEAR(db, c.db, 0.0051) << lines;
      ASSERT_NEAR(degrees, c.degrees, 0.0051) << lines;
      ++lines;
    }
    std::fclose(file);
    EXPECT_EQ(lines, kLinearFreqBins);
  }
  press(id::kUsePreampCal);
  program.expectMessageBox(IDOK, "Please Select Either Mike File Or Preamp File For Saving");
  const std::size_t dialogs = program.fileDialogs().size();
  press(id::kExportCal);
  EXPECT_EQ(program.fileDialogs().size(), dialogs);
  press(id::kUsePreampCal);

  press(id::kResetCal);
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 1);
  for (int k = 0; k < kLinearFreqBins; k += 1009) {
    ASSERT_EQ(onUi([k] { return gMikeCalibration->points[k].db; }), 0.0f) << k;
    ASSERT_EQ(onUi([k] { return gCurrentDriver->mikeCalibration.points[k].degrees; }), 0.0f) << k;
    ASSERT_EQ(onUi([k] { return gMlsCurves[25][k]; }), 0.0f) << k;
  }
  ASSERT_EQ(onUi([] { return gUseMikeCal; }), 1);
  press(id::kCalculateSpl);
  const std::vector<float> after = driverSpl();
  for (int k = 1; k < 4096; k += 7) ASSERT_NEAR(after[k], spl[k], 1e-4) << k;
  press(id::kUseMikeCal);

  // Delay Read: the live run again with the measured channel read 0.5 ms (24 frames) later.
  const std::vector<float> ref = impulse(true), in = impulse(false);
  program.typeText(program.control(page(), id::kDelayReadMs), "0.5");
  if (!program.checked(page(), id::kDelayRead)) press(id::kDelayRead);
  ASSERT_EQ(onUi([] { return gDelayRead; }), 1);
  runMeasurement();
  const std::vector<float> ref2 = impulse(true), in2 = impulse(false);
  double worstRef = 0, worstIn = 0;
  for (int i = 0; i < 1900; ++i) {
    worstRef = std::max(worstRef, static_cast<double>(std::fabs(ref2[i] - ref[i])));
    worstIn = std::max(worstIn, static_cast<double>(std::fabs(in2[i] - in[i + 24])));
  }
  EXPECT_LT(worstRef, 2e-3 * kAmplitude);
  EXPECT_LT(worstIn, 2e-3 * kAmplitude);
  press(id::kDelayRead);
}

// The windows remember their outer rectangles as a person leaves them, kept on the usable
// screen: a place beyond its right or bottom edge is remembered as 0, a size larger than it as
// the screen's size. The frequency view's plot takes its client size less the tab strip.
TEST_F(MlsDialogTest, WindowsRememberTheirPlacesWithinTheScreen) {
  program.run([] { ShowWindow(gMlsControlDialog, SW_HIDE); });
  const auto [usableW, usableH] = onUi([] { return std::pair{gUsableScreenWidth, gUsableScreenHeight}; });
  struct Case {
    const char* name;
    int entry;
    int x, y, w, h;
    WindowRect expected;
  };
  const Case cases[] = {
      {"frequency view on the screen", 34, 40, 30, 700, 380, {40, 30, 700, 380}},
      {"frequency view right of the screen", 34, usableW + 20, 30, 700, 380, {0, 30, 700, 380}},
      {"frequency view wider than the screen", 34, 0, 10, usableW + 300, 380, {0, 10, usableW, 380}},
      {"impulse view on the screen", 33, 10, 300, 640, 330, {10, 300, 640, 330}},
      {"impulse view below the screen", 33, 10, usableH + 20, 640, 330, {10, 0, 640, 330}},
      {"impulse view taller than the screen", 33, 10, 0, 640, usableH + 200, {10, 0, 640, usableH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND view = c.entry == 34 ? frequencyView() : impulseView();
    program.run([&] { MoveWindow(view, c.x, c.y, c.w, c.h, TRUE); });
    program.waitIdle();
    const WindowRect r = onUi([&] { return gWindowRects[c.entry]; });
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
    RECT client{};
    program.run([&] { GetClientRect(view, &client); });
    if (c.entry == 34) {
      EXPECT_EQ(onUi([] { return gMlsPlotWidth; }), client.right - 5);
      EXPECT_EQ(onUi([] { return gMlsPlotHeight; }), client.bottom - 33);
    } else {
      EXPECT_EQ(onUi([] { return gImpulseViewWidth; }), client.right);
      EXPECT_EQ(onUi([] { return gImpulseViewHeight; }), client.bottom);
    }
  }
  // Minimised, a view is a title bar; maximised, it fills the frame's client area. Neither is
  // remembered: moving the bar or maximising leaves the normal view's place and size, and the view
  // is restored as it was. A maximised view lays its plot out at its new size.
  for (int entry : {34, 33})
    for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
      SCOPED_TRACE(testing::Message() << entry << (show == SW_MINIMIZE ? " minimised" : " maximised"));
      HWND view = entry == 34 ? frequencyView() : impulseView();
      program.run([&] { MoveWindow(view, 40, 30, 660, 360, TRUE); });
      program.waitIdle();
      const WindowRect normal = onUi([&] { return gWindowRects[entry]; });
      const auto plot = [] { return std::array{gMlsPlotWidth, gMlsPlotHeight, gImpulseViewWidth, gImpulseViewHeight}; };
      const auto drawn = onUi(plot);
      program.run([&] {
        ShowWindow(view, show);
        if (show == SW_MINIMIZE) SetWindowPos(view, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      });
      program.waitIdle();
      ASSERT_TRUE(onUi([&] { return (show == SW_MINIMIZE ? IsIconic(view) : IsZoomed(view)) != FALSE; }));
      const WindowRect r = onUi([&] { return gWindowRects[entry]; });
      EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::tie(normal.x, normal.y, normal.width, normal.height));
      if (show == SW_MINIMIZE) {
        EXPECT_EQ(onUi(plot), drawn);
      } else {
        RECT client{};
        program.run([&] { GetClientRect(view, &client); });
        EXPECT_GT(client.right, normal.width);
        if (entry == 34)
          EXPECT_EQ(onUi([] { return gMlsPlotWidth; }), client.right - 5);
        else
          EXPECT_EQ(onUi([] { return gImpulseViewWidth; }), client.right);
      }
      program.run([&] { ShowWindow(view, SW_RESTORE); });
      program.waitIdle();
      RECT outer{};
      program.run([&] {
        GetWindowRect(view, &outer);
        MapWindowPoints(nullptr, GetParent(view), reinterpret_cast<POINT*>(&outer), 2);
      });
      EXPECT_EQ(outer.left, normal.x);
      EXPECT_EQ(outer.right - outer.left, normal.width);
      EXPECT_EQ(onUi(plot), drawn);
    }
  // The control dialog keeps only its place; one beyond the screen's right is remembered as 0.
  const int beyondRight = usableW + 50;
  program.run([&] { MoveWindow(gMlsControlDialog, beyondRight, 40, 300, 770, TRUE); });
  EXPECT_EQ(onUi([] { return gWindowRects[35].x; }), 0);
}

// A run that does not complete shows a box and leaves everything as it was.
TEST_F(MlsDialogTest, FailedOrRefusedRunsChangeNothing) {
  setUpMeasurement();
  runMeasurement();
  placeMarker(50 + kDelay);
  press(id::kCalculateSpl);
  const auto snapshot = [this] {
    return std::vector<std::vector<float>>{impulse(true), impulse(false), curve(gMlsCurves, 0, kLinearCurvePoints + 7),
                                           curve(gMlsCurves, 20, 2007), curve(gMlsCurves, 21, 2007), driverSpl(),
                                           driverPhase()};
  };
  const auto savedCapture = [this] {
    return onUi([] { return std::vector<unsigned char>(gSavedCapture, gSavedCapture + kRawCaptureBytes); });
  };
  const auto before = snapshot();
  const auto capture = savedCapture();
  const auto files = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto filesBefore = files();

  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* box;
    int periods;   // played before the card falls silent
    const char* title;  // the frame's, naming the side that failed
  };
  const Case cases[] = {
      {"capture stream refused",
       [] {
         platform::failAudioCall(platform::AudioCall::IsFormatSupported, AUDCLNT_E_UNSUPPORTED_FORMAT, kVirtualCaptureId,
                                 platform::kAudioFailAlways);
       },
       kMeasurementFailedText, 0, "CAPTURING ERROR - RESTART"},
      {"clock stops", [] {}, kMeasurementFailedText, 40, kFrameTitle},   // a stall names no side
      {"render buffer of 2,000 frames",
       [] {
         platform::VirtualEndpoint render = platform::virtualEndpoint(eRender, kVirtualRenderId, L"Virtual Output");
         render.bufferAlignment = 1000;
         platform::addAudioEndpoint(render);
       },
       kPacketSizeFailedText, 0, "RENDERING ERROR - RESTART"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUpCard();
    c.fault();
    const std::size_t boxes = program.messageBoxes().size();
    program.expectMessageBox(IDOK, c.box);
    startRun();
    if (c.periods > 0) playPeriods(c.periods);
    // The time-outs run on the program's virtual clock.
    for (int i = 0; i < 20000 && program.messageBoxes().size() == boxes; ++i) {
      platform::advanceVirtualClockMs(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.waitIdle();
    ASSERT_EQ(program.messageBoxes().size(), boxes + 1);
    EXPECT_EQ(program.messageBoxes().back().text, c.box);
    EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(savedCapture() == capture);
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(onUi([] { return gAudioRunning.load(); }), 0);
    EXPECT_EQ(program.text(program.frame()), c.title);
  }

  // While the engine streams, Run MLS and From 48kHz IR are refused without a word, and the
  // engine's running flag stays set.
  program.run([] { gAudioRunning = 1; });
  const std::size_t boxes = program.messageBoxes().size();
  press(id::kRunMls);
  press(id::kFrom48k);
  EXPECT_EQ(program.messageBoxes().size(), boxes);
  EXPECT_EQ(onUi([] { return gAudioRunning.load(); }), 1);
  EXPECT_TRUE(snapshot() == before);
  program.run([] { gAudioRunning = 0; });

  // The next run that works takes the error title back: the frame says no error any more.
  setUpCard();
  runMeasurement();
  EXPECT_EQ(program.messageBoxes().size(), boxes);
  EXPECT_EQ(program.text(program.frame()), kFrameTitle);
}

}  // namespace

namespace {

TEST_F(MlsDialogTest, ImpulseViewMarkerByClickAndArrowKeysWithinItsLimits) {
  setUpMeasurement();
  runMeasurement();
  HWND view = impulseView();
  const int w = onUi([] { return gImpulseViewWidth; });
  const int h = onUi([] { return gImpulseViewHeight; });
  SCOPED_TRACE("clicking");
  program.run([] { gTimeWindowStart = 50; });
  program.click(view, 59, h / 2);            // left of the plot
  program.click(view, 200, h - 10);          // in the bottom margin
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 50);
  EXPECT_NEAR(onUi([] { return acousticDistanceCm(); }), 0.0, 1e-9);
  program.advance(600);
  program.click(view, 60, h / 2);
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 0);   // the scroll position
  program.send(view, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 0);
  program.run([] { gTimeWindowStart = 2000; });
  program.send(view, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 2000);
  program.send(view, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), 1999);
  program.run([] { gTimeWindowStart = 98; });
  EXPECT_NEAR(onUi([] { return acousticDistanceCm(); }), 34.4, 1e-9);
  // The marker goes to the sample under the click; the repainted line stands on that sample.
  program.advance(600);
  program.click(view, 60 + (w - 80) / 4, h / 2);
  const int sample = (w - 80) / 4 * 2000 / (w - 80);
  EXPECT_EQ(onUi([] { return gTimeWindowStart; }), sample);
  EXPECT_EQ(onUi([] { return gImpulseMarkerX; }), static_cast<int>(sample * (w - 80) * 0.0005 + 60));

  // A two-sided window's shape starts one width before the marker; a one-sided one at it.
  for (int type : {kWindowHanning, kWindowHanningSymm}) {
    program.run([type] {
      gMlsWindowType = type;
      std::strcpy(gTimeWindowWidthText, "300");
      gTimeWindowStart = 1000;
      buildTimeWindows();
      updateImpulseDisplayCurves();
    });
    const std::vector<float> shape = curve(gMlsCurves, 22, 2000);
    const int first = static_cast<int>(std::find_if(shape.begin(), shape.end(), [](float v) { return v != 0; }) - shape.begin());
    EXPECT_EQ(first, type == kWindowHanning ? 1000 : 700) << type;
  }
  program.run([] {
    gMlsWindowType = kWindowHanning;
    std::strcpy(gTimeWindowWidthText, "30000");
  });
}

TEST_F(MlsDialogTest, ProcessingReopensTheViewsAndClosingMarksTheDriverAsSpl) {
  program.run([] {
    gCurrentDriver->impedanceMode = 1;
    gMlsCaptureValid = 0;
    mdiDestroy(gMlsSplWindow);
    mdiDestroy(gMlsImpulseWindow);
  });
  ASSERT_EQ(frequencyView(), nullptr);
  program.chooseTab(onUi([] { return gMlsControlTab; }), 1);
  ASSERT_NE(frequencyView(), nullptr);
  ASSERT_NE(impulseView(), nullptr);
  // The frequency view was made first, the impulse view after it.
  EXPECT_EQ(onUi([] { return GetWindow(gMlsImpulseWindow, GW_HWNDNEXT); }), frequencyView());
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 2);
  program.chooseTab(onUi([] { return gMlsControlTab; }), 0);
  EXPECT_EQ(onUi([] { return gMlsSplPageIndex; }), 0);
  // "MLS" does not reopen a closed view.
  program.run([] { mdiDestroy(gMlsImpulseWindow); });
  program.chooseTab(onUi([] { return gMlsControlTab; }), 1);
  program.chooseTab(onUi([] { return gMlsControlTab; }), 0);
  EXPECT_NE(impulseView(), nullptr);
  program.run([] { mdiDestroy(gMlsImpulseWindow); });
  program.chooseTab(onUi([] { return gMlsControlTab; }), 0);

  // Closing before any run leaves the driver's flag; after a run it marks the curves as SPL.
  HWND dialog = onUi([] { return gMlsControlDialog; });
  program.send(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(onUi([] { return gMlsControlDialog; }), nullptr);
  EXPECT_EQ(onUi([] { return gCurrentDriver->impedanceMode; }), 1);
  EXPECT_NE(frequencyView(), nullptr);   // the views stay
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdMlsMeasurements));
  EXPECT_NE(impulseView(), nullptr);     // opening the dialog opens the closed view
  setUpMeasurement();
  runMeasurement();
  program.send(onUi([] { return gMlsControlDialog; }), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(onUi([] { return gCurrentDriver->impedanceMode; }), 0);
}

// Maximised, the frequency view is drawn anew at its new size: its picture is that of a view
// made at that size, with no title box or scale labels left over from the smaller one.
TEST_F(MlsDialogTest, AMaximisedFrequencyViewShowsWhatAViewMadeAtThatSizeShows) {
  program.run([] { ShowWindow(gMlsControlDialog, SW_HIDE); });   // it floats over the views
  HWND view = frequencyView();
  program.send(view, WM_SYSCOMMAND, SC_MAXIMIZE, 0);   // the maximise box
  program.waitIdle();
  ASSERT_TRUE(IsZoomed(view));
  RECT maximised{};
  program.run([&] {
    GetWindowRect(view, &maximised);
    MapWindowPoints(nullptr, gMdiClient, reinterpret_cast<POINT*>(&maximised), 2);
  });
  picture(view, "mls_frequency_maximised.png");
  int width = 0, height = 0;
  const std::vector<uint32_t> grown = program.pixels(view, width, height);

  program.run([&] {
    mdiDestroy(gMlsSplWindow);
    gWindowRects[34] = WindowRect{maximised.left, maximised.top, maximised.right - maximised.left,
                                  maximised.bottom - maximised.top};
    openMlsSplView();
  });
  HWND made = frequencyView();
  ASSERT_NE(made, nullptr);
  ASSERT_FALSE(IsZoomed(made));
  picture(made, "mls_frequency_made_large.png");
  int madeWidth = 0, madeHeight = 0;
  const std::vector<uint32_t> fresh = program.pixels(made, madeWidth, madeHeight);
  ASSERT_EQ(madeWidth, width);
  ASSERT_EQ(madeHeight, height);
  int differing = 0;
  for (size_t i = 0; i < fresh.size(); ++i) differing += fresh[i] != grown[i];
  EXPECT_EQ(differing, 0) << "of " << width << " x " << height;
}

// "From 48kHz IR" by its two rules: x'[50 + q] = x[50 + floor(160 q / 147)], and the linear
// interpolation at i / 44,100 s written back from index 5.
TEST(MlsResampling, DecimationAndInterpolationFollowTheirRules) {
  std::vector<float> x(kImpulseFloats + 8), work(kImpulseFloats);
  for (int i = 0; i < kImpulseFloats; ++i) x[i] = static_cast<float>(i % 1000) - 0.5f * (i % 7);
  const std::vector<float> original = x;
  resampleDecimate48To44(x.data(), work.data());
  for (int q = 0; q < 26800; q += 13) ASSERT_EQ(x[50 + q], original[50 + q * 160 / 147]) << q;
  EXPECT_EQ(x[60], original[60]);   // the reference peak stays put
  for (int i : {0, 49, 50 + 26800, kImpulseFloats - 1}) EXPECT_EQ(x[i], 0.0f) << i;

  const int n = 1 << 13;
  std::vector<float> ramp(n + 8, 0.0f);
  for (int i = 0; i < n; ++i) ramp[i] = 3.0f * i + 1;
  resampleLinear48To44(ramp.data(), n, work.data());
  EXPECT_EQ(ramp[5], 0.0f);   // output sample 0
  for (int i = 1; i < n * 44100 / 48000 - 1; i += 17)
    ASSERT_NEAR(ramp[5 + i], 3.0 * (i * 48000.0 / 44100) + 1, 1e-3 * i + 1e-3) << i;
  EXPECT_EQ(ramp[5 + n - 1], 0.0f);   // beyond the last input sample
}

}  // namespace
