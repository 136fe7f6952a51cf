// Where each curve family of the frequency plot keeps its curves in `gPlotCurves`: one slot per
// output port for the per-port families, one slot for each System family.
#pragma once

// `CurveFamily`, the families the plot selection offers.
enum CurveFamily : int {
  kFamilyFilterSpl = 0,
  kFamilyDriverSpl = 1,
  kFamilyHbtSpl = 2,
  kFamilyFinalSpl = 3,
  kFamilyFilterPhase = 4,
  kFamilyDriverPhase = 5,
  kFamilyHbtPhase = 6,
  kFamilyFinalPhase = 7,
  kFamilySystemSpl = 8,
  kFamilySystemPhase = 9,
  kFamilyHbtFilterSpl = 10,
  kFamilyHbtFilterPhase = 11,
};

inline constexpr int kSystemSplSlot = 129;
inline constexpr int kSystemPhaseSlot = 130;

// Slot of output port `port` (1..16) in a per-port family; the System families ignore the port.
constexpr int curveSlot(CurveFamily family, int port)
{
  constexpr int kFirstSlot[] = {0, 16, 32, 48, 64, 80, 96, 112, kSystemSplSlot, kSystemPhaseSlot, 133, 149};
  const bool perPort = family != kFamilySystemSpl && family != kFamilySystemPhase;
  return kFirstSlot[family] + (perPort ? port - 1 : 0);
}
