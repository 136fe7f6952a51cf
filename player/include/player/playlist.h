// The playlist editor "Play_List" and the playlist file (*.ply, the raw image of gPlaylist).
#pragma once

#include <atomic>

#include "core/playlist_record.h"
#include "platform/win32.h"
#include "resources/playlist_dialog.h"

inline constexpr int kPlaylistEditorRectSlot = 22;  // gWindowRects entry of the editor
inline constexpr int kMaxEditedSongs = 127;         // Add Song keeps one entry free

// The editor's display table: row i shows entry i of gPlaylist.
struct PlaylistRow {
  char title[256];
  char length[16];
  char size[16];
  char type[16];
  char bitRate[16];
  char location[2048];
};

extern HWND gPlaylistView;                  // the editor's list view, null while closed
extern int gPlaylistSelection;              // the song the file player opens next
extern std::atomic<int> gNewSongRequest;    // 1: the playing song is to end now
extern PlaylistRow gPlaylistRows[kPlaylistSongs];

// Dialog procedure of "Play_List".
INT_PTR CALLBACK playlistDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Deletes every item of the list view and inserts n items whose texts come by callback. Returns 1.
int fillPlaylistView(HWND view, LVITEMA* item, int n);

// Reads a playlist file over gPlaylist: a short file fills the record's beginning over a blank
// record, a long one is read up to the record's size. The counts are brought into 0 .. 127 and
// every text gets its terminator. When the file cannot be opened or read a box with the path and
// the system's reason below it (owner `owner`) is shown, gPlaylist is unchanged and the result is
// 0; otherwise 1.
int readPlaylistFile(HWND owner, const char* path);

// Writes gPlaylist to `path` through a temporary file. On failure a box with the path and the
// reason below it is shown, any earlier file stays as it was and the result is 0; otherwise 1.
int writePlaylistFile(HWND owner, const char* path);
