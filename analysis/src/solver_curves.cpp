// Curves of the frequency plot filled by the solver, and the channel's system sum.
#include "analysis/solver_curves.h"

#include <cmath>

#include "analysis/curve_slots.h"
#include "core/curve_buffer.h"
#include "core/math_constants.h"
#include "core/shared.h"

namespace {

// Turns the complex responses of one frequency bin into decibel and degree values and stores them
// in the slots of gPlotCurves, skipping slots that are null. writePortCurves fills the per-port
// curves, while systemSumTerm yields one port's contribution to the sum that writeSystemCurves
// takes. Both paths apply the port's delay and polarity through rotateBack. writeSolverCurvePens
// works apart from the bins: it copies styles from gPenTable into the trailer behind each curve's
// points.
constexpr double kDegreesPerRadian = 57.288;
// Added to the squared magnitude so that a zero response gives a finite -160 dB instead of minus
// infinity.
constexpr double kSplFloor = 1e-16;
// Puts the bottom of the filter curve at -130 dB, higher than that of the other levels.
constexpr double kFilterSplFloor = 1e-13;
constexpr double kSystemPhaseOffset = 0.0001;  // rad, every port's phase in the system sum

// Pen of each family, an index into gPenTable.
enum CurvePen : int {
  kPenFilterSpl = 1,
  kPenDriverSpl = 2,
  kPenHbtSpl = 3,
  kPenFinalSpl = 4,
  kPenFilterPhase = 5,
  kPenDriverPhase = 6,
  kPenHbtPhase = 7,
  kPenFinalPhase = 8,
  kPenSystemSpl = 9,
  kPenSystemPhase = 10,
  kPenHbtFilterSpl = 11,
  kPenHbtFilterPhase = 15,
};

struct FamilyPen {
  CurveFamily family;
  CurvePen pen;
};
// The two system families are absent because they belong to no port; writeSolverCurvePens sets
// their pens separately.
constexpr FamilyPen kPortFamilies[] = {
    {kFamilyFilterSpl, kPenFilterSpl},         {kFamilyFilterPhase, kPenFilterPhase},
    {kFamilyDriverSpl, kPenDriverSpl},         {kFamilyDriverPhase, kPenDriverPhase},
    {kFamilyHbtSpl, kPenHbtSpl},               {kFamilyHbtPhase, kPenHbtPhase},
    {kFamilyHbtFilterSpl, kPenHbtFilterSpl},   {kFamilyHbtFilterPhase, kPenHbtFilterPhase},
    {kFamilyFinalSpl, kPenFinalSpl},           {kFamilyFinalPhase, kPenFinalPhase},
};

// The bin is not checked: it must stay below kLinearCurvePoints, or the write lands in the trailer
// that holds the pen.
void setValue(CurveFamily family, int port, int bin, float value)
{
  float* slot = gPlotCurves[curveSlot(family, port)];
  if (slot != nullptr) slot[bin] = value;
}

void setPen(int slotIndex, const PenStyle& pen)
{
  float* slot = gPlotCurves[slotIndex];
  if (slot == nullptr) return;
  float* trailer = slot + kLinearCurvePoints;
  trailer[kCurveRed] = static_cast<float>(pen.red);
  trailer[kCurveGreen] = static_cast<float>(pen.green);
  trailer[kCurveBlue] = static_cast<float>(pen.blue);
  trailer[kCurveWidth] = static_cast<float>(pen.thickness);
  trailer[kCurveStyle] = static_cast<float>(pen.type);
}

// Multiplies z by e^(-j*angle) and by scale, in double until the final narrowing. With z = 1,
// angle = pi/2 and scale = 1 the result is -j, a lag of 90 degrees.
std::complex<float> rotateBack(std::complex<double> z, double angle, double scale)
{
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {static_cast<float>((z.real() * c + z.imag() * s) * scale),
          static_cast<float>((z.imag() * c - z.real() * s) * scale)};
}

// The factor 0.001 turns milliseconds into seconds: 1 ms at 250 Hz gives pi/2, a quarter turn.
float delayAngle(const PortCurveSettings& port, float freqHz)
{
  return static_cast<float>(kTwoPi * freqHz * port.delayMs * 0.001);
}

std::complex<float> delayedFinalResponse(const PortCurveSettings& port, std::complex<float> p, float freqHz)
{
  return rotateBack({p.real(), p.imag()}, delayAngle(port, freqHz), port.polarity);
}

}  // namespace

// Ten times the log of the squared magnitude equals twenty times the log of the magnitude, without
// a square root: 3+4i gives 25, about 14 dB.
float curveLevelDb(std::complex<float> z, double floor)
{
  const double re = z.real();
  const double im = z.imag();
  return static_cast<float>(10.0 * std::log10(re * re + im * im + floor));
}

float curvePhaseDeg(std::complex<float> z)
{
  if (z.real() == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(z.imag()), static_cast<double>(z.real())) * kDegreesPerRadian);
}

void writePortCurves(const PortCurveSettings& port, int bin, float freqHz, std::complex<float> f,
                     std::complex<float> d, std::complex<float> t, std::complex<float> ft, std::complex<float> p)
{
  // Only the final pair uses this delayed value; the other families are plotted from their
  // responses as passed in.
  const std::complex<float> r = delayedFinalResponse(port, p, freqHz);
  const int n = port.port;
  setValue(kFamilyFilterSpl, n, bin, curveLevelDb(f, kFilterSplFloor));
  setValue(kFamilyFilterPhase, n, bin, curvePhaseDeg(f));
  setValue(kFamilyDriverSpl, n, bin, curveLevelDb(d, kSplFloor));
  setValue(kFamilyDriverPhase, n, bin, curvePhaseDeg(d));
  setValue(kFamilyHbtSpl, n, bin, curveLevelDb(t, kSplFloor));
  setValue(kFamilyHbtPhase, n, bin, curvePhaseDeg(t));
  setValue(kFamilyHbtFilterSpl, n, bin, curveLevelDb(ft, kSplFloor));
  setValue(kFamilyHbtFilterPhase, n, bin, curvePhaseDeg(ft));
  setValue(kFamilyFinalSpl, n, bin, curveLevelDb(r, kSplFloor));
  setValue(kFamilyFinalPhase, n, bin, curvePhaseDeg(r));
}

std::complex<float> systemSumTerm(const PortCurveSettings& port, std::complex<float> p, float freqHz, bool splOnlyEq)
{
  std::complex<double> q{p.real(), p.imag()};
  // Turns p by its own negative phase, so ports add by magnitude before delay and polarity act:
  // 3+4i becomes about 5 at 0.0001 rad. With splOnlyEq set, p keeps its phase.
  if (!splOnlyEq) {
    const double phase = p.real() == 0.0f ? 0.0 : -std::atan2(static_cast<double>(p.imag()), static_cast<double>(p.real()));
    const double angle = phase + kSystemPhaseOffset;
    const std::complex<float> turned{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    q = {p.real() * turned.real() - p.imag() * turned.imag(), p.real() * turned.imag() + p.imag() * turned.real()};
  }
  return rotateBack(q, delayAngle(port, freqHz), port.polarity);
}

void writeSystemCurves(int bin, std::complex<float> sum)
{
  if (gPlotCurves[kSystemSplSlot] != nullptr) gPlotCurves[kSystemSplSlot][bin] = curveLevelDb(sum, kSplFloor);
  if (gPlotCurves[kSystemPhaseSlot] != nullptr) gPlotCurves[kSystemPhaseSlot][bin] = curvePhaseDeg(sum);
}

// Slots must exist before this runs, since a null slot gets no pen. An empty port list still sets
// both system pens.
void writeSolverCurvePens(std::span<const int> ports)
{
  for (int port : ports)
    for (const FamilyPen& fp : kPortFamilies) setPen(curveSlot(fp.family, port), gPenTable[fp.pen]);
  setPen(kSystemSplSlot, gPenTable[kPenSystemSpl]);
  setPen(kSystemPhaseSlot, gPenTable[kPenSystemPhase]);
}
