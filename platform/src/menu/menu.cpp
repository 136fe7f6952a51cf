// Menus: HMENU objects holding items (commands, separators, pop-ups), built by code or loaded
// from the registered menu templates. Any thread may use them; one lock guards them all.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "menu/menu_internal.h"
#include "platform/resources.h"
#include "platform/win_dialog.h"
#include "platform/win_user.h"

namespace platform::detail {
namespace {

// Keeps menu trees in one table that maps handles to item lists, and builds the Win32 menu calls
// on it. A call takes the table's lock, resolves the handle and item selector to a menu and an
// index, then reads or edits the entry there. Sub-menus are held by handle, not by pointer, so
// going down a level means another table lookup. The helpers expect the lock to be held already,
// except removeItem and findMenuCommand, which take it themselves. The mutex is not recursive, so
// code holding it must not call a public menu function.
constexpr UINT kNoId = 0xFFFFFFFFu;
// The item bits a menu keeps; position/command selectors and operation bits are not stored.
constexpr UINT kStoredFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT | MF_SEPARATOR |
                              MF_POPUP | MF_BITMAP | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP |
                              MF_USECHECKBITMAPS;
// Either bit alone makes an item unavailable; EnableMenuItem replaces both together.
constexpr UINT kDisabledBits = MF_GRAYED | MF_DISABLED;

struct Entry {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  // Non-null marks a pop-up item; the searches test this rather than MF_POPUP. Destroying the menu
  // that holds the entry destroys this one too.
  HMENU popup = nullptr;
};

struct Menu {
  bool isPopup = false;
  std::vector<Entry> items;
};

struct Menus {
  std::mutex lock;
  // Menus sit behind unique_ptr so that a Menu* stays valid when a later create makes the map
  // rehash; addItems relies on this.
  std::unordered_map<HMENU, std::unique_ptr<Menu>> byHandle;
  uintptr_t nextHandle = 0x4D000;  // handles are never reused, so a stale one is simply invalid

  Menu* find(HMENU h) {
    auto it = byHandle.find(h);
    return it == byHandle.end() ? nullptr : it->second.get();
  }
  HMENU create(bool popup) {
    // Stepping before use makes the first handle 0x4D010, the next 0x4D020.
    nextHandle += 0x10;
    HMENU h = reinterpret_cast<HMENU>(nextHandle);
    auto menu = std::make_unique<Menu>();
    menu->isPopup = popup;
    byHandle.emplace(h, std::move(menu));
    return h;
  }
  void destroy(HMENU h) {
    auto it = byHandle.find(h);
    if (it == byHandle.end()) return;
    // The menu leaves the table before its pop-ups are destroyed, so a handle met again further
    // down is no longer found and the recursion ends. The local pointer keeps the item list alive
    // for the loop.
    std::unique_ptr<Menu> menu = std::move(it->second);
    byHandle.erase(it);
    for (Entry& e : menu->items)
      if (e.popup) destroy(e.popup);
  }
};

Menus& menus() {
  static Menus m;
  return m;
}

// Where a lookup ended; a null menu means not found, and entry() may be called only after checking
// that. It holds a raw pointer and an index, so it is good only under the lock and until that item
// list changes.
struct Located {
  Menu* menu = nullptr;
  size_t index = 0;
  Entry* entry() const { return &menu->items[index]; }
};

// Depth-first search in item order, so with duplicate ids the first one met wins, even inside a
// pop-up that precedes a direct item. Pop-up items and separators never match by id. The depth
// limit ends the search if pop-ups form a loop.
Located findByCommand(Menus& all, Menu* menu, UINT id, int depth = 0) {
  if (menu == nullptr || depth > 32) return {};
  for (size_t i = 0; i < menu->items.size(); ++i) {
    Entry& e = menu->items[i];
    if (e.popup) {
      Located inner = findByCommand(all, all.find(e.popup), id, depth + 1);
      if (inner.menu) return inner;
    } else if (e.id == id && !(e.flags & MF_SEPARATOR)) {
      return {menu, i};
    }
  }
  return {};
}

// With MF_BYPOSITION the item must be in this very menu; otherwise it is a command id and may turn
// up in a nested pop-up, so the menu returned can differ from the one passed in.
Located locate(Menus& all, HMENU h, UINT item, UINT flags) {
  Menu* menu = all.find(h);
  if (menu == nullptr) return {};
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return {};
    return {menu, item};
  }
  return findByCommand(all, menu, item);
}

Entry makeEntry(UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  Entry e;
  e.flags = flags & kStoredFlags;
  if (flags & MF_POPUP) {
    e.popup = reinterpret_cast<HMENU>(idNewItem);
    e.id = kNoId;
  } else {
    e.id = static_cast<UINT>(idNewItem);
  }
  // For bitmap and owner-drawn items the Win32 text argument need not point to a string, so it
  // must not be copied as one.
  const bool hasText = !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW));
  if (hasText && text != nullptr) e.text = text;
  return e;
}

void addItems(Menus& all, Menu& menu, const std::vector<platform::MenuItem>& items) {
  for (const platform::MenuItem& item : items) {
    if (!item.popup.empty() || (item.flags & MF_POPUP)) {
      // The sub-menu is created and filled first, because the parent's entry needs its handle in
      // place of a command id.
      HMENU sub = all.create(true);
      addItems(all, *all.find(sub), item.popup);
      menu.items.push_back(makeEntry(item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text));
    } else {
      menu.items.push_back(makeEntry(item.flags, item.id, item.text));
    }
  }
}

BOOL removeItem(HMENU h, UINT item, UINT flags, bool destroyPopup) {
  Menus& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  Located at = locate(all, h, item, flags);
  if (!at.menu) return FALSE;
  // Read before the erase, after which the index refers to the following item or to none.
  HMENU popup = at.entry()->popup;
  at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
  // Without destroyPopup the sub-menu stays in the table under its own handle, for the caller to
  // reuse or destroy. Lookups by command never yield a pop-up item, so this matters only by
  // position.
  if (destroyPopup && popup) all.destroy(popup);
  return TRUE;
}

}  // namespace

// Searches in the same order as findByCommand. On failure path ends up empty, while state and
// enabled keep the caller's values. The lock is released on return, so the result is a snapshot:
// chooseMenuItem asks again after its messages, whose handlers may change the menu.
bool findMenuCommand(HMENU menu, UINT id, std::vector<MenuStep>& path, UINT& state, bool& enabled) {
  Menus& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  path.clear();
  // Depth-first with an explicit record of the pop-ups opened on the way.
  struct Walker {
    Menus& all;
    UINT id;
    std::vector<MenuStep>& path;
    UINT& state;
    bool& enabled;
    bool walk(HMENU h, bool parentsEnabled, int depth) {
      Menu* m = all.find(h);
      if (m == nullptr || depth > 32) return false;
      for (size_t i = 0; i < m->items.size(); ++i) {
        const Entry& e = m->items[i];
        // Disabling is inherited: an enabled command under a grayed pop-up counts as disabled,
        // though state still shows only its own bits.
        const bool itemEnabled = parentsEnabled && !(e.flags & kDisabledBits);
        if (e.popup) {
          path.push_back({h, static_cast<int>(i), e.popup});
          if (walk(e.popup, itemEnabled, depth + 1)) return true;
          // Undoes the step into a pop-up without the command, so path keeps only the chain that
          // leads to the match.
          path.pop_back();
        } else if (e.id == id && !(e.flags & MF_SEPARATOR)) {
          state = e.flags;
          enabled = itemEnabled;
          return true;
        }
      }
      return false;
    }
  } walker{all, id, path, state, enabled};
  return walker.walk(menu, true, 0);
}

}  // namespace platform::detail

using platform::detail::Entry;
using platform::detail::menus;

HMENU CreateMenu() {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  return all.create(false);
}

HMENU CreatePopupMenu() {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  return all.create(true);
}

BOOL DestroyMenu(HMENU menu) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  if (!all.find(menu)) return FALSE;
  all.destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  return all.find(menu) != nullptr;
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  const platform::MenuTemplate* menuTemplate = platform::findMenuTemplate(name);
  if (menuTemplate == nullptr) return nullptr;
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  HMENU h = all.create(false);
  platform::detail::addItems(all, *all.find(h), menuTemplate->items);
  return h;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Menu* m = all.find(menu);
  if (!m) return FALSE;
  // The entry stores only the handle, so the pop-up must already exist.
  if ((flags & MF_POPUP) && !all.find(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
  m->items.push_back(platform::detail::makeEntry(flags, idNewItem, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Menu* m = all.find(menu);
  if (!m) return FALSE;
  if ((flags & MF_POPUP) && !all.find(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
  Entry e = platform::detail::makeEntry(flags, idNewItem, text);
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: with 3 items, position 9 inserts at index 3.
    size_t at = std::min<size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
    return TRUE;
  }
  // The new item goes before the command found, in whichever nested menu holds it, not necessarily
  // the one passed in.
  platform::detail::Located found = platform::detail::findByCommand(all, m, position);
  if (found.menu) {
    found.menu->items.insert(found.menu->items.begin() + static_cast<std::ptrdiff_t>(found.index), std::move(e));
    return TRUE;
  }
  if (position == 0xFFFFFFFFu) {
    m->items.push_back(std::move(e));
    return TRUE;
  }
  return FALSE;
}

// Replaces the whole entry, so check and gray marks are lost unless flags passes them again.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Located at = platform::detail::locate(all, menu, position, flags);
  if (!at.menu) return FALSE;
  if ((flags & MF_POPUP) && !all.find(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
  Entry replacement = platform::detail::makeEntry(flags, idNewItem, text);
  // Saved before the overwrite; if the new entry names the same pop-up, it must survive.
  HMENU oldPopup = at.entry()->popup;
  *at.entry() = std::move(replacement);
  // A pop-up replaced by something else is destroyed with the item it belonged to.
  if (oldPopup && oldPopup != at.entry()->popup) all.destroy(oldPopup);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return platform::detail::removeItem(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return platform::detail::removeItem(menu, position, flags, false);
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Menu* m = all.find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Menu* m = all.find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// Returns 0xFFFFFFFF for a pop-up item as well as for a bad menu or position.
UINT GetMenuItemID(HMENU menu, int position) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Menu* m = all.find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const Entry& e = m->items[static_cast<size_t>(position)];
  return e.popup ? 0xFFFFFFFFu : e.id;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount, UINT flags) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Located at = platform::detail::locate(all, menu, item, flags);
  if (!at.menu) {
    if (text && maxCount > 0) text[0] = '\0';
    return 0;
  }
  const std::string& s = at.entry()->text;
  // Without a buffer the result is the full text length, not counting the terminator.
  if (text == nullptr || maxCount <= 0) return static_cast<int>(s.size());
  // One byte is kept for the terminator: "Open" with maxCount 4 gives "Ope" and returns 3.
  size_t n = std::min(s.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(text, s.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Located at = platform::detail::locate(all, menu, item, flags);
  if (!at.menu) return 0xFFFFFFFFu;
  const Entry* e = at.entry();
  if (e->popup) {
    platform::detail::Menu* sub = all.find(e->popup);
    UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    // The item count goes above the low byte of flags: a grayed pop-up with 3 items gives 0x300 |
    // 0x11 = 0x311.
    return (count << 8) | (e->flags & 0xFF);
  }
  return e->flags;
}

// The check argument carries both the lookup mode and the new mark; leaving out MF_CHECKED clears
// it. The old mark is returned, or 0xFFFFFFFF if there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Located at = platform::detail::locate(all, menu, item, check);
  if (!at.menu) return 0xFFFFFFFFu;
  Entry* e = at.entry();
  DWORD previous = e->flags & MF_CHECKED;
  e->flags = (e->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  platform::detail::Located at = platform::detail::locate(all, menu, item, enable);
  // Not found is -1, since 0 already means the item was enabled before.
  if (!at.menu) return -1;
  Entry* e = at.entry();
  BOOL previous = static_cast<BOOL>(e->flags & platform::detail::kDisabledBits);
  e->flags = (e->flags & ~platform::detail::kDisabledBits) | (enable & platform::detail::kDisabledBits);
  return previous;
}

// Marks check and clears the rest of first to last: for 1, 3 and 2, items 1 and 3 lose their mark.
// The result is true only if check lies in the range and exists; otherwise the range is still
// cleared.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  auto& all = menus();
  std::lock_guard<std::mutex> guard(all.lock);
  bool found = false;
  if (flags & MF_BYPOSITION) {
    platform::detail::Menu* m = all.find(menu);
    if (!m) return FALSE;
    for (UINT pos = first; pos <= last && pos < m->items.size(); ++pos) {
      Entry& e = m->items[pos];
      e.flags = (e.flags & ~static_cast<UINT>(MF_CHECKED)) | (pos == check ? MF_CHECKED : 0);
      found = found || pos == check;
    }
    return found;
  }
  for (UINT id = first; id <= last && id >= first; ++id) {
    // Each id is looked up on its own, so the group may spread over several pop-ups, and missing
    // ids are skipped.
    platform::detail::Located at = platform::detail::locate(all, menu, id, MF_BYCOMMAND);
    if (at.menu) {
      Entry* e = at.entry();
      e->flags = (e->flags & ~static_cast<UINT>(MF_CHECKED)) | (id == check ? MF_CHECKED : 0);
      found = found || id == check;
    }
    // Adding one to the highest id would wrap to 0, so the loop stops here.
    if (id == 0xFFFFFFFFu) break;
  }
  return found;
}

