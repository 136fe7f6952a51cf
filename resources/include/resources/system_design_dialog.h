// Control ids of "ComponentCADSelection" (System Design + Player), shared by the template, the
// dialog procedure, the frame and the tests.
#pragma once

// Controls the frame sets or presses.
inline constexpr int kPlayCommand = 5000;
inline constexpr int kSplOnlyEqCheck = 4910;
inline constexpr int kWideWindowCheck = 20011;
