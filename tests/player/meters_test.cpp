// The level meters read back from the pixels of the meter statics: bar heights against the
// thresholds, the clip marks, the bar colours by role, the reference line and the erases.
#include <algorithm>
#include <string>

#include "meters_fixture.h"

namespace {

using namespace metertest;

// A non-negative whole number in base 2^32 limbs, least significant first: enough to state
// floor(clip x 17^n / 20^n) without rounding.
struct Whole {
  std::vector<uint32_t> limbs;
  explicit Whole(uint64_t v) {
    for (; v; v >>= 32) limbs.push_back(uint32_t(v));
  }
  Whole& times(uint32_t m) {
    uint64_t carry = 0;
    for (auto& limb : limbs) {
      const uint64_t p = uint64_t(limb) * m + carry;
      limb = uint32_t(p);
      carry = p >> 32;
    }
    if (carry) limbs.push_back(uint32_t(carry));
    return *this;
  }
  friend bool operator<(const Whole& a, const Whole& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size();
    return std::lexicographical_compare(a.limbs.rbegin(), a.limbs.rend(), b.limbs.rbegin(), b.limbs.rend());
  }
};

TEST(MeterThresholds, OutputThresholdsAreExactFloorsOfTheClipLevelTimesPowersOf085) {
  for (int k = 0; k < 44; ++k) {
    SCOPED_TRACE(k);
    const int n = 44 - k;
    Whole product{uint64_t(kOutputMeterClipLevel)};  // clip x 17^n, against t x 20^n and (t + 1) x 20^n
    Whole low{uint64_t(kOutputMeterThresholds[k])};
    Whole high{uint64_t(kOutputMeterThresholds[k]) + 1};
    for (int i = 0; i < n; ++i) {
      product.times(17);
      low.times(20);
      high.times(20);
    }
    EXPECT_FALSE(product < low);
    EXPECT_TRUE(product < high);
  }
  // The values of the table's own statement, the last three whole numbers.
  EXPECT_EQ(kOutputMeterThresholds[0], 1'576'752);
  EXPECT_EQ(kOutputMeterThresholds[2], 2'182'356);
  EXPECT_EQ(kOutputMeterThresholds[41], 1'234'774'464);
  EXPECT_EQ(kOutputMeterThresholds[42], 1'452'675'840);
  EXPECT_EQ(kOutputMeterThresholds[43], 1'709'030'400);
}

TEST_F(MeterDialog, StaticsHaveRoomForTheFullBarsAndMarks) {
  const Picture in = picture(gInputMeterWindow), out = picture(gOutputMeterWindow);
  EXPECT_GE(in.height, 179);   // the input clip mark's cap reaches 179 above the bottom
  EXPECT_GE(out.height, 186);  // the output clip mark's cap reaches 186
  EXPECT_GE(in.width, barX(8) + 3);
  EXPECT_GE(out.width, barX(16) + 3);
  EXPECT_EQ(in.height, out.height);
}

// One case: every bar but the last gets `value`; the last is -1.0, so each call starts erased.
struct HeightCase {
  const char* name;
  bool output;
  float value;
  int height;  // pixels above the stub
  bool clip;
};

TEST_F(MeterDialog, BarsRiseOneStepForEveryThresholdReachedAndClipMarksLightAtTheClipLevel) {
  const HeightCase cases[] = {
      {"input zero", false, 0.0f, 0, false},
      {"input negative", false, -300000.0f, 0, false},
      {"input just below the first threshold", false, 25'637.0f, 0, false},
      {"input at the first threshold", false, 25'638.0f, 5, false},
      {"input between the first two", false, 30'604.5f, 5, false},
      {"input at the second threshold", false, 30'605.0f, 10, false},
      {"input just below the last threshold", false, 6'752'777.0f, 160, false},
      {"input at the last threshold", false, 6'752'778.0f, 165, false},
      {"input just below the clip level", false, 7'853'999.0f, 165, false},
      {"input at the clip level", false, 7'854'000.0f, 165, true},
      {"input at full scale", false, 8'388'607.0f, 165, true},
      {"output zero", true, 0.0f, 0, false},
      {"output just below the first threshold", true, 1'576'751.875f, 0, false},
      {"output at the first threshold", true, 1'576'752.0f, 4, false},
      {"output the float below threshold 41", true, 1'234'774'400.0f, 164, false},
      {"output the float above threshold 41", true, 1'234'774'528.0f, 168, false},
      {"output the float below the last threshold", true, 1'709'030'272.0f, 172, false},
      {"output at the last threshold", true, 1'709'030'400.0f, 176, false},
      {"output the float below the clip level", true, 2'010'623'872.0f, 176, false},
      {"output at the clip level", true, 2'010'624'000.0f, 176, true},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MeterShape shape = c.output ? kOutputShape : kInputShape;
    HWND meter = c.output ? gOutputMeterWindow : gInputMeterWindow;
    std::array<float, 16> values{};
    values.fill(c.value);
    values[shape.bars - 1] = kMeterEraseRequest;
    if (c.output)
      drawOutput(values);
    else
      drawInput({values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]});
    const Picture p = picture(meter);
    const int bottom = p.height;
    const uint32_t colour = c.output ? kGreen : kOrange;
    const int x = barX(c.output ? 7 : 2);
    if (!c.clip) {
      // The 5-pixel pen's round cap lies two rows above the line's end at bottom - 7 - h.
      EXPECT_EQ(p.runTop(x, colour), bottom - 9 - c.height);
      EXPECT_FALSE(p.columnHolds(x, kRed));
    } else {
      const int markTop = bottom - shape.clipTo - 2, markFoot = bottom - shape.clipFrom + 2;
      EXPECT_EQ(p.runTop(x, colour), markFoot + 1);  // the bar runs up under the mark
      for (int y = markTop; y <= markFoot; ++y) EXPECT_EQ(p.at(x, y), kRed) << y;
      if (markTop > 0) {
        EXPECT_NE(p.at(x, markTop - 1), kRed);
      }
    }
    // The last bar was the erase request: drawn as 0, a stub.
    const int lastX = barX(shape.bars);
    EXPECT_EQ(p.runTop(lastX, p.at(lastX, bottom - 1)), bottom - 9);
  }
}

TEST_F(MeterDialog, ReferenceLineBarPlacesAndPictureOfARisingLevel) {
  std::array<float, 8> in{};
  std::array<float, 16> out{};
  for (int k = 0; k < 8; ++k) in[k] = float(kInputMeterThresholds[k * 4]);
  in[7] = 8'000'000.0f;  // clips
  for (int k = 0; k < 16; ++k) out[k] = float(kOutputMeterThresholds[std::min(43, k * 3)]);
  out[15] = 2'100'000'000.0f;
  drawInput({0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest});
  drawOutput({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest});
  drawInput(in);
  drawOutput(out);
  ASSERT_TRUE(ui.writePng(dialog, kPictureDirectory / "meters_rising_level.png"));

  for (HWND meter : {gInputMeterWindow, gOutputMeterWindow}) {
    const Picture p = picture(meter);
    const int bars = meter == gInputMeterWindow ? 8 : 16;
    const uint32_t background = p.at(p.width - 1, 0);
    EXPECT_NE(background, kBlack);
    // The reference line crosses the whole client area at y = 23, visible between the bars.
    for (int x : {0, 1, barX(1) + 4, barX(bars) + 4, p.width - 1}) EXPECT_EQ(p.at(x, 23), kBlack) << x;
    EXPECT_EQ(p.at(0, 22), background);
    EXPECT_EQ(p.at(0, 24), background);
    // Each bar is five pixels wide around its x; the three columns between bars are background.
    for (int bar = 1; bar <= bars; ++bar) {
      SCOPED_TRACE(bar);
      const int x = barX(bar), y = p.height - 3;
      const uint32_t colour = p.at(x, y);
      EXPECT_NE(colour, background);
      for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(p.at(x + dx, y), colour);
      EXPECT_EQ(p.at(x + 3, y), background);
      EXPECT_EQ(p.at(x + 5, y), background);
    }
    EXPECT_EQ(p.at(0, p.height - 3), background);
  }
  // Input bar k shows threshold 4(k - 1): 4(k - 1) + 1 steps of 5 pixels.
  const Picture input = picture(gInputMeterWindow);
  EXPECT_EQ(input.runTop(barX(4), kBlue), input.height - 9 - 5 * 13);
  EXPECT_TRUE(input.columnHolds(barX(8), kRed));
  EXPECT_FALSE(input.columnHolds(barX(7), kRed));
}

// Bar colours of both meters, the output meter's from the role port lists.
TEST_F(MeterDialog, BarColoursFollowTheInputPortsAndTheOutputRoles) {
  drawInput({0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest});
  const Picture in = picture(gInputMeterWindow);
  const uint32_t inputColours[8] = {kGreen, kOrange, kGreen, kBlue, kMagenta, kBlue, kGreen, kGreen};
  for (int bar = 1; bar <= 8; ++bar) EXPECT_EQ(in.at(barX(bar), in.height - 3), inputColours[bar - 1]) << bar;

  struct RoleCase {
    const char* name;
    int rear[4], subs[2], marks[2];
    const char* colours;  // per bar: G green, O orange, M magenta, P purple, B blue
  } cases[] = {
      {"default role texts", {3, 4, 5, 6}, {1, 2}, {1, 1}, "PMBBBBGGGGGGGGGG"},
      // A later rule overrides an earlier one: sub over orange, mark over sub, rear over mark.
      {"overlapping roles", {9, 10, 11, 16}, {3, 12}, {12, 16}, "GGMOGGGGBBBPGGGB"},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.run([&] {
      std::copy_n(c.rear, 4, gRearPorts);
      std::copy_n(c.subs, 2, gSubPorts);
      std::copy_n(c.marks, 2, gMeterMarkPorts);
    });
    drawOutput({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest});
    const Picture out = picture(gOutputMeterWindow);
    std::string seen;
    for (int bar = 1; bar <= 16; ++bar) {
      switch (out.at(barX(bar), out.height - 3)) {
        case kGreen: seen += 'G'; break;
        case kOrange: seen += 'O'; break;
        case kMagenta: seen += 'M'; break;
        case kPurple: seen += 'P'; break;
        case kBlue: seen += 'B'; break;
        default: seen += '?';
      }
    }
    EXPECT_EQ(seen, c.colours);
  }
}

class MeterErases : public MeterDialog {
 protected:
  // 22 steps, 110 pixels: the held bar stays below the reference line, which every call redraws.
  static constexpr float kLoud = 1'000'000.0f;
  std::array<float, 8> loud() const { return {kLoud, kLoud, kLoud, kLoud, kLoud, kLoud, kLoud, kLoud}; }
  std::array<float, 8> quiet() const { return {}; }
  // Bar 1 still reaches the loud height.
  bool showsLoud() const {
    const Picture p = picture(gInputMeterWindow);
    return p.runTop(barX(1), kGreen) == p.height - 9 - 110;
  }
  bool showsStub() const {
    const Picture p = picture(gInputMeterWindow);
    return p.runTop(barX(1), kGreen) == p.height - 9;
  }
  // Draws loud, then quiet until a call shows the stub: that call was a counter-driven erase.
  void reachErase() {
    drawInput(loud());
    for (int call = 1; call <= kMeterErasePeriod; ++call) {
      drawInput(quiet());
      if (showsStub()) return;
    }
    FAIL() << "no erase within ten calls";
  }
};

TEST_F(MeterErases, ALoudBarStaysUntilEveryTenthCallErasesIt) {
  reachErase();
  drawInput(loud());  // call 1 after the erase
  for (int call = 2; call <= 9; ++call) {
    drawInput(quiet());
    EXPECT_TRUE(showsLoud()) << call;
  }
  drawInput(quiet());  // call 10
  EXPECT_TRUE(showsStub());
}

TEST_F(MeterErases, TheDialogsEraseClearsAtOnceAndCountsAsACall) {
  reachErase();
  drawInput(loud());                                          // call 1
  drawInput({0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest});       // call 2: clears now
  EXPECT_TRUE(showsStub());
  drawInput(loud());                                          // call 3
  // -1.0 anywhere but the last place is only a low value, no erase.
  drawInput({kMeterEraseRequest, 0, 0, 0, 0, 0, 0, 0});       // call 4
  EXPECT_TRUE(showsLoud());
  // The other meter's calls leave this meter's count alone.
  for (int i = 0; i < 7; ++i) drawOutput({});
  for (int call = 5; call <= 9; ++call) drawInput(quiet());
  EXPECT_TRUE(showsLoud());
  drawInput(quiet());  // call 10
  EXPECT_TRUE(showsStub());
}

TEST_F(MeterErases, ClearingTheMetersShowsEveryStubAndANullWindowDrawsNothing) {
  drawInput(loud());
  std::array<float, 16> loudOut;
  loudOut.fill(1'000'000'000.0f);
  drawOutput(loudOut);
  ui.run(clearLevelMeters);
  EXPECT_TRUE(showsStub());
  const Picture out = picture(gOutputMeterWindow);
  EXPECT_EQ(out.runTop(barX(16), kGreen), out.height - 9);

  // Before a dialog names its meters the windows are null: nothing is drawn or erased anywhere.
  drawInput(loud());
  const HWND meter = gInputMeterWindow;
  ui.run([] { gInputMeterWindow = gOutputMeterWindow = nullptr; });
  ui.run(clearLevelMeters);
  ui.run([] { drawInputMeter(nullptr, std::array<float, 8>{}.data()); });
  ui.waitIdle();
  ui.run([&] { gInputMeterWindow = meter; });
  EXPECT_TRUE(showsLoud());
}

}  // namespace
