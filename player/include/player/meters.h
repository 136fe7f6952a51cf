// The level meters of the player dialogs: eight input bars and sixteen output bars drawn with GDI
// lines straight into the dialog's meter statics on the user-interface thread, with the newest
// peaks the block clock (the capture thread or the file player's render thread) has published
// (engine/audio_readouts.h), once for each wake-up it posts, and cleared by the dialogs.
//
// A bar rises one step for every threshold the block's peak reaches (value >= threshold); a value
// below the first threshold still draws a short stub. Bars are drawn over the previous ones and a
// meter erases its control only on every 10th call of its own, or when the last value is -1.0, so
// a bar shows the highest step of up to the last ten blocks.
//
// No allocation, no text. Each call takes and releases its own device context. The erase
// (InvalidateRect with erasing, then UpdateWindow) repaints the control at once. When the
// interface thread is late, the blocks it missed are not drawn: it draws the newest.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32.h"
#include "resources/play_controls.h"  // kInputMeterControl, kOutputMeterControl

inline constexpr int kInputMeterBars = 8;
inline constexpr int kOutputMeterBars = 16;
// A last value equal to this asks the meter to erase its control first (and is drawn as 0).
inline constexpr float kMeterEraseRequest = -1.0f;
// Calls between the counter-driven erases of each meter.
inline constexpr int kMeterErasePeriod = 10;

// Input peaks are in 24-bit sample units (full scale 2^23). The thresholds span about -50.3 to
// -1.9 dB in steps of 1.2 to 2 dB; a bar rises 5 pixels for each one reached.
inline constexpr std::array<std::int32_t, 33> kInputMeterThresholds = {
    25'638,    30'605,    36'605,    43'289,    52'289,    61'229,    72'229,    86'605,    104'605,
    122'496,   152'496,   173'262,   213'262,   245'067,   295'067,   346'629,   416'629,   490'282,
    590'282,   693'468,   853'468,   980'860,   1'180'860, 1'387'356, 1'687'356, 1'962'314, 2'312'314,
    2'775'551, 3'315'551, 3'925'814, 4'792'581, 5'552'778, 6'752'778};
inline constexpr std::int32_t kInputMeterClipLevel = 7'854'000;

// Output peaks are in the units of the 32-bit output slots (full scale 2^31). Threshold k is
// floor(clip x 0.85^(44 - k)), k = 0..43, worked out in exact integer arithmetic: the last three
// (k = 41..43) are whole numbers, and a floor of the product in floating point lands one below
// at k = 41 and 42. A bar rises 4 pixels for each threshold reached (about 1.41 dB apart).
inline constexpr std::int32_t kOutputMeterClipLevel = 2'010'624'000;  // = 7,854,000 x 256
inline constexpr std::array<std::int32_t, 44> kOutputMeterThresholds = {
    1'576'752,     1'855'003,     2'182'356,     2'567'478,     3'020'562,     3'553'603,
    4'180'709,     4'918'482,     5'786'449,     6'807'587,     8'008'927,     9'422'267,
    11'085'020,    13'041'200,    15'342'588,    18'050'103,    21'235'416,    24'982'842,
    29'391'579,    34'578'329,    40'680'387,    47'859'279,    56'305'034,    66'241'216,
    77'930'843,    91'683'345,    107'862'759,   126'897'363,   149'291'016,   175'636'489,
    206'631'164,   243'095'487,   285'994'690,   336'464'342,   395'840'402,   465'694'591,
    547'875'989,   644'559'987,   758'305'867,   892'124'550,   1'049'558'294, 1'234'774'464,
    1'452'675'840, 1'709'030'400};

// Role port lists the output meter colours its bars by (output ports 1..16). Written on the
// user-interface thread while the engine is stopped (dialog open, profile load); read by the meter.
// Until a dialog parses the project's port assignments they hold the parsed default texts.
extern int gRearPorts[4];
extern int gMeterMarkPorts[2];

// Draws the eight values (input ports 1..8, bar k shows values[k - 1]) into the input meter
// control `window`. A null or destroyed window draws nothing. Returns 0. The engine's
// gInputMeterDraw and gOutputMeterDraw take these through a captureless lambda that drops the 0.
int drawInputMeter(HWND window, const float* values);
// Draws the sixteen values (output ports 1..16) into the output meter control `window`; the bar
// colours follow gSubPorts, gMeterMarkPorts and gRearPorts. Returns 0.
int drawOutputMeter(HWND window, const float* values);

// The player dialogs' clear: one erase call of each meter (zeros, last value -1.0) on
// gInputMeterWindow and gOutputMeterWindow, so every bar shows its stub. Counts as a call.
void clearLevelMeters();
