// The playlist editor "Play_List": the song list (kPlaylistViewId, 820 pixels wide) is made at run time
// to the left of the button column. The column stands at x 414 so that it lies right of the list
// and inside the 960-pixel window the frame gives the editor.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/playlist_dialog.h"

namespace {

using namespace playlist_dialog;

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate({"Play_List", "Playlist Editor", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 200, 40, 600, 400,
                          nullptr, 0,
                          {pushButton("Add Song", kAddSongCommand, 414, 10, 56, 15),
                           pushButton("Delete Song", kDeleteSongCommand, 414, 30, 56, 15),
                           pushButton("Save Playlist", kSavePlaylistCommand, 414, 50, 56, 15),
                           pushButton("Load Playlist", kLoadPlaylistCommand, 414, 70, 56, 15),
                           pushButton("Clear Playlist", kClearPlaylistCommand, 414, 90, 56, 15),
                           pushButton("Done", IDOK, 414, 160, 56, 15),
                           pushButton("Cancel", IDCANCEL, 414, 180, 56, 15)}});
}};

}  // namespace
