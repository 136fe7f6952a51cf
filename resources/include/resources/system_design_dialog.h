// Control ids of "ComponentCADSelection" (System Design + Player), shared by the template, the
// dialog procedure, the frame and the tests.
#pragma once

#include "resources/play_controls.h"

// Controls the frame sets or presses (and kPlayCommand).
inline constexpr int kSplOnlyEqCheck = 4910;
inline constexpr int kWideWindowCheck = 20011;
