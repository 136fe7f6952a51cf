// The common controls: tab control and report list view, and their WM_NOTIFY traffic.
#include <algorithm>
#include <set>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::Note;
using ctltest::rec;

// Checks the tab control and the report list view by message, click and key, together with the
// WM_NOTIFY messages their parent receives. tabs and playlist first register the control classes,
// then create and fill a control; the other helpers turn an item index into a point, a text or a
// state. playlist must run before the list helpers, since they work on the view it stores. rec()
// keeps the notifications in order of arrival and can also supply the parent's reply through
// onNotify, so tests clear it before the step they want to observe.
class TabTest : public ControlsTest {
 protected:
  // Inserts each name at the next free index and expects that index back, so the tabs keep the
  // order of the list. The const_cast only satisfies the structure's type: an insert reads the
  // text.
  HWND tabs(std::initializer_list<const char*> names, int id = 7) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    HWND h = make(WC_TABCONTROLA, "", WS_TABSTOP, {10, 10, 300, 200}, id);
    int i = 0;
    for (const char* n : names) {
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(n);
      EXPECT_EQ(SendMessageA(h, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item)), i);
      ++i;
    }
    return h;
  }
  // Middle of the tab's rectangle as the control reports it, so clicks do not depend on how wide
  // the font makes a tab.
  static POINT centre(HWND h, int i) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(h, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(TabTest, ItemsAndSilentSelection) {
  HWND h = tabs({"MLS", "Processing"});
  EXPECT_EQ(SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 0) << "the first tab is selected";
  EXPECT_EQ(SendMessageA(h, TCM_SETCURSEL, 1, 0), 0) << "returns the previous selection";
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 1);
  // Index 5 is past the two tabs: the result is -1 and tab 1 stays selected.
  EXPECT_EQ(SendMessageA(h, TCM_SETCURSEL, 5, 0), -1);
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(rec().of(WM_NOTIFY).empty()) << "TCM_SETCURSEL raises no notification";
  char buf[32] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = sizeof(buf);
  ASSERT_TRUE(SendMessageA(h, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(buf, "Processing");
  // Tabs sit side by side in the order inserted.
  RECT a{}, b{};
  SendMessageA(h, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
  SendMessageA(h, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a.right, b.left);
  // The page area lies below the tabs, and the adjustment goes both ways.
  RECT page{0, 0, 290, 190};
  SendMessageA(h, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  EXPECT_GE(page.top, a.bottom);
  // TRUE converts a page area back to the control rectangle around it, which must give the
  // starting values again.
  SendMessageA(h, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&page));
  EXPECT_EQ(page.top, 0);
  EXPECT_EQ(page.right, 290);
  EXPECT_TRUE(SendMessageA(h, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 0) << "the selected tab moved down with the deletion";
  EXPECT_TRUE(SendMessageA(h, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(TabTest, ClickAsksThenChanges) {
  HWND h = tabs({"MLS", "Processing", "Third"}, 8);
  POINT p = centre(h, 2);
  click(h, p.x, p.y);
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 2);
  std::vector<Note> notes = rec().of(WM_NOTIFY);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0].code, static_cast<int>(TCN_SELCHANGING));
  EXPECT_EQ(notes[1].code, static_cast<int>(TCN_SELCHANGE));
  EXPECT_EQ(notes[1].from, h);
  EXPECT_EQ(notes[1].id, 8);
  // A nonzero answer to TCN_SELCHANGING keeps the current tab.
  rec().notes.clear();
  // The result is 1 for TCN_SELCHANGING and 0 for other codes; returning true makes it the
  // parent's reply.
  rec().onNotify = [](NMHDR* hdr, LRESULT& result) {
    result = hdr->code == TCN_SELCHANGING;
    return true;
  };
  p = centre(h, 0);
  platform::advanceVirtualClockMs(1000);
  click(h, p.x, p.y);
  EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 2);
  std::vector<int> codes = rec().notifyCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<int>(TCN_SELCHANGING)), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), static_cast<int>(TCN_SELCHANGE)), codes.end());
  // Clicking the tab that is already selected changes nothing.
  rec().onNotify = nullptr;
  rec().notes.clear();
  p = centre(h, 2);
  platform::advanceVirtualClockMs(1000);
  click(h, p.x, p.y);
  codes = rec().notifyCodes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), static_cast<int>(TCN_SELCHANGE)), codes.end());
}

// ---------------------------------------------------------------------------------------------

class ListViewTest : public ControlsTest {
 protected:
  HWND view = nullptr;
  static constexpr int kId = 2000;

  // Builds a six-column list. With callback on, the rows hold no title and the control asks the
  // parent when it needs one; otherwise they hold "song 0", "song 1" and so on. A failed ASSERT
  // here returns from this helper alone, not from the test, and leaves view null.
  void playlist(int rows, bool callback = true, DWORD style = 0) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    view = make(WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | style, {2, 2, 602, 302}, kId, WS_EX_CLIENTEDGE);
    SendMessageA(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const std::pair<const char*, int> columns[] = {{"Title", 250}, {"Length", 70}, {"Size", 70},
                                                   {"Type", 100}, {"Bit Rate", 80}, {"Location", 600}};
    int c = 0;
    for (auto [title, width] : columns) {
      LVCOLUMNA col{};
      col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      col.fmt = LVCFMT_LEFT;
      col.cx = width;
      col.pszText = const_cast<char*>(title);
      // Ties column c to subitem c, so the column numbers in the tests are subitem numbers too.
      col.iSubItem = c;
      EXPECT_EQ(SendMessageA(view, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col)), c);
      ++c;
    }
    for (int i = 0; i < rows; ++i) {
      // t ends with each pass; the control keeps its own copy, which itemText reads back later.
      std::string t = "song " + std::to_string(i);
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = callback ? LPSTR_TEXTCALLBACKA : t.data();
      EXPECT_EQ(SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    // The first paint already sends requests to the parent, so it has to happen before the notes
    // are cleared.
    pump();
    rec().notes.clear();
  }
  // Reads a cell into a 64-byte buffer, which bounds the text to 63 characters. A cell without
  // stored text makes the control ask the parent during this call.
  std::string itemText(int i, int sub) {
    char buf[64] = {};
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buf;
    item.cchTextMax = sizeof(buf);
    SendMessageA(view, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    return buf;
  }
  // The search begins after start, so -1 covers the list from row 0, and -1 comes back when no
  // further row is selected.
  int nextSelected(int start = -1) { return ListView_GetNextItem(view, start, LVNI_SELECTED); }
  // r.left carries the LVIR_ code in and the rectangle's edge out. The point lies 300 pixels in,
  // past the 250-pixel title column, so a click there selects the row only because of
  // LVS_EX_FULLROWSELECT.
  POINT rowPoint(int i) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    EXPECT_TRUE(SendMessageA(view, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return POINT{r.left + 300, (r.top + r.bottom) / 2};
  }
  // mask names the bits to change and state gives their new values; bits outside mask stay as they
  // are.
  void setState(int i, UINT state, UINT mask) { ListView_SetItemState(view, i, state, mask); }
};

TEST_F(ListViewTest, CallbackTextsAreAskedFromTheParent) {
  playlist(3);
  EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(itemText(1, 4), "row 1 col 4");
  std::vector<Note> asks = rec().of(WM_NOTIFY);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].code, static_cast<int>(LVN_GETDISPINFOA));
  EXPECT_EQ(asks[0].item, 1);
  EXPECT_EQ(asks[0].subItem, 4);
  EXPECT_EQ(asks[0].from, view);
  EXPECT_EQ(asks[0].id, kId);
  // Painting asks for every cell it shows.
  rec().notes.clear();
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
  std::set<std::pair<int, int>> cells;
  for (const Note& n : rec().of(WM_NOTIFY))
    if (n.code == static_cast<int>(LVN_GETDISPINFOA)) cells.insert({n.item, n.subItem});
  // The first four columns end at 250 + 70 + 70 + 100 = 490 pixels, inside the 600-pixel view.
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(cells.count({i, s})) << i << "," << s;
  // A stored text is answered without the parent, and can be replaced.
  LVITEMA set{};
  set.iSubItem = 2;
  set.pszText = const_cast<char*>("4.1 MB");
  EXPECT_TRUE(SendMessageA(view, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&set)));
  rec().notes.clear();
  EXPECT_EQ(itemText(0, 2), "4.1 MB");
  EXPECT_TRUE(rec().of(WM_NOTIFY).empty());
}

TEST_F(ListViewTest, ClickSelectsOneRowAndReportsIt) {
  playlist(5);
  POINT p = rowPoint(3);
  click(view, p.x, p.y);
  EXPECT_EQ(nextSelected(), 3);
  EXPECT_EQ(nextSelected(3), -1);
  EXPECT_EQ(SendMessageA(view, LVM_GETITEMSTATE, 3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  std::vector<Note> clicks;
  bool changedBeforeClick = false;
  for (const Note& n : rec().of(WM_NOTIFY)) {
    if (n.code == static_cast<int>(NM_CLICK)) clicks.push_back(n);
    // Counts only while no NM_CLICK has been collected, so it proves the order of the two
    // notifications.
    if (n.code == static_cast<int>(LVN_ITEMCHANGED) && n.item == 3 && clicks.empty()) changedBeforeClick = true;
  }
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 3);
  EXPECT_EQ(clicks[0].from, view);
  EXPECT_TRUE(changedBeforeClick) << "the selection has changed when NM_CLICK comes";
  // Another row replaces the selection.
  platform::advanceVirtualClockMs(1000);
  p = rowPoint(1);
  click(view, p.x, p.y);
  EXPECT_EQ(nextSelected(), 1);
  EXPECT_EQ(nextSelected(1), -1);
  // Below the last row: nothing selected, NM_CLICK for no item.
  rec().notes.clear();
  platform::advanceVirtualClockMs(1000);
  // The five rows end above y = 250, so the point falls on empty space.
  click(view, 100, 250);
  EXPECT_EQ(nextSelected(), -1);
  clicks.clear();
  for (const Note& n : rec().of(WM_NOTIFY))
    if (n.code == static_cast<int>(NM_CLICK)) clicks.push_back(n);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, -1);
}

TEST_F(ListViewTest, KeysAndControlClicksMoveTheSelection) {
  playlist(4, false);
  POINT p = rowPoint(0);
  click(view, p.x, p.y);
  rec().notes.clear();
  key(VK_DOWN);
  EXPECT_EQ(nextSelected(), 1);
  EXPECT_EQ(nextSelected(1), -1);
  EXPECT_EQ(SendMessageA(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  bool reported = false;
  for (const Note& n : rec().of(WM_NOTIFY))
    if (n.code == static_cast<int>(LVN_ITEMCHANGED) && n.item == 1 && (n.state & LVIS_SELECTED)) reported = true;
  EXPECT_TRUE(reported);
  // Ctrl+click adds a row to the selection.
  platform::advanceVirtualClockMs(1000);
  p = rowPoint(3);
  // Press and release are sent separately so that both can carry MK_CONTROL.
  mouse(WM_LBUTTONDOWN, view, p.x, p.y, MK_LBUTTON | MK_CONTROL);
  mouse(WM_LBUTTONUP, view, p.x, p.y, MK_CONTROL);
  EXPECT_EQ(SendMessageA(view, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_EQ(nextSelected(1), 3);
}

TEST_F(ListViewTest, ItemStatesByMessage) {
  playlist(4, false);
  setState(-1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(SendMessageA(view, LVM_GETSELECTEDCOUNT, 0, 0), 4) << "item -1 means every item";
  std::vector<int> all;
  // Each row found is the start of the next search, and -1 ends the loop.
  for (int i = nextSelected(); i >= 0; i = nextSelected(i)) all.push_back(i);
  EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3}));
  setState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(nextSelected(), -1);
  setState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(nextSelected(), 2);
  // Focus moves from row 2 to row 0 while the selection stays on row 2, which is why row 1 is
  // selected after row 0 is deleted below.
  setState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(SendMessageA(view, LVM_GETITEMSTATE, 2, LVIS_FOCUSED), 0) << "one item has the focus";
  EXPECT_EQ(SendMessageA(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
  EXPECT_EQ(SendMessageA(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_ALL), 0);
  // LVNI_ALL accepts any row, but none follows row 3, the last of four.
  EXPECT_EQ(SendMessageA(view, LVM_GETNEXTITEM, 3, LVNI_ALL), -1);
  EXPECT_EQ(itemText(2, 0), "song 2");
  EXPECT_TRUE(SendMessageA(view, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(nextSelected(), 1) << "the selected item moved up";
  EXPECT_TRUE(SendMessageA(view, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(nextSelected(), -1);
}

TEST_F(ListViewTest, EnsureVisibleScrollsLongLists) {
  playlist(100, false);
  EXPECT_EQ(SendMessageA(view, LVM_GETTOPINDEX, 0, 0), 0);
  int perPage = static_cast<int>(SendMessageA(view, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(perPage, 3);
  // FALSE asks for the row to be wholly visible, so 60 must lie between top and top + perPage - 1.
  EXPECT_TRUE(SendMessageA(view, LVM_ENSUREVISIBLE, 60, FALSE));
  int top = static_cast<int>(SendMessageA(view, LVM_GETTOPINDEX, 0, 0));
  EXPECT_LE(top, 60);
  EXPECT_GT(top + perPage, 60);
  EXPECT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL) << "a long list shows its scroll bar";
  EXPECT_EQ(GetScrollPos(view, SB_VERT), top);
  // Columns wider than the view: a horizontal bar whose page is the client width left over
  // by the vertical bar.
  EXPECT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_HSCROLL);
  RECT client{};
  GetClientRect(view, &client);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(view, SB_HORZ, &si));
  // nMax is the last position, not the count: the widths add up to 1170, giving 1169.
  EXPECT_EQ(si.nMax, 250 + 70 + 70 + 100 + 80 + 600 - 1);
  EXPECT_EQ(static_cast<LONG>(si.nPage), client.right);
}

TEST_F(ListViewTest, PaintsHeaderRowsAndSelection) {
  playlist(3);
  RECT r{};
  r.left = LVIR_BOUNDS;
  SendMessageA(view, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(pixel(view, 300, 2), GetSysColor(COLOR_BTNFACE)) << "header";
  EXPECT_EQ(pixel(view, 300, (r.top + r.bottom) / 2), GetSysColor(COLOR_WINDOW));
  setState(1, LVIS_SELECTED, LVIS_SELECTED);
  // With the focus the selected row has the highlight colour; without it LVS_SHOWSELALWAYS keeps
  // it marked, in the button face colour.
  SetFocus(view);
  EXPECT_EQ(pixel(view, 300, (r.top + r.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT)) << "full-row selection";
  SetFocus(parent);
  EXPECT_EQ(pixel(view, 300, (r.top + r.bottom) / 2), GetSysColor(COLOR_BTNFACE)) << "shown while unfocused";
}

}  // namespace
