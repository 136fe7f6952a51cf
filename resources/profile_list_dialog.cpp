// The modal profile list "ProjectFile": ten rows of label, path edit and "Browse". Dialog units.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/profile_list_dialog.h"

namespace {

using namespace profile_list_dialog;

// Builds the rows in a loop, adds the two closing buttons and registers the result as one
// template.
platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  // More than ten rows would leave null labels here; fewer would not compile.
  static const char* const kLabels[kProfileRows] = {"Profile 1", "Profile 2", "Profile 3", "Profile 4", "Profile 5",
                                          "Profile 6", "Profile 7", "Profile 8", "Profile 9", "Profile 10"};
  std::vector<DialogItem> items;
  for (int k = 0; k < kProfileRows; ++k) {
    // The last row (k = 9) starts at 170 and ends at 182, just above the buttons at 192.
    const int y = 8 + 18 * k;
    items.push_back(ltext(kLabels[k], -1, 6, y + 2, 38, 8));
    // Ids run on from the first, so id minus kProfileEditFirst gives the row.
    items.push_back(editText(kProfileEditFirst + k, 46, y, 250, 12, ES_AUTOHSCROLL));
    items.push_back(pushButton("Browse", kProfileBrowseFirst + k, 302, y, 40, 12));
  }
  items.push_back(defPushButton("Done", IDOK, 110, 192, 50, 14));
  items.push_back(pushButton("Cancel", IDCANCEL, 190, 192, 50, 14));
  registerDialogTemplate({"ProjectFile", "Enter Driver FileNames", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          0, 20, 20, 350, 214, "MS Sans Serif", 8, std::move(items)});
}};

}  // namespace
