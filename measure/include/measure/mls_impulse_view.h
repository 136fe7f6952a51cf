// The impulse view's plot: 2,000 samples of the reference and the measured impulse from the
// scroll position on, the shape of the measurement window and the marker at the window start
// ("Bin") that the user places with a click or the arrow keys, with the acoustic distance the
// marker stands for.
//
// Geometry of a W x H client: XS = W - 80, YS = (H - 40) / 18; display sample j (0..1999) lies at
// x = 60 + j XS / 2000; +180 "DAC" on the top grid line, -180 on the bottom one, 0 on the ninth.
#pragma once

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kImpulseViewSamples = 2000;
inline constexpr int kImpulseScrollMax = 50000;
inline constexpr int kImpulseRefSlot = 20;
inline constexpr int kImpulseInSlot = 21;
inline constexpr int kImpulseWindowSlot = 22;
inline constexpr float kImpulseDisplayScale = 0.01f;
inline constexpr float kWindowShapeScale = 145.0f;

// ---- Shared state -------------------------------------------------------------------------------

extern int gImpulseScrollPos;      // first sample shown, 0..50000
extern int gImpulseMarkerX;        // x of the last marker line drawn
extern int gImpulseViewWidth;      // client size of the view
extern int gImpulseViewHeight;

// ---- Operations ---------------------------------------------------------------------------------

// Rebuilds display slots 20..22 of gMlsCurves from the scroll position and invalidates the view.
void updateImpulseDisplayCurves();
// A left-button press at the packed client position: inside the plot it moves the marker there.
void onImpulseViewClick(HWND view, LPARAM position);
// Left and right arrows move the marker one sample while it is on screen.
void onImpulseViewArrowKey(HWND view, WPARAM key);
// The yellow box with "Acoustical Distance: %.3f cm" of the marker (sample 50 is time zero).
void drawAcousticDistance(HDC dc);
// The distance in cm the read-out shows for the current marker, rate, speed and pulse delay.
double acousticDistanceCm();
// Frame, grid, labels, title, curves and distance box.
void drawImpulsePlot(HDC dc);
void drawImpulseCurves(HDC dc);
// "MLS Impulse Response  Ref=%.2f, In=%.2f, Bin=%d, Scroll[%d - %d]" on the view (when open);
// the view's own moves, sizes and scrolls write "Scroll [" with a blank.
void setImpulseViewTitle(bool viewFormat = false);
