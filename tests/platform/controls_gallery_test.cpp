// Every control painted together, as a person would see them: written as a PNG for a look,
// and checked for GDI objects left behind by painting.
#include <vector>

#include "controls_fixture.h"
#include "internal/window_target.h"
#include "platform/gdi_debug.h"
#include "platform/png.h"
#include "testkit/testkit.h"

namespace {

using ctltest::ControlsTest;

// Fills the parent window with one example of each control kind it uses, puts several into a
// checked, selected or scrolled state, and lets everything paint once. The live GDI object count
// taken at that point must be unchanged after three more full repaints. The same windows are then
// composed into one pixel buffer, which is saved as a PNG and sampled at two rows of the list box.
// The order matters: focus, queued messages and the first painting come before the count, so
// objects made during setup do not look like leaks.
class GalleryTest : public ControlsTest {};

TEST_F(GalleryTest, AllControlsPaintWithoutLeakingGdiObjects) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Gives each control the same stock font; the FALSE in WM_SETFONT asks for no redraw at that
  // moment. The font is a stock object, so the test does not delete it.
  auto add = [&](const char* cls, const char* text, DWORD style, RECT r, int id, DWORD ex = 0) {
    HWND h = make(cls, text, style, r, id, ex);
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
  };
  add("button", "Front Left", BS_PUSHBUTTON, {16, 24, 100, 47}, 1);
  add("button", "Default", BS_DEFPUSHBUTTON, {108, 24, 192, 47}, 2);
  HWND check = add("button", "Show Nodes", BS_CHECKBOX, {16, 56, 140, 72}, 3);
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  add("button", "Show Raster", BS_AUTOCHECKBOX, {150, 56, 290, 72}, 4);
  HWND radio = add("button", "Time", BS_AUTORADIOBUTTON | WS_GROUP, {16, 80, 100, 96}, 5);
  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  add("button", "Gain", BS_AUTORADIOBUTTON, {108, 80, 200, 96}, 6);
  add("static", "Lt=21.22", SS_LEFT, {16, 104, 100, 120}, 50);
  add("static", "", SS_ETCHEDFRAME, {108, 104, 200, 140}, 51);
  add("static", "Centre", SS_CENTER | SS_SUNKEN, {208, 104, 290, 120}, 52);
  // Created after its contents, so it lies below them.
  add("button", "Frequency Response Plots", BS_GROUPBOX, {8, 4, 300, 150}, 20);
  HWND edit = add("edit", "440", WS_BORDER | ES_AUTOHSCROLL, {16, 160, 120, 180}, 5038, WS_EX_CLIENTEDGE);
  SendMessageA(edit, EM_SETSEL, 0, 2);
  HWND combo = add("combobox", "", CBS_DROPDOWNLIST, {130, 160, 290, 300}, 5037);
  for (const char* s : {"NONE", "Port 1", "ALL"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  HWND list = add("listbox", "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, {16, 190, 160, 280}, 809);
  // The string built for each row is a temporary that lives until SendMessageA has returned, which
  // is why it can be passed without a named variable.
  for (int i = 0; i < 12; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((std::to_string(i * 10) + " %").c_str()));
  SendMessageA(list, LB_SETCURSEL, 2, 0);
  HWND bar = add("scrollbar", "", SBS_HORZ, {16, 290, 290, 307}, 5020);
  SetScrollRange(bar, SB_CTL, 0, 66, FALSE);
  SetScrollPos(bar, SB_CTL, 20, TRUE);
  HWND tab = add(WC_TABCONTROLA, "", 0, {310, 4, 620, 150}, 7);
  for (const char* s : {"MLS", "Processing"}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(s);
    // Index 9 is larger than the number of tabs at each step, so no insertion asks for a place in
    // front of an existing tab.
    SendMessageA(tab, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
  }
  HWND view = add(WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS, {310, 160, 620, 300}, 2000, WS_EX_CLIENTEDGE);
  SendMessageA(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (auto [title, cx] : {std::pair<const char*, int>{"Title", 150}, {"Length", 70}, {"Size", 70}}) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>(title);
    col.cx = cx;
    SendMessageA(view, LVM_INSERTCOLUMNA, 9, reinterpret_cast<LPARAM>(&col));
  }
  for (int i = 0; i < 4; ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    // The view holds no text for these rows and asks its parent for it with LVN_GETDISPINFO when
    // it draws, so painting also runs through that notification.
    item.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMA sel{};
  // Only the bits in stateMask are changed. LVS_SHOWSELALWAYS keeps the row marked although the
  // focus goes to the edit next.
  sel.state = sel.stateMask = LVIS_SELECTED;
  SendMessageA(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
  // An edit without ES_NOHIDESEL shows its selection only while it has the focus, so this makes
  // the selected "44" of "440" visible in the picture.
  SetFocus(edit);
  pump();
  UpdateWindow(parent);

  int before = platform::liveGdiObjects();
  for (int round = 0; round < 3; ++round) {
    // RDW_UPDATENOW paints before the call returns. With three rounds, one object lost per round
    // would put the count three above the starting value.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
  }
  EXPECT_EQ(platform::liveGdiObjects(), before);

  RECT client{};
  GetClientRect(parent, &client);
  // The client rectangle starts at 0,0, so right and bottom are its width and height. The cast
  // comes first so that the product is computed as size_t.
  std::vector<uint32_t> pixels(static_cast<size_t>(client.right) * client.bottom);
  ASSERT_TRUE(platform::detail::composeWindowArea(parent, false, client, pixels.data()));
  std::string path = (testkit::pictureFolder() / "controls_gallery.png").string();
  EXPECT_TRUE(platform::writePng(path.c_str(), client.right, client.bottom, pixels.data()));
  // The selected list box row and the selected list view row show the highlight colour.
  auto at = [&](HWND h, int x, int y) {
    POINT p{x, y};
    // The buffer covers the parent's client area row by row, so a control's own coordinates must
    // be mapped to the parent before indexing with y * width + x.
    MapWindowPoints(h, parent, &p, 1);
    return platform::detail::colorrefFromPixel(pixels[static_cast<size_t>(p.y) * client.right + p.x]);
  };
  int ih = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  // Row 2 was selected above, and this is its middle: with rows 16 high, y is 40. At x 100 the
  // sample lies right of the short text, on plain background.
  EXPECT_EQ(at(list, 100, 2 * ih + ih / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(at(list, 100, ih / 2), GetSysColor(COLOR_WINDOW));
}

}  // namespace
