// "TAB_MLS_Process" (mlsProcessPageDlgProc); see mls_process_page.h.
// Controls: resources/mls_process_page.h. Changes: gProcessBuffers, gProcessSumSigns, gShowPhase,
// the page's texts, and for target 0 the current driver's linear-grid curves (and, on a copy of
// MB, its log-grid curves) with the driver display pair of gMlsCurves.
#include "measure/mls_process_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/curve_buffer.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "core/app_hooks.h"
#include "mls_plot_support.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "design/edge_diffraction.h"
#include "measure/frequency_response.h"
#include "network/number_text.h"
#include "resources/mls_process_page.h"

// Runs a dialog page that combines frequency responses bin by bin, held in gProcessBuffers as
// pairs of real and imaginary slots. mlsProcessPageDlgProc passes control ids to onCommand, which
// turns them into a buffer number or an operation. Buffers 1 to 5 hold operands and buffer 6 takes
// the sum or merge; where a typed target may be 0, it means the current driver, whose dB and
// degrees are converted by driverValue and storeDriverValue. Operations read the text fields that
// readPageText keeps up to date, not the edits. The driver's display is a separate copy, so
// changes to the driver's curves must be followed by rewriteDriverDisplay.
int gProcessSumSigns[10] = {};
// Filled when the page opens and set back to null when it is destroyed; redrawThumbnail relies on
// the null to skip a closed page.
HWND gProcessThumbnails[5] = {};
char gPhaseDiffSourceAText[5] = "1";
char gPhaseDiffSourceBText[5] = "2";

namespace {

using namespace mls_process_page;

constexpr int kBins = kLinearFreqBins;
// A buffer number counted from 1, like the operands, so it stands for slots 10 and 11.
constexpr int kMaster = 6;
// This and the next constant index gProcessBuffers directly, right after the two slots of buffer
// 6. They hold degrees, not real and imaginary parts, so realSlot and imagSlot must not be used
// for them.
constexpr int kPhaseSourceSlot = 12;
constexpr int kPhaseDifferenceSlot = 13;
constexpr double kRadiansPerDegree = 0.01745566261695294;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kEdgeMarginCm = 2.5f;
constexpr float kSmallestEnclosureCm = 5.0f;
constexpr float kLargestEnclosureCm = 200.0f;
constexpr double kTwoDriverWeight = 0.525;
constexpr int kThumbnailHeight = 45;
constexpr const char* kCaption = "OV Message";

// A page text: its field, the edit and how many characters (terminator included) it keeps.
struct PageText {
  char* field;
  int edit;
  int keep;
};
// `keep` is the size given to GetDlgItemTextA, so it must not exceed the array behind `field`.
// onInitDialog fills the edits from this table and readPageText reads them back through it, so an
// edit left out gets neither.
const PageText kTexts[] = {
    {gMergeFrequencyText, kMergeFrequencyEdit, 10},  {gMergeSourceAText, kMergeSourceAEdit, 5},
    {gMergeSourceBText, kMergeSourceBEdit, 5},       {gAddDbAmountText, kAddDbAmountEdit, 5},
    {gAddDbTargetText, kAddDbTargetEdit, 5},         {gAddDelayAmountText, kAddDelayAmountEdit, 8},
    {gAddDelayTargetText, kAddDelayTargetEdit, 5},   {gAddDiffractionTargetText, kAddDiffractionTargetEdit, 5},
    {gCopyMasterTargetText, kCopyMasterTargetEdit, 5}, {gPhaseDiffSourceAText, kPhaseSourceAEdit, 5},
    {gPhaseDiffSourceBText, kPhaseSourceBEdit, 5},
};

// Buffers count from 1 and take two neighbouring slots: buffer 3 is slot 4 for the real part and
// slot 5 for the imaginary part.
float* realSlot(int n) { return gProcessBuffers[2 * (n - 1)]; }
float* imagSlot(int n) { return gProcessBuffers[2 * (n - 1) + 1]; }
// The pen and visibility words sit directly behind the curve points, so code that fills only kBins
// values leaves them alone.
float* trailer(float* slot) { return slot + kLinearCurvePoints; }

// Colour, width and style of pen `pen`; the visible word stays.
void copyPen(float* slot, int pen) {
  const PenStyle& p = gPenTable[pen];
  float* t = trailer(slot);
  t[kCurveRed] = static_cast<float>(p.red);
  t[kCurveGreen] = static_cast<float>(p.green);
  t[kCurveBlue] = static_cast<float>(p.blue);
  t[kCurveWidth] = static_cast<float>(p.thickness);
  t[kCurveStyle] = static_cast<float>(p.type);
}

void setColour(float* slot, float r, float g, float b) {
  trailer(slot)[kCurveRed] = r;
  trailer(slot)[kCurveGreen] = g;
  trailer(slot)[kCurveBlue] = b;
}

void refuse(const char* text) { MessageBoxA(gFrameWindow, text, kCaption, MB_OK | MB_ICONWARNING); }

// Only marks the view as dirty; the painting follows later, so several calls in one operation cost
// a single repaint.
void repaintView() {
  if (gMlsSplWindow != nullptr) InvalidateRect(gMlsSplWindow, nullptr, TRUE);
}

// UpdateWindow makes the thumbnail paint at once instead of waiting for the queue. The drawing
// itself comes back to this page as WM_DRAWITEM and goes through onDrawItem.
void redrawThumbnail(int n) {
  HWND thumbnail = gProcessThumbnails[n - 1];
  if (thumbnail == nullptr) return;
  InvalidateRect(thumbnail, nullptr, TRUE);
  UpdateWindow(thumbnail);
}

void redrawThumbnails() {
  for (int n = 1; n <= 5; ++n) redrawThumbnail(n);
}

// The ring position the latest SPL calculation wrote, given the next one: the one before it, also
// across the wrap (position 9 when the next is 0). A next position of 0 with nothing written at
// 9 (no calculation since the curves were cleared; a calculation leaves its pen in the trailer)
// gives position 0.
int lastRingPosition(int next, int firstSlot) {
  if (next >= 1 && next < kSplRingSlots) return next - 1;
  const float* t = trailer(gMlsCurves[firstSlot + kSplRingSlots - 1]);
  // One non-zero word from colour to style is enough. The range form needs those words to lie next
  // to each other in the trailer.
  const bool written = std::any_of(t + kCurveRed, t + kCurveStyle + 1, [](float word) { return word != 0.0f; });
  return written ? kSplRingSlots - 1 : 0;
}

// The gMlsCurves pair that shows the driver's measured SPL and phase: the one the latest SPL
// calculation wrote.
float* driverSplSlot() { return gMlsCurves[lastRingPosition(gMlsSplSlot, 0)]; }
// SPL and phase have rings of their own with separate next positions, so the phase slot is looked
// up on its own instead of being derived from the SPL one.
float* driverPhaseSlot() { return gMlsCurves[kSplPhaseRingFirst + lastRingPosition(gMlsPhaseSlot, kSplPhaseRingFirst)]; }

// The display slots hold SPL relative to 90 dB: a driver level of 96 dB is stored as 6. Phase is
// copied unchanged.
void rewriteDriverDisplay() {
  const DriverRecord& d = *gCurrentDriver;
  float* spl = driverSplSlot();
  float* phase = driverPhaseSlot();
  for (int k = 0; k < kBins; ++k) {
    spl[k] = d.linSplDb[k] - 90.0f;
    phase[k] = d.linPhaseDeg[k];
  }
}

// Turns level and phase into a complex value with 90 dB as magnitude 1, so 110 dB at 0 degrees
// becomes 10 + 0i. A result made from it has to be stored with an offset of 90 to return to the
// driver's scale.
std::complex<double> driverValue(int k) {
  const DriverRecord& d = *gCurrentDriver;
  return std::polar(std::pow(10.0, (d.linSplDb[k] - 90.0) * 0.05), d.linPhaseDeg[k] * kRadiansPerDegree);
}

// dB and degrees of z; a real part of exactly 0 is replaced by `tinyRe` in the angle.
void storeDriverValue(int k, std::complex<double> z, double offsetDb, double tinyRe) {
  DriverRecord& d = *gCurrentDriver;
  // The 1e-16 keeps the logarithm finite: a value of zero gives -160 dB plus the offset, so -70 dB
  // with an offset of 90. norm is the squared magnitude, hence 10 and not 20 before the logarithm.
  d.linSplDb[k] = static_cast<float>(10.0 * std::log10(std::norm(z) + 1e-16) + offsetDb);
  d.linPhaseDeg[k] = static_cast<float>(kDegreesPerRadian * std::atan2(z.imag(), z.real() == 0.0 ? tinyRe : z.real()));
}

int readIndex(const char* text) { return integerValue(text); }

// ---- Operations ---------------------------------------------------------------------------------

void loadBuffer(int n) {
  float* re = realSlot(n);
  float* im = imagSlot(n);
  copyPen(re, 2 * n - 1);
  copyPen(im, 2 * n);
  for (int k = 0; k < kBins; ++k) {
    const std::complex<double> z = driverValue(k);
    re[k] = static_cast<float>(z.real());
    im[k] = static_cast<float>(z.imag());
  }
  repaintView();
  redrawThumbnail(n);
}

void clearBuffer(int n) {
  // The fill covers kCurveSlotFloats values, not just the kBins bins, so the colours have to be
  // set after it.
  std::fill(realSlot(n), realSlot(n) + kCurveSlotFloats, 0.0f);
  std::fill(imagSlot(n), imagSlot(n) + kCurveSlotFloats, 0.0f);
  setColour(realSlot(n), 255, 255, 255);
  setColour(imagSlot(n), 192, 0, 0);
  repaintView();
  redrawThumbnail(n);
}

// Writes the signed sum of buffers 1 to 5 to buffer 6. The operands stay as they are, so no
// thumbnail needs redrawing.
void executeSum() {
  float* mre = realSlot(kMaster);
  float* mim = imagSlot(kMaster);
  copyPen(mre, 1);
  copyPen(mim, 2);
  float signs[5];
  // Each operand has a plus flag followed by a minus flag, and their difference is its factor: 1,
  // -1, or 0 to leave it out. Plus on buffer 1 and minus on buffer 2 give buffer 1 minus buffer 2.
  for (int n = 0; n < 5; ++n) signs[n] = static_cast<float>(gProcessSumSigns[2 * n] - gProcessSumSigns[2 * n + 1]);
  for (int k = 0; k < kBins; ++k) {
    float re = 0.0f, im = 0.0f;
    for (int n = 1; n <= 5; ++n) re += signs[n - 1] * realSlot(n)[k], im += signs[n - 1] * imagSlot(n)[k];
    mre[k] = re;
    mim[k] = im;
  }
  repaintView();
}

// Joins two buffers in buffer 6: bins below the crossover come from the first source, the rest
// from the second. Both source numbers are checked before anything is written, so a refusal leaves
// buffer 6 unchanged.
void mergeBuffers() {
  const int a = readIndex(gMergeSourceAText);
  if (a < 1 || a > 5) return refuse("Incorrect MERGE 1 Source");
  const int b = readIndex(gMergeSourceBText);
  if (b < 1 || b > 5) return refuse("Incorrect MERGE 2 Source");
  const float last = gLinearFreqGrid[kBins - 2];
  float fm = static_cast<float>(decimalValue(gMergeFrequencyText));
  // Confines the frequency to the range from 1 to the last bin but one, so an empty or absurd
  // entry still gives a usable crossover.
  if (fm <= 1.0f) fm = 1.0f;
  if (fm > last) fm = last;
  const float* end = gLinearFreqGrid + kBins;
  // Finds the first bin strictly above the frequency; the grid has to be ascending for this. On a
  // grid of 10, 20, 30, 40 and a frequency of 25 it is bin 2, so the crossover is bin 1: bin 0
  // comes from the first source and bins 1 to 3 from the second.
  const float* above = std::upper_bound(static_cast<const float*>(gLinearFreqGrid), end, fm);
  const int i = static_cast<int>(above - gLinearFreqGrid);
  // The lower limit of 0 covers a frequency below the first grid value; then the whole result
  // comes from the second source.
  const int crossover = above == end ? kBins - 2 : std::max(i - 1, 0);
  for (int k = 0; k < kBins; ++k) {
    const int source = k < crossover ? a : b;
    realSlot(kMaster)[k] = realSlot(source)[k];
    imagSlot(kMaster)[k] = imagSlot(source)[k];
  }
  repaintView();
  redrawThumbnails();
}

// The driver stores dB, so its gain is an addition, while buffers store linear parts and need a
// factor: 20 dB multiplies both parts by 10. Scaling both by the same amount leaves the phase
// alone.
void addGain() {
  const int n = readIndex(gAddDbTargetText);
  if (n < 0 || n > 6) return refuse("Incorrect SAVE Destination");
  const double x = decimalValue(gAddDbAmountText);
  if (n == 0) {
    for (int k = 0; k < kBins; ++k) gCurrentDriver->linSplDb[k] += static_cast<float>(x);
    rewriteDriverDisplay();
  } else {
    const float g = static_cast<float>(std::pow(10.0, x * 0.05));
    for (int k = 0; k < kBins; ++k) realSlot(n)[k] *= g, imagSlot(n)[k] *= g;
  }
  repaintView();
  redrawThumbnails();
}

// Turns every bin by minus 2 pi f t, with the delay in ms. A delay of 1 ms at 250 Hz is a quarter
// turn, so 1 + 0i becomes 0 - 1i, or -90 degrees. Level is not affected, and a negative delay
// turns the phase the other way.
void addDelay() {
  const int n = readIndex(gAddDelayTargetText);
  if (n < 0 || n > 6) return refuse("Incorrect SAVE Destination");
  const double x = decimalValue(gAddDelayAmountText);
  for (int k = 0; k < kBins; ++k) {
    const double phi = static_cast<float>(x * (kTwoPi * gLinearFreqGrid[k]) * 0.001);
    const double c = std::cos(phi), s = std::sin(phi);
    if (n == 0) {
      // The same rotation as in the buffer branch, written as a product with c - i s; 90 restores
      // the level that driverValue took off.
      storeDriverValue(k, driverValue(k) * std::complex<double>(c, -s), 90.0, 1e-9);
    } else {
      // Both parts are read before either is written, because the new imaginary part still needs
      // the old real one.
      const double re = realSlot(n)[k], im = imagSlot(n)[k];
      realSlot(n)[k] = static_cast<float>(re * c + im * s);
      imagSlot(n)[k] = static_cast<float>(im * c - re * s);
    }
  }
  if (n == 0) rewriteDriverDisplay();
  repaintView();
  redrawThumbnails();
}

double baffleRasterCm() {
  // One character longer than the field and zeroed, so a text that fills the whole field still
  // ends in a terminator.
  char text[sizeof gBaffleSetup->rasterText + 1] = {};
  std::memcpy(text, gBaffleSetup->rasterText, sizeof gBaffleSetup->rasterText);
  const double raster = decimalValue(text);
  // An empty, zero or negative entry counts as 1 cm per grid unit, which also keeps buildPiston
  // from dividing by zero.
  return raster > 0.0 ? raster : 1.0;
}

// Positions are in grid units and are scaled to cm before comparing. An enclosure 20 cm wide
// accepts x from 2.5 to 17.5 cm. gEnclosureSize and gDiffractionDriverPos must be filled first, as
// diffractionReady does.
bool keepsClearOfEdges(int slot, double raster) {
  const double x = gDiffractionDriverPos[slot][0] * raster, y = gDiffractionDriverPos[slot][1] * raster;
  return x >= kEdgeMarginCm && y >= kEdgeMarginCm && x <= gEnclosureSize[0] - kEdgeMarginCm &&
         y <= gEnclosureSize[1] - kEdgeMarginCm;
}

// The source points of a piston around driver slot `slot`, in grid units.
struct Piston {
  int count;
  float x[kMaxPistonPoints];
  float y[kMaxPistonPoints];
};

// Puts the points of a disc of radius r around the driver's centre. The offsets come in cm and are
// divided by the raster: 4 cm on a raster of 2 cm moves a point by 2 grid units.
void buildPiston(Piston& piston, int slot, float r, double raster) {
  float offsets[kMaxPistonPoints][2];
  piston.count = pistonOffsets(r, gPistonDivisions, offsets);
  for (int p = 0; p < piston.count; ++p) {
    piston.x[p] = static_cast<float>(gDiffractionDriverPos[slot][0] + offsets[p][0] / raster);
    piston.y[p] = static_cast<float>(gDiffractionDriverPos[slot][1] + offsets[p][1] / raster);
  }
}

std::complex<double> pistonAverage(const Piston& piston, int k) {
  // addDiffractionContributionMls adds into this shared pair, so it must be cleared for each
  // piston and bin, or the previous sum would leak into the average.
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  for (int p = 0; p < piston.count; ++p) addDiffractionContributionMls(piston.x[p], piston.y[p], k);
  // A piston without points gives a factor of 0 instead of a division by zero.
  if (piston.count == 0) return 0.0;
  return {static_cast<double>(gDiffractionSum[0]) / piston.count, static_cast<double>(gDiffractionSum[1]) / piston.count};
}

// The checks of "Add Diffraction To ", in their order; false after the refusal was shown.
bool diffractionReady(int n, int& drivers, float& r, double& raster) {
  if (n < 0 || n > 6) return refuse("Incorrect ADD Destination"), false;
  // The edges have to be prepared before the bins are computed; anything but 0 stops the operation
  // here.
  if (prepareBaffleEdges() != 0) return refuse("Front Baffle Setup Error"), false;
  const DriverRecord& d = *gCurrentDriver;
  char text[kDriverTextSlot + 1] = {};
  // The buffer is one character longer than a text slot and its last byte stays zero, so it can be
  // reused for the enclosure texts below.
  std::memcpy(text, d.diameterText, kDriverTextSlot);
  r = static_cast<float>(0.5 * decimalValue(text));
  // Written as a negated comparison so that a NaN is refused as well as zero and negative radii.
  if (!(r > 0.0f)) return refuse("Driver's Dia Data Error"), false;
  for (int s = 0; s < 2; ++s) {
    gDiffractionDriverPos[s][0] = gBaffleSetup->drivers[s].x;
    gDiffractionDriverPos[s][1] = gBaffleSetup->drivers[s].y;
  }
  // The positions and sizes are written to shared globals before they are checked, so they stay
  // changed even when a later check refuses.
  for (int i = 0; i < 2; ++i) {
    std::memcpy(text, d.enclosureTexts[i], kDriverTextSlot);
    gEnclosureSize[i] = static_cast<float>(decimalValue(text));
  }
  for (float size : gEnclosureSize)
    if (!(size >= kSmallestEnclosureCm && size <= kLargestEnclosureCm))
      return refuse("Enclosure Geometry Data Error"), false;
  raster = baffleRasterCm();
  // A count no driver file writes: refused rather than computed without a factor.
  if (d.diffractionDriverCount < 0 || d.diffractionDriverCount > 2) return refuse(kDriverCountErrorText), false;
  // A stored count of 0 means one driver; 1 and 2 both select the two-driver calculation.
  drivers = d.diffractionDriverCount == 0 ? 1 : 2;
  // Two drivers at the same grid position are refused. Only the distance being above zero matters
  // here, so its scale has no further effect.
  if (drivers == 2) {
    const double dx = gDiffractionDriverPos[0][0] - gDiffractionDriverPos[1][0];
    const double dy = gDiffractionDriverPos[0][1] - gDiffractionDriverPos[1][1];
    const float distance = static_cast<float>(std::sqrt(dx * dx * 1e-4 + dy * dy * 1e-4));
    if (!(distance > 0.0f)) return refuse("Driver's Distance Data Error"), false;
  }
  if (!keepsClearOfEdges(0, raster)) return refuse("Driver 1 Geometry Data Error"), false;
  if (drivers == 2 && !keepsClearOfEdges(1, raster)) return refuse("Driver 2 Geometry Data Error"), false;
  return true;
}

// Multiplies the target's response by the complex diffraction factor of each bin. The pistons do
// not depend on frequency, so they are built once before the loop, and only the averaging is
// repeated for each bin.
void addDiffraction() {
  const int n = readIndex(gAddDiffractionTargetText);
  int drivers = 1;
  float r = 0.0f;
  double raster = 1.0;
  if (!diffractionReady(n, drivers, r, raster)) return;
  static const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  static const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(wait);
  // Static storage keeps the point arrays off the stack. Contents from an earlier run do not
  // matter, because each piston in use is rebuilt below.
  static Piston pistons[2];
  buildPiston(pistons[0], 0, r, raster);
  if (drivers == 2) buildPiston(pistons[1], 1, r, raster);
  DriverRecord& d = *gCurrentDriver;
  for (int k = 0; k < kBins; ++k) {
    std::complex<double> factor = pistonAverage(pistons[0], k);
    // Each driver's average gets the same weight, so two equal averages of 1 give 1.05.
    if (drivers == 2) factor = kTwoDriverWeight * factor + kTwoDriverWeight * pistonAverage(pistons[1], k);
    // This branch works on the full driver level without taking off 90 dB, so the result is stored
    // with an offset of 0. Mixing it with driverValue would shift the curve by 90 dB.
    if (n == 0) {
      const std::complex<double> z =
          factor * std::polar(std::pow(10.0, d.linSplDb[k] * 0.05), d.linPhaseDeg[k] / kDegreesPerRadian);
      storeDriverValue(k, z, 0.0, 1e-12);
    } else {
      const std::complex<double> z = factor * std::complex<double>(realSlot(n)[k], imagSlot(n)[k]);
      realSlot(n)[k] = static_cast<float>(z.real());
      imagSlot(n)[k] = static_cast<float>(z.imag());
    }
  }
  if (n == 0) rewriteDriverDisplay();
  SetCursor(arrow);
  repaintView();
}

// The driver's log-grid curves from its linear-grid ones: each log point takes the highest bin
// whose frequency lies below it and not below the previous point; the gaps are then filled.
void rebuildDriverLogCurves() {
  DriverRecord& d = *gCurrentDriver;
  // Starting values for log points that no bin reaches; they stand until the gap filling at the
  // end.
  std::fill(std::begin(d.logSplDb), std::end(d.logSplDb), -160.0f);
  std::fill(std::begin(d.logPhaseDeg), std::end(d.logPhaseDeg), 0.0f);
  int j = 0;
  // j only moves forward, and later bins overwrite earlier ones at the same point. With log points
  // 10 and 20 and bins 3, 7 and 12, point 10 ends with bin 7 and point 20 with bin 12. Both grids
  // have to be ascending.
  for (int k = 0; k < kBins; ++k) {
    while (j < kLogFreqPoints && !(gLogFreqGrid[j] > gLinearFreqGrid[k])) ++j;
    // Bins at or above the last log point have no place on the log grid and are dropped.
    if (j == kLogFreqPoints) break;
    d.logSplDb[j] = d.linSplDb[k];
    d.logPhaseDeg[j] = d.linPhaseDeg[k];
  }
  fillLevelGaps(d.logSplDb, kLogFreqPoints, 1);
  fillPhaseGaps(d.logPhaseDeg, kLogFreqPoints, 1);
}

// Copies buffer 6 to the driver or to an operand buffer. Target 6 is refused here, unlike in the
// gain and delay operations, since it is the source itself.
void copyMaster(HWND page) {
  const int n = readIndex(gCopyMasterTargetText);
  if (n < 0 || n > 5) return refuse("Incorrect SAVE Destination");
  const float* mre = realSlot(kMaster);
  const float* mim = imagSlot(kMaster);
  if (n == 0) {
    for (int k = 0; k < kBins; ++k) storeDriverValue(k, {mre[k], mim[k]}, 90.0, 1e-9);
    // The display pair and the log curves are both derived from the linear curves just stored, so
    // these calls have to come after the loop.
    rewriteDriverDisplay();
    rebuildDriverLogCurves();
  } else {
    std::copy(mre, mre + kBins, realSlot(n));
    std::copy(mim, mim + kBins, imagSlot(n));
    copyPen(realSlot(n), 1);
    copyPen(imagSlot(n), 2);
    // The visible word and the check box are set together, since toggleVisible flips the word and
    // would otherwise start from a state the page does not show.
    trailer(realSlot(n))[kCurveVisible] = 1.0f;
    CheckDlgButton(page, kShowCurveBox[n - 1], BST_CHECKED);
    if (gProcessThumbnails[n - 1] != nullptr) SetFocus(gProcessThumbnails[n - 1]);
  }
  repaintView();
  redrawThumbnails();
}

// Phase of a buffer in degrees, unwrapped where neighbours differ by more than 300 degrees.
void unwrappedPhase(int n, float* out) {
  const float* re = realSlot(n);
  const float* im = imagSlot(n);
  // `offset` collects the turns added so far and applies to all later bins. For 170, -170, -160
  // degrees the second step differs by 340, so 360 is added and the output is 170, 190, 200.
  double offset = 0.0, previous = 0.0;
  for (int k = 0; k < kBins; ++k) {
    double p = kDegreesPerRadian * std::atan2(static_cast<double>(im[k]), re[k] == 0.0f ? 1e-9 : re[k]);
    if (k > 0) {
      p += offset;
      if (std::abs(previous - p) > 300.0) {
        const double turn = p > previous ? -360.0 : 360.0;
        p += turn;
        offset += turn;
      }
    }
    out[k] = static_cast<float>(p);
    // Compares the next bin with the value as stored in float, turns included, not with the raw
    // angle.
    previous = out[k];
  }
}

// Unwraps both sources and subtracts the second from the first. The sources are checked before any
// slot is touched.
void showPhaseDifference() {
  const int a = readIndex(gPhaseDiffSourceAText);
  if (a < 1 || a > 5) return refuse("Incorrect PHASE 1 Source");
  const int b = readIndex(gPhaseDiffSourceBText);
  if (b < 1 || b > 5) return refuse("Incorrect PHASE 2 Source");
  float* first = gProcessBuffers[kPhaseSourceSlot];
  float* difference = gProcessBuffers[kPhaseDifferenceSlot];
  trailer(first)[kCurveVisible] = 1.0f;
  trailer(difference)[kCurveVisible] = 1.0f;
  copyPen(difference, 2);
  unwrappedPhase(a, first);
  // The difference slot first holds the second phase and is then overwritten bin by bin, which
  // works because each bin reads only its own old value.
  unwrappedPhase(b, difference);
  for (int k = 0; k < kBins; ++k) {
    float v = first[k] - difference[k];
    // Takes off whole turns only while the value exceeds 360, at most ten times: 725 becomes 5.
    // Negative differences are kept as they are.
    for (int turns = 0; turns < 10 && v > 360.0f; ++turns) v -= 360.0f;
    difference[k] = v;
  }
  repaintView();
}

// Sets the six complex buffers to 1 + 0i, which is 0 dB and 0 degrees, and the two phase slots to
// 0. Unlike clearBuffer it fills only the bins, so visibility, width and style survive.
void clearScreen() {
  for (int s = 0; s < kProcessBufferSlots; ++s) {
    // Even slots up to 10 are the real parts of buffers 1 to 6; slot 12 is even too but holds a
    // phase, so it is excluded.
    const bool unity = s % 2 == 0 && s <= 10;
    std::fill(gProcessBuffers[s], gProcessBuffers[s] + kBins, unity ? 1.0f : 0.0f);
    if (unity) setColour(gProcessBuffers[s], 255, 255, 255);
  }
  repaintView();
}

// ---- Page controls ------------------------------------------------------------------------------

void toggleSign(HWND page, int n, bool minus) {
  // Setting one sign clears the other and a second click on the same sign clears it, so a pair is
  // plus, minus or neither. Both boxes are rewritten because one click can change both.
  int& mine = gProcessSumSigns[2 * n + (minus ? 1 : 0)];
  int& other = gProcessSumSigns[2 * n + (minus ? 0 : 1)];
  mine = mine == 1 ? 0 : 1;
  if (mine == 1) other = 0;
  CheckDlgButton(page, kPlusBox[n], gProcessSumSigns[2 * n] == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kMinusBox[n], gProcessSumSigns[2 * n + 1] == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The trailer word is the actual state and the box only follows it. A word that is not exactly 1
// counts as hidden, so the next click shows the curve.
void toggleVisible(HWND page, float* slot, int box) {
  float& flag = trailer(slot)[kCurveVisible];
  flag = flag == 1.0f ? 0.0f : 1.0f;
  CheckDlgButton(page, box, flag == 1.0f ? BST_CHECKED : BST_UNCHECKED);
  repaintView();
}

// The SPL word alone decides and both curves get the same new value, so they fall back into step
// even if their words differed.
void toggleShowDriver(HWND page) {
  const bool shown = trailer(driverSplSlot())[kCurveVisible] == 1.0f;
  trailer(driverSplSlot())[kCurveVisible] = shown ? 0.0f : 1.0f;
  trailer(driverPhaseSlot())[kCurveVisible] = shown ? 0.0f : 1.0f;
  CheckDlgButton(page, kShowDriverBox, shown ? BST_UNCHECKED : BST_CHECKED);
  repaintView();
}

void openPenColours() {
  // An open window is brought to the front instead of creating a second one.
  if (gPenColourWindow != nullptr) {
    BringWindowToTop(gPenColourWindow);
    return;
  }
  if (gAppHooks.createPenColourWindow != nullptr) gAppHooks.createPenColourWindow();
  if (gFrameWindow != nullptr) UpdateWindow(gFrameWindow);
}

// Brings the stored field up to date whenever its edit sends a command, which is why the
// operations can read the fields directly. Returns false for an id not in the table, and onCommand
// then reports the message as not handled.
bool readPageText(HWND page, int id) {
  for (const PageText& t : kTexts) {
    if (t.edit != id) continue;
    EnableWindow(GetDlgItem(page, id), TRUE);
    // The limit counts the terminator, so a field with keep 5 holds at most four characters and a
    // longer entry is cut.
    GetDlgItemTextA(page, id, t.field, t.keep);
    return true;
  }
  return false;
}

template <std::size_t N>
int indexOf(const int (&ids)[N], int id) {
  // Gives a position from 0, or -1 when the id is absent. Callers add 1 where they need a buffer
  // number.
  const auto* it = std::find(std::begin(ids), std::end(ids), id);
  return it == std::end(ids) ? -1 : static_cast<int>(it - std::begin(ids));
}

// Groups of like controls are looked up in their id arrays first, so one line serves all buffers;
// single controls follow in the switch. An unknown id ends in readPageText and gives FALSE.
BOOL onCommand(HWND page, int id) {
  if (int n = indexOf(kPlusBox, id); n >= 0) return toggleSign(page, n, false), TRUE;
  if (int n = indexOf(kMinusBox, id); n >= 0) return toggleSign(page, n, true), TRUE;
  if (int n = indexOf(kShowCurveBox, id); n >= 0) return toggleVisible(page, realSlot(n + 1), id), TRUE;
  if (int n = indexOf(kLoadButton, id); n >= 0) return loadBuffer(n + 1), TRUE;
  if (int n = indexOf(kClearButton, id); n >= 0) return clearBuffer(n + 1), TRUE;
  switch (id) {
    case kShowMasterBox: toggleVisible(page, realSlot(kMaster), id); return TRUE;
    case kShowPhaseBox:
      gShowPhase = gShowPhase == 1 ? 0 : 1;
      CheckDlgButton(page, id, gShowPhase == 1 ? BST_CHECKED : BST_UNCHECKED);
      repaintView();
      return TRUE;
    case kShowDriverBox: toggleShowDriver(page); return TRUE;
    case kExecuteSum: executeSum(); return TRUE;
    case kMerge: mergeBuffers(); return TRUE;
    case kAddDb: addGain(); return TRUE;
    case kAddDelay: addDelay(); return TRUE;
    case kAddDiffraction: addDiffraction(); return TRUE;
    case kCopyMaster: copyMaster(page); return TRUE;
    case kPhaseDifference: showPhaseDifference(); return TRUE;
    case kClearScreen: clearScreen(); return TRUE;
    case kPrint:
      if (gFrameWindow != nullptr && gAppHooks.printWindow != nullptr) gAppHooks.printWindow(gFrameWindow, page);
      return TRUE;
    case kPenColours: openPenColours(); return TRUE;
    default: return readPageText(page, id) ? TRUE : FALSE;
  }
}

// Sets the controls from state kept outside the dialog, so a page that is closed and opened again
// shows the earlier signs, visibility and texts.
INT_PTR onInitDialog(HWND page) {
  for (int n = 0; n < 5; ++n) {
    CheckDlgButton(page, kPlusBox[n], gProcessSumSigns[2 * n] == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kMinusBox[n], gProcessSumSigns[2 * n + 1] == 1 ? BST_CHECKED : BST_UNCHECKED);
    const bool shown = trailer(realSlot(n + 1))[kCurveVisible] == 1.0f;
    CheckDlgButton(page, kShowCurveBox[n], shown ? BST_CHECKED : BST_UNCHECKED);
    gProcessThumbnails[n] = GetDlgItem(page, kThumbnail[n]);
  }
  CheckDlgButton(page, kShowMasterBox, trailer(realSlot(kMaster))[kCurveVisible] == 1.0f ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kShowPhaseBox, gShowPhase == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kShowDriverBox, trailer(driverSplSlot())[kCurveVisible] == 1.0f ? BST_CHECKED : BST_UNCHECKED);
  // Each text is copied first: setting an edit's text reads it back into the field it came from.
  for (const PageText& t : kTexts) {
    // The zeroed array is longer than the largest field and strncpy leaves its last byte alone, so
    // the copy is always terminated.
    char text[16] = {};
    std::strncpy(text, t.field, sizeof text - 1);
    SetDlgItemTextA(page, t.edit, text);
  }
  return TRUE;
}

// Only the five thumbnails are drawn here; FALSE leaves other controls to the dialog's default
// handling.
BOOL onDrawItem(const DRAWITEMSTRUCT* item) {
  const int n = indexOf(kThumbnail, static_cast<int>(item->CtlID));
  if (n < 0) return FALSE;
  drawProcessBufferThumbnail(n + 1, item->hDC, item->rcItem);
  return TRUE;
}

}  // namespace

void drawProcessBufferThumbnail(int n, HDC dc, const RECT& area) {
  Rectangle(dc, area.left, area.top, area.right, area.bottom);  // the context's own pen and brush
  const float* re = realSlot(n);
  const float* im = imagSlot(n);
  HPEN pen = mlsplot::trailerPen(trailer(realSlot(n)), 1);
  HGDIOBJ previous = SelectObject(dc, pen);
  // Limits the curve to the first 8 * gBlockSize bins, but never past the last bin of the grid.
  const int bins = std::min(8 * gBlockSize, kBins - 1);
  int j = 0;
  for (int k = 0; k <= bins; ++k) {
    while (j < kPlotAxisPoints && !(gPlotFreqAxis[j] > gLinearFreqGrid[k])) ++j;
    if (j == kPlotAxisPoints) break;
    // Half a pixel per dB, with 0 dB 15 pixels below the top: -20 dB lands at 25 and +20 dB at 5.
    // The 1e-13 keeps the logarithm finite, so an empty bin gives 80, which the clamp on the next
    // line cuts to the bottom at 45.
    const double level = 15.0 - 5.0 * std::log10(static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k] + 1e-13);
    const int y = area.top + static_cast<int>(std::clamp(level, 0.0, static_cast<double>(kThumbnailHeight)));
    // The horizontal place follows the index on the plot's frequency axis, not the bin number:
    // axis point 500 is drawn 32 pixels from the left edge.
    const int x = area.left + 2 + static_cast<int>(0.06 * j);
    if (j == 0) MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x, y);
  }
  SelectObject(dc, previous);
  DeleteObject(pen);
}

INT_PTR CALLBACK mlsProcessPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(page);
    case WM_COMMAND: return onCommand(page, LOWORD(wParam));
    case WM_DRAWITEM: return onDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_RBUTTONDOWN:
      if (gFrameWindow != nullptr && gAppHooks.copyWindowToClipboard != nullptr) gAppHooks.copyWindowToClipboard(gFrameWindow);
      return TRUE;
    // The child windows go away with the page; clearing their handles keeps later buffer changes
    // from redrawing windows that no longer exist.
    case WM_DESTROY:
      std::fill(std::begin(gProcessThumbnails), std::end(gProcessThumbnails), nullptr);
      return FALSE;
    default: return FALSE;
  }
}
