// The shared drawing set: fonts, pens and brushes that the frame creates when it is created and
// deletes at exit. Drawing code selects them and selects the previous object back; it never
// deletes them. gSystemFont is the stock system font: taken, never deleted.
#pragma once

#include "platform/win32.h"

inline constexpr int kMeterPenCount = 6;
inline constexpr int kRampBrushCount = 18;

extern HFONT gFontHelv6;        // "Helv" 6 x 4, thin: axis labels and small texts
extern HFONT gFontArial24Bold;  // "Arial" 24 x 14, bold: pane and plot headings
extern HFONT gFontArial12;      // "Arial" 12 x 5, thin: pane values and legends
extern HFONT gSystemFont;
extern HPEN gPenBlack1;
extern HPEN gPenDarkRed1;
extern HPEN gPenBlue1;
extern HPEN gPenBlue2;
extern HPEN gPenGreen2;
extern HPEN gPenGreen1;
extern HPEN gPenRed2;
extern HPEN gPenMagenta4;
extern HPEN gPenMagenta2;
extern HPEN gMeterPens[kMeterPenCount];  // level meters, 5 px
extern HBRUSH gBrushCyan;
extern HBRUSH gBrushYellow;
extern HBRUSH gBrushGrey;
extern HBRUSH gBrushDarkGrey;
extern HBRUSH gBrushMidGrey;
extern HBRUSH gBrushWhite;
extern HBRUSH gLevelBrushes[kRampBrushCount];     // dark red through yellow to green
extern HBRUSH gBlueRampBrushes[kRampBrushCount];  // dark blue through cyan to green

// Creates the three fonts, takes the stock system font and creates every pen and brush.
void createSharedGdiObjects();
// Deletes what createSharedGdiObjects created and clears the handles; a second call does nothing.
void deleteSharedGdiObjects();
