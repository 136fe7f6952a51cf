// The resource registry: dialog templates, menu templates and icon names registered by the
// program's resource files at static initialisation.

#include "platform/resources.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "dialog/resource_names.h"

namespace platform {
namespace {

// Resources live for the whole process: entries are never freed, so a pointer handed out stays
// valid even when a later registration replaces the name.
struct Registry {
  // Guards every member below. It isn't recursive, so keep() and keepMenuItems() don't take it
  // themselves; they rely on the registering function already holding it.
  std::mutex lock;
  // A deque, because adding at the back never moves the elements already there. In a vector,
  // growth would move the strings, and a short one keeps its characters inside the object, so
  // pointers from keep() would dangle.
  std::deque<std::string> strings;  // owned copies of every string an entry points to
  std::deque<DialogTemplate> dialogs;
  std::deque<MenuTemplate> menus;
  std::map<std::string, const DialogTemplate*> dialogByName;
  std::map<std::string, const MenuTemplate*> menuByName;
  std::deque<std::vector<IconImage>> iconImages;
  std::map<std::string, const std::vector<IconImage>*> icons;  // nullptr: registered without pictures
  // Set by the first registration that brings pictures and not changed afterwards, even when that
  // icon's name is registered again with others.
  const std::vector<IconImage>* firstIcon = nullptr;

  // Gives back a pointer that lasts as long as the registry. An integer id is a number in pointer
  // form, not an address, so it passes through unread; copying it as text would read invalid
  // memory.
  const char* keep(const char* s) {
    if (s == nullptr) return nullptr;
    if (IS_INTRESOURCE(s)) return s;
    strings.emplace_back(s);
    return strings.back().c_str();
  }
  // Rewrites the text pointers in place, going down through nested popups until a list is empty,
  // so it must be given the registry's copy of the items.
  void keepMenuItems(std::vector<MenuItem>& items) {
    for (MenuItem& item : items) {
      item.text = keep(item.text);
      keepMenuItems(item.popup);
    }
  }
};

// Built on the first call, so a registration made during static initialisation finds it ready
// whatever order the source files are initialised in.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerDialogTemplate(const DialogTemplate& dialogTemplate) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // This copies the item list but only the pointers to the strings; the keep() calls below then
  // swap those for owned copies, so the caller's strings may go away afterwards.
  DialogTemplate copy = dialogTemplate;
  copy.name = r.keep(copy.name);
  copy.caption = r.keep(copy.caption);
  copy.fontFace = r.keep(copy.fontFace);
  for (DialogItem& item : copy.items) {
    item.className = r.keep(item.className);
    item.text = r.keep(item.text);
  }
  r.dialogs.push_back(std::move(copy));
  // Names differing only in case share a key, and id 101 becomes "#101". A repeated name redirects
  // the entry to the newer template, while the older one stays in the deque for those who still
  // hold its address.
  r.dialogByName[detail::resourceKey(dialogTemplate.name)] = &r.dialogs.back();
}

void registerMenuTemplate(const MenuTemplate& menuTemplate) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  MenuTemplate copy = menuTemplate;
  copy.name = r.keep(copy.name);
  r.keepMenuItems(copy.items);
  r.menus.push_back(std::move(copy));
  r.menuByName[detail::resourceKey(menuTemplate.name)] = &r.menus.back();
}

void registerIcon(const char* name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.icons.emplace(detail::resourceKey(name), nullptr);  // keeps pictures registered before
}

void registerIcon(const char* name, const std::vector<IconImage>& images) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.iconImages.push_back(images);
  // Unlike the overload without pictures, this replaces what the name had before, including a null
  // entry.
  r.icons[detail::resourceKey(name)] = &r.iconImages.back();
  if (!r.firstIcon) r.firstIcon = &r.iconImages.back();
}

// The result is used after the lock is released, which works because stored templates are neither
// moved nor changed.
const DialogTemplate* findDialogTemplate(const char* name) {
  if (name == nullptr) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.dialogByName.find(detail::resourceKey(name));
  return it == r.dialogByName.end() ? nullptr : it->second;
}

// One template per name, the latest registered, in the order of the keys as text: "#10" comes
// before "#9", and ids before names that start with a letter.
std::vector<const DialogTemplate*> dialogTemplates() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::vector<const DialogTemplate*> out;
  for (const auto& entry : r.dialogByName) out.push_back(entry.second);
  return out;
}

const MenuTemplate* findMenuTemplate(const char* name) {
  if (name == nullptr) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.menuByName.find(detail::resourceKey(name));
  return it == r.menuByName.end() ? nullptr : it->second;
}

// Also true for an icon registered without pictures, for which findIconImages() returns null.
bool iconRegistered(const char* name) {
  if (name == nullptr) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.icons.count(detail::resourceKey(name)) != 0;
}

// Null means either an unknown name or one without pictures. Integer ids are refused outright,
// even if pictures were registered under "#id".
const std::vector<IconImage>* findIconImages(const char* name) {
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.icons.find(detail::resourceKey(name));
  return it == r.icons.end() ? nullptr : it->second;
}

// Null until some icon has been registered with pictures.
const std::vector<IconImage>* programIconImages() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.firstIcon;
}

// ---------------------------------------------------------------------------------------------
// Builders. Control styles are spelled out here (the control classes define the names).
// ---------------------------------------------------------------------------------------------
namespace {

constexpr DWORD kStaticLeft = 0x0, kStaticCenter = 0x1, kStaticRight = 0x2;
constexpr DWORD kButtonPush = 0x0, kButtonDefPush = 0x1, kButtonCheck = 0x2, kButtonAutoCheck = 0x3;
constexpr DWORD kButtonRadio = 0x4, kButtonGroup = 0x7, kButtonAutoRadio = 0x9;
constexpr DWORD kEditLeft = 0x0;
constexpr DWORD kListNotify = 0x1;
constexpr DWORD kComboSimple = 0x1, kComboTypeMask = 0x3;
constexpr DWORD kScrollHorz = 0x0;

// The text pointer is only borrowed here; it must stay valid until registerDialogTemplate() copies
// it. Styles are combined by OR, so a caller can add bits to a builder's defaults but not remove
// them.
DialogItem item(const char* className, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return DialogItem{className, text, id, x, y, cx, cy, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | style), 0};
}

}  // namespace

// WS_GROUP starts a new group, so a label placed after radio buttons ends their group for the
// arrow keys.
DialogItem ltext(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("STATIC", text, id, x, y, cx, cy, kStaticLeft | WS_GROUP | style);
}
DialogItem ctext(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("STATIC", text, id, x, y, cx, cy, kStaticCenter | WS_GROUP | style);
}
DialogItem rtext(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("STATIC", text, id, x, y, cx, cy, kStaticRight | WS_GROUP | style);
}
DialogItem pushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonPush | WS_TABSTOP | style);
}
DialogItem defPushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonDefPush | WS_TABSTOP | style);
}
DialogItem checkBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonCheck | WS_TABSTOP | style);
}
DialogItem autoCheckBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonAutoCheck | WS_TABSTOP | style);
}
// Neither WS_TABSTOP nor WS_GROUP is implied for radio buttons; the caller passes them in style
// where a group begins.
DialogItem radioButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonRadio | style);
}
DialogItem autoRadioButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonAutoRadio | style);
}
DialogItem groupBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return item("BUTTON", text, id, x, y, cx, cy, kButtonGroup | style);
}
DialogItem editText(int id, int x, int y, int cx, int cy, DWORD style) {
  return item("EDIT", "", id, x, y, cx, cy, kEditLeft | WS_BORDER | WS_TABSTOP | style);
}
DialogItem listBox(int id, int x, int y, int cx, int cy, DWORD style) {
  return item("LISTBOX", "", id, x, y, cx, cy, kListNotify | WS_BORDER | style);
}
DialogItem comboBox(int id, int x, int y, int cx, int cy, DWORD style) {
  // The low two bits hold one value, not separate flags, so the default goes in only when both are
  // clear. Adding it always would turn type 0x2 into 0x3.
  if ((style & kComboTypeMask) == 0) style |= kComboSimple;
  return item("COMBOBOX", "", id, x, y, cx, cy, WS_TABSTOP | style);
}
DialogItem scrollBar(int id, int x, int y, int cx, int cy, DWORD style) {
  return item("SCROLLBAR", "", id, x, y, cx, cy, kScrollHorz | style);
}
// Adds only WS_CHILD: without WS_VISIBLE in style the control starts hidden. Style comes before
// the coordinates here, unlike in the other builders.
DialogItem control(const char* text, int id, const char* className, DWORD style, int x, int y, int cx, int cy,
                   DWORD exStyle) {
  return DialogItem{className, text, id, x, y, cx, cy, static_cast<DWORD>(WS_CHILD | style), exStyle};
}

MenuItem menuItem(const char* text, UINT id, UINT flags) { return MenuItem{text, id, flags, {}}; }
MenuItem menuSeparator() { return MenuItem{"", 0, 0x0800 /* MF_SEPARATOR */, {}}; }
MenuItem popupMenu(const char* text, std::vector<MenuItem> items, UINT flags) {
  return MenuItem{text, 0, flags, std::move(items)};
}

}  // namespace platform
