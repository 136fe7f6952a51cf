// Edge-diffraction model.
//
// A call at bin 0 prepares its source point: the direct path and, for every edge element, the
// path length and signed amplitude of each secondary source (one for a square edge, two for a
// bevel, five for a round edge). None of that depends on frequency, so the calls above bin 0 only
// sum amplitude times cos and sin of -w P / 344, in a loop the compiler vectorises (the plot makes
// 131,072 bins times up to 354 points of such sums). Each source point of a run keeps its own
// prepared table, so every point is computed with its own geometry at every bin; the callers pass
// the points of a bin in the same order each time, so the next point is found at once.
#include "design/edge_diffraction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math_constants.h"
#include "core/shared.h"

EdgePath gEdgePathTable[kEdgeCapacity] = {};
float gDiffractionSum[2] = {};

int gEdgeProfile = kEdgeSquare;
float gEdgeDimensions[3] = {10.0f, 10.0f, 10.0f};
int gDiffractionDirectivity = 0;
int gDiffractionDipole = 0;

namespace {

// The design tools' own constants: pi is 3.142 and the angular frequency 6.284 f.
constexpr double kModelPi = 3.142;
constexpr double kRadiansPerHz = 6.284;
constexpr double kSpeedOfSound = 344.0;          // m/s
constexpr double kSecondarySign = -0.8571428571428572;  // -6/7
constexpr double kDirectAmplitude = 2.0;         // at 1 m
constexpr double kInverseTwoPi = 1.0 / kTwoPi;

// Paths beyond 1,000 km (only an absurd raster or distance gives them) are left out: up to it the
// phase at the highest bin, about 6e10 rad, is still formed to 1e-5 rad in double.
constexpr double kLongestPathM = 1.0e6;

constexpr int kSourcesPerElement = 5;            // the round edge's edge point and four arc points
constexpr int kSecondaryCapacity = kEdgeCapacity * kSourcesPerElement;
// Two drivers of the finest piston grid give 354 source points per bin.
constexpr int kPreparedCapacity = 512;

// K of each profile: 1 / (1.55 pi), 1 / (1.7 pi), 1 / (1.75 pi).
constexpr double kProfileGain[3] = {0.20536121689276818, 0.18724110951987688, 0.18189136353359467};
// Coefficients c of the edge source; with Dipole each counts twice.
constexpr double kEdgeCoefficient[3] = {1.0, 0.65, 0.45};
constexpr double kBevelCornerCoefficient = 0.55;
constexpr double kArcCoefficients[4] = {0.25, 0.12, 0.06, 0.03};
// Angles of the four arc points; the second is the typed 0.7855.
constexpr double kArcAngles[4] = {kModelPi / 8.0, 0.7855, 3.0 * kModelPi / 8.0, kModelPi / 2.0};

// What the model reads of the records and settings, gathered when a point is prepared.
struct ModelInputs {
  double scaleM;        // metres per grid unit, 0.01 x raster; 0 when the raster is not above 0
  double micDistanceM;  // D, the microphone in front of the baffle
  double micX, micY;    // microphone projected on the baffle, grid units
  int profile;          // `EdgeProfile`
  double bevelA, bevelB, radius;  // cm
  bool directivity;
  double dipoleFactor;  // 2 with Dipole, else 1
  int elementCount;     // elements taken from gEdgeElements
};

// Everything about one source point that does not depend on frequency.
struct PreparedPoint {
  float x, y;                         // grid units
  bool flat;                          // the raster is not above 0: the sum becomes (1, 0)
  bool silent;                        // microphone at the source point: nothing is added
  double directAmplitude;             // 2 / fd
  double directPathM;                 // fd with Directivity, 0 without
  int sourceCount;
  double pathM[kSecondaryCapacity];   // path less the direct path (Directivity off) or whole
  float amplitude[kSecondaryCapacity];
};

struct PreparedPoints {
  int count;                          // points prepared in this run
  int next;                           // where the next point above bin 0 is expected
  bool lastCallAtBinZero;             // a bin-0 call after a later bin starts a new run
  PreparedPoint points[kPreparedCapacity];
  PreparedPoint spare;                // a point above bin 0 not prepared in this run, or overflow
};

PreparedPoints sPrepared{};

double rasterCm() {
  char text[sizeof(BaffleSetup::rasterText) + 1] = {};
  std::memcpy(text, gBaffleSetup->rasterText, sizeof(BaffleSetup::rasterText));
  const double value = std::strtod(text, nullptr);
  return std::isfinite(value) ? value : 0.0;
}

ModelInputs readInputs() {
  const double raster = rasterCm();
  ModelInputs in{};
  in.scaleM = raster > 0.0 ? 0.01 * raster : 0.0;
  in.micDistanceM = 0.01 * gCurrentDriver->micDistanceCm;
  in.micX = gBaffleSetup->micX;
  in.micY = gBaffleSetup->micY;
  in.profile = gEdgeProfile;
  in.bevelA = gEdgeDimensions[0];
  in.bevelB = gEdgeDimensions[1];
  in.radius = gEdgeDimensions[2];
  in.directivity = gDiffractionDirectivity == 1;
  in.dipoleFactor = gDiffractionDipole == 1 ? 2.0 : 1.0;
  in.elementCount = std::clamp(gEdgePointCount, 0, kEdgeCapacity);
  return in;
}

double gridDistance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The angle at the element's midpoint C between the directions to the source S and to the
// element's second point B, by the law of cosines; NaN when S or B coincides with C. Rounding may
// push the cosine of a straight angle just beyond 1, so it is held within [-1, 1].
double angleAtMidpoint(double cx, double cy, double sx, double sy, double bx, double by) {
  const double t = gridDistance(sx, sy, bx, by);
  const double u = gridDistance(cx, cy, bx, by);
  const double v = gridDistance(cx, cy, sx, sy);
  if (u == 0.0 || v == 0.0) return std::nan("");
  return std::acos(std::clamp((u * u + v * v - t * t) / (2.0 * u * v), -1.0, 1.0));
}

// The angle the element subtends at the source point, from its half length, the source's distance
// to its midpoint and the angle at the midpoint.
double elementWeight(double length, double sourceDistance, double theta) {
  const double o = (0.5 * length - sourceDistance) / (0.5 * length + sourceDistance);
  const double t = std::tan(0.5 * theta);
  return std::atan2(o / t + o * t, 1.0 - o * o) + kHalfPi;
}

class SecondarySources {
 public:
  SecondarySources(PreparedPoint& point, double gain, double referencePathM)
      : point_(point), gain_(gain), reference_(referencePathM) {}

  // A source on path P with coefficient c and divisor q; a divisor of 0 (a source at the
  // microphone itself) would have no finite amplitude and is left out.
  void add(double pathM, double coefficient, double divisorM) {
    if (!(divisorM > 0.0) || !(pathM <= kLongestPathM) || point_.sourceCount >= kSecondaryCapacity) return;
    const int i = point_.sourceCount++;
    point_.pathM[i] = pathM - reference_;
    point_.amplitude[i] = static_cast<float>(gain_ * coefficient / divisorM * kSecondarySign);
  }

 private:
  PreparedPoint& point_;
  double gain_;       // K x W x the dipole factor
  double reference_;  // fd without Directivity, 0 with it
};

void addProfileSources(const ModelInputs& in, SecondarySources& sources, double s, double m) {
  const double d = in.micDistanceM;
  sources.add(s + m, kEdgeCoefficient[in.profile], m);
  if (in.profile == kEdgeBevel) {
    const double face = 0.01 * std::hypot(in.bevelA, in.bevelB);
    const double corner = std::hypot(d + 0.01 * in.bevelA, s + 0.01 * in.bevelB);
    sources.add(s + corner + face, kBevelCornerCoefficient, corner + face);
  } else if (in.profile == kEdgeRound) {
    const double chord = 0.02 * in.radius * std::sin(kModelPi / 16.0);  // one eighth of a half circle
    for (int k = 1; k <= 4; ++k) {
      const double alpha = kArcAngles[k - 1];
      const double dx = 0.01 * in.radius * (1.0 - std::cos(alpha));
      const double dy = 0.01 * in.radius * std::sin(alpha);
      const double toMic = std::hypot(d + dx, s + dy);
      sources.add(s + toMic + k * chord, kArcCoefficients[k - 1], toMic + k * chord);
    }
  }
}

void preparePoint(const ModelInputs& in, float x, float y, PreparedPoint& point) {
  point.x = x;
  point.y = y;
  point.flat = !(in.scaleM > 0.0);
  point.silent = false;
  point.sourceCount = 0;
  if (point.flat) return;
  const double scale = in.scaleM;
  const double d = in.micDistanceM;
  const double direct = std::hypot(d, scale * gridDistance(in.micX, in.micY, x, y));
  if (!(direct > 0.0 && direct <= kLongestPathM)) {
    point.silent = true;
    return;
  }
  point.directAmplitude = kDirectAmplitude / direct;
  point.directPathM = in.directivity ? direct : 0.0;
  const bool secondary = in.profile >= kEdgeSquare && in.profile <= kEdgeRound;
  const double reference = in.directivity ? 0.0 : direct;

  for (int e = 0; e < in.elementCount; ++e) {
    const EdgeElement& element = gEdgeElements[e];
    const double length = scale * gridDistance(element.first.x, element.first.y, element.second.x, element.second.y);
    const double m = std::hypot(d, scale * gridDistance(in.micX, in.micY, element.midX, element.midY));
    const double s = scale * gridDistance(x, y, element.midX, element.midY);
    const double theta = angleAtMidpoint(element.midX, element.midY, x, y, element.second.x, element.second.y);
    // A source on the element's midpoint, or an element of no length, has no defined weight; that
    // element then adds no secondary source for this point.
    double weight = elementWeight(length, s, theta);
    if (!std::isfinite(weight)) weight = 0.0;
    gEdgePathTable[e] = {static_cast<float>(length), static_cast<float>(weight), static_cast<float>(m),
                         static_cast<float>(s)};
    if (!secondary || weight == 0.0) continue;
    SecondarySources sources(point, kProfileGain[in.profile] * weight * in.dipoleFactor, reference);
    addProfileSources(in, sources, s, m);
  }
}

// cos and sin of x in [-pi, pi], single precision: x less the nearest multiple q of pi/2 leaves
// |r| <= pi/4, where the Taylor series to r^9 (sin) and r^8 (cos) are exact to float rounding
// (the next terms are below 3e-8); the quadrant q then swaps and signs the pair. No calls and no
// branches, so the loop that uses it vectorises.
struct CosSin {
  float cos, sin;
};
inline CosSin cosSin(float x) {
  constexpr float kRoundFloat = 12582912.0f;                  // 1.5 x 2^23: adding it rounds to an integer
  constexpr float kTwoOverPi = 0.636619772367581343f;
  constexpr float kHalfPiHigh = 1.57079637050628662109375f;   // pi/2 in float ...
  constexpr float kHalfPiLow = -4.37113900018624283e-8f;      // ... and what that misses
  const float qf = (x * kTwoOverPi + kRoundFloat) - kRoundFloat;
  const int q = static_cast<int>(qf);
  const float r = (x - qf * kHalfPiHigh) - qf * kHalfPiLow;
  const float r2 = r * r;
  const float s = r + r * r2 * (-1.0f / 6 + r2 * (1.0f / 120 + r2 * (-1.0f / 5040 + r2 * (1.0f / 362880))));
  const float c = 1.0f + r2 * (-0.5f + r2 * (1.0f / 24 + r2 * (-1.0f / 720 + r2 * (1.0f / 40320))));
  const float cq = (q & 1) != 0 ? s : c;
  const float sq = (q & 1) != 0 ? c : s;
  return {((q + 1) & 2) != 0 ? -cq : cq, (q & 2) != 0 ? -sq : sq};
}

// The point's pressure at `freqHz` added to the sum.
void addPointPressure(const PreparedPoint& point, double freqHz) {
  if (point.flat) {
    gDiffractionSum[0] = 1.0f;
    gDiffractionSum[1] = 0.0f;
    return;
  }
  if (point.silent) return;
  const double k = kRadiansPerHz * freqHz / kSpeedOfSound;  // rad per metre
  double re = point.directAmplitude * std::cos(-k * point.directPathM);
  double im = point.directAmplitude * std::sin(-k * point.directPathM);

  // Each source's phase is formed and brought into one turn in double (paths up to metres at
  // megahertz bins make phases of 10^5 rad); its cosine and sine are then taken in single
  // precision, as exact as the single-precision amplitudes they multiply.
  constexpr double kRoundDouble = 6755399441055744.0;  // 1.5 x 2^52
  const int count = point.sourceCount;
  float productRe[kSecondaryCapacity];
  float productIm[kSecondaryCapacity];
  for (int i = 0; i < count; ++i) {
    const double turns = -k * point.pathM[i] * kInverseTwoPi;
    const double whole = (turns + kRoundDouble) - kRoundDouble;
    const CosSin cs = cosSin(static_cast<float>((turns - whole) * kTwoPi));
    productRe[i] = point.amplitude[i] * cs.cos;
    productIm[i] = point.amplitude[i] * cs.sin;
  }
  // Eight running sums per part, so the additions need not be reordered to run side by side.
  constexpr int kLanes = 8;
  double laneRe[kLanes] = {};
  double laneIm[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) {
      laneRe[l] += productRe[i + l];
      laneIm[l] += productIm[i + l];
    }
  for (; i < count; ++i) {
    re += productRe[i];
    im += productIm[i];
  }
  for (int l = 0; l < kLanes; ++l) {
    re += laneRe[l];
    im += laneIm[l];
  }
  gDiffractionSum[0] += static_cast<float>(re);
  gDiffractionSum[1] += static_cast<float>(im);
}

// At bin 0: the point prepared afresh (a point met twice in one run is prepared once).
PreparedPoint& preparedAtBinZero(float x, float y) {
  PreparedPoints& p = sPrepared;
  if (!p.lastCallAtBinZero) p.count = 0;
  p.lastCallAtBinZero = true;
  p.next = 0;
  int slot = 0;
  while (slot < p.count && !(p.points[slot].x == x && p.points[slot].y == y)) ++slot;
  PreparedPoint& point = slot < kPreparedCapacity ? p.points[slot] : p.spare;
  if (slot == p.count && slot < kPreparedCapacity) ++p.count;
  preparePoint(readInputs(), x, y, point);
  return point;
}

// Above bin 0: the point prepared at bin 0 of this run, looked for first where the order of
// the points says it is; a point not prepared is prepared now into the spare entry.
const PreparedPoint& preparedAbove(float x, float y) {
  PreparedPoints& p = sPrepared;
  p.lastCallAtBinZero = false;
  if (p.next >= p.count) p.next = 0;
  for (int tried = 0; tried < p.count; ++tried) {
    const int slot = (p.next + tried) % p.count;
    if (p.points[slot].x == x && p.points[slot].y == y) {
      p.next = slot + 1;
      return p.points[slot];
    }
  }
  preparePoint(readInputs(), x, y, p.spare);
  return p.spare;
}

int addContribution(float x, float y, std::int32_t bin) {
  if (bin < 0 || bin >= kLinearFreqBins) return 0;
  const PreparedPoint& point = bin == 0 ? preparedAtBinZero(x, y) : preparedAbove(x, y);
  addPointPressure(point, gLinearFreqGrid[bin]);
  return 0;
}

}  // namespace

int addDiffractionContribution(float x, float y, std::int32_t bin) { return addContribution(x, y, bin); }

int addDiffractionContributionMls(float x, float y, std::int32_t bin) { return addContribution(x, y, bin); }
