// Resources as C++ data: dialog templates, menus and icons, registered by name before the program
// asks for them (LoadMenuA, CreateDialogParamA, DialogBoxParamA, LoadIconA).
//
// A resource file of the program registers its data from a static object:
//
//   static platform::ResourceRegistrar registrar{[] {
//     platform::registerDialogTemplate({"EnterScales", "Scales", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
//                                        0, 20, 20, 180, 90, "Times New Roman", 10,
//                                        {platform::ltext("Minimum:", 100, 7, 9, 40, 8),
//                                         platform::editText(807, 50, 7, 40, 12),
//                                         platform::defPushButton("Done", IDOK, 20, 70, 50, 14),
//                                         platform::pushButton("Cancel", IDCANCEL, 100, 70, 50, 14)}});
//   }};
//
// Names compare without regard to case, as resource names do. A name may also be an integer id
// given as MAKEINTRESOURCEA(id). Registering a name again replaces the earlier entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace platform {

// One control of a dialog template. Coordinates are dialog units. className is "BUTTON",
// "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR" or any registered class; the control is
// always created WS_CHILD, so style carries the rest (WS_VISIBLE, WS_TABSTOP, BS_*, ...).
struct DialogItem {
  const char* className = "STATIC";
  const char* text = "";
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
};

// A dialog: caption, styles (WS_* and DS_*), position and size of the client area in dialog
// units, the font whose metrics define the dialog units (fontFace nullptr: the system font)
// and the controls in creation (and tab) order.
struct DialogTemplate {
  const char* name = "";
  const char* caption = "";
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  const char* fontFace = nullptr;
  int pointSize = 0;
  std::vector<DialogItem> items;
};

// A menu item: a command (text, id, MF_GRAYED / MF_CHECKED ...), a separator (MF_SEPARATOR) or a
// pop-up (non-empty popup; id is ignored).
struct MenuItem {
  const char* text = "";
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuItem> popup;
};

struct MenuTemplate {
  const char* name = "";
  std::vector<MenuItem> items;
};

void registerDialogTemplate(const DialogTemplate& dialogTemplate);
void registerMenuTemplate(const MenuTemplate& menuTemplate);
// One picture of an icon: width x height pixels, 0xAARRGGBB (straight alpha), top row first.
struct IconImage {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

void registerIcon(const char* name);  // a name only: an icon with no pictures
void registerIcon(const char* name, const std::vector<IconImage>& images);

// nullptr if no such resource. The pointer stays valid for the life of the process (a later
// registration under the same name makes a new entry).
const DialogTemplate* findDialogTemplate(const char* name);
const MenuTemplate* findMenuTemplate(const char* name);
// Every dialog template registered, one per name (the latest registration), ordered by name.
std::vector<const DialogTemplate*> dialogTemplates();
bool iconRegistered(const char* name);
// The pictures of a registered icon (nullptr if none), valid for the life of the process.
const std::vector<IconImage>* findIconImages(const char* name);
// The pictures of an icon LoadIconA gave out; nullptr for a system icon or one without pictures.
const std::vector<IconImage>* iconImages(HICON icon);
// The program's own icon: the first one registered with pictures (nullptr if none).
const std::vector<IconImage>* programIconImages();

// Runs its function once, at static initialisation of the object.
struct ResourceRegistrar {
  explicit ResourceRegistrar(const std::function<void()>& registerResources) { registerResources(); }
};

// Builders with the default styles of the resource-script statements of the same names.
// Every one is WS_CHILD | WS_VISIBLE, plus what is shown.
DialogItem ltext(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);    // SS_LEFT | WS_GROUP
DialogItem ctext(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);    // SS_CENTER | WS_GROUP
DialogItem rtext(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);    // SS_RIGHT | WS_GROUP
// BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX, BS_AUTOCHECKBOX, each with WS_TABSTOP.
DialogItem pushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem defPushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem checkBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem autoCheckBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
// BS_RADIOBUTTON, BS_AUTORADIOBUTTON (give the first of a group WS_GROUP | WS_TABSTOP).
DialogItem radioButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem autoRadioButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem groupBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);  // BS_GROUPBOX
DialogItem editText(int id, int x, int y, int cx, int cy, DWORD style = 0);  // ES_LEFT | WS_BORDER | WS_TABSTOP
DialogItem listBox(int id, int x, int y, int cx, int cy, DWORD style = 0);   // LBS_NOTIFY | WS_BORDER
// WS_TABSTOP (+ CBS_SIMPLE when style has no CBS_ type)
DialogItem comboBox(int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem scrollBar(int id, int x, int y, int cx, int cy, DWORD style = 0);  // SBS_HORZ
// Any class with exactly the given style (plus WS_CHILD).
DialogItem control(const char* text, int id, const char* className, DWORD style, int x, int y, int cx, int cy,
                   DWORD exStyle = 0);

// Menu builders.
MenuItem menuItem(const char* text, UINT id, UINT flags = 0);
MenuItem menuSeparator();
MenuItem popupMenu(const char* text, std::vector<MenuItem> items, UINT flags = 0);

}  // namespace platform
