// Impulse-response synthesis: the window shapes against their closed forms, synthesised impulse
// responses against a plain double-precision inverse DFT of the same spectrum, windowed by the
// closed-form windows, the driver convolution and the log-grid analysis.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "analysis/fir_synthesis.h"
#include "analysis/solver.h"
#include "core/curve_buffer.h"
#include "core/startup_records.h"
#include "files/ir_synthesis.h"
#include "files_fixture.h"

using namespace filestest;

namespace {

constexpr double kPi = 3.141592653589793;
using Cd = std::complex<double>;

// The rising half-windows, written plainly.
double closedWindow(int type, double x)
{
  // The argument x runs from 0 at the window's first sample towards pi, where the shapes come
  // close to one. Types 0 and 1 share a formula, as do 2 and 3. Every number outside 0 to 8 takes
  // the last formula, so the result is a reference only for types 0 to 9.
  switch (type) {
    case 0: case 1: return 1 - (0.42323 + 0.49755 * std::cos(x) + 0.07922 * std::cos(2 * x));
    case 2: case 3: return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    case 4:
      return 0.27105 - 0.43329 * std::cos(x) + 0.21812 * std::cos(2 * x) - 0.06592 * std::cos(3 * x) +
             0.01081 * std::cos(4 * x) - 0.00077 * std::cos(5 * x) + 0.000013 * std::cos(6 * x);
    case 5: return std::sin(x / 2);
    case 6: return 0.5 - 0.5 * std::cos(x);
    case 7: return 0.355768 - 0.487396 * std::cos(x) + 0.144232 * std::cos(2 * x) - 0.012604 * std::cos(3 * x);
    case 8: return std::pow(std::sin(x / 2), 3);
    default: return std::pow(std::sin(x / 2), 9);
  }
}

// Falling taper, equal to one minus window type 2 above. It starts at g(0) = 0.64125 + 0.48829 -
// 0.14128 + 0.01168 = 0.99994, not at exactly one, and reaches zero at pi. That 0.99994 is the
// pulse height expected in several tests below.
double g(double x) { return 0.64125 + 0.48829 * std::cos(x) - 0.14128 * std::cos(2 * x) + 0.01168 * std::cos(3 * x); }

// The global window at sample k, by shape.
double closedGlobal(int n, bool splOnly, bool wide, int k)
{
  // Wide SPL-only shape: flat for 3N samples, then a taper over the next N. The last tapered
  // sample, k = 4N - 1, has the argument (2N - 2) / (2N - 1) * pi, just short of the zero at pi,
  // and from 4N on the window is zero.
  if (splOnly && wide) return k < 3 * n ? 1.0 : k < 4 * n ? g((k - 3 * n) * 2 * kPi / (2 * n - 1)) : 0.0;
  if (splOnly) return k < 4 * n ? g(k * 2 * kPi / (8 * n - 1)) : 0.0;
  if (wide) {
    // Sample 0 is forced to zero. The rise then covers k = 1 to N and ends on g(0) at k = N, so
    // the window holds 0.99994 there and steps to 1.0 at N + 1.
    if (k == 0 || k >= 8 * n) return 0.0;
    if (k <= n) return g((n - k) * 2 * kPi / (2 * n - 1));
    if (k < 7 * n) return 1.0;
    return g((k - 7 * n) * 2 * kPi / (2 * n - 1));
  }
  // The two halves meet at k = 4N, where the second branch gives g(0) = 0.99994. With N = 512 that
  // is sample 2048, the place of an undelayed linear-phase pulse. The fall ends at k = 8N - 1,
  // where the argument is exactly pi.
  const double w = kPi / (4 * n - 1);
  return k < 4 * n ? g((k + 4 * n) * w) : k < 8 * n ? g((k - 4 * n) * w) : 0.0;
}

double closedOutputWindow(bool splOnly, int length, int type, int k)
{
  // Only the first length / 8 samples are shaped, and only in SPL-only mode. A length of 256
  // shapes samples 0 to 31 with the divisor 63, so sample 31 gets 62/63 of pi. The divisions are
  // integer ones: 700 / 8 shapes 87 samples.
  if (!splOnly || k >= length / 8) return 1.0;
  return closedWindow(type, k * 2 * kPi / (length / 4 - 1));
}

// Spectra with known answers: kFlat is a pulse at sample 0, kDelay5 a pulse five samples later,
// and kLowPass a first-order roll-off at 1000 Hz that spreads over many samples and has a phase of
// its own.
enum class Target { kFlat, kDelay5, kLowPass };

// One complete setting of the synthesis. use() copies it to the globals and keeps it in `setup`,
// from which fillResponses() and expectedIr() read the same values, so the code and its reference
// cannot drift apart.
struct IrCase {
  int bufferIndex;  // N = 512 << index
  bool splOnly;
  bool wide;
  int method;
  int polarity;
  float delayMs;
  Target target;
  int length;
  int type;
};

// Each test follows the same path: use() sets the globals, fillResponses() writes the spectra, the
// synthesis runs inside ui.run, and expectedIr() computes the reference from the same spectra.
// Globals are touched inside ui.run and copied to local vectors for most comparisons.
class IrSynthesisTest : public FilesTest {
 protected:
  void SetUp() override
  {
    FilesTest::SetUp();
    // Starting point of every test: N = 512, linear phase, narrow window, no delay and a flat
    // target. Tests that need something else call use() again before they fill any responses,
    // because the bin count depends on N.
    use({0, false, false, 0, 1, 0.0f, Target::kFlat, 256, 6});
  }

  void use(const IrCase& s)
  {
    setup = s;
    // The order matters: the buffer index and the rate must be set before the block size is
    // derived and the grids are built, and n is copied last so that it holds the new size. The
    // lambdas capture by reference, so the code relies on ui.run finishing before it returns.
    ui.run([&] {
      OV_Buffer_Size = s.bufferIndex;
      pr_file->settings.OV_Sampling = kRate48000;
      deriveBlockSize();
      buildStartupGrids();
      pr_file->settings.splOnlyEq = s.splOnly ? 1 : 0;
      gWideWindow = s.wide ? 1 : 0;
      gIrOptimizationMethod = s.method;
      gIrOptLength = s.length;
      gIrWindowType = s.type;
      n = gBlockSize;
    });
  }

  // Target and reference of output `o` from the setup: a flat or delayed target is its own
  // reference; the low-pass's reference carries it times a 0.3 ms delay, so the phases differ.
  void fillResponses(int o)
  {
    ui.run([&] {
      const int points = 8 * n;
      // Bins 0 to 4N inclusive, from DC to Nyquist, are filled. With N = 512 there are 2049 bins,
      // 48000 / 4096 = 11.71875 Hz apart.
      for (int k = 0; k <= 4 * n; ++k) {
        const double f = k * 48000.0 / points;
        Cd t = 1.0;
        if (setup.target == Target::kDelay5) t = std::polar(1.0, -2 * kPi * k * 5.0 / points);
        if (setup.target == Target::kLowPass) t = 1.0 / Cd(1.0, f / 1000.0);
        // In linear phase the reference's phase is taken off the target. The low-pass is then left
        // with its magnitude and an advance of 0.3 ms, or 14.4 samples, so code that removed the
        // target's own phase instead would give a visibly different response.
        const Cd r = setup.target == Target::kLowPass ? t * std::polar(1.0, -2 * kPi * f * 0.0003) : t;
        gOutputTargetResponses[o][2 * k] = static_cast<float>(t.real());
        gOutputTargetResponses[o][2 * k + 1] = static_cast<float>(t.imag());
        gOutputReferenceResponses[o][2 * k] = static_cast<float>(r.real());
        gOutputReferenceResponses[o][2 * k + 1] = static_cast<float>(r.imag());
      }
      gOutputPolarity[o] = setup.polarity;
      gOutputFirDelayMs[o] = setup.delayMs;
    });
  }

  // The impulse response by a plain inverse DFT in double of the same spectrum, rotated by `rotation`
  // and multiplied by the closed-form windows.
  std::vector<double> expectedIr(int o, bool removePhase, int rotation, bool outputWindow, bool splShape)
  {
    const int points = 8 * n;
    std::vector<Cd> s(points);
    ui.run([&] {
      for (int k = 0; k <= 4 * n; ++k) {
        Cd t(gOutputTargetResponses[o][2 * k], gOutputTargetResponses[o][2 * k + 1]);
        const double rre = gOutputReferenceResponses[o][2 * k];
        // A bin whose reference has a real part of exactly zero keeps its phase; the others are
        // turned back by the reference's angle. The magnitude is the target's alone in both cases.
        if (removePhase && rre != 0.0) t *= std::polar(1.0, -std::atan2(double(gOutputReferenceResponses[o][2 * k + 1]), rre));
        // The bin spacing is rounded to float before the delay phase is formed. For both sizes
        // used here it is exact, 11.71875 and 5.859375 Hz, so a delay of 0.5 ms at 48000 Hz is 24
        // samples.
        const double binHz = static_cast<float>(48000.0 / points);
        t *= double(setup.polarity) * std::polar(1.0, -2 * kPi * k * binHz * setup.delayMs * 0.001);
        s[k] = t;
      }
    });
    // The upper half mirrors the lower as conjugates, which makes the time signal real. DC and
    // Nyquist have no partner.
    for (int k = 4 * n + 1; k < points; ++k) s[k] = std::conj(s[points - k]);
    std::vector<double> x(points), out(points);
    std::vector<Cd> turn(points);
    for (int m = 0; m < points; ++m) turn[m] = std::polar(1.0, 2 * kPi * m / points);
    for (int j = 0; j < points; ++j) {
      Cd sum = 0.0;
      // Reducing j * k modulo the length picks the exact angle from the table, so no error builds
      // up from large angles. The cost grows with the square of the length: 4096 points take about
      // 16.8 million steps.
      for (int k = 0; k < points; ++k) sum += s[k] * turn[static_cast<std::size_t>(j) * k % points];
      // Taking the real part also drops what an imaginary part in the Nyquist bin would add. The
      // low-pass has one, since its value at 24 kHz is not real.
      x[j] = sum.real() / points;
    }
    for (int m = 0; m < points; ++m) {
      const double win = closedGlobal(n, splShape, setup.wide, m) *
                         (outputWindow ? closedOutputWindow(setup.splOnly, setup.length, setup.type, m) : 1.0);
      // Sample 0 of the transform lands on m = rotation. The second addition of the length is
      // needed because % keeps the sign in C++: m = 0 with rotation 128 and 4096 points gives
      // -128, then 3968.
      out[m] = x[((m - rotation) % points + points) % points] * win;
    }
    return out;
  }

  // Takes the real parts of an interleaved complex array, the first 8N samples, and leaves the
  // imaginary slots to separate checks.
  std::vector<double> realSlots(const float* array)
  {
    std::vector<double> v(8 * n);
    ui.run([&] { for (int k = 0; k < 8 * n; ++k) v[k] = array[2 * k]; });
    return v;
  }

  static int peakAt(const std::vector<double>& v)
  {
    // Compares magnitudes, so a pulse of negative polarity is found as well.
    return static_cast<int>(std::max_element(v.begin(), v.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) - v.begin());
  }

  IrCase setup{};
  int n = 0;
};

TEST_F(IrSynthesisTest, WindowTypesFollowTheirClosedFormsOverLengthOverEight)
{
  struct Case { int length; int type; };
  // The odd lengths probe the integer divisions: 1000 shapes 125 samples with the divisor 249, and
  // 8 shapes sample 0 alone with the divisor 1.
  const Case cases[] = {{256, 0}, {256, 1}, {256, 2}, {256, 3}, {256, 4}, {256, 5}, {256, 6},
                        {256, 7}, {256, 8}, {256, 9}, {512, 6}, {1000, 9}, {64, 4}, {8, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.length << " type " << c.type);
    std::vector<float> window(32 * n);
    ui.run([&] {
      buildOutputIrWindow(3, c.length, c.type, true);
      std::copy_n(gOutputWindows[3], 32 * n, window.begin());
    });
    for (int k = 0; k < 16 * n; ++k) {
      // Both slots of a complex sample carry the same factor, so a multiplication slot by slot
      // scales real and imaginary parts alike.
      ASSERT_EQ(window[2 * k], window[2 * k + 1]) << k;
      ASSERT_NEAR(window[2 * k], closedOutputWindow(true, c.length, c.type, k), 2e-6) << k;
      if (k >= c.length / 8) {
        ASSERT_EQ(window[2 * k], 1.0f) << k;
      }
    }
    // The tolerance is wide because not every shape starts at exactly zero: types 2 and 3 start at
    // 0.00006.
    EXPECT_NEAR(window[0], 0.0, 1e-4);
  }
  // The Modified entries give the same floats as the entries above them.
  for (int k = 0; k < 40; ++k) {
    const double x = k * 0.0997;
    EXPECT_EQ(irWindowValue(0, x), irWindowValue(1, x));
    EXPECT_EQ(irWindowValue(2, x), irWindowValue(3, x));
  }
}

TEST_F(IrSynthesisTest, OutputWindowIsOneInLinearPhaseForShortLengthsAndForUnknownTypes)
{
  std::vector<float> linear(32 * n), shortLength(32 * n), unknown(32 * n);
  ui.run([&] {
    // The value 0.25 is laid down before each build, so a slot the build fails to set to one shows
    // up.
    std::fill_n(gOutputWindows[0], 32 * n, 0.25f);
    buildOutputIrWindow(0, 256, 6, false);
    std::copy_n(gOutputWindows[0], 32 * n, linear.begin());
    std::fill_n(gOutputWindows[0], 32 * n, 0.25f);
    // A length of 7 gives 7 / 8 = 0 shaped samples, so the whole window must be one.
    buildOutputIrWindow(0, 7, 6, true);
    std::copy_n(gOutputWindows[0], 32 * n, shortLength.begin());
    std::fill_n(gOutputWindows[0], 32 * n, 0.25f);
    buildOutputIrWindow(0, 256, 10, true);
    std::copy_n(gOutputWindows[0], 32 * n, unknown.begin());
    // An output outside 0..15 and a huge length from a damaged project file stay in bounds.
    buildOutputIrWindow(16, 256, 6, true);
    buildOutputIrWindow(-1, 256, 6, true);
    buildOutputIrWindow(1, 0x7fffffff, 6, true);
  });
  for (int j = 0; j < 32 * n; ++j) {
    ASSERT_EQ(linear[j], 1.0f) << j;
    ASSERT_EQ(shortLength[j], 1.0f) << j;
    ASSERT_EQ(unknown[j], 1.0f) << j;
  }
}

TEST_F(IrSynthesisTest, GlobalWindowShapesFollowTheirClosedForms)
{
  for (int bufferIndex : {0, 1}) {
    for (bool splOnly : {false, true}) {
      for (bool wide : {false, true}) {
        SCOPED_TRACE(testing::Message() << "N index " << bufferIndex << " spl " << splOnly << " wide " << wide);
        use({bufferIndex, splOnly, wide, 0, 1, 0, Target::kFlat, 256, 6});
        std::vector<float> window(20 * n);
        ui.run([&] {
          // The fill of 3.0 exposes slots left unwritten. The check below runs to sample 10N, past
          // the 8N of the response, where the window must be zero.
          std::fill_n(gWindowWorkA, 268000, 3.0f);
          buildIrGlobalWindow(splOnly, wide);
          std::copy_n(gWindowWorkA, 20 * n, window.begin());
        });
        for (int k = 0; k < 10 * n; ++k) {
          const double expected = closedGlobal(n, splOnly, wide, k);
          ASSERT_NEAR(window[2 * k], expected, 2e-6) << k;
          // On the rise of the wide linear-phase window the imaginary slot holds the value of the
          // next sample. At k = N the real slot is 0.99994 and the imaginary one 1.0. Elsewhere
          // the two slots agree.
          const double imaginary = !splOnly && wide && k >= 1 && k <= n ? closedGlobal(n, false, true, k + 1) : expected;
          ASSERT_NEAR(window[2 * k + 1], imaginary, 2e-6) << k;
        }
      }
    }
  }
  EXPECT_EQ(irGlobalTaper(0.0), 0.99994f);
  EXPECT_NEAR(irGlobalTaper(kPi), 0.0, 1e-7);
}

TEST_F(IrSynthesisTest, SynthesisEqualsThePlainInverseDftWindowed)
{
  struct Case { IrCase s; int rotation; int pulseAt; };  // pulseAt -1: not a pulse
  // The pulse position is the rotation plus the delay in samples, modulo 8N. In the third row 50
  // ms is 2400 samples, and 2048 + 2400 = 4448 wraps to 352, on the rising taper. In the last row
  // the target's own phase is kept, so the pulse stands at 128 + 5 = 133.
  const Case cases[] = {
      {{0, false, false, 0, 1, 0.0f, Target::kFlat, 256, 6}, 2048, 2048},
      {{0, false, true, 0, -1, 0.5f, Target::kFlat, 256, 6}, 2048, 2048 + 24},
      {{0, false, true, 0, 1, 50.0f, Target::kFlat, 256, 6}, 2048, (2048 + 2400) % 4096},
      {{1, false, false, 0, 1, 0.0f, Target::kLowPass, 256, 6}, 4096, -1},
      {{0, true, false, 0, 1, 0.0f, Target::kFlat, 256, 6}, 128, 128},
      {{1, true, false, 1, 1, 0.0f, Target::kFlat, 512, 6}, 256, 256},
      {{1, true, true, 1, 1, 0.25f, Target::kLowPass, 512, 2}, 256, -1},
      {{0, true, false, 0, -1, 0.0f, Target::kDelay5, 700, 9}, 128, 133},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " pulse " << c.pulseAt << " target " << int(c.s.target));
    use(c.s);
    fillResponses(5);
    bool ok = false;
    ui.run([&] {
      // The fill of 9.0 lets the checks below tell the slots the export writes from those it must
      // leave alone.
      std::fill_n(gIrBuffers[5], kIrBufferFloats, 9.0f);
      ok = synthesizeOutputIr(5, IrSynthesis::kExport);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(setup.splOnly ? c.rotation : 4 * n, c.rotation);
    // Phase is removed in linear-phase mode only, and the global window's shape follows the same
    // switch.
    const auto expected = expectedIr(5, !c.s.splOnly, c.rotation, true, c.s.splOnly);
    const auto actual = realSlots(gFirWorkA);
    const auto exported = realSlots(gIrBuffers[5]);
    for (int k = 0; k < 8 * n; ++k) {
      ASSERT_NEAR(actual[k], expected[k], 2e-5) << k;
      ASSERT_EQ(exported[k], actual[k]) << k;
    }
    // An ASSERT inside the lambda leaves only the lambda, so the checks after this block still run
    // when one fails here.
    ui.run([&] {
      for (int k = 0; k < 32 * n; ++k) {
        ASSERT_EQ(gFirWorkA[2 * k + 1], 0.0f) << k;
        ASSERT_EQ(gIrBuffers[5][2 * k + 1], 0.0f) << k;
      }
      for (int j = 16 * n; j < 64 * n; j += 2) ASSERT_EQ(gIrBuffers[5][j], 9.0f) << "real slots from 8N on are untouched";
    });
    if (c.pulseAt >= 0) {
      EXPECT_EQ(peakAt(actual), c.pulseAt);
      EXPECT_NEAR(std::abs(actual[c.pulseAt]),
                  closedGlobal(n, c.s.splOnly, c.s.wide, c.pulseAt) * closedOutputWindow(c.s.splOnly, c.s.length, c.s.type, c.pulseAt), 2e-5);
      EXPECT_EQ(actual[c.pulseAt] < 0, c.s.polarity < 0);
    }
  }
}

TEST_F(IrSynthesisTest, FlatLinearPhaseTargetIsOnePulseAtFourNScaledByTheGlobalWindow)
{
  fillResponses(0);
  ui.run([] { synthesizeOutputIr(0, IrSynthesis::kExport); });
  const auto actual = realSlots(gFirWorkA);
  for (int k = 0; k < 8 * n; ++k) ASSERT_NEAR(actual[k], k == 4 * n ? 0.99994 : 0.0, 2e-6) << k;
}

TEST_F(IrSynthesisTest, SummaryUsesTheStoredWindowAndLeavesTheExportBuffer)
{
  use({0, true, false, 0, 1, 0.0f, Target::kLowPass, 400, 7});
  fillResponses(2);
  ui.run([] {
    pr_file->settings.irWindows[2].windowLength = 400;
    pr_file->settings.irWindows[2].windowType = 7;
    // use() had set these to 400 and 7 as well. Changing them makes the dialog's values differ
    // from the stored ones, so a summary that read the wrong pair would miss the reference.
    gIrOptLength = 256;  // the dialog's values do not apply
    gIrWindowType = 0;
    std::fill_n(gIrBuffers[2], kIrBufferFloats, 4.0f);
    synthesizeOutputIr(2, IrSynthesis::kSummary);
  });
  const auto expected = expectedIr(2, false, 128, true, true);
  const auto actual = realSlots(gFirWorkA);
  for (int k = 0; k < 8 * n; ++k) ASSERT_NEAR(actual[k], expected[k], 2e-5) << k;
  ui.run([] { ASSERT_EQ(std::count(gIrBuffers[2], gIrBuffers[2] + kIrBufferFloats, 4.0f), kIrBufferFloats); });
}

TEST_F(IrSynthesisTest, MinimumPhaseViewKeepsTheTargetPhaseAndStartsAtSampleOne)
{
  // Linear-phase mode, whose export IR would remove the reference phase: the view keeps it.
  for (bool wide : {false, true}) {
    for (Target target : {Target::kFlat, Target::kDelay5, Target::kLowPass}) {
      SCOPED_TRACE(testing::Message() << "wide " << wide << " target " << int(target));
      use({0, false, wide, 0, 1, 0.0f, target, 256, 6});
      fillResponses(4);
      ui.run([] {
        std::fill_n(gIrBuffers[4], 64, 2.0f);
        synthesizeOutputIr(4, IrSynthesis::kMinimumPhase);
      });
      // The view uses the SPL-only global shape although the mode is linear phase, applies no
      // output window, and rotates by one sample. A flat target therefore peaks at 1 and the
      // five-sample delay at 6.
      const auto expected = expectedIr(4, false, 1, false, true);
      const auto actual = realSlots(gFirWorkA);
      for (int k = 0; k < 8 * n; ++k) ASSERT_NEAR(actual[k], expected[k], 2e-5) << k;
      if (target == Target::kFlat) {
        EXPECT_EQ(peakAt(actual), 1);
      }
      if (target == Target::kDelay5) {
        EXPECT_EQ(peakAt(actual), 6);
      }
      ui.run([] { ASSERT_EQ(gIrBuffers[4][0], 2.0f); });
    }
  }
}

TEST_F(IrSynthesisTest, RefusesAnOutputOutOfRange)
{
  ui.run([] {
    // The 7.0 is a marker: a refused call must return before it touches the work buffer.
    gFirWorkA[0] = 7.0f;
    EXPECT_FALSE(synthesizeOutputIr(16, IrSynthesis::kExport));
    EXPECT_FALSE(synthesizeOutputIr(-1, IrSynthesis::kMinimumPhase));
    EXPECT_EQ(gFirWorkA[0], 7.0f);
  });
}

TEST_F(IrSynthesisTest, SharesItsWindowsWithTheFirSynthesis)
{
  use({0, true, true, 1, 1, 0.0f, Target::kFlat, 256, 6});
  const int types[] = {0, 2, 4, 5, 7, 8, 9, 6};
  std::vector<float> fir(kOutputPorts * 32 * n), firGlobal(16 * n), ours(32 * n);
  ui.run([&] {
    for (int o = 0; o < kOutputPorts; ++o) {
      pr_file->settings.irWindows[o].windowLength = 200 + 24 * o;
      pr_file->settings.irWindows[o].windowType = types[o % 8];
    }
    // This run takes the lengths and types from the project settings. Its windows must be copied
    // out before the loop below, since buildIrWindows() writes to the same arrays.
    synthesizeOutputFirPartitions();
    for (int o = 0; o < kOutputPorts; ++o) std::copy_n(gOutputWindows[o], 32 * n, fir.begin() + o * 32 * n);
    std::copy_n(gWindowWorkA, 16 * n, firGlobal.begin());
  });
  for (int o = 0; o < kOutputPorts; ++o) {
    ui.run([&] {
      buildIrWindows(o, 200 + 24 * o, types[o % 8]);
      std::copy_n(gOutputWindows[o], 32 * n, ours.begin());
    });
    for (int j = 0; j < 32 * n; ++j) ASSERT_NEAR(ours[j], fir[o * 32 * n + j], 1e-7) << o << " " << j;
  }
  // The global window does not depend on the output, so the one left by the last pass of the loop
  // is enough.
  ui.run([&] { for (int j = 0; j < 16 * n; ++j) ASSERT_NEAR(gWindowWorkA[j], firGlobal[j], 1e-7) << j; });
}

TEST_F(IrSynthesisTest, DriverConvolutionDelaysByTheDriverAndAnalysesOnTheLogGrid)
{
  fillResponses(1);
  const int points = 8 * n;
  bool ok = false;
  ui.run([&] {
    gOutputComponentSlots[1] = 7;
    OutputDriverResponse& d = gWorkDriverResponses[7];
    for (int k = 0; k <= 4 * n; ++k) {
      // A pure delay of three samples with unit magnitude. It moves the pulse from 4N to 4N + 3,
      // 2051 for N = 512, and leaves its height at 0.99994.
      const Cd z = std::polar(1.0, -2 * kPi * k * 3.0 / points);  // three samples later
      d.re[k] = static_cast<float>(z.real());
      d.im[k] = static_cast<float>(z.imag());
    }
    std::fill_n(gIrPlotCurves[137], kLogCurvePoints, 33.0f);  // an earlier run's phase
    // The synthesis must come first: convolveIrWithDriver() is given only the output's number and
    // works on the response already made.
    synthesizeOutputIr(1, IrSynthesis::kExport);
    ok = convolveIrWithDriver(1);
  });
  ASSERT_TRUE(ok);
  const auto convolved = realSlots(gFirWorkB);
  for (int k = 0; k < points; ++k) ASSERT_NEAR(convolved[k], k == 4 * n + 3 ? 0.99994 : 0.0, 5e-6) << k;

  std::vector<float> spl(kLogCurvePoints), phase(kLogCurvePoints), grid(kLogCurvePoints), linear(points);
  ui.run([&] {
    std::copy_n(gIrPlotCurves[136], kLogCurvePoints, spl.begin());
    std::copy_n(gIrPlotCurves[137], kLogCurvePoints, phase.begin());
    std::copy_n(gLogFreqGrid, kLogCurvePoints, grid.begin());
    std::copy_n(gLinearFreqGrid, points, linear.begin());
  });
  // The last bin below each point, found by a plain scan, sets it: |H| = g(0), phase of 3 samples.
  const double top = linear[points - 1];
  for (int i = 1; i < kLogCurvePoints; ++i) {
    int last = -1;
    for (int c = 0; c < points; ++c)
      if (linear[c] < grid[i] && (i == 0 || linear[c] >= grid[i - 1])) last = c;
    // Every grid point below the top bin must hold a level, including points with no bin of their
    // own, so gaps between the sparse low bins are filled.
    if (grid[i] < top) {
      ASSERT_NEAR(spl[i], 20 * std::log10(0.99994), 1e-3) << i;
    }
    // Above 7000 Hz the phase is not compared. Three samples turn it by -2.749 radians there and
    // by -pi at 8000 Hz, where it would wrap. The expected angle is that of three samples alone,
    // so the delay of 4N must not appear in the curve.
    if (last < 0 || linear[last] > 7000) continue;
    const double radians = -2 * kPi * linear[last] * 3 / 48000;
    ASSERT_NEAR(phase[i], 57.288 * radians, 0.05) << i;
  }
  for (int i = 0; i < kLogCurvePoints; ++i)
    if (grid[i] > top * 1.01) {
      ASSERT_EQ(spl[i], -160.0f) << i;
    }
}

TEST_F(IrSynthesisTest, DriverConvolutionWithoutADriverSlotLeavesEmptyCurves)
{
  ui.run([] {
    // Slot 32 stands for no driver. The curves are filled with 5.0 first, so the checks show that
    // a refused convolution resets them to -160 and 0 and does not leave an old plot.
    gOutputComponentSlots[0] = 32;
    std::fill_n(gIrPlotCurves[136], kLogCurvePoints, 5.0f);
    std::fill_n(gIrPlotCurves[137], kLogCurvePoints, 5.0f);
    EXPECT_FALSE(convolveIrWithDriver(0));
    EXPECT_FALSE(convolveIrWithDriver(16));
    for (int i = 0; i < kLogCurvePoints; ++i) {
      ASSERT_EQ(gIrPlotCurves[136][i], -160.0f);
      ASSERT_EQ(gIrPlotCurves[137][i], 0.0f);
    }
  });
}

TEST_F(IrSynthesisTest, LogGridAnalysisStopsAtNyquistAndFillsGaps)
{
  std::vector<float> source(2 * 32768, 0.0f);
  // A single sample of 0.5 has a flat spectrum, so the level is 20 * log10(0.5) = -6.02 dB at
  // every frequency.
  source[0] = 0.5f;
  std::vector<float> spl(kLogCurvePoints, -160.0f), phase(kLogCurvePoints, 0.0f), grid(kLogCurvePoints);
  bool ok = false;
  ui.run([&] {
    ok = analyzeIrOnLogGrid(source.data(), 32768, 131072, IrBinFrequency::kTransformBins, true, 0.0, spl.data(), phase.data());
    std::copy_n(gLogFreqGrid, kLogCurvePoints, grid.begin());
  });
  ASSERT_TRUE(ok);
  // Finds the last grid point between the first bin, 48000 / 131072 = 0.366 Hz, and Nyquist.
  // Points up to it must all hold the level, those below the first bin too; later ones keep the
  // -160 they were given.
  int lastHit = 0;
  for (int i = 0; i < kLogCurvePoints; ++i)
    if (grid[i] < 24000 && grid[i] > 48000.0 / 131072) lastHit = i;
  for (int i = 0; i <= lastHit; ++i) ASSERT_NEAR(spl[i], 20 * std::log10(0.5), 1e-4) << i;
  for (int i = lastHit + 1; i < kLogCurvePoints; ++i) ASSERT_EQ(spl[i], -160.0f) << i;

  ui.run([&] {
    // Three refusals: a transform length of 3000 that is not a power of two, a length of 524288
    // that is one but is still turned down, and nine samples for a transform of eight.
    EXPECT_FALSE(analyzeIrOnLogGrid(source.data(), 8, 3000, IrBinFrequency::kTransformBins, true, 0.0, spl.data(), phase.data()));
    EXPECT_FALSE(analyzeIrOnLogGrid(source.data(), 8, 524288, IrBinFrequency::kTransformBins, true, 0.0, spl.data(), phase.data()));
    EXPECT_FALSE(analyzeIrOnLogGrid(source.data(), 9, 8, IrBinFrequency::kTransformBins, true, 0.0, spl.data(), phase.data()));
  });
}

}  // namespace
