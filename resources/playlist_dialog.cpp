// The playlist editor "Play_List": the song list (id 2000) is made at run time to the left of
// the button column.
#include "platform/resources.h"
#include "platform/win32.h"

namespace {

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate({"Play_List", "Playlist Editor", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 200, 40, 600, 400,
                          nullptr, 0,
                          {pushButton("Add Song", 2001, 480, 10, 60, 15),
                           pushButton("Delete Song", 2002, 480, 30, 60, 15),
                           pushButton("Save Playlist", 2003, 480, 50, 60, 15),
                           pushButton("Load Playlist", 2004, 480, 70, 60, 15),
                           pushButton("Clear Playlist", 2006, 480, 90, 60, 15),
                           pushButton("Done", IDOK, 480, 160, 60, 15),
                           pushButton("Cancel", IDCANCEL, 480, 180, 60, 15)}});
}};

}  // namespace
