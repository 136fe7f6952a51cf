// Control ids of "EnterScales" (caption "Printout Control"), the settings printing asks for before
// it captures a window.
#pragma once

namespace printout_control_dialog {

inline constexpr int kPrinterTypeField = 7000;  // "Detected Printer"
inline constexpr int kPrinterModelField = 7001;
inline constexpr int kPrinterPortField = 7002;
inline constexpr int kLandscapeBox = 807;  // "Orientation"
inline constexpr int kPortraitBox = 808;
inline constexpr int kOffsetXEdit = 810;  // "Left-Top Corner"
inline constexpr int kOffsetYEdit = 811;
inline constexpr int kScaleList = 809;        // "Select Scale"
inline constexpr int kScaleField = 7005;      // "Scale:" the chosen entry
inline constexpr int kColourCountEdit = 812;  // "Screen Colors To Capture:"

}  // namespace printout_control_dialog
