// Two small services the MLS page and the room equaliser share: the two-column peak meter that
// shows how strongly the measured and the reference input were driven, and the one open/save
// dialog record of the impulse files (".res", ".txt", ".wav").
#pragma once

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kLevelMeterSegments = 18;
inline constexpr float kLevelMeterStep = 2.0f;   // segment k lights from a level of 2k

// ---- Operations ---------------------------------------------------------------------------------

// Draws both columns from scratch on the meter control: the measured level ("In" on the MLS
// page, "Ri" in the room equaliser) in the left column, the reference level in the right one.
// Segment k (0 at the bottom) is lit when the level is at least 2k; a negative level lights
// nothing. The segments' pitch (at most 10 pixels) comes from the control's height, so all 18
// and the rule above them lie inside the control. No peak hold, no other state. A null window
// draws nothing.
void drawRefInLevelMeter(HWND meter, float inLevel, float refLevel);
// The same drawing without first repainting the control blank: for the paint of the meter's
// parent, which must not invalidate anything (its own paint would follow again).
void paintRefInLevelMeter(HWND meter, float inLevel, float refLevel);

// Fills gImpulseFileDialog (impulse_files.h) for an impulse-file dialog owned by `owner`: the
// four filters (".res" first), path and title sizes of 2,048 and the default extension "res", so a
// name typed without an ending is saved and looked for as a capture file. The caller then sets
// the owner to the frame, the path and title buffers and the flags, and shows the dialog.
void setupImpulseFileDialog(HWND owner);
