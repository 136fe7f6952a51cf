// The edge-diffraction model against closed forms: the free-field direct sound of a baffle without
// edges, one element's secondary sources with the amplitude and delay its geometry gives for each
// profile, the symmetry of a square baffle, the low-frequency baffle step and the high-frequency
// limit, Dipole and Directivity, the degenerate inputs, and every source point of a run computed
// with its own geometry at every bin.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "design/edge_diffraction.h"

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kSixSevenths = 6.0 / 7.0;
constexpr double kSquareGain = 1.0 / (1.55 * kPi);
constexpr double kBevelGain = 1.0 / (1.7 * kPi);
constexpr double kRoundGain = 1.0 / (1.75 * kPi);

struct Point {
  float x, y;
};

class EdgeDiffraction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    buildStartupGrids();
  }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override {
    setText(gBaffleSetup->rasterText, "1.0");
    gBaffleSetup->micX = 40.0f;
    gBaffleSetup->micY = 40.0f;
    gCurrentDriver->micDistanceCm = 100.0f;
    gEdgeProfile = kEdgeSquare;
    gEdgeDimensions[0] = gEdgeDimensions[1] = gEdgeDimensions[2] = 10.0f;
    gDiffractionDirectivity = 0;
    gDiffractionDipole = 0;
    setOutline({});
  }

  // Edge lists as the outline preparation leaves them: points in order, element e from point e
  // to point e + 1, the last back to point 0, midpoints between.
  static void setOutline(const std::vector<Point>& points) {
    const int count = static_cast<int>(points.size());
    for (int e = 0; e < count; ++e) {
      const Point a = points[e];
      const Point b = points[(e + 1) % count];
      EdgeElement& element = gEdgeElements[e];
      element = {};
      element.i = e;
      element.j = (e + 1) % count;
      element.first = {a.x, a.y, {0, 0}};
      element.second = {b.x, b.y, {0, 0}};
      element.midX = 0.5f * (a.x + b.x);
      element.midY = 0.5f * (a.y + b.y);
      gEdgePoints[e] = element.first;
    }
    gEdgePointCount = gEdgeElementCount = count;
  }

  // One element from a to b (a lone element, not a closed outline).
  static void setElement(Point a, Point b) {
    setOutline({a, b});
    gEdgePointCount = gEdgeElementCount = 1;
  }

  // The square (0,0), (side,0), (side,side), (0,side), counter-clockwise, cut every 2 units.
  static void setSquare(int side) {
    const Point corners[4] = {{0, 0}, {float(side), 0}, {float(side), float(side)}, {0, float(side)}};
    std::vector<Point> points;
    for (int c = 0; c < 4; ++c) {
      const Point a = corners[c];
      const Point b = corners[(c + 1) % 4];
      for (int k = 0; k < side / 2; ++k)
        points.push_back({a.x + (b.x - a.x) * k * 2 / side, a.y + (b.y - a.y) * k * 2 / side});
    }
    setOutline(points);
  }

  // Runs the points as the callers do (bins ascending from 0, every point of a bin before the next
  // bin) and returns the sum at each of the given bins.
  static std::vector<cd> run(const std::vector<Point>& points, const std::vector<int>& bins) {
    std::vector<cd> sums;
    for (int bin : bins) {
      gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
      for (Point p : points) EXPECT_EQ(addDiffractionContribution(p.x, p.y, bin), 0);
      sums.emplace_back(gDiffractionSum[0], gDiffractionSum[1]);
    }
    return sums;
  }

  static cd pressure(Point p, int bin) { return run({p}, {0, bin}).back(); }

  static double freq(int bin) { return gLinearFreqGrid[bin]; }
  // e^{-j w P / 344} with the model's w = 6.284 f.
  static cd delay(double pathM, int bin) { return std::polar(1.0, -6.284 * freq(bin) * pathM / 344.0); }
  static double db(double ratio) { return 20.0 * std::log10(ratio); }
};

const std::vector<int> kBins = {0, 1, 170, 1700, 17000, 131071};

TEST_F(EdgeDiffraction, WithoutEdgesTheSumIsTheFreeFieldDirectSound) {
  struct Case {
    const char* name;
    Point source;
    const char* raster;
    float micDistanceCm;
    double fd;  // the direct path in metres, by hand
  };
  const Case kCases[] = {
      {"on axis at 1 m", {40, 40}, "1.0", 100.0f, 1.0},
      {"off axis by 50 units", {10, 0}, "1.0", 100.0f, std::sqrt(1.25)},
      {"raster of 2 cm", {10, 0}, "2.0", 100.0f, std::sqrt(2.0)},
      {"at 0.5 m, raster 0.5", {40, 0}, "0.5", 50.0f, std::sqrt(0.25 + 0.04)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setText(gBaffleSetup->rasterText, c.raster);
    gCurrentDriver->micDistanceCm = c.micDistanceCm;
    for (int directivity : {0, 1}) {
      gDiffractionDirectivity = directivity;
      const std::vector<cd> sums = run({c.source}, kBins);
      for (std::size_t i = 0; i < kBins.size(); ++i) {
        SCOPED_TRACE(kBins[i]);
        // Directivity off: the real 2 / fd at every bin; on: turning with -w fd / 344. The sum is
        // single precision, so 2e-6 is a few units in the last place of values near 2.
        const cd expected = 2.0 / c.fd * (directivity == 1 ? delay(c.fd, kBins[i]) : cd(1.0));
        EXPECT_NEAR(sums[i].real(), expected.real(), 2e-6);
        EXPECT_NEAR(sums[i].imag(), expected.imag(), 2e-6);
      }
    }
  }
}

TEST_F(EdgeDiffraction, OneElementAddsTheSourcesOfItsProfileWithTheirAmplitudesAndDelays) {
  // Source (40,40); element from (39,50) to (41,50), its midpoint straight above the source and
  // under the microphone: s = 0.1 m, m = D = 1 m, fd = sqrt(1 + 0.1^2); the element subtends
  // 2 atan(1/10) at the source, which is its weight.
  setElement({39, 50}, {41, 50});
  gBaffleSetup->micX = 40.0f;
  gBaffleSetup->micY = 50.0f;
  const Point source{40, 40};
  const double s = 0.1, m = 1.0, d = 1.0, fd = std::sqrt(1.01);
  const double weight = 2.0 * std::atan(0.1);

  struct Source {
    double c, q, path;  // coefficient (without Dipole), divisor and path, metres
  };
  const double bevelFace = 0.01 * std::sqrt(200.0);
  const double bevelCorner = std::sqrt(1.1 * 1.1 + 0.2 * 0.2);
  const double arc = std::sqrt(d * d + s * s);  // every arc point with r = 0
  struct Case {
    const char* name;
    int profile;
    float a, b, r;
    double gain;
    std::vector<Source> sources;
  };
  const Case kCases[] = {
      {"square", kEdgeSquare, 10, 10, 10, kSquareGain, {{1.0, m, s + m}}},
      {"bevel a = b = 10 cm", kEdgeBevel, 10, 10, 10, kBevelGain,
       {{0.65, m, s + m}, {0.55, bevelCorner + bevelFace, s + bevelCorner + bevelFace}}},
      {"round with r = 0", kEdgeRound, 10, 10, 0, kRoundGain,
       {{0.45, m, s + m}, {0.25, arc, s + arc}, {0.12, arc, s + arc}, {0.06, arc, s + arc}, {0.03, arc, s + arc}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gEdgeProfile = c.profile;
    gEdgeDimensions[0] = c.a;
    gEdgeDimensions[1] = c.b;
    gEdgeDimensions[2] = c.r;
    for (int dipole : {0, 1}) {
      SCOPED_TRACE(dipole);
      gDiffractionDipole = dipole;
      const std::vector<cd> sums = run({source}, kBins);
      for (std::size_t i = 0; i < kBins.size(); ++i) {
        SCOPED_TRACE(kBins[i]);
        cd expected = 2.0 / fd;
        for (const Source& src : c.sources)
          expected += -kSixSevenths * c.gain * weight * src.c * (dipole + 1) / src.q * delay(src.path - fd, kBins[i]);
        EXPECT_NEAR(sums[i].real(), expected.real(), 2e-6);
        EXPECT_NEAR(sums[i].imag(), expected.imag(), 2e-6);
      }
    }
  }
  // The path table holds the element as seen from that source.
  EXPECT_NEAR(gEdgePathTable[0].length, 0.02, 1e-7);
  EXPECT_NEAR(gEdgePathTable[0].weight, weight, 1e-6);
  EXPECT_NEAR(gEdgePathTable[0].micDistance, m, 1e-7);
  EXPECT_NEAR(gEdgePathTable[0].sourceDistance, s, 1e-7);
}

TEST_F(EdgeDiffraction, RoundArcPointsLieOnTheQuarterCircle) {
  // The same element with r = 10 cm: arc point k at the angle a_k (pi taken as 3.142) is
  // 0.01 r (1 - cos a_k) further from the baffle and 0.01 r sin a_k further out, and its path
  // runs k chords of 0.02 r sin(pi / 16) along the arc.
  setElement({39, 50}, {41, 50});
  gBaffleSetup->micX = 40.0f;
  gBaffleSetup->micY = 50.0f;
  gEdgeProfile = kEdgeRound;
  const double s = 0.1, m = 1.0, d = 1.0, fd = std::sqrt(1.01), r = 10.0;
  const double weight = 2.0 * std::atan(0.1);
  const double chord = 0.02 * r * std::sin(3.142 / 16);
  const double angles[4] = {3.142 / 8, 0.7855, 3 * 3.142 / 8, 3.142 / 2};
  const double coefficients[4] = {0.25, 0.12, 0.06, 0.03};
  // A sweep over the whole grid turns every source through many thousand phases.
  std::vector<int> bins;
  for (int bin = 0; bin < kLinearFreqBins; bin += 331) bins.push_back(bin);
  const std::vector<cd> sums = run({{40, 40}}, bins);
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const int bin = bins[i];
    SCOPED_TRACE(bin);
    cd expected = 2.0 / fd - kSixSevenths * kRoundGain * weight * 0.45 / m * delay(s + m - fd, bin);
    for (int k = 1; k <= 4; ++k) {
      const double toMic = std::hypot(d + 0.01 * r * (1 - std::cos(angles[k - 1])), s + 0.01 * r * std::sin(angles[k - 1]));
      const double q = toMic + k * chord;
      expected += -kSixSevenths * kRoundGain * weight * coefficients[k - 1] / q * delay(s + q - fd, bin);
    }
    ASSERT_NEAR(sums[i].real(), expected.real(), 2e-6);
    ASSERT_NEAR(sums[i].imag(), expected.imag(), 2e-6);
  }
}

TEST_F(EdgeDiffraction, DirectivityTurnsTheWholeSumByTheDirectPath) {
  setSquare(80);
  const Point source{23, 31};
  const double fd = std::hypot(1.0, 0.01 * std::hypot(17.0, 9.0));
  for (int profile : {kEdgeSquare, kEdgeBevel, kEdgeRound}) {
    SCOPED_TRACE(profile);
    gEdgeProfile = profile;
    gDiffractionDirectivity = 0;
    const std::vector<cd> relative = run({source}, kBins);
    gDiffractionDirectivity = 1;
    const std::vector<cd> absolute = run({source}, kBins);
    for (std::size_t i = 0; i < kBins.size(); ++i) {
      SCOPED_TRACE(kBins[i]);
      const cd expected = relative[i] * delay(fd, kBins[i]);
      EXPECT_NEAR(std::abs(absolute[i] - expected), 0.0, 1e-5);
    }
  }
}

TEST_F(EdgeDiffraction, AFarElementLeavesTheDirectSound) {
  // An element 1 km away: its secondary source is weaker than the direct sound by far more than
  // single precision resolves.
  setElement({100000, 40}, {100000, 42});
  for (int profile : {kEdgeSquare, kEdgeBevel, kEdgeRound}) {
    gEdgeProfile = profile;
    for (cd sum : run({{40, 40}}, kBins)) EXPECT_NEAR(std::abs(sum - 2.0), 0.0, 1e-6);
  }
}

TEST_F(EdgeDiffraction, ASquareBaffleGivesEqualSumsForMirroredAndTurnedSources) {
  setSquare(80);
  gEdgeProfile = kEdgeBevel;
  const std::vector<int> bins = {0, 85, 853, 8533};
  // (u, v) about the centre; the square maps onto itself when mirrored or turned by 90 degrees.
  for (Point offset : {Point{7, 3}, Point{0, 12}, Point{15, 15}}) {
    const float u = offset.x, v = offset.y;
    const std::vector<Point> images = {{40 + u, 40 + v}, {40 - u, 40 + v}, {40 + u, 40 - v},
                                       {40 - v, 40 + u}, {40 + v, 40 - u}, {40 - u, 40 - v}};
    std::vector<std::vector<cd>> sums;
    for (Point p : images) sums.push_back(run({p}, bins));
    for (std::size_t i = 1; i < images.size(); ++i)
      for (std::size_t b = 0; b < bins.size(); ++b)
        EXPECT_NEAR(std::abs(sums[i][b] - sums[0][b]), 0.0, 1e-5 * std::abs(sums[0][b])) << i << " " << bins[b];
  }
}

TEST_F(EdgeDiffraction, LowFrequenciesShowTheBaffleStepAndHighFrequenciesTheDirectSound) {
  // The weights of a closed outline add up to the full turn around any source inside it, so with
  // the microphone far away the edges take 2 pi K 6/7 / fd from the direct 2 / fd at the lowest
  // bin: 20 log10(1 - 6 / (7 x 1.55)) = -6.99 dB for the square edge.
  setSquare(80);
  gCurrentDriver->micDistanceCm = 2000.0f;
  const double step = db(1.0 - 6.0 / (7.0 * 1.55));
  for (Point source : {Point{40, 40}, Point{23, 31}, Point{5, 70}}) {
    SCOPED_TRACE(source.x);
    const double fd = std::hypot(20.0, 0.01 * std::hypot(source.x - 40.0, source.y - 40.0));
    EXPECT_NEAR(db(std::abs(pressure(source, 0)) * fd / 2.0), step, 0.01);
  }

  // Far above the step the edge sources fall in and out of phase with the direct sound; averaged
  // in power over a band they add only their own small power to it.
  gCurrentDriver->micDistanceCm = 100.0f;
  const Point source{23, 31};
  const double fd = std::hypot(1.0, 0.01 * std::hypot(17.0, 9.0));
  std::vector<int> band = {0};
  for (int bin = 2560; bin < 3840; bin += 7) band.push_back(bin);  // 15 to 22.5 kHz
  const std::vector<cd> sums = run({source}, band);
  double power = 0.0;
  for (std::size_t i = 1; i < sums.size(); ++i) power += std::norm(sums[i]);
  power /= static_cast<double>(sums.size() - 1);
  EXPECT_NEAR(10.0 * std::log10(power * fd * fd / 4.0), 0.0, 0.25);
}

TEST_F(EdgeDiffraction, DegenerateInputsGiveTheirDefinedResults) {
  setSquare(80);
  struct Case {
    const char* name;
    const char* raster;
    float micDistanceCm;
    Point source;
    int profile;
    cd expected;  // the sum after one call on a sum of (5, 5)
  };
  const Case kCases[] = {
      {"raster 0", "0", 100, {40, 40}, kEdgeSquare, {1.0, 0.0}},
      {"raster below 0", "-1.5", 100, {40, 40}, kEdgeSquare, {1.0, 0.0}},
      {"raster not a number", "abc", 100, {40, 40}, kEdgeSquare, {1.0, 0.0}},
      {"raster infinite", "inf", 100, {40, 40}, kEdgeSquare, {1.0, 0.0}},
      {"microphone at the source", "1.0", 0, {40, 40}, kEdgeSquare, {5.0, 5.0}},
      {"distance not a number", "1.0", std::numeric_limits<float>::quiet_NaN(), {40, 40}, kEdgeSquare, {5.0, 5.0}},
      {"paths beyond 1,000 km", "9e99", 100, {10, 40}, kEdgeSquare, {5.0, 5.0}},
      {"raster of 1e308", "1e308", 100, {10, 40}, kEdgeSquare, {5.0, 5.0}},
      {"unknown profile: direct sound only", "1.0", 100, {40, 40}, 7, {7.0, 5.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setText(gBaffleSetup->rasterText, c.raster);
    gCurrentDriver->micDistanceCm = c.micDistanceCm;
    gEdgeProfile = c.profile;
    for (int bin : {0, 1700}) {
      gDiffractionSum[0] = gDiffractionSum[1] = 5.0f;
      addDiffractionContribution(c.source.x, c.source.y, bin);
      EXPECT_EQ(cd(gDiffractionSum[0], gDiffractionSum[1]), c.expected) << bin;
    }
  }

  // A source on an element's midpoint, on an outline corner, or a microphone on a midpoint
  // straight in the baffle plane: finite sums.
  setText(gBaffleSetup->rasterText, "1.0");
  gEdgeProfile = kEdgeRound;
  for (Point source : {Point{1, 0}, Point{0, 0}, Point{80, 37}}) {
    gCurrentDriver->micDistanceCm = 100.0f;
    for (cd sum : run({source}, kBins)) EXPECT_TRUE(std::isfinite(sum.real()) && std::isfinite(sum.imag()));
  }
  gEdgeProfile = kEdgeBevel;
  gEdgeDimensions[0] = std::numeric_limits<float>::quiet_NaN();
  for (cd sum : run({{40, 40}}, kBins)) EXPECT_TRUE(std::isfinite(sum.real()) && std::isfinite(sum.imag()));
  gCurrentDriver->micDistanceCm = 0.0f;
  gBaffleSetup->micX = 1.0f;
  gBaffleSetup->micY = 0.0f;
  for (cd sum : run({{40, 40}}, kBins)) EXPECT_TRUE(std::isfinite(sum.real()) && std::isfinite(sum.imag()));
  // A bin outside the grid adds nothing.
  gDiffractionSum[0] = gDiffractionSum[1] = 3.0f;
  addDiffractionContribution(40, 40, kLinearFreqBins);
  addDiffractionContribution(40, 40, -1);
  EXPECT_EQ(cd(gDiffractionSum[0], gDiffractionSum[1]), cd(3.0, 3.0));
}

TEST_F(EdgeDiffraction, EverySourcePointOfARunKeepsItsOwnGeometryAtEveryBin) {
  // A piston's points passed together, as the plot does, sum to what each gives alone.
  setSquare(80);
  gEdgeProfile = kEdgeRound;
  const std::vector<Point> piston = {{35, 40}, {40, 35}, {40, 40}, {40, 45}, {45, 40}, {30, 60}};
  const std::vector<int> bins = {0, 1, 2, 300, 301, 9000, 131071};
  std::vector<cd> alone(bins.size());
  for (Point p : piston) {
    const std::vector<cd> sums = run({p}, bins);
    for (std::size_t b = 0; b < bins.size(); ++b) alone[b] += sums[b];
  }
  const std::vector<cd> together = run(piston, bins);
  for (std::size_t b = 0; b < bins.size(); ++b)
    EXPECT_NEAR(std::abs(together[b] - alone[b]), 0.0, 1e-5 * std::abs(alone[b])) << bins[b];

  // A point above bin 0 that bin 0 of the run never saw is computed with its own geometry too.
  const cd unseen = pressure({12.5f, 66.0f}, 9000);
  run(piston, {0, 1});
  EXPECT_NEAR(std::abs(run({{12.5f, 66.0f}}, {9000}).back() - unseen), 0.0, 1e-6);
  EXPECT_NEAR(std::abs(run(piston, {9000}).back() - alone[5]), 0.0, 1e-5 * std::abs(alone[5]));

  // More points in a run than the model keeps prepared (512): the rest are prepared when met.
  std::vector<Point> many;
  for (int i = 0; i < 600; ++i) {
    const float step = static_cast<float>(i);
    many.push_back({5.0f + 0.1f * step, 20.0f + 0.05f * step});
  }
  std::vector<cd> manyAlone(2);
  for (Point p : many) {
    const std::vector<cd> sums = run({p}, {0, 777});
    manyAlone[0] += sums[0];
    manyAlone[1] += sums[1];
  }
  const std::vector<cd> manyTogether = run(many, {0, 777});
  for (int b = 0; b < 2; ++b) EXPECT_NEAR(std::abs(manyTogether[b] - manyAlone[b]), 0.0, 1e-5 * std::abs(manyAlone[b]));

  // The same for both model entry points.
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  addDiffractionContributionMls(12.5f, 66.0f, 0);
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  addDiffractionContributionMls(12.5f, 66.0f, 9000);
  const cd mls(gDiffractionSum[0], gDiffractionSum[1]);
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  addDiffractionContribution(12.5f, 66.0f, 9000);
  EXPECT_EQ(cd(gDiffractionSum[0], gDiffractionSum[1]), mls);
  EXPECT_NEAR(std::abs(mls - pressure({12.5f, 66.0f}, 9000)), 0.0, 1e-6);
}

}  // namespace
