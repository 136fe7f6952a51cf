// The "Optimize / Export Impulse Response" dialog and its two windows through the whole program,
// operated as a person does: a two-way stereo preset solved from "System Design + Player" in SPL-only
// mode, the dialog opened from the menu, the 49-pass optimisation, an Opt entry chosen, the
// impulse response saved in all five formats and each file read back against a plain inverse DFT of
// the solved target with the closed-form windows, the sum of outputs 1 and 2, and the views' scales,
// masks, read-outs and the measured impulse.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <sstream>
#include <tuple>

#include "../core/program_fixture.h"
#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "files/ir_export.h"
#include "files/ir_file_writer.h"
#include "files/ir_synthesis.h"
#include "files/ir_windows.h"
#include "measure/frequency_response.h"
#include "platform/gdi_debug.h"
#include "player/player_dialogs.h"
#include "player/system_design.h"
#include "resources/export_impulse_response.h"

using namespace programtest;
using namespace system_design_dialog;

namespace {

// Pictures for a person to look at go where the test was started (the build folder).
const fs::path kPictureDirectory = testkit::pictureFolder();

constexpr double kPi = 3.141592653589793;
constexpr int kNuttall = 7;
constexpr uint32_t kRed2 = 0xC00000;  // gPenRed2
// Blank pixels between two labels' glyphs below which they read as one ("0.6.7.8.9").
constexpr int kLabelGap = 3;

using Cd = std::complex<double>;

double g(double x) { return 0.64125 + 0.48829 * std::cos(x) - 0.14128 * std::cos(2 * x) + 0.01168 * std::cos(3 * x); }
double nuttall(double x) { return 0.355768 - 0.487396 * std::cos(x) + 0.144232 * std::cos(2 * x) - 0.012604 * std::cos(3 * x); }

std::vector<std::string> crlfLines(const std::vector<char>& bytes) {
  std::vector<std::string> lines;
  const std::string all(bytes.begin(), bytes.end());
  std::size_t start = 0;
  for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(all.substr(start, end - start));
  return lines;
}

std::int32_t le24(const std::vector<char>& bytes, std::size_t at) {
  const std::uint32_t v = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                          static_cast<std::uint8_t>(bytes[at + 2]) << 16;
  return static_cast<std::int32_t>(v << 8) >> 8;
}

class IrExportProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startFresh();
    program.run([] {
      gWindowRects[59] = {900, 0, 1000, 430};
      gWindowRects[58] = {900, 430, 1000, 540};
    });
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdStereo2x2Way));
    program.waitIdle();
    ASSERT_NE(onUi([] { return gSystemDesignDialog; }), nullptr);
    // SPL-only mode, then Front Left (channel 1: outputs 1 and 2, the 1 kHz crossover) solved.
    program.clickControl(gSystemDesignDialog, kSplOnlyEqCheck);
    ASSERT_EQ(onUi([] { return pr_file->settings.splOnlyEq; }), 1);
    program.clickControl(gSystemDesignDialog, kFirstChannelButton);
    n = onUi([] { return gBlockSize; });
  }

  void TearDown() override {
    if (program.modalDialog() != nullptr) program.clickControl(program.modalDialog(), IDCANCEL);
    ProgramTest::TearDown();
  }

  HWND openExport() {
    program.expectDialog("ExportImpulseResponse");
    EXPECT_TRUE(program.chooseMenu(program.frame(), kCmdExportImpulseResponse));
    return program.modalDialog();
  }

  // "3. IR Optimization" pressed, with time for its 49 passes on a busy machine.
  void optimise(HWND dialog) {
    program.post(dialog, WM_COMMAND, MAKEWPARAM(kIrOptimizeButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(program.control(dialog, kIrOptimizeButton)));
    ASSERT_TRUE(program.waitIdle(300000));
  }

  void choose(HWND dialog, int list, int index) { program.chooseListItem(program.control(dialog, list), index); }
  void doubleClickItem(HWND dialog, int list, int index) {
    HWND box = program.control(dialog, list);
    program.chooseListItem(box, index);
    RECT item{};
    program.send(box, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    program.doubleClick(box, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  }

  // The export IR of output `o` with window length L and type t in SPL-only mode ("Method 1"), by a
  // plain inverse DFT in double of the solved target with polarity and delay, rotated by 128
  // samples and multiplied by the closed-form global window (wide or not) and fade-in.
  std::vector<double> expectedIr(int o, int length, int type) {
    const int points = 8 * n;
    std::vector<Cd> s(4 * n + 1);
    double polarity = 1.0, delayMs = 0.0;
    program.run([&] {
      for (int k = 0; k <= 4 * n; ++k) s[k] = Cd(gOutputTargetResponses[o][2 * k], gOutputTargetResponses[o][2 * k + 1]);
      polarity = gOutputPolarity[o];
      delayMs = gOutputFirDelayMs[o];
    });
    const double binHz = static_cast<float>(48000.0 / points);
    for (int k = 0; k <= 4 * n; ++k) s[k] *= polarity * std::polar(1.0, -2 * kPi * k * binHz * delayMs * 0.001);
    std::vector<Cd> turn(points);
    for (int m = 0; m < points; ++m) turn[m] = std::polar(1.0, 2 * kPi * m / points);
    std::vector<double> x(points);
    for (int j = 0; j < points; ++j) {
      double sum = s[0].real() + s[4 * n].real() * (j % 2 == 0 ? 1 : -1);
      for (int k = 1; k < 4 * n; ++k) sum += 2 * (s[k] * turn[static_cast<std::size_t>(j) * k % points]).real();
      x[j] = sum / points;
    }
    std::vector<double> out(points);
    const bool wide = onUi([] { return gWideWindow == 1; });
    for (int m = 0; m < points; ++m) {
      double global = m < 4 * n ? g(m * 2 * kPi / (8 * n - 1)) : 0.0;
      if (wide) global = m < 3 * n ? 1.0 : m < 4 * n ? g((m - 3 * n) * 2 * kPi / (2 * n - 1)) : 0.0;
      const double fade = m < length / 8 ? (type == kNuttall ? nuttall(m * 2 * kPi / (length / 4 - 1)) : 0.0) : 1.0;
      out[m] = x[((m - 128) % points + points) % points] * global * fade;
    }
    return out;
  }

  // Saves in `format` under `name` through the dialog's save button and the save dialog.
  fs::path save(HWND dialog, int format, const char* name) {
    choose(dialog, kIrFormatList, format);
    const fs::path path = directory.path() / name;
    program.expectFileDialog(path.string());
    program.clickControl(dialog, kIrSaveButton);
    return path;
  }

  // The legend rows the last optimisation drew into the SPL window (recorded since the caller
  // cleared the text log): all 49 "Opt = " rows inside the plot frame, above its bottom and so
  // above the frequency labels, and no row running into another.
  void expectLegendRowsApart() {
    const std::vector<platform::TextRecord> texts = onUi([] { return platform::recordedTexts(gIrSplWindow); });
    const auto [w, h] = onUi([] { return std::pair{gIrSplClientWidth, gIrSplClientHeight}; });
    std::map<std::string, RECT> rows;
    for (const platform::TextRecord& t : texts)
      if (t.text.rfind("Opt = ", 0) == 0) rows[t.text] = t.ink;
    ASSERT_EQ(rows.size(), 49u);
    for (auto a = rows.begin(); a != rows.end(); ++a) {
      SCOPED_TRACE(a->first);
      EXPECT_GE(a->second.top, 20);
      EXPECT_LE(a->second.bottom, h - 22);
      EXPECT_GE(a->second.left, 61);
      EXPECT_LE(a->second.right, w - 21);
      RECT spaced = a->second, common{};
      InflateRect(&spaced, 1, 1);
      for (auto b = std::next(a); b != rows.end(); ++b)
        EXPECT_FALSE(IntersectRect(&common, &spaced, &b->second)) << "runs into " << b->first;
    }
  }

  int n = 0;
};

// The whole path: optimise, choose an Opt entry, save in every format, sum outputs 1 and 2.
TEST_F(IrExportProgram, OptimiseChooseSaveAndSumThroughTheDialog) {
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog, kIrTimeText), "IR Time Scale = 4110");  // SPL only, N = 1024
  choose(dialog, kIrOutputList, 0);
  choose(dialog, kIrWindowTypeList, kNuttall);
  program.clickControl(dialog, kIrMethod1Check);
  EXPECT_TRUE(program.checked(dialog, kIrMethod1Check));
  EXPECT_FALSE(program.checked(dialog, kIrMethod2Check));
  const std::vector<std::string> opt = program.listItems(program.control(dialog, kIrOptList));
  ASSERT_EQ(opt.size(), 49u);
  EXPECT_EQ(opt.front(), "Opt = 256");
  EXPECT_EQ(opt.back(), "Opt = 1024");

  program.run([] { platform::clearRecordedTexts(); });
  optimise(dialog);
  expectLegendRowsApart();
  // Every pass analysed and drawn: 49 visible SPL curves of the low pass, pens 1..18 in turn.
  for (int p = 0; p < 49; ++p) {
    SCOPED_TRACE(p);
    const float* curve = onUi([p] { return gIrPlotCurves[p]; });
    EXPECT_EQ(curve[kLogCurvePoints + kCurveVisible], 1.0f);
    EXPECT_EQ(curve[kLogCurvePoints + kCurveRed], static_cast<float>(onUi([p] { return gPenTable[p % 18 + 1].red; })));
  }
  EXPECT_EQ(onUi([] { return gIrOptLength; }), 256 + 49 * 16);  // left after the last pass
  program.writeScreenPng(kPictureDirectory / "ir_export_optimisation.png");
  program.writePng(gIrSplWindow, kPictureDirectory / "ir_export_spl.png");

  // Pass 20's level on the log grid at 200 Hz and 10 kHz is the solved target's there: the window
  // of the SPL-only filter keeps the low pass's response (0.1 dB: the bins are 0.8 Hz apart).
  const auto levelAt = [&](double hz) {
    return onUi([=] {
      const int i = static_cast<int>(std::upper_bound(gLogFreqGrid, gLogFreqGrid + kLogCurvePoints, static_cast<float>(hz)) - gLogFreqGrid);
      return gIrPlotCurves[20][i];
    });
  };
  const auto targetDb = [&](double hz) {
    return onUi([=, this] {
      const int k = static_cast<int>(std::lround(hz * 8 * n / 48000.0));
      return 20 * std::log10(std::hypot(gOutputTargetResponses[0][2 * k], gOutputTargetResponses[0][2 * k + 1]));
    });
  };
  EXPECT_NEAR(levelAt(200.0), targetDb(200.0), 0.1);
  EXPECT_NEAR(levelAt(10000.0), targetDb(10000.0), 0.5);
  EXPECT_LT(levelAt(10000.0), -30.0);

  // The Opt entry of 768 for output 2, then of 512 for output 1: their stored windows, and output
  // 1's summary line.
  choose(dialog, kIrOutputList, 1);
  doubleClickItem(dialog, kIrOptList, 32);
  EXPECT_EQ(onUi([] { return pr_file->settings.irWindows[1].windowLength; }), 768);
  choose(dialog, kIrOutputList, 0);
  doubleClickItem(dialog, kIrOptList, 16);
  EXPECT_EQ(onUi([] { return pr_file->settings.irWindows[0].windowLength; }), 512);
  EXPECT_EQ(onUi([] { return pr_file->settings.irWindows[0].windowType; }), kNuttall);
  EXPECT_EQ(program.listItems(program.control(dialog, kIrSummaryList))[0], "Out1, Met1, 512,  Nuttall");
  EXPECT_EQ(onUi([] { return gIrOptLength; }), 512);

  // The preset's two outputs share one target (both low passes from the builder's defaults), so a
  // right channel that took output 1's data could not be told from output 2's: output 2 gets the
  // complementary target 1 - H here, as if its filter were the matching high pass.
  program.run([] {
    for (int k = 0; k < 2 * kResponseBins; ++k)
      gOutputTargetResponses[1][k] = (k % 2 == 0 ? 1.0f : 0.0f) - gOutputTargetResponses[0][k];
  });
  // Every file holds the export IR of the selected output with the current settings; output 2 is
  // synthesised for the right channel with its own stored window without ever having been shown.
  const std::vector<double> out1 = expectedIr(0, 512, kNuttall);
  const std::vector<double> out2 = expectedIr(1, 768, kNuttall);
  double apart = 0;
  for (int k = 0; k < 8 * n; ++k) apart = std::max(apart, std::fabs(out1[k] - out2[k]));
  ASSERT_GT(apart, 0.1);
  {
    const std::vector<std::string> lines = crlfLines(fileBytes(save(dialog, kIrExportRawText, "raw.txt")));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 * n));  // SPL only: the first half
    for (int k = 0; k < 4 * n; ++k) ASSERT_NEAR(std::strtod(lines[k].c_str(), nullptr), out1[k], 2e-5) << k;
  }
  {
    const std::vector<std::string> lines = crlfLines(fileBytes(save(dialog, kIrExportMiniDsp, "minidsp.txt")));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 * n));
    for (int k = 0; k < 4 * n; ++k) {
      std::istringstream in(lines[k]);
      char b = 0, eq = 0;
      int index = -1;
      double value = 0;
      in >> b >> index >> eq >> value;
      ASSERT_EQ(index, k);
      ASSERT_NEAR(value, out1[k], 2e-5) << k;
    }
  }
  choose(dialog, kIrSecondOutputList, 1);
  struct WavCase {
    int format;
    const char* name;
    int channels;
    const std::vector<double>* right;
  };
  const WavCase wavs[] = {{kIrExportWavMono, "mono.wav", 1, nullptr},
                          {kIrExportWavStereoSame, "same.wav", 2, &out1},
                          {kIrExportWavStereoDifferent, "different.wav", 2, &out2}};
  for (const WavCase& w : wavs) {
    SCOPED_TRACE(w.name);
    const std::vector<char> bytes = fileBytes(save(dialog, w.format, w.name));
    ASSERT_EQ(bytes.size(), 46u + 3u * w.channels * 8u * n);
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "data");
    // 24-bit coding: truncation of x 8,388,000, plus the float synthesis against the double DFT.
    for (int k = 0; k < 8 * n; ++k) {
      const std::size_t at = 46u + 3u * w.channels * k;
      ASSERT_NEAR(le24(bytes, at) / 8388000.0, out1[k], 2e-5 + 1.2e-7) << k;
      if (w.right != nullptr) {
        ASSERT_NEAR(le24(bytes, at + 3) / 8388000.0, (*w.right)[k], 2e-5 + 1.2e-7) << k;
      }
    }
  }
  EXPECT_EQ(program.messageBoxes().size(), 1u);  // only the start-up box

  // "IR1 + IR2 Advanced by": drawn in red with the offset; the list's output stays chosen.
  choose(dialog, kIrOutputList, 3);
  program.typeText(program.control(dialog, kIrOffsetEdit), "5");
  program.clickControl(dialog, kIrSumButton);
  EXPECT_EQ(onUi([] { return gIrSelectedOutput; }), 3);
  EXPECT_EQ(program.listSelection(program.control(dialog, kIrOutputList)), 3);
  int loudest = 0;
  const auto summed = [&](int i) { return out1[i] + (i + 5 < 8 * n ? out2[i + 5] : 0.0); };
  for (int i = 0; i < 8 * n; ++i)
    if (std::fabs(summed(i)) > std::fabs(summed(loudest))) loudest = i;
  const double sum = summed(loudest);
  const auto [w, h] = onUi([] { return std::pair{gIrWindowClientWidth, gIrWindowClientHeight}; });
  const double dy = (h - 40) / 18.0;
  const int x = static_cast<int>(60.0 + loudest * (w - 80.0) / onUi([] { return gIrTimeScale; }));
  const int y = static_cast<int>(std::clamp(20 + 9 * dy - 20.0 * 6 * sum, 19.0, h - 23.0));
  bool red = false;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dyPixel = -2; dyPixel <= 2; ++dyPixel) red |= (program.pixel(gIrWindow, x + dx, y + dyPixel) & 0xFFFFFF) == kRed2;
  EXPECT_TRUE(red) << "sum " << sum << " at sample " << loudest << " x " << x << " y " << y;
  program.writePng(gIrWindow, kPictureDirectory / "ir_export_sum.png");

  program.typeText(program.control(dialog, kIrOffsetEdit), "-5");
  program.expectMessageBox(IDOK, "Time Offset Must Be Greater Than 0");
  program.clickControl(dialog, kIrSumButton);
  program.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);
}

// At their default sizes (the remembered rectangles of a fresh start) both windows keep every
// label apart and inside: the SPL window's 49 legend rows after an optimisation stand above its
// frequency labels, and its lowest decade's labels keep apart from each other; the time window's
// block labels stop at its frame, also while it shows the sum of outputs 1 and 2.
TEST_F(IrExportProgram, DefaultSizedWindowsKeepTheirLabelsApart) {
  program.run([] {
    gWindowRects[58] = kDefaultWindowRects[58];
    gWindowRects[59] = kDefaultWindowRects[59];
  });
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(onUi([] { return gIrSplClientWidth; }) + 2 * GetSystemMetrics(SM_CXFRAME), kDefaultWindowRects[58].width);
  program.run([] { platform::clearRecordedTexts(); });
  optimise(dialog);
  expectLegendRowsApart();
  const auto picture = [&](HWND window, const char* name) {
    program.run([dialog, window] {
      ShowWindow(dialog, SW_HIDE);  // the dialog stands over the windows, and they over each other
      BringWindowToTop(window);
    });
    program.writePng(window, kPictureDirectory / name);
    program.run([dialog] { ShowWindow(dialog, SW_SHOW); });
  };
  picture(gIrSplWindow, "ir_export_spl_default.png");
  EXPECT_EQ(program.textFitProblems(gIrSplWindow, kLabelGap), std::vector<std::string>{});

  program.typeText(program.control(dialog, kIrOffsetEdit), "0");
  program.clickControl(dialog, kIrSumButton);
  picture(gIrWindow, "ir_export_sum_default.png");
  EXPECT_EQ(program.textFitProblems(gIrWindow, kLabelGap), std::vector<std::string>{});
  // Wider, the same labels: the last block label that fits stands inside the frame.
  program.run([] { MoveWindow(gIrWindow, 0, 0, 1000, 430, TRUE); });
  EXPECT_EQ(program.textFitProblems(gIrWindow, kLabelGap), std::vector<std::string>{});
}

// Minimised, each window is a title bar; maximised, it fills the frame's client area: moving the
// bar or maximising leaves the normal window's place and size remembered, and restoring brings it
// back there.
TEST_F(IrExportProgram, AMinimisedOrMaximisedWindowIsNotRememberedAsItsPlace) {
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  for (const std::pair<HWND, int>& shown : {std::pair{gIrWindow, 59}, std::pair{gIrSplWindow, 58}})
    for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
      const HWND window = shown.first;
      const int entry = shown.second;
      SCOPED_TRACE(testing::Message() << entry << (show == SW_MINIMIZE ? " minimised" : " maximised"));
      ASSERT_NE(window, nullptr);
      program.run([window] { MoveWindow(window, 60, 40, 640, 400, TRUE); });
      const WindowRect normal = onUi([entry] { return gWindowRects[entry]; });
      program.run([window, show] {
        ShowWindow(window, show);
        if (show == SW_MINIMIZE) SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      });
      ASSERT_TRUE(onUi([window, show] { return (show == SW_MINIMIZE ? IsIconic(window) : IsZoomed(window)) != FALSE; }));
      const WindowRect r = onUi([entry] { return gWindowRects[entry]; });
      EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::tie(normal.x, normal.y, normal.width, normal.height));
      program.run([window] { ShowWindow(window, SW_RESTORE); });
      const WindowRect restored = onUi([entry] { return gWindowRects[entry]; });
      EXPECT_EQ(std::tie(restored.x, restored.y, restored.width, restored.height),
                std::tie(normal.x, normal.y, normal.width, normal.height));
    }
  program.clickControl(dialog, IDCANCEL);
}

// Counts the pixels of one colour in a window's client area.
int countColour(testkit::Program& program, HWND window, uint32_t colour) {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = program.pixels(window, width, height);
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & 0xFFFFFF) == colour; }));
}

// The optimisation analyses only the 8N samples the synthesis wrote: whatever lies in the buffer
// beyond them changes no curve. "Convolve Driver" is only offered for an output a channel owns.
TEST_F(IrExportProgram, OptimisationAnalysesOnlyWhatTheSynthesisWroteAndConvolveNeedsAnOwner) {
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  optimise(dialog);
  const std::vector<float> clean = onUi([] { return std::vector<float>(gIrPlotCurves[7], gIrPlotCurves[7] + kLogCurvePoints); });
  program.run([this] { std::fill(gIrBuffers[0] + 16 * n, gIrBuffers[0] + 32 * n, 0.75f); });
  optimise(dialog);
  EXPECT_EQ(onUi([] { return std::vector<float>(gIrPlotCurves[7], gIrPlotCurves[7] + kLogCurvePoints); }), clean);

  HWND convolve = program.control(dialog, kIrConvolveDriverCheck);
  EXPECT_TRUE(onUi([&] { return IsWindowEnabled(convolve) != FALSE; }));
  choose(dialog, kIrOutputList, 4);  // the stereo preset drives outputs 1 to 4
  EXPECT_FALSE(onUi([&] { return IsWindowEnabled(convolve) != FALSE; }));
  choose(dialog, kIrOutputList, 1);
  EXPECT_TRUE(onUi([&] { return IsWindowEnabled(convolve) != FALSE; }));
}

// The time view: the read-out under the mouse and its guard on a plot without width, the masking
// curves, and the measured impulse read only inside its array (0 elsewhere), windowed per sample.
TEST_F(IrExportProgram, TimeViewReadOutMasksAndMeasuredImpulse) {
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(countColour(program, gIrWindow, 0xFF00FF), 0);
  program.clickControl(dialog, kIrTemporalMaskCheck);
  EXPECT_GT(countColour(program, gIrWindow, 0xFF00FF), 100);
  program.clickControl(dialog, kIrTemporalMaskCheck);
  EXPECT_EQ(countColour(program, gIrWindow, 0xFF00FF), 0);

  // A measured impulse with one sample at index 60 and a window start of 50, below 4N: linear
  // phase reads measured[50 + i - 4N], so sample 4N + 10 is the pulse and the samples before
  // 4N - 50 lie before the array (drawn as 0, never read). SPL only reads measured[50 + i].
  program.run([] {
    std::fill_n(gInImpulse, kImpulseFloats, 0.0f);
    gInImpulse[60] = 10000.0f;
    gTimeWindowStart = 50;
  });
  program.clickControl(dialog, kIrFromMlsCheck);
  const auto redAt = [&](double sample, double window) {
    const auto [w, h, scale] = onUi([] { return std::tuple{gIrWindowClientWidth, gIrWindowClientHeight, gIrTimeScale}; });
    const double dy = (h - 40) / 18.0;
    const int x = static_cast<int>(60.0 + sample * (w - 80.0) / scale);
    const int top = static_cast<int>(std::max(19.0, 20 + 9 * dy - 0.002 * 6 * 10000.0 * window));
    bool red = false;
    for (int dx = -1; dx <= 1; ++dx) red |= (program.pixel(gIrWindow, x + dx, top + 1) & 0xFFFFFF) == kRed2;
    return red;
  };
  program.writePng(gIrWindow, kPictureDirectory / "ir_export_measured.png");
  // "Wide Window" is on: the global window is 1 over the first 3N samples (SPL only) and from N to
  // 7N (linear phase), so the spike is drawn at its full height.
  ASSERT_EQ(onUi([] { return gWideWindow; }), 1);
  EXPECT_TRUE(redAt(10, 1.0));
  program.run([] { pr_file->settings.splOnlyEq = 0; });
  program.clickControl(dialog, kIrLogScaleCheck);
  program.clickControl(dialog, kIrLogScaleCheck);  // two toggles repaint in the linear scale
  EXPECT_TRUE(redAt(4 * n + 10, 1.0));
  program.clickControl(dialog, kIrFromMlsCheck);

  // With the dialog closed the windows stay and take the mouse: the read-out shows the float
  // index under it and the global window's value there.
  program.clickControl(dialog, IDCANCEL);
  program.mouseMove(gIrWindow, 60, 100);
  EXPECT_EQ(program.text(gIrWindow).rfind("Impulse Response Window, Window = ", 0), 0u);
  EXPECT_NE(program.text(gIrWindow).find(", Bin = 0, X = 0"), std::string::npos);
  program.mouseMove(gIrWindow, 70, 100);
  const std::string tenPixels = program.text(gIrWindow);
  EXPECT_NE(tenPixels.find(", X = 10"), std::string::npos);
  program.mouseMove(gIrWindow, 59, 100);  // left of the axis: nothing new
  EXPECT_EQ(program.text(gIrWindow), tenPixels);
  // The arrow keys step the read-out by one float; "DR" is the level in dB of the drawn impulse
  // response at that sample, here near its peak.
  const auto [w, scale, peak] = onUi([this] {
    const float* ir = gIrBuffers[gIrSelectedOutput];
    int at = 0;
    for (int k = 0; k < 8 * n; ++k)
      if (std::fabs(ir[2 * k]) > std::fabs(ir[2 * at])) at = k;
    return std::tuple{gIrWindowClientWidth, gIrTimeScale, at};
  });
  program.mouseMove(gIrWindow, 60 + (2 * peak) * (w - 80) / (2 * scale), 100);
  program.send(gIrWindow, WM_KEYDOWN, VK_RIGHT, 0);
  const int bin = onUi([] { return gIrReadoutBin; });
  const float sample = onUi([bin] { return gIrBuffers[gIrSelectedOutput][bin - bin % 2]; });
  ASSERT_GT(std::fabs(sample), 1e-3f);
  char dr[32];
  std::snprintf(dr, sizeof dr, "DR = %f", 20.0 * std::log10(std::fabs(sample) + 1e-17));
  EXPECT_NE(program.text(gIrWindow).find(dr), std::string::npos) << program.text(gIrWindow) << " bin " << bin;

  // A plot 80 pixels wide or less has no time axis: the mouse reads nothing out.
  program.run([] { MoveWindow(gIrWindow, 0, 0, 80, 200, TRUE); });
  EXPECT_EQ(onUi([] { return gWindowRects[59].width; }), 80);  // the outer size is remembered
  EXPECT_EQ(onUi([] { return gWindowRects[59].height; }), 200);
  const std::string before = program.text(gIrWindow);
  program.mouseMove(gIrWindow, 65, 100);
  EXPECT_EQ(program.text(gIrWindow), before);
}

// The scroll bars keep their values within 1 .. 33,000 and 1 .. 10,000; "Method 2" lists N/2 + m N/32;
// the summary's double-click draws that output's reference curve with pen 8; in linear-phase mode
// the optimisation makes one pass and an Opt entry changes no stored window.
TEST_F(IrExportProgram, ScrollBarsMethodsReferenceAndLinearPhase) {
  HWND dialog = openExport();
  ASSERT_NE(dialog, nullptr);
  HWND time = program.control(dialog, kIrTimeScroll);
  HWND gain = program.control(dialog, kIrGainScroll);
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(time));
  program.send(dialog, WM_HSCROLL, SB_PAGELEFT, reinterpret_cast<LPARAM>(time));
  EXPECT_EQ(onUi([] { return gIrTimeScale; }), 1);
  EXPECT_EQ(program.text(dialog, kIrTimeText), "IR Time Scale = 1");
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 32990), reinterpret_cast<LPARAM>(time));
  program.send(dialog, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(time));
  EXPECT_EQ(onUi([] { return gIrTimeScale; }), 33000);
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9995), reinterpret_cast<LPARAM>(gain));
  program.send(dialog, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(gain));
  EXPECT_EQ(onUi([] { return gIrMagnitudeGain; }), 10000);
  EXPECT_EQ(program.text(dialog, kIrGainText), "IR Mag. Gain = 10000");

  // Each method starts its length from its own base, whatever length the other one left.
  program.run([] { gIrOptLength = 1792; });
  program.clickControl(dialog, kIrMethod2Check);
  EXPECT_EQ(onUi([] { return gIrOptLength; }), n / 2);
  std::vector<std::string> opt = program.listItems(program.control(dialog, kIrOptList));
  EXPECT_EQ(opt.front(), "Opt = " + std::to_string(n / 2));
  EXPECT_EQ(opt[1], "Opt = " + std::to_string(n / 2 + n / 32));
  EXPECT_EQ(opt.back(), "Opt = " + std::to_string(2 * n));
  EXPECT_EQ(onUi([] { return gIrOptimizationMethod; }), 1);
  program.clickControl(dialog, kIrMethod1Check);
  EXPECT_EQ(onUi([] { return gIrOptLength; }), 256);

  doubleClickItem(dialog, kIrSummaryList, 1);
  EXPECT_EQ(onUi([] { return gIrSummaryOutput; }), 1);
  EXPECT_EQ(onUi([] { return gIrOptPass; }), 99);
  const auto trailer = onUi([] { return std::vector<float>(gIrPlotCurves[99] + kLogCurvePoints, gIrPlotCurves[99] + kLogCurvePoints + 6); });
  const PenStyle pen8 = onUi([] { return gPenTable[8]; });
  EXPECT_EQ(trailer, (std::vector<float>{1.0f, float(pen8.red), float(pen8.green), float(pen8.blue), float(pen8.thickness), float(pen8.type)}));
  program.clickControl(dialog, kIrClearSplButton);
  EXPECT_EQ(onUi([] { return gIrPlotCurves[99][kLogCurvePoints + kCurveVisible]; }), 0.0f);
  EXPECT_EQ(onUi([] { return gIrPlotCurves[99][1000]; }), -160.0f);

  const IrWindowSetting stored = onUi([] { return pr_file->settings.irWindows[0]; });
  program.run([] { pr_file->settings.splOnlyEq = 0; });
  optimise(dialog);
  EXPECT_EQ(onUi([] { return gIrPlotCurves[0][kLogCurvePoints + kCurveVisible]; }), 1.0f);
  EXPECT_EQ(onUi([] { return gIrPlotCurves[1][kLogCurvePoints + kCurveVisible]; }), 0.0f);
  doubleClickItem(dialog, kIrOptList, 10);
  EXPECT_EQ(onUi([] { return pr_file->settings.irWindows[0].windowLength; }), stored.windowLength);
  EXPECT_EQ(onUi([] { return pr_file->settings.irWindows[0].windowType; }), stored.windowType);
}

}  // namespace
