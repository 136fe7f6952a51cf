// Control ids of the play block the three player dialogs share ("ComponentCADSelection",
// "Player_OV" and "WAVE_Player_OV"): the two faces, the volume bar with its gain read-out, the
// read-outs the engine's threads write and the level meters; and the profile name and channel
// labels of the two players. Used by the templates, the dialog procedures, the engine's read-outs
// and the tests.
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

// The level meters (statics the meters draw into).
inline constexpr int kInputMeterControl = 10128;   // 37 x 99 dialog units
inline constexpr int kOutputMeterControl = 10129;  // 74 x 99 dialog units

// "Player_OV" and "WAVE_Player_OV": the profile loaded and the channel labels "FL", "CC", "FR",
// "RL", "SB", "SB2", "RR", "SL", "SR", top to bottom in the order Play builds the channels.
inline constexpr int kProfileNameStatic = 35;  // gProfileName, beside "Profile Loaded:"
inline constexpr int kFirstChannelLabel = 60;  // 60..68
inline constexpr int kChannelLabelCount = 9;
