// The HBT editor dialog "TransferFunction" and its window "Editor_Child".
//
// hbtEditorDlgProc: controls in resources/transfer_function.h. The six edits follow the typing
// straight into the current driver record (tails, input power, efficiency), the two option boxes
// toggle its distance flags, the bar sets its distance; the transform buttons run the log-grid or
// linear-grid minimum-phase transform and draw their view into the open window; the two "Use As"
// buttons write the live calibration curves. Closing (the close box, Esc) keeps every edit: the
// record was changed as the user typed. Globals: gHbtDialog, gShowReferencePhase,
// gHbtDistanceScrollPos, gWindowRects[1], gLogFreqGrid.
//
// hbtEditorChildWndProc: repaints with the linear-grid view, records its place in gWindowRects[0]
// and its client size in gHbtEditorSize.
#include "design/hbt_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app_hooks.h"
#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/frame_globals.h"
#include "core/frequency_grids.h"
#include "core/paths.h"
#include "core/plot_labels.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "design/hilbert_bode.h"
#include "dialog_support.h"
#include "frequency_axis.h"
#include "plot_scales.h"
#include "resources/transfer_function.h"

int gShowReferencePhase = 1;
int gHbtDistanceScrollPos = 0;
// Width and height as last reported by WM_SIZE. They are zero until then, and the painters return
// early for such a size.
int gHbtEditorSize[2] = {};

namespace {

constexpr const char* kEditorTitle = "HBT Editor Window";
constexpr const char* kCaption = "OV MEssage";
constexpr double kDegreesPerRadian = 57.288;
constexpr double kSpeedOfSound = 344.0;
constexpr int kDistanceMaxMm = 10000;
constexpr float kZeroDistanceM = 1e-6f;      // the distance kept for a bar at 0
constexpr int kDerivedPhaseFirstPoint = 160; // the log view's derived phase: points 160..2859
constexpr int kDerivedPhaseEndPoint = 2860;
constexpr int kDrawnLinearBins = 0x10000;
constexpr COLORREF kGridGreen = RGB(0, 128, 0);
constexpr COLORREF kOutsideGrey = RGB(128, 128, 128);

// False until WM_INITDIALOG has filled the edits: focus notifications of the edits that come
// before it would copy their still empty texts into the driver.
bool sEditsFilled = false;

// An edit of the dialog and the driver text it fills, with the characters it takes.
struct EditField {
  int id;
  // A function rather than a stored pointer, so each use follows gCurrentDriver to the record that
  // is current at that moment.
  char* (*field)();
  int characters;
};
const EditField kEditFields[] = {
    {kHbtHighPassStopEdit, [] { return gCurrentDriver->hbtTailTexts[3]; }, 9},
    {kHbtHighPassSlopeEdit, [] { return gCurrentDriver->hbtTailTexts[2]; }, 9},
    {kHbtLowPassStartEdit, [] { return gCurrentDriver->hbtTailTexts[1]; }, 9},
    {kHbtLowPassSlopeEdit, [] { return gCurrentDriver->hbtTailTexts[0]; }, 9},
    {kHbtInputPowerEdit, [] { return gCurrentDriver->inputPowerText; }, 19},
    {kHbtEfficiencyEdit, [] { return gCurrentDriver->efficiencyText; }, 9},
};
// Reading an edit writes up to `characters` plus a terminating zero: 9 needs 10 bytes and 19 needs
// 20. A larger count in the table needs a larger field and a changed check here.
static_assert(sizeof(DriverRecord::hbtTailTexts[0]) >= 10 && sizeof(DriverRecord::inputPowerText) >= 20 &&
              sizeof(DriverRecord::efficiencyText) >= 10);

const EditField* editField(int id) {
  for (const EditField& e : kEditFields)
    if (e.id == id) return &e;
  return nullptr;
}

void text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

// ---- Plot geometry ------------------------------------------------------------------------------

struct Plot {
  int w, h;     // client size
  double u;     // one of the 18 vertical divisions
};

// Twenty pixels are kept free above and below the plot. A client height of 400 gives (400 - 40) /
// 18 = 20 pixels per division.
Plot currentPlot() { return {gHbtEditorSize[0], gHbtEditorSize[1], (gHbtEditorSize[1] - 40) / 18.0}; }

// The product comes before the integer division; dividing first would give 0 for each point
// whenever the plot has fewer pixels than the grid has points.
int pointX(const Plot& p, int j) { return 60 + j * (p.w - 80) / kLogFreqPoints; }

int clampY(const Plot& p, double y) {
  // Written as a negated test so that NaN enters the branch too; it goes to the bottom edge.
  // Converting NaN or a huge value to int would be undefined, so the limits are applied while y is
  // still a double.
  if (!(y >= 19.0)) y = std::isnan(y) ? p.h - 21 : 19.0;
  if (y > p.h - 21) y = p.h - 21;
  return static_cast<int>(y);
}

// 90 dB lies seven divisions down and each division is 5 dB. With u = 20, 90 dB is at y = 160 and
// 95 dB at y = 140.
double measuredLevelY(const Plot& p, double db) { return 20 + 7 * p.u + 0.2 * p.u * (90.0 - db); }
// The derived level is relative: its 0 dB shares the line of 90 dB measured, at the same 5 dB per
// division.
double derivedLevelY(const Plot& p, double db) { return 20 + 7 * p.u - 0.2 * p.u * db; }
// Zero degrees is the middle line and a division is 20 degrees, so +180 reaches the top of the
// plot at y = 20.
double phaseY(const Plot& p, double deg) { return 20 + 9 * p.u - 0.05 * p.u * deg; }

double derivedDb(float re, float im) {
  // The small addend keeps the logarithm finite: a zero result gives -230 dB, which clampY then
  // holds at the bottom edge.
  return 10.0 * std::log10(static_cast<double>(re) * re + static_cast<double>(im) * im + 1e-23);
}
double derivedDeg(float re, float im) {
  // A zero real part becomes a tiny positive one. Negative zero compares equal and is caught as
  // well; with a zero imaginary part it would otherwise give a half turn instead of 0 degrees.
  return kDegreesPerRadian * std::atan2(static_cast<double>(im), re == 0.0f ? 1e-12 : static_cast<double>(re));
}

// For the linear bins 0..0xFFFF: the first log-grid point whose frequency exceeds the bin's, or -1.
int sBinPoint[kDrawnLinearBins];

void mapBinsToPoints() {
  // k carries over from bin to bin because both grids ascend, so one pass over each is enough.
  // Where bins lie closer together than the points, several bins share a point.
  int k = 0;
  for (int bin = 0; bin < kDrawnLinearBins; ++bin) {
    while (k < kLogFreqPoints && !(gLogFreqGrid[k] > gLinearFreqGrid[bin])) ++k;
    sBinPoint[bin] = k < kLogFreqPoints ? k : -1;
  }
}

// A curve of the log view: points first..end-1 at y(j).
template <typename Y>
void drawLogCurve(HDC dc, const Plot& p, HPEN pen, int first, int end, Y y) {
  HGDIOBJ old = SelectObject(dc, pen);
  // The first point is read before any range test, so `first` must be a valid index even for a
  // short curve.
  MoveToEx(dc, pointX(p, first), clampY(p, y(first)), nullptr);
  for (int j = first + 1; j < end; ++j) LineTo(dc, pointX(p, j), clampY(p, y(j)));
  SelectObject(dc, old);
}

// A curve of the linear view: every bin at the first grid point above it, among the points below
// `pointEnd`; a bin at point 0 is reached by a move, the others by lines. sBinPoint must be mapped.
template <typename Y>
void drawLinearCurve(HDC dc, const Plot& p, HPEN pen, int pointEnd, Y y) {
  HGDIOBJ old = SelectObject(dc, pen);
  for (int bin = 0; bin < kDrawnLinearBins; ++bin) {
    const int k = sBinPoint[bin];
    if (k < 0 || k >= pointEnd) continue;
    // Several bins can fall on point 0. Each of them only moves the pen, so the line starts from
    // the last one.
    if (k == 0)
      MoveToEx(dc, pointX(p, k), clampY(p, y(bin)), nullptr);
    else
      LineTo(dc, pointX(p, k), clampY(p, y(bin)));
  }
  SelectObject(dc, old);
}

void drawMeasuredLinear(HDC dc, const Plot& p, bool phase) {
  const DriverRecord& d = *gCurrentDriver;
  // Despite its name, k is a bin here: drawLinearCurve calls y with the bin and uses the grid
  // point only for the x position. The limit kLogFreqPoints still counts grid points.
  drawLinearCurve(dc, p, gPenMagenta4, kLogFreqPoints, [&](int k) { return measuredLevelY(p, d.linSplDb[k]); });
  if (phase)
    drawLinearCurve(dc, p, gPenGreen2, kLogFreqPoints, [&](int k) { return phaseY(p, d.linPhaseDeg[k]); });
}

void legendEntry(HDC dc, HPEN pen, const char* label, int yt) {
  // Entries stand 20 pixels apart from y = 22 to 82, which fits the white box that
  // paintHbtEditorCurves draws from y = 20 to 100 beforehand.
  text(dc, 66, yt, label);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 190, yt + 6, nullptr);
  LineTo(dc, 230, yt + 6);
  SelectObject(dc, old);
}

void drawLogView(HDC dc, const Plot& p) {
  const DriverRecord& d = *gCurrentDriver;
  drawLogCurve(dc, p, gPenMagenta4, 0, kLogFreqPoints, [&](int j) { return measuredLevelY(p, d.logSplDb[j]); });
  legendEntry(dc, gPenMagenta4, "Measured Log SPL", 22);
  if (gShowReferencePhase == 1) {
    drawLogCurve(dc, p, gPenGreen2, 0, kLogFreqPoints, [&](int j) { return phaseY(p, d.logPhaseDeg[j]); });
    legendEntry(dc, gPenGreen2, "Measured Log PH", 42);
  }
  drawLogCurve(dc, p, gPenBlue2, 0, kLogFreqPoints,
               [&](int j) { return derivedLevelY(p, derivedDb(d.logHbtRe[j], d.logHbtIm[j])); });
  legendEntry(dc, gPenBlue2, "HBT Log SPL", 62);
  drawLogCurve(dc, p, gPenDarkRed1, kDerivedPhaseFirstPoint, kDerivedPhaseEndPoint,
               [&](int j) { return phaseY(p, derivedDeg(d.logHbtRe[j], d.logHbtIm[j])); });
  legendEntry(dc, gPenDarkRed1, "HBT Log PH", 82);
}

void drawLinearView(HDC dc, const Plot& p) {
  const DriverRecord& d = *gCurrentDriver;
  // This must precede the curves below, which take each x position from the map.
  mapBinsToPoints();
  drawMeasuredLinear(dc, p, false);
  legendEntry(dc, gPenMagenta4, "Measured Lin SPL", 22);
  if (gShowReferencePhase == 1) {
    drawLinearCurve(dc, p, gPenGreen2, kLogFreqPoints, [&](int k) { return phaseY(p, d.linPhaseDeg[k]); });
    legendEntry(dc, gPenGreen2, "Measured Lin PH", 42);
  }
  drawLinearCurve(dc, p, gPenRed2, kLogFreqPoints,
                  [&](int k) { return derivedLevelY(p, derivedDb(d.linHbtRe[k], d.linHbtIm[k])); });
  legendEntry(dc, gPenRed2, "HBT Lin SPL", 62);
  // The upper limit matches the log view's derived phase, but this curve has no lower limit and
  // starts at point 0.
  drawLinearCurve(dc, p, gPenBlack1, kDerivedPhaseEndPoint,
                  [&](int k) { return phaseY(p, derivedDeg(d.linHbtRe[k], d.linHbtIm[k])); });
  legendEntry(dc, gPenBlack1, "HBT Lin PH", 82);
}

// Draws `view` into the open editor window (nothing while it is closed).
void drawIntoEditor(int view) {
  // Drawing here happens outside WM_PAINT, so it lasts only until the next repaint, which brings
  // back the linear view whichever view was drawn.
  if (gHbtEditorWindow == nullptr) return;
  HDC dc = GetDC(gHbtEditorWindow);
  // A negative view stands for the measured curves alone, without legend or derived curves.
  if (view < 0)
    paintMeasuredLinearCurves(dc);
  else
    paintHbtEditorCurves(dc, view);
  ReleaseDC(gHbtEditorWindow, dc);
}

// ---- Dialog -------------------------------------------------------------------------------------

void showDistance(HWND dialog) {
  const double d = gCurrentDriver->hbtDistanceM;
  char line[80];
  // One metre gives 1 / 344 x 1000 = 2.90698 ms.
  std::snprintf(line, sizeof line, "Dist = %.5f[m], Delay = %.5f[ms]", d, d / kSpeedOfSound * 1000.0);
  SetDlgItemTextA(dialog, kHbtDistanceText, line);
}

void setCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void onInitDialog(HWND dialog) {
  DriverRecord& d = *gCurrentDriver;
  // The painters and the bin map read this grid, so it is built before any button can start a
  // drawing.
  buildLogFreqGrid();
  // Setting a text sends a change notification back to the dialog procedure. It is ignored there
  // because sEditsFilled is still false.
  for (const EditField& e : kEditFields) SetDlgItemTextA(dialog, e.id, e.field());
  setCheck(dialog, kHbtDistanceInPhaseCheck, d.includeDistanceInPhase == 1);
  setCheck(dialog, kHbtDistanceInAmplitudeCheck, d.includeDistanceInAmplitude == 1);
  setCheck(dialog, kHbtReferencePhaseCheck, gShowReferencePhase == 1);

  HWND bar = GetDlgItem(dialog, kHbtDistanceScroll);
  SetScrollRange(bar, SB_CTL, 0, kDistanceMaxMm, FALSE);
  const double mm = 1000.0 * d.hbtDistanceM;
  // Only the bar is limited, not the stored distance: a record holding 12.5 m puts the bar at
  // 10000 while the text still shows 12.50000. A distance that is not finite puts the bar at 0, as
  // it cannot be converted to int.
  gHbtDistanceScrollPos = std::isfinite(mm) ? static_cast<int>(std::clamp(mm, 0.0, double{kDistanceMaxMm})) : 0;
  SetScrollPos(bar, SB_CTL, gHbtDistanceScrollPos, TRUE);
  showDistance(dialog);
  // Opening the editor switches the driver to SPL, which also selects the title that
  // paintHbtEditorGrid writes.
  d.impedanceMode = 0;
  for (int id : {kHbtEfficiencyEdit, kHbtInputPowerEdit, kHbtHighPassStopEdit, kHbtHighPassSlopeEdit,
                 kHbtLowPassStartEdit, kHbtLowPassSlopeEdit})
    SetFocus(GetDlgItem(dialog, id));
}

void onDistanceScroll(HWND dialog, HWND bar, int code, int thumb) {
  gHbtDistanceScrollPos = dialog_support::scrolledPosition(bar, code, thumb, 0, kDistanceMaxMm);
  // The bar counts millimetres, so position 2500 stores 2.5 m. Position 0 stores the tiny distance
  // instead of a true zero.
  gCurrentDriver->hbtDistanceM = gHbtDistanceScrollPos == 0 ? kZeroDistanceM : gHbtDistanceScrollPos / 1000.0f;
  SetScrollPos(bar, SB_CTL, gHbtDistanceScrollPos, TRUE);
  showDistance(dialog);
}

// A flag the option boxes toggle: 1 becomes 0, anything else 1; the box follows.
void toggle(HWND dialog, int id, std::int32_t& flag) {
  flag = flag == 1 ? 0 : 1;
  setCheck(dialog, id, flag == 1);
}

void openHelp(HWND dialog) {
  const bool fits = buildFullPath("HILBERT.CHM");
  const INT_PTR result =
      fits ? reinterpret_cast<INT_PTR>(ShellExecuteA(dialog, "open", gFullPath, nullptr, nullptr, SW_SHOWNORMAL)) : 0;
  // ShellExecute reports success by a value above 32. A path that did not fit is given 0 above, so
  // both failures end in the same message.
  if (result <= 32) MessageBoxA(dialog, "HILBERT.CHM File", kCaption, MB_OK);
}

void runLinearTransform(HWND dialog) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The transform runs to its end before the drawing starts, since the view reads the results from
  // the driver record.
  computeLinearGridHbt(dialog);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  drawIntoEditor(kHbtLinearView);
}

BOOL onCommand(HWND dialog, int id) {
  // The notification code is not looked at, so each message from an edit, focus changes included,
  // copies its text. Copying the same text again does no harm.
  if (const EditField* e = editField(id)) {
    EnableWindow(GetDlgItem(dialog, id), TRUE);
    // The size passed includes the terminating zero; longer text is cut to fit.
    GetDlgItemTextA(dialog, id, e->field(), e->characters + 1);
    return TRUE;
  }
  DriverRecord& d = *gCurrentDriver;
  switch (id) {
    case IDCANCEL:
      // The dialog is modeless and is destroyed directly. WM_DESTROY is handled within this call,
      // so sEditsFilled is already false when the handle is cleared.
      DestroyWindow(dialog);
      gHbtDialog = nullptr;
      return FALSE;
    case kHbtLogButton:
      computeLogGridHbt();
      drawIntoEditor(kHbtLogView);
      return TRUE;
    case kHbtLinearButton: runLinearTransform(dialog); return TRUE;
    case kHbtRefreshLinButton: drawIntoEditor(-1); return TRUE;
    case kHbtShowLinButton: drawIntoEditor(kHbtLinearView); return TRUE;
    case kHbtDistanceInPhaseCheck: toggle(dialog, id, d.includeDistanceInPhase); return TRUE;
    case kHbtDistanceInAmplitudeCheck: toggle(dialog, id, d.includeDistanceInAmplitude); return TRUE;
    case kHbtReferencePhaseCheck:
      toggle(dialog, id, gShowReferencePhase);
      // The painter reads the flag, so the window has to repaint for the change to show; that
      // repaint draws the linear view.
      if (gHbtEditorWindow != nullptr) InvalidateRect(gHbtEditorWindow, nullptr, TRUE);
      return TRUE;
    case kHbtHelpButton: openHelp(dialog); return TRUE;
    case kHbtMikeCalButton: useHbtResultAsCalibration(true); return TRUE;
    case kHbtPreampCalButton: useHbtResultAsCalibration(false); return TRUE;
    default: return FALSE;
  }
}


}  // namespace

// ---- Painters -----------------------------------------------------------------------------------

int paintHbtEditorGrid(HDC dc) {
  const Plot p = currentPlot();
  const int w = p.w, h = p.h;
  // Such a window leaves no room inside the margins. The callers repeat this test before they draw
  // curves, because nothing was painted for them to stand on.
  if (w <= 80 || h <= 40) return 0;
  // The margins too: a view drawn by a button over the window's last paint leaves nothing of it.
  if (gHbtEditorWindow != nullptr) {
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetClassLongPtrA(gHbtEditorWindow, GCLP_HBRBACKGROUND)));
  }
  // The caller's pen, brush and font are kept from the first selection of each kind and restored
  // at the end; what the selections in between return is dropped.
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 59, 18, w - 19, h - 20);

  for (int q = 1; q <= 17; ++q) {
    const int y = static_cast<int>(20 + q * p.u);
    for (int x = 60; x < w - 20; x += 2) SetPixel(dc, x, y, kGridGreen);
  }
  // The grid lines on the curves' axis: log10(f / first point) across the grid's span.
  const double first = gLogFreqGrid[0];
  const double span = std::log10(gLogFreqGrid[kLogFreqPoints - 1] / first);
  // The first grid frequency lands at x = 60 and the last at w - 20, the same span that pointX
  // divides among the points.
  const auto frequencyX = [&](double f) { return 60.0 + (w - 80) * std::log10(f / first) / span; };
  frequency_axis::forEachGridFrequency([&](double f) {
    // Frequencies come in ascending order, so false ends the walk at the first one past the axis.
    // Those below the axis are skipped but must not end it.
    if (!(f < gLogFreqGrid[kLogFreqPoints - 1])) return false;
    if (f >= first)
      for (int y = 19; y < h - 22; y += 2) SetPixel(dc, static_cast<int>(frequencyX(f)), y, kGridGreen);
    return true;
  });
  // Sparse grey dots mark the points before kLogGridStartPoint and those from 2699 on. They go
  // over the grid but under the curves, which are drawn later.
  for (int y = 19; y < h - 22; y += 4) {
    for (int j = 0; j < kLogGridStartPoint; j += 4) SetPixel(dc, pointX(p, j), y, kOutsideGrey);
    for (int j = 2699; j < kLogFreqPoints; j += 4) SetPixel(dc, pointX(p, j), y, kOutsideGrey);
  }
  SelectObject(dc, gPenDarkRed1);
  // This is where phaseY puts 0 degrees; the two must change together.
  const int zeroPhase = static_cast<int>(20 + 9 * p.u);
  MoveToEx(dc, 60, zeroPhase, nullptr);
  LineTo(dc, w - 20, zeroPhase);

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, gBrushYellow);
  SelectObject(dc, gPenBlue2);
  RoundRect(dc, w / 2 - 120, 1, w / 2 + 135, 21, 15, 15);
  HGDIOBJ oldFont = SelectObject(dc, gSystemFont);
  if (gCurrentDriver->impedanceMode == 1)
    text(dc, w / 2 - 100, 2, "Impedance / Phase vs. Frequency");
  else
    text(dc, w / 2 - 80, 2, "SPL / Phase vs. Frequency");

  SelectObject(dc, gFontHelv6);
  char label[16];
  FrequencyLabelRow labels(dc, w - 20);  // the unit stands at w - 20
  // The same walk and the same x as for the lines, so each label belongs to a line already drawn.
  frequency_axis::forEachGridFrequency([&](double f) {
    if (!(f < gLogFreqGrid[kLogFreqPoints - 1])) return false;
    if (f >= first && frequency_axis::gridFrequencyLabel(f, label, sizeof label))
      labels.add(f, static_cast<int>(frequencyX(f)) - 1, label);
    return true;
  });
  labels.draw(h - 15);
  text(dc, w - 20, h - 15, "Hz");
  // The scale has to agree with measuredLevelY: seven divisions of 5 dB above 90 dB put 125 dB at
  // the top.
  plot_scales::drawLevelPhaseScales(dc, p.u, 125.0, 5.0, h - 15);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  return 0;
}

int paintHbtEditorCurves(HDC dc, int view) {
  // The grid fills the whole client area, so it has to come before the legend box and the curves.
  paintHbtEditorGrid(dc);
  const Plot p = currentPlot();
  if (p.w > 80 && p.h > 40) {
    HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 62, 20, 250, 100);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    HGDIOBJ oldFont = SelectObject(dc, gFontArial12);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // Any value other than the log view draws the linear one.
    if (view == kHbtLogView)
      drawLogView(dc, p);
    else
      drawLinearView(dc, p);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
  }
  if (gHbtEditorWindow != nullptr) SetWindowTextA(gHbtEditorWindow, kEditorTitle);
  return 0;
}

int paintMeasuredLinearCurves(HDC dc) {
  // Set before the grid is painted, because the grid chooses its title from this mode.
  gCurrentDriver->impedanceMode = 0;
  paintHbtEditorGrid(dc);
  const Plot p = currentPlot();
  if (p.w <= 80 || p.h <= 40) return 0;
  mapBinsToPoints();
  // The measured phase is drawn here whatever gShowReferencePhase says.
  drawMeasuredLinear(dc, p, true);
  return 0;
}

void useHbtResultAsCalibration(bool microphone) {
  const DriverRecord& d = *gCurrentDriver;
  // Each point goes to the live curve, the driver's own copy and two rows of gMlsCurves, 25 and 26
  // for the microphone or 27 and 28 for the preamplifier. A change to one target must be made to
  // the others to keep them equal.
  CalibrationCurve& live = microphone ? *gMikeCalibration : *gPreampCalibration;
  CalibrationCurve& copy = microphone ? gCurrentDriver->mikeCalibration : gCurrentDriver->preampCalibration;
  float* dbCurve = gMlsCurves[microphone ? 25 : 27];
  float* degCurve = gMlsCurves[microphone ? 26 : 28];
  for (int k = 0; k < kCalibrationPoints; ++k) {
    const double re = d.linHbtRe[k], im = d.linHbtIm[k];
    // k is a linear bin, taken without resampling. The floor differs from the plot's: a zero
    // result is stored as -160 dB.
    const CalibrationPoint point{static_cast<float>(10.0 * std::log10(re * re + im * im + 1e-16)),
                                 static_cast<float>(kDegreesPerRadian * std::atan2(im, re == 0.0 ? 1e-12 : re))};
    live.points[k] = point;
    copy.points[k] = point;
    dbCurve[k] = point.db;
    degCurve[k] = point.degrees;
  }
}

// ---- Procedures ---------------------------------------------------------------------------------

INT_PTR CALLBACK hbtEditorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The records go at exit before the last windows; a dialog still open then has nothing to edit.
  if (gCurrentDriver == nullptr) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      onInitDialog(dialog);
      sEditsFilled = true;
      return TRUE;
    // Until the edits are filled, every command is turned away, buttons included.
    case WM_COMMAND: return sEditsFilled && onCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: sEditsFilled = false; return FALSE;
    case WM_HSCROLL: {
      HWND bar = reinterpret_cast<HWND>(lParam);
      // A message from a scroll bar control carries its handle; the window's own scrolling carries
      // none and is declined.
      if (bar == nullptr || bar != GetDlgItem(dialog, kHbtDistanceScroll)) return FALSE;
      // The thumb position arrives in 16 bits, enough for the bar's maximum of 10000.
      onDistanceScroll(dialog, bar, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    }
    case WM_RBUTTONDOWN: if (gAppHooks.copyWindowToClipboard != nullptr) gAppHooks.copyWindowToClipboard(gFrameWindow); return FALSE;
    case WM_MOVE: dialog_support::recordDialogPlace(1, lParam); return FALSE;
    default: return FALSE;
  }
}

LRESULT CALLBACK hbtEditorChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      // The handle is cleared only by the window it names, so the end of another window of this
      // class leaves it alone.
      if (gHbtEditorWindow == hwnd) gHbtEditorWindow = nullptr;
      break;
    // Moves and sizes go on to DefMDIChildProc after being recorded, as MDI child windows require;
    // hence break and not return.
    case WM_MOVE: dialog_support::recordChildPlace(hwnd, 0, kEditorTitle, lParam); break;
    case WM_SIZE:
      gHbtEditorSize[0] = LOWORD(lParam);
      gHbtEditorSize[1] = HIWORD(lParam);
      dialog_support::recordChildSize(hwnd, 0, kEditorTitle, lParam);
      break;
    case WM_PAINT: {
      // This widens the update region to the whole client area, so BeginPaint does not clip the
      // full redraw to a part. It must come before BeginPaint, which clears the region; after it,
      // each paint would request another without end.
      InvalidateRect(hwnd, nullptr, TRUE);
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      paintHbtEditorCurves(dc, kHbtLinearView);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
