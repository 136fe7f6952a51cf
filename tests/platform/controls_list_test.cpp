// List boxes and combo boxes: contents, sorting, selection and caret, notifications from the
// mouse, the keyboard and focus changes, and the drop-down list of a combo box.
#include <algorithm>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "internal/window_target.h"

namespace {

using ctltest::ControlsTest;
using ctltest::rec;

// Drives list boxes and combo boxes through window messages, injected mouse events and keys, then
// checks both the state they report and the WM_COMMAND codes the parent received. The recorder
// behind rec() is shared by all tests here: it keeps the notifications in order, and its answer
// hook lets a test look at a control, or reply for the parent, while a message is being delivered.
// Tests clear the notes between steps when an exact sequence matters, and move the virtual clock
// on so that two clicks do not join into a double click.
class ListTest : public ControlsTest {
 protected:
  // Border and vertical scroll bar are added to whatever style is passed, so a style of 0 gives a
  // list without LBS_NOTIFY. The id is what rec().commands() selects by, so two lists in one test
  // need different ids.
  HWND list(DWORD style = LBS_NOTIFY, int id = 809, RECT r = {10, 10, 160, 130}) {
    return make("listbox", "", WS_BORDER | WS_VSCROLL | style, r, id);
  }
  static int add(HWND h, const char* s) { return static_cast<int>(SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  static std::vector<std::string> items(HWND h) {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(h, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so items read through this helper must fit in 64 bytes
      // with their terminating null. The returned length is also checked against LB_GETTEXTLEN.
      char buf[64] = {};
      int len = static_cast<int>(SendMessageA(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf)));
      EXPECT_EQ(len, SendMessageA(h, LB_GETTEXTLEN, i, 0));
      out.emplace_back(buf);
    }
    return out;
  }
  static int itemHeight(HWND h) { return static_cast<int>(SendMessageA(h, LB_GETITEMHEIGHT, 0, 0)); }
};

// Digits compare as characters, not as numbers, so "100 %" goes before "30 %". Each returned index
// is the place at that moment: "50 %" lands between "100 %" and "80 %" at 1, then "30 %" takes 1
// and pushes it to 2. "Banana" follows "apple" because case is ignored; by byte value the capital
// would come first.
TEST_F(ListTest, SortedListOrdersCaseInsensitivelyByCharacter) {
  HWND h = list(LBS_NOTIFY | LBS_SORT);
  EXPECT_EQ(add(h, "80 %"), 0);
  EXPECT_EQ(add(h, "100 %"), 0);
  EXPECT_EQ(add(h, "50 %"), 1);
  EXPECT_EQ(add(h, "30 %"), 1);
  EXPECT_EQ(add(h, "apple"), 4);
  EXPECT_EQ(add(h, "Banana"), 5);
  EXPECT_EQ(add(h, "berry"), 6);
  EXPECT_EQ(items(h), (std::vector<std::string>{"100 %", "30 %", "50 %", "80 %", "apple", "Banana", "berry"}));
  // LB_INSERTSTRING puts the item where it is told, sorted or not.
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz")), 0);
  EXPECT_EQ(items(h).front(), "zzz");
  // Unsorted lists keep the order of addition.
  HWND u = list(LBS_NOTIFY, 810, {200, 10, 300, 100});
  add(u, "b");
  add(u, "a");
  EXPECT_EQ(items(u), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(rec().commands(809).empty()) << "filling a list notifies nothing";
}

TEST_F(ListTest, SetCurSelMovesTheCaretWithoutNotifying) {
  HWND h = list();
  for (const char* s : {"a", "b", "c", "d"}) add(h, s);
  // Adding items selects none of them, so a filled list still reports LB_ERR.
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 2);
  EXPECT_TRUE(rec().commands(809).empty());
  // The next focus notification sees the new caret.
  int caretAtFocus = -1;
  // SetFocus delivers LBN_SETFOCUS before it returns, so the caret is read in the middle of the
  // focus change, as a parent's handler would read it.
  rec().answer = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
    if (msg == WM_COMMAND && HIWORD(wParam) == LBN_SETFOCUS) caretAtFocus = static_cast<int>(SendMessageA(h, LB_GETCARETINDEX, 0, 0));
    return false;
  };
  SetFocus(h);
  EXPECT_EQ(caretAtFocus, 2);
  // The hook refers to local variables of this test, so it is removed before they go out of scope.
  rec().answer = nullptr;
  // Out of range and -1: LB_ERR; -1 clears the selection.
  EXPECT_EQ(SendMessageA(h, LB_SETCURSEL, 9, 0), LB_ERR);
  // Both failing calls return LB_ERR, so only reading the selection afterwards tells them apart:
  // index 9 leaves item 2 selected, -1 removes the selection.
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR);
}

// The selection is followed by item and not by index. Starting from a b c d with "c" at 2,
// deleting "a" moves it to 1, and inserting "x" at 1 moves it back to 2 in b x c d. Deleting index
// 2 then removes "c" itself, which leaves no selection. LB_DELETESTRING returns the number of
// items left.
TEST_F(ListTest, DeletingAndInsertingKeepTheSelectionOnItsItem) {
  HWND h = list();
  for (const char* s : {"a", "b", "c", "d"}) add(h, s);
  SendMessageA(h, LB_SETCURSEL, 2, 0);  // "c"
  EXPECT_EQ(SendMessageA(h, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("x")), 1);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_DELETESTRING, 2, 0), 3);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR) << "the selected item went away";
  // Errors.
  char buf[8];
  // Three items remain, so 3 is the first index out of range for deleting and reading.
  EXPECT_EQ(SendMessageA(h, LB_DELETESTRING, 3, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("y")), LB_ERR);
  // For LB_INSERTSTRING, -1 means the end and is no error, unlike in LB_GETTEXTLEN above. The new
  // item gets index 3.
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("end")), 3);
  EXPECT_EQ(SendMessageA(h, LB_RESETCONTENT, 0, 0), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), LB_ERR);
}

// LB_FINDSTRING matches the start of an item without regard to case, while LB_FINDSTRINGEXACT
// wants the whole text, also without regard to case. The index passed is the item before the first
// one looked at, so -1 starts at the top.
TEST_F(ListTest, FindAndSelectStrings) {
  HWND h = list();
  for (const char* s : {"Port 1", "Port 10", "port 2", "ALL"}) add(h, s);
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("port")), 0);
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("port")), 1) << "search starts after the index";
  // After index 2 comes "ALL", which does not match, so the search goes on from the top and finds
  // "Port 1" at 0.
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("port")), 0) << "and wraps around";
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PORT 2")), 2);
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Port")), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("al")), 3);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 3);
  // A search that fails leaves the earlier selection in place, so "ALL" stays selected.
  EXPECT_EQ(SendMessageA(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("none")), LB_ERR);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 3);
  SendMessageA(h, LB_SETITEMDATA, 1, 1234);
  EXPECT_EQ(SendMessageA(h, LB_GETITEMDATA, 1, 0), 1234);
  EXPECT_TRUE(rec().commands(809).empty());
}

TEST_F(ListTest, ClickSelectsTheItemUnderThePointer) {
  HWND h = list();
  for (const char* s : {"a", "b", "c", "d"}) add(h, s);
  int ih = itemHeight(h);
  ASSERT_GT(ih, 0);
  // The y value is the middle of the third row: with rows 16 high it is 40, and 40 / 16 gives
  // index 2.
  click(h, 20, ih * 2 + ih / 2);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 2);
  // The press brings the focus first and changes the selection after, and the parent hears of them
  // in that order.
  EXPECT_EQ(rec().commands(809), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
  RECT r{};
  // The item rectangle is in client coordinates and depends on the top item. Nothing has scrolled
  // here, so row 2 starts at two row heights.
  ASSERT_EQ(SendMessageA(h, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
  EXPECT_EQ(r.top, 2 * ih);
  EXPECT_EQ(r.bottom, 3 * ih);
  // A double click reports LBN_DBLCLK.
  rec().notes.clear();
  // Moves the clock on so that the next press is not paired with the click before it.
  platform::advanceVirtualClockMs(1000);
  doubleClick(h, 20, ih / 2);
  std::vector<int> codes = rec().commands(809);
  // Only the last code is compared, because the first click of the pair sends notifications of its
  // own.
  EXPECT_EQ(codes.back(), LBN_DBLCLK);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 0);
  // Arrow keys move the selection and notify.
  rec().notes.clear();
  // Keys go to the window with the focus, which the list has had since the first click. The double
  // click left row 0 selected, so Down leads to 1.
  key(VK_DOWN);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 1);
  EXPECT_EQ(rec().commands(809), std::vector<int>{LBN_SELCHANGE});
  key(VK_END);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 3);
}

TEST_F(ListTest, FocusIsReportedEvenWithoutNotifyButSelectionIsNot) {
  HWND quiet = list(0, 1, {10, 10, 160, 80});
  HWND other = list(LBS_NOTIFY, 2, {200, 10, 350, 80});
  add(quiet, "a");
  add(quiet, "b");
  // Two pixels below the first row's height lies inside the second row, so index 1 is selected.
  click(quiet, 10, itemHeight(quiet) + 2);
  EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 1);
  SetFocus(other);
  // The whole sequence is compared, so an LBN_SELCHANGE for the click would fail here even though
  // the selection did change.
  EXPECT_EQ(rec().commands(1), (std::vector<int>{LBN_SETFOCUS, LBN_KILLFOCUS}));
  EXPECT_EQ(rec().commands(2), std::vector<int>{LBN_SETFOCUS});
}

TEST_F(ListTest, ScrollingFollowsTheSelection) {
  HWND h = list(LBS_NOTIFY, 5, {10, 10, 160, 70});
  for (int i = 0; i < 30; ++i) add(h, ("item " + std::to_string(i)).c_str());
  // The border takes part of the 60 pixels and the last row may be cut off, so this is an
  // estimate. The check below allows one row of slack: with rows 16 high it gives 3, and a top
  // item from 17 to 20 passes.
  int rows = (60 - 0) / itemHeight(h);  // roughly what fits
  ASSERT_GT(rows, 0);
  SendMessageA(h, LB_SETCURSEL, 20, 0);
  int top = static_cast<int>(SendMessageA(h, LB_GETTOPINDEX, 0, 0));
  EXPECT_LE(top, 20);
  EXPECT_GT(top + rows + 1, 20);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), top) << "the list's scroll bar shows the top item";
  SendMessageA(h, LB_SETTOPINDEX, 0, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 0);
  // The same message that the list's own scroll bar sends, given directly; one line is one item.
  SendMessageA(h, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 1);
}

TEST_F(ListTest, SelectedItemIsPaintedHighlighted) {
  HWND h = list(LBS_NOTIFY, 6, {10, 10, 160, 130});
  add(h, "a");
  add(h, "b");
  int ih = itemHeight(h);
  // The point lies right of the one-letter text, so it shows the row's background. Sampling the
  // same point before and after the selection shows that LB_SETCURSEL leads to a repaint.
  EXPECT_EQ(pixel(h, 100, ih + ih / 2), GetSysColor(COLOR_WINDOW));
  SendMessageA(h, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(pixel(h, 100, ih + ih / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(pixel(h, 100, ih / 2), GetSysColor(COLOR_WINDOW));
}

// In this mode LB_SETSEL takes the on/off flag in wParam and the index in lParam. The selected set
// goes from {1, 3} to {3} after the click on "b", and to {0, 3} after the click on "a".
TEST_F(ListTest, MultipleSelectionTogglesItemsAndReportsThem) {
  HWND h = list(LBS_NOTIFY | LBS_MULTIPLESEL);
  for (const char* s : {"a", "b", "c", "d"}) add(h, s);
  EXPECT_EQ(SendMessageA(h, LB_SETCURSEL, 1, 0), LB_ERR) << "not for multiple selection";
  EXPECT_EQ(SendMessageA(h, LB_SETSEL, TRUE, 1), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_SETSEL, TRUE, 3), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_GETSELCOUNT, 0, 0), 2);
  int ih = itemHeight(h);
  click(h, 10, ih + ih / 2);  // toggles "b" off
  EXPECT_EQ(SendMessageA(h, LB_GETSEL, 1, 0), 0);
  EXPECT_EQ(rec().commands(809).back(), LBN_SELCHANGE);
  platform::advanceVirtualClockMs(1000);
  click(h, 10, ih / 2);  // toggles "a" on
  // The -1 entries cannot be mistaken for an index. wParam tells the list how many entries the
  // array can take, and the result is how many it wrote, in ascending order.
  int selected[4] = {-1, -1, -1, -1};
  EXPECT_EQ(SendMessageA(h, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[1], 3);
  EXPECT_EQ(SendMessageA(h, LB_GETCARETINDEX, 0, 0), 0);
  // With index -1, LB_SETSEL applies to every item at once.
  SendMessageA(h, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
  EXPECT_EQ(SendMessageA(h, LB_GETSELCOUNT, 0, 0), 0);
  // A single-selection list has no selection count.
  HWND single = list(LBS_NOTIFY, 811, {200, 10, 300, 100});
  EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ListTest, OwnerDrawnListMeasuresOnceAndDrawsEveryVisibleItem) {
  UINT asked = 0;
  // The hook has to be in place before the list is created, because a fixed-height owner-drawn
  // list asks for its row height during creation. Returning true with a result set answers the
  // message for the parent.
  rec().answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_MEASUREITEM) return false;
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    asked = mis->CtlType;
    mis->itemHeight = 20;
    result = TRUE;
    return true;
  };
  // Created with make and not list(), so there is no border and no scroll bar. The client area is
  // 100 high, which is room for five rows of 20, so all three items are visible.
  HWND h = make("listbox", "", LBS_OWNERDRAWFIXED | LBS_NOTIFY, {10, 10, 160, 110}, 12);
  EXPECT_EQ(asked, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(SendMessageA(h, LB_GETITEMHEIGHT, 0, 0), 20);
  // Without LBS_HASSTRINGS the added value is the item's data.
  for (LPARAM data : {111, 222, 333}) SendMessageA(h, LB_ADDSTRING, 0, data);
  EXPECT_EQ(SendMessageA(h, LB_GETITEMDATA, 1, 0), 222);
  // Such a list has no text to compare, so the search looks for an item whose data equals the
  // value: 333 is at index 2.
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRING, static_cast<WPARAM>(-1), 333), 2);
  SendMessageA(h, LB_SETCURSEL, 1, 0);
  // Only the drawing from here on is counted. UpdateWindow paints what is pending before it
  // returns, so the WM_DRAWITEM messages are complete when they are read.
  rec().notes.clear();
  UpdateWindow(h);
  std::vector<ctltest::Note> draws = rec().of(WM_DRAWITEM);
  // Stops the test here if the count is wrong, since the loop below indexes three entries.
  ASSERT_EQ(draws.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(draws[static_cast<size_t>(i)].ctlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(draws[static_cast<size_t>(i)].item, i);
    EXPECT_EQ((draws[static_cast<size_t>(i)].state & ODS_SELECTED) != 0, i == 1);
  }
  rec().answer = nullptr;
}

// ---------------------------------------------------------------------------------------------

class ComboTest : public ControlsTest {
 protected:
  // Virtual key code of F4, which opens the drop-down list from the keyboard.
  static constexpr UINT kF4 = 0x73;
  // The height of 190 covers the dropped list as well as the field. The four items have fixed
  // indices, "NONE" 0 to "ALL" 3, which the tests rely on.
  HWND combo(DWORD kind, int id = 5037) {
    HWND h = make("combobox", "", kind | WS_VSCROLL, {10, 10, 160, 200}, id);
    for (const char* s : {"NONE", "Port 1", "Port 2", "ALL"}) SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return h;
  }
};

TEST_F(ComboTest, SetCurSelShowsTheTextWithoutNotifying) {
  HWND h = combo(CBS_DROPDOWNLIST);
  EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text(h), "Port 2");
  EXPECT_TRUE(rec().commands(5037).empty());
  char buf[16] = {};
  // The result is the number of characters without the terminating null: 3 for "ALL" here, 6 for
  // "Port 1" below.
  EXPECT_EQ(SendMessageA(h, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_STREQ(buf, "ALL");
  EXPECT_EQ(SendMessageA(h, CB_GETLBTEXTLEN, 1, 0), 6);
  EXPECT_EQ(SendMessageA(h, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  // Unlike LB_SETCURSEL on a list box, an index out of range here also drops the current
  // selection, and the field becomes empty.
  EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(text(h), "");
  EXPECT_EQ(SendMessageA(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("port 1")), 1);
  // "A" is enough to match the start of "ALL". Selecting an item this way also puts its text in
  // the field.
  EXPECT_EQ(SendMessageA(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A")), 3);
  EXPECT_EQ(text(h), "ALL");
  // The window keeps the height of its selection field; the rest was the list's.
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_LT(r.bottom - r.top, 40);
}

// WS_VSCROLL on a combo box is its drop-down list's: the closed combo is drawn the same with or
// without it, and its open list shows a scroll bar once the items outrun it; without it the open
// list has none, its rows keep the whole width, and the keys still reach every item.
TEST_F(ComboTest, AVerticalScrollStyleBelongsToTheDroppedList) {
  // Both combos have the same size, so their pictures can be compared pixel by pixel.
  HWND plain = make("combobox", "", CBS_DROPDOWNLIST, {10, 10, 160, 200}, 5038);
  HWND scrolled = make("combobox", "", CBS_DROPDOWNLIST | WS_VSCROLL, {200, 10, 350, 200}, 5039);
  // Pending painting is finished first, otherwise the picture could show an older state. The
  // rectangle has the size of the whole window and not of its client area, so a scroll bar in the
  // frame would show up.
  const auto picture = [](HWND h) {
    UpdateWindow(h);
    RECT r{};
    GetWindowRect(h, &r);
    const RECT whole{0, 0, r.right - r.left, r.bottom - r.top};
    std::vector<uint32_t> pixels(static_cast<size_t>(whole.right) * whole.bottom);
    EXPECT_TRUE(platform::detail::composeWindowArea(h, true, whole, pixels.data()));
    return pixels;
  };
  for (HWND h : {plain, scrolled}) {
    for (const char* s : {"NONE", "Port 1", "Port 2", "Port 3", "Port 4", "Port 5", "Port 6", "Port 7", "Port 8",
                          "Port 9", "Port 10", "Port 11", "Port 12", "Port 13", "Port 14", "ALL"})
      SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Both fields must show the same text, "Port 2", or the comparison would fail for a reason
    // that has nothing to do with scroll bars.
    SendMessageA(h, CB_SETCURSEL, 2, 0);
  }
  const std::vector<uint32_t> shown = picture(scrolled);
  EXPECT_TRUE(shown == picture(plain)) << "the closed combo draws no scroll bar of its own";
  RECT window{}, client{};
  GetWindowRect(scrolled, &window);
  GetClientRect(scrolled, &client);
  // A scroll bar in the combo's own frame would make the client area narrower than the window.
  EXPECT_EQ(client.right, window.right - window.left);

  // Dropped lists are top-level windows, and more than one may exist while hidden, so the search
  // continues from each handle found until one is visible. The result is null when no list is
  // open.
  const auto droppedList = [] {  // the one open list
    HWND list = nullptr;
    while ((list = FindWindowExA(nullptr, list, "ComboLBox", nullptr)) != nullptr)
      if (IsWindowVisible(list)) return list;
    return list;
  };

  // Open, its list holds fewer rows than items: the list has the scroll bar, beside its rows.
  SendMessageA(scrolled, CB_SHOWDROPDOWN, TRUE, 0);
  pump();
  HWND list = droppedList();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL, 0);
  GetWindowRect(list, &window);
  GetClientRect(list, &client);
  // What is left for the rows is the window less a border on both sides and the bar. For a list
  // 150 wide with a border of 1 and a bar of 17, that is 131.
  const int rowsWidth = window.right - window.left - 2 * GetSystemMetrics(SM_CXBORDER) - GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(client.right, rowsWidth);
  SendMessageA(scrolled, CB_SHOWDROPDOWN, FALSE, 0);
  pump();
  EXPECT_TRUE(picture(scrolled) == shown) << "closed again, nothing of the list is left on the combo";

  // The keys sent further down go to the focused window, so this combo must have the focus before
  // its list is used.
  SetFocus(plain);
  SendMessageA(plain, CB_SHOWDROPDOWN, TRUE, 0);
  pump();
  list = droppedList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL, 0);
  GetWindowRect(list, &window);
  GetClientRect(list, &client);
  EXPECT_EQ(client.right, window.right - window.left - 2 * GetSystemMetrics(SM_CXBORDER));
  // Thirteen steps lead from index 2 to 15, the last of the 16 items.
  for (int row = 2; row < 15; ++row) key(VK_DOWN);  // past the rows the list shows
  key(VK_RETURN);
  EXPECT_FALSE(SendMessageA(plain, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(plain, CB_GETCURSEL, 0, 0), 15);
}

// The open list takes the keys of a list: Home and End reach the rows it does not show, Page Down
// and Page Up move by the rows it shows less one, and Return takes the highlighted row.
TEST_F(ComboTest, TheDroppedListTakesHomeEndAndPageKeys) {
  HWND h = make("combobox", "", CBS_DROPDOWNLIST, {10, 10, 160, 120}, 5040);
  for (int i = 0; i < 18; ++i) {
    const std::string item = "Item " + std::to_string(i);
    SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SetFocus(h);
  SendMessageA(h, CB_SETCURSEL, 3, 0);
  SendMessageA(h, CB_SHOWDROPDOWN, TRUE, 0);
  pump();
  HWND list = nullptr;
  // The loop ends at the first visible list or at null when there is none; the assertion after it
  // tells the two apart.
  while ((list = FindWindowExA(nullptr, list, "ComboLBox", nullptr)) != nullptr && !IsWindowVisible(list)) {
  }
  ASSERT_NE(list, nullptr);
  RECT client{};
  GetClientRect(list, &client);
  // The division counts whole rows only. The row height is asked from the combo, and the client
  // area from its list.
  const int rows = client.bottom / static_cast<int>(SendMessageA(h, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(rows, 2);
  ASSERT_LT(rows, 18) << "the list must show fewer rows than it holds";
  // One row stays in view from one page to the next, so five visible rows give a step of 4.
  const int page = rows - 1;

  struct Case {
    const char* name;
    std::vector<UINT> keys;
    int chosen;
  };
  // Every case starts at item 3. With a page of 4, two steps down reach 11 and one up returns to
  // 7. With a page of 8, two steps would reach 19, so they stop at 17 and one up gives 9; this is
  // why the limit is applied before the page is taken off.
  const Case cases[] = {
      {"End", {VK_END}, 17},
      {"Home", {VK_HOME}, 0},
      {"Page Down", {VK_NEXT}, 3 + page},
      {"Page Down twice, then Page Up", {VK_NEXT, VK_NEXT, VK_PRIOR}, std::min(17, 3 + 2 * page) - page},
      {"Page Down past the end", {VK_END, VK_NEXT}, 17},
      {"Page Up past the start", {VK_HOME, VK_PRIOR}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has chosen another item and closed the list, so both are set up again. In
    // the first round the list is still open from the measuring above.
    SendMessageA(h, CB_SETCURSEL, 3, 0);
    SendMessageA(h, CB_SHOWDROPDOWN, TRUE, 0);
    pump();
    for (UINT vk : c.keys) key(vk);
    EXPECT_TRUE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0)) << "the keys leave the list open";
    key(VK_RETURN);
    EXPECT_FALSE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), c.chosen);
  }
}

TEST_F(ComboTest, ChoosingFromTheDroppedListNotifiesInOrder) {
  HWND h = combo(CBS_DROPDOWNLIST);
  RECT c{};
  GetClientRect(h, &c);
  // Five pixels from the right edge lies on the drop-down arrow.
  click(h, c.right - 5, c.bottom / 2);
  EXPECT_TRUE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(rec().commands(5037), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
  rec().notes.clear();
  // The list lies under the field: its third row is "Port 2".
  RECT wr{};
  GetWindowRect(h, &wr);
  int ih = static_cast<int>(SendMessageA(h, CB_GETITEMHEIGHT, 0, 0));
  // injectMouse gets screen coordinates, so the point is built from the window rectangle. One
  // pixel is for the list's border, then come two whole rows and half of the third: with rows 16
  // high, 41 pixels below the field.
  POINT p{wr.left + 20, wr.bottom + 1 + 2 * ih + ih / 2};
  platform::injectMouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  pump();
  platform::injectMouse(WM_LBUTTONUP, p, 0);
  pump();
  EXPECT_FALSE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text(h), "Port 2");
  // The change of selection is reported while the list is still open; the end of the choice and
  // the closing follow.
  EXPECT_EQ(rec().commands(5037), (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboTest, ClickOutsideTheDroppedListCancels) {
  HWND h = combo(CBS_DROPDOWNLIST);
  SendMessageA(h, CB_SETCURSEL, 1, 0);
  SendMessageA(h, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  // Removes CBN_DROPDOWN and whatever came before it, so that only the codes of the cancelled
  // choice are compared.
  rec().notes.clear();
  mouse(WM_LBUTTONDOWN, parent, 500, 300, MK_LBUTTON);
  mouse(WM_LBUTTONUP, parent, 500, 300, 0);
  EXPECT_FALSE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(rec().commands(5037), (std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboTest, KeysChangeTheSelectionOfAClosedList) {
  HWND h = combo(CBS_DROPDOWNLIST);
  SetFocus(h);
  rec().notes.clear();
  key(VK_DOWN);
  // With nothing selected yet, the first Down picks the first item and does not skip it.
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 0);
  key(VK_DOWN);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(rec().commands(5037), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));
}

TEST_F(ComboTest, DropDownComboEditsItsTextAndReportsEditChanges) {
  HWND h = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  SendMessageA(h, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(text(h), "ALL");
  EXPECT_TRUE(rec().commands(5037).empty()) << "the combo's own text change is not an edit change";
  SetFocus(h);
  EXPECT_NE(GetFocus(), h) << "the edit inside takes the focus";
  EXPECT_EQ(GetParent(GetFocus()), h);
  EXPECT_EQ(rec().commands(5037), std::vector<int>{CBN_SETFOCUS});
  rec().notes.clear();
  // 0 and -1 select the whole text, so the first typed character replaces "ALL".
  SendMessageA(GetFocus(), EM_SETSEL, 0, -1);
  type("440");
  EXPECT_EQ(text(h), "440");
  // Each typed character sends CBN_EDITUPDATE and then CBN_EDITCHANGE, so three characters give
  // three pairs.
  EXPECT_EQ(rec().commands(5037),
            (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 3) << "typing does not change the list selection";
  // The limit counts the text already there: "440" has room for one more character, so "1" is
  // taken and "2" is dropped.
  SendMessageA(h, CB_LIMITTEXT, 4, 0);
  type("12");
  EXPECT_EQ(text(h), "4401");
  // Up and Down in the edit choose list items.
  rec().notes.clear();
  // Up starts from the list selection, still 3, and not from the typed text. The chosen item
  // replaces that text without an edit change being reported.
  key(VK_UP);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text(h), "Port 2");
  EXPECT_EQ(rec().commands(5037), std::vector<int>{CBN_SELCHANGE});
  key(kF4);
  EXPECT_TRUE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  key(VK_ESCAPE);
  EXPECT_FALSE(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0));
  rec().notes.clear();
  // The focus leaves the edit inside, but the parent hears of it from the combo, once. The list
  // was already closed, so no other code comes with it.
  SetFocus(parent);
  EXPECT_EQ(rec().commands(5037), std::vector<int>{CBN_KILLFOCUS});
}

}  // namespace
