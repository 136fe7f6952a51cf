// Control ids of the play block the three player dialogs share ("ComponentCADSelection",
// "Player_OV" and "WAVE_Player_OV"): the two faces, the volume bar with its gain read-out and the
// read-outs the engine's threads write. Used by the templates, the dialog procedures, the engine's
// read-outs and the tests.
#pragma once

// The owner-drawn faces and the volume.
inline constexpr int kPlayCommand = 5000;
inline constexpr int kStopCommand = 5010;
inline constexpr int kVolumeBar = 5020;     // horizontal scroll bar, positions 0..66
inline constexpr int kGainReadout = 30;     // static; the dialog draws the gain into it itself

// The engine's read-outs (System Design and Player).
inline constexpr int kPtReadout = 50;       // "Pt=" block end to render wake
inline constexpr int kD1EvenReadout = 5030; // "D1=" of even render passes
inline constexpr int kD1OddReadout = 5031;  // "D1=" of odd render passes ("D2=" until the first)
inline constexpr int kLtReadout = 5032;     // "Lt=" capture wake to wake
inline constexpr int kFrameReadout = 5034;  // "Fr=%d" blocks captured
inline constexpr int kDelayReadout = 5036;  // "Del=%d" at open and engine start, then "Buffers=%d"
inline constexpr int kClipReadout = 5038;   // "Clip=%d" output samples limited since Play (Player)

// The same ids as the file player's render thread writes them.
inline constexpr int kPlayedReadout = kD1EvenReadout;     // "Played=%u.%u%%"
inline constexpr int kSongBytesReadout = kD1OddReadout;   // "%d Bytes" of the song's "data" chunk
inline constexpr int kFirstLtReadout = kLtReadout;        // "Lt=" render wake to wake, odd blocks
inline constexpr int kSecondLtReadout = kDelayReadout;    // "Lt=", even blocks
