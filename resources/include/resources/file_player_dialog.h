// Control ids of "WAVE_Player_OV" (the file player) besides those it shares with the other player
// dialogs (resources/play_controls.h). Shared by the template, the dialog procedure and the tests.
#pragma once

#include "resources/play_controls.h"

namespace file_player_dialog {

inline constexpr int kCurrentSongTitle = 36;   // title of the song playing, beside "Current Song:"

}  // namespace file_player_dialog
