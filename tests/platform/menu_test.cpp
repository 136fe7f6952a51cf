// Menus: loading from a registered template, changing items by command and by position, item
// states, the menu bar of a window and a person choosing an item.

#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

using platform::menuItem;
using platform::menuSeparator;
using platform::popupMenu;

// The ids and positions in this template are fixed data for the tests below, so moving an item
// breaks them: File is position 0 and its Recent pop-up position 3, because the separator takes
// position 2. View is grayed as a whole while its item 202 is not, which gives an enabled item
// that still cannot be reached.
const platform::ResourceRegistrar registrar{[] {
  platform::registerMenuTemplate(
      {"MenuProbe",
       {popupMenu("&File", {menuItem("&Open...", 101), menuItem("&Save", 102, MF_GRAYED), menuSeparator(),
                            popupMenu("&Recent", {menuItem("none", 113), menuItem("none", 114)}),
                            menuItem("E&xit", 109)}),
        popupMenu("&View", {menuItem("&Grid", 201, MF_CHECKED), menuItem("&Hidden", 202)}, MF_GRAYED),
        menuItem("&Help", 300)}});
}};

// The flags decide how `item` is read: as a command id with MF_BYCOMMAND or as an index with
// MF_BYPOSITION. The buffer holds 127 characters and the terminator.
std::string itemText(HMENU menu, UINT item, UINT flags) {
  char buf[128];
  GetMenuStringA(menu, item, buf, sizeof buf, flags);
  return buf;
}

TEST(MenuTest, LoadedTemplateHasItsPopupsSeparatorsAndStates) {
  // The template is registered as "MenuProbe", so this load also shows that the name is matched
  // without regard to case.
  HMENU bar = LoadMenuA(nullptr, "menuprobe");
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetMenuItemCount(bar), 3);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(file);
  // The separator and the Recent pop-up count as one entry each; the two items inside Recent do
  // not count.
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_EQ(GetMenuItemID(file, 3), 0xFFFFFFFFu);  // a pop-up has no command id
  EXPECT_EQ(GetMenuItemID(bar, 2), 300u);
  // Help is a plain command on the bar, so it has no pop-up to return.
  EXPECT_EQ(GetSubMenu(bar, 2), nullptr);
  EXPECT_EQ(itemText(bar, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(itemText(bar, 114, MF_BYCOMMAND), "none");  // found inside File > Recent
  EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
  // The search by command starts at the bar and goes down into File, so callers need not know
  // which pop-up holds an id.
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(bar, 201, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // A pop-up item reports its item count in the high byte.
  UINT viewState = GetMenuState(bar, 1, MF_BYPOSITION);
  // View holds two items, so the state is 0x200 plus the flags in the low byte.
  EXPECT_EQ(viewState >> 8, 2u);
  EXPECT_TRUE(viewState & MF_POPUP);
  EXPECT_TRUE(viewState & MF_GRAYED);
  // The not-found value has every bit set, so masking it with any flag would look like a match;
  // compare it whole before testing bits.
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(LoadMenuA(nullptr, "NoSuchMenu"), nullptr);
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));  // pop-ups go with their menu
  // A destroyed handle gives -1, which differs from the 0 of an empty menu.
  EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST(MenuTest, ModifyMenuByCommandReplacesTheText) {
  HMENU bar = LoadMenuA(nullptr, "MenuProbe");
  HMENU file = GetSubMenu(bar, 0);
  // Item 114 is not in File itself but in its Recent pop-up, so the change has to reach nested
  // menus as well.
  EXPECT_TRUE(ModifyMenuA(file, 114, MF_BYCOMMAND | MF_STRING, 114, "/data/project.hif"));
  EXPECT_EQ(itemText(bar, 114, MF_BYCOMMAND), "/data/project.hif");
  EXPECT_EQ(itemText(GetSubMenu(file, 3), 1, MF_BYPOSITION), "/data/project.hif");
  EXPECT_EQ(itemText(bar, 113, MF_BYCOMMAND), "none");
  EXPECT_FALSE(ModifyMenuA(file, 999, MF_BYCOMMAND | MF_STRING, 999, "x"));

  // Text longer than the buffer is cut; a NULL buffer asks for the length.
  char small[5];
  // The returned length leaves out the terminator: a 5-byte buffer takes 4 characters and the
  // closing zero.
  EXPECT_EQ(GetMenuStringA(bar, 114, small, sizeof small, MF_BYCOMMAND), 4);
  EXPECT_STREQ(small, "/dat");
  EXPECT_EQ(GetMenuStringA(bar, 114, nullptr, 0, MF_BYCOMMAND), 17);
  DestroyMenu(bar);
}

TEST(MenuTest, CheckAndEnableReturnThePreviousState) {
  HMENU bar = LoadMenuA(nullptr, "MenuProbe");
  // The return value is the state before the call. Item 201 starts checked, so unchecking it
  // returns MF_CHECKED and checking it again returns MF_UNCHECKED.
  EXPECT_EQ(CheckMenuItem(bar, 201, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(bar, 201, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  // Graying sets MF_GRAYED alone; the mask includes MF_DISABLED to catch an implementation that
  // sets both.
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), static_cast<UINT>(MF_GRAYED));
  // Position 1 on the bar is the View pop-up, so graying works on pop-up entries too.
  EXPECT_EQ(EnableMenuItem(bar, 1, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND), -1);
  DestroyMenu(bar);
}

TEST(MenuTest, InsertDeleteAndRemoveItems) {
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 1, "one");
  AppendMenuA(popup, MF_STRING, 3, "three");
  // With MF_BYCOMMAND the second argument names the item to insert before, while the later 2 is
  // the new item's own id.
  EXPECT_TRUE(InsertMenuA(popup, 3, MF_BYCOMMAND | MF_STRING, 2, "two"));  // before the item with id 3
  EXPECT_TRUE(InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 0, "zero"));
  EXPECT_TRUE(InsertMenuA(popup, 0xFFFFFFFFu, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));  // appended
  std::vector<std::string> texts;
  for (int i = 0; i < GetMenuItemCount(popup); ++i)
    texts.push_back(itemText(popup, static_cast<UINT>(i), MF_BYPOSITION));
  // The separator was given no text and reads back as an empty string.
  EXPECT_EQ(texts, (std::vector<std::string>{"zero", "one", "two", "three", ""}));

  HMENU sub = CreatePopupMenu();
  HMENU kept = CreatePopupMenu();
  AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
  AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(kept), "kept");
  // Five items stand at 0 to 4, so "sub" is at 5 and "kept" at 6. Deleting 5 moves "kept" down to
  // 5, which is why the next call uses the same position.
  EXPECT_TRUE(DeleteMenu(popup, 5, MF_BYPOSITION));  // destroys its pop-up
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_TRUE(RemoveMenu(popup, 5, MF_BYPOSITION));  // keeps it
  EXPECT_TRUE(IsMenu(kept));
  EXPECT_TRUE(DeleteMenu(popup, 2, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(popup, 2, MF_BYCOMMAND));
  // Seven entries less the deleted pop-up, the removed pop-up and the item with id 2 leave four.
  EXPECT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_FALSE(AppendMenuA(reinterpret_cast<HMENU>(0x1234), MF_STRING, 1, "x"));
  DestroyMenu(popup);
  // RemoveMenu detached this pop-up, so destroying the parent did not take it along and the test
  // must free it itself.
  DestroyMenu(kept);
  EXPECT_FALSE(DestroyMenu(popup));
}

// Tests that need a window and a record of its messages use the dialog fixture; the plain menu
// tests above do without it.
class MenuWindowTest : public DialogTest {};

TEST_F(MenuWindowTest, MenuBarOfAWindow) {
  HMENU bar = LoadMenuA(nullptr, "MenuProbe");
  HWND frame = CreateWindowExA(0, "DialogTestHost", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar,
                               nullptr, nullptr);
  EXPECT_EQ(GetMenu(frame), bar);
  RECT withMenu;
  GetClientRect(frame, &withMenu);
  HMENU other = CreateMenu();
  // Replacing a window's menu does not destroy the old one, so both `bar` and `other` are still
  // owned by the test and are destroyed below.
  EXPECT_TRUE(SetMenu(frame, other));
  EXPECT_EQ(GetMenu(frame), other);
  EXPECT_TRUE(SetMenu(frame, nullptr));
  RECT without;
  GetClientRect(frame, &without);
  // The window keeps its size, so removing the bar gives the client area exactly one menu row
  // more.
  EXPECT_EQ(without.bottom - withMenu.bottom, GetSystemMetrics(SM_CYMENU));
  EXPECT_TRUE(DrawMenuBar(frame));
  DestroyMenu(bar);
  DestroyMenu(other);

  // A window's menu bar goes with the window.
  HMENU kept = CreateMenu();
  EXPECT_TRUE(SetMenu(frame, kept));
  EXPECT_TRUE(DestroyWindow(frame));
  EXPECT_FALSE(IsMenu(kept));
}

TEST_F(MenuWindowTest, ChoosingAMenuItemInitialisesThePopupsAndPostsTheCommand) {
  HMENU bar = LoadMenuA(nullptr, "MenuProbe");
  HWND frame = CreateWindowExA(0, "DialogTestHost", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar,
                               nullptr, nullptr);
  // Drops the messages recorded while the window was created, so that the counts below cover only
  // the choice.
  calls().clear();
  EXPECT_TRUE(platform::chooseMenuItem(frame, 114));
  auto popups = callsOf(WM_INITMENUPOPUP);
  ASSERT_EQ(popups.size(), 2u);  // File, then File > Recent
  EXPECT_EQ(reinterpret_cast<HMENU>(popups[0].wParam), GetSubMenu(bar, 0));
  EXPECT_EQ(reinterpret_cast<HMENU>(popups[1].wParam), GetSubMenu(GetSubMenu(bar, 0), 3));
  // The low word of lParam is the pop-up's position in its parent, and Recent is at 3 in File.
  EXPECT_EQ(LOWORD(popups[1].lParam), 3);
  EXPECT_EQ(callsOf(WM_INITMENU).size(), 1u);
  EXPECT_TRUE(callsOf(WM_COMMAND).empty());  // posted, not sent
  pump();
  auto commands = callsOf(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // A zero high word and a zero lParam mark the command as coming from a menu, not from an
  // accelerator or a control.
  EXPECT_EQ(commands[0].wParam, MAKEWPARAM(114, 0));
  EXPECT_EQ(commands[0].lParam, 0);

  // Item 202 is itself enabled; it is refused because the View pop-up that leads to it is grayed.
  struct Refused {
    const char* why;
    UINT id;
  } refused[] = {{"grayed item", 102}, {"item in a grayed pop-up", 202}, {"no such item", 999}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    calls().clear();
    EXPECT_FALSE(platform::chooseMenuItem(frame, r.id));
    pump();
    EXPECT_TRUE(callsOf(WM_COMMAND).empty());
    // A refusal comes before the menu is opened at all, so the window does not even see
    // WM_INITMENU.
    EXPECT_TRUE(callsOf(WM_INITMENU).empty());
  }
  EXPECT_FALSE(platform::chooseMenuItem(host(), 101));  // a window without a menu
}

}  // namespace
