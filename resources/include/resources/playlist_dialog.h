// Control ids of the playlist editor "Play_List", shared by the template, the dialog procedure
// and the tests.
#pragma once

namespace playlist_dialog {

inline constexpr int kPlaylistViewId = 2000;   // the song list, made by the dialog when it opens
inline constexpr int kAddSongCommand = 2001;
inline constexpr int kDeleteSongCommand = 2002;
inline constexpr int kSavePlaylistCommand = 2003;
inline constexpr int kLoadPlaylistCommand = 2004;
inline constexpr int kClearPlaylistCommand = 2006;

}  // namespace playlist_dialog
