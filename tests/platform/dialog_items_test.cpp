// Controls of a dialog: creation at the converted template positions, lookup by id, texts,
// integers and check marks.

#include <climits>
#include <cstring>

#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

// Registers the dialog templates that the tests below open by name or number, then checks the
// controls made from them. Each test creates a fresh dialog owned by a host window, reaches
// controls by id, and compares positions, texts, numbers or check marks. Windows are left to the
// fixture's TearDown, which destroys the top-level ones.
const platform::ResourceRegistrar registrar{[] {
  // The order and ids of these items matter to the tests: id 20 occurs twice on purpose, the
  // page's tab order test starts from check box 30, and WS_GROUP on 41 alone makes 41 to 43 one
  // radio group.
  platform::registerDialogTemplate(
      {"ItemsProbe", "Items", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 0, 0, 0, 200, 100,
       "MS Shell Dlg", 8,
       {platform::editText(10, 10, 20, 40, 16), platform::ltext("first", 20, 60, 8, 40, 8),
        platform::ltext("second", 20, 60, 30, 40, 8), platform::checkBox("A", 30, 10, 50, 40, 10),
        platform::radioButton("R1", 41, 10, 65, 40, 10, WS_GROUP), platform::radioButton("R2", 42, 60, 65, 40, 10),
        platform::radioButton("R3", 43, 110, 65, 40, 10)}});
  platform::registerDialogTemplate({"SystemFontProbe", "System font", WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 50,
                                    nullptr, 0, {platform::pushButton("OK", IDOK, 4, 8, 40, 12)}});
  platform::registerDialogTemplate({MAKEINTRESOURCEA(300), "By number", WS_POPUP, 0, 0, 0, 50, 20, nullptr, 0, {}});
  platform::registerDialogTemplate({"PageProbe", "", WS_CHILD | DS_CONTROL | WS_VISIBLE, 0, 4, 6, 100, 50,
                                    "MS Shell Dlg", 8, {platform::editText(1, 2, 2, 40, 12)}});
}};

// TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; FALSE for other messages
// leaves them to default handling.
INT_PTR CALLBACK plainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class DialogItemsTest : public DialogTest {
 protected:
  HWND create() {
    HWND dlg = CreateDialogParamA(nullptr, "ItemsProbe", host(), plainProc, 0);
    EXPECT_TRUE(dlg);
    return dlg;
  }
  // Treats the screen rectangle as two corner points and maps both into the client area of dlg, so
  // the result can be compared with template units without the caption or frame.
  static RECT rectInDialog(HWND dlg, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

// "MS Shell Dlg" 8 pt has dialog base units of 6 x 13 pixels at 96 dpi: a horizontal unit is
// 6/4 px, a vertical one 13/8 px, rounded half away from zero.
TEST_F(DialogItemsTest, ControlsSitAtTheirTemplatePositionsInDialogUnits) {
  HWND dlg = create();
  RECT edit = rectInDialog(dlg, GetDlgItem(dlg, 10));
  EXPECT_EQ(edit.left, 15);    // 10 * 6 / 4
  EXPECT_EQ(edit.top, 33);     // 20 * 13 / 8 = 32.5
  EXPECT_EQ(edit.right, 75);   // + 40 * 6 / 4
  EXPECT_EQ(edit.bottom, 59);  // + 16 * 13 / 8

  // The template size is that of the client area; caption and frame come on top of it.
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, 300);   // 200 * 6 / 4
  EXPECT_EQ(client.bottom, 163);  // 100 * 13 / 8 = 162.5

  // The same edit box given as edges rather than position and size: right is 10 + 40 = 50 and
  // bottom 20 + 16 = 36, which maps to 58.5 and rounds to 59, as above.
  RECT du{10, 20, 50, 36};
  ASSERT_TRUE(MapDialogRect(dlg, &du));
  EXPECT_TRUE(EqualRect(&du, &edit));
  EXPECT_TRUE(IsWindowVisible(dlg));  // WS_VISIBLE in the template
  EXPECT_EQ(platform::dialogTemplateName(dlg), "ItemsProbe");
  EXPECT_EQ(platform::dialogTemplateName(GetDlgItem(dlg, 10)), "");
}

// Without a font the system font's base units apply: 8 x 16 pixels.
TEST_F(DialogItemsTest, TemplateWithoutFontUsesSystemFontUnits) {
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  HWND dlg = CreateDialogParamA(nullptr, "SystemFontProbe", host(), plainProc, 0);
  ASSERT_TRUE(dlg);
  RECT ok = rectInDialog(dlg, GetDlgItem(dlg, IDOK));
  // Left 4 * 8 / 4 = 8 and top 8 * 16 / 8 = 16; the width 40 gives 80 pixels and the height 12
  // gives 24, hence 88 and 40.
  RECT expected{8, 16, 88, 40};
  EXPECT_TRUE(EqualRect(&ok, &expected));
  EXPECT_EQ(SendMessageA(dlg, WM_GETFONT, 0, 0), 0);  // no WM_SETFONT without a template font
}

TEST_F(DialogItemsTest, ChildPageKeepsItsTemplatePositionInsideItsParent) {
  HWND dlg = create();
  // The dialog itself is the parent here, not a host window, so the page's position is measured
  // from the dialog's client area.
  HWND page = CreateDialogParamA(nullptr, "PageProbe", dlg, plainProc, 0);
  ASSERT_TRUE(page);
  EXPECT_EQ(GetParent(page), dlg);
  EXPECT_TRUE(GetWindowLongA(page, GWL_STYLE) & WS_CHILD);
  RECT r = rectInDialog(dlg, page);
  EXPECT_EQ(r.left, 6);   // 4 * 6 / 4
  EXPECT_EQ(r.top, 10);   // 6 * 13 / 8 = 9.75
  // Controls of a DS_CONTROL page take part in the tab order of the dialog around it.
  HWND inner = GetDlgItem(page, 1);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 30), FALSE), inner);  // radios without WS_TABSTOP
  // The page was created last, so the search wraps round to the first tab stop of the outer
  // dialog.
  EXPECT_EQ(GetNextDlgTabItem(dlg, inner, FALSE), GetDlgItem(dlg, 10));
}

TEST_F(DialogItemsTest, TemplatesCanBeNamedByNumber) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(300), host(), plainProc, 0);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(platform::dialogTemplateName(dlg), "#300");
  // No template has the number 301, so creation fails with null.
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(301), host(), plainProc, 0), nullptr);
}

TEST_F(DialogItemsTest, DuplicateIdsFindTheFirstCreatedControl) {
  HWND dlg = create();
  // Two statics share id 20; the text shows which of them the lookup returned.
  HWND first = GetDlgItem(dlg, 20);
  ASSERT_TRUE(first);
  EXPECT_EQ(text(first), "first");
  EXPECT_EQ(GetDlgItem(dlg, 999), nullptr);
  EXPECT_EQ(GetDlgItem(nullptr, 20), nullptr);
}

TEST_F(DialogItemsTest, GetDlgItemTextCopiesAtMostOneLessThanTheCount) {
  // The count includes the terminating zero: 13 holds all twelve characters, 12 drops the last
  // one, and 1 leaves room for the terminator only.
  struct Case {
    int count;
    const char* expected;
  } cases[] = {{13, "123456789012"}, {12, "12345678901"}, {7, "123456"}, {2, "1"}, {1, ""}};
  HWND dlg = create();
  ASSERT_TRUE(SetDlgItemTextA(dlg, 10, "123456789012"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    char buf[32];
    // The filler makes a write just past the count visible; the buffer is larger than the biggest
    // count, so buf[c.count] stays in range.
    std::fill(std::begin(buf), std::end(buf), 'x');
    UINT n = GetDlgItemTextA(dlg, 10, buf, c.count);
    EXPECT_STREQ(buf, c.expected);
    EXPECT_EQ(n, std::strlen(c.expected));
    EXPECT_EQ(buf[c.count], 'x');  // nothing written past the count
  }
  // An unknown id still empties the buffer, so the caller does not read old contents.
  char buf[8] = "junk";
  EXPECT_EQ(GetDlgItemTextA(dlg, 999, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(DialogItemsTest, DlgItemIntParsesDecimalText) {
  // The limits depend on isSigned: 4294967295 is the largest unsigned value and one more fails,
  // while 2147483648 is already too big when signed. A failure returns 0, so only the translated
  // flag tells it from a real zero. Leading and trailing blanks are accepted, trailing letters are
  // not.
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  } cases[] = {
      {"42", FALSE, TRUE, 42},
      {"  -17 ", TRUE, TRUE, static_cast<UINT>(-17)},
      {"-17", FALSE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},
      {"2147483648", TRUE, FALSE, 0},
      {"-2147483648", TRUE, TRUE, static_cast<UINT>(INT_MIN)},
      {"12a", FALSE, FALSE, 0},
      {"", FALSE, FALSE, 0},
  };
  HWND dlg = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetDlgItemTextA(dlg, 10, c.text);
    // Starts as neither TRUE nor FALSE, so the comparison also proves that the call wrote the
    // flag.
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 10, &translated, c.isSigned), c.value);
    EXPECT_EQ(translated, c.translated);
  }
  // The same bits are written twice; the last argument alone decides between -5 and 2^32 - 5 =
  // 4294967291.
  SetDlgItemInt(dlg, 10, static_cast<UINT>(-5), TRUE);
  EXPECT_EQ(text(GetDlgItem(dlg, 10)), "-5");
  SetDlgItemInt(dlg, 10, static_cast<UINT>(-5), FALSE);
  EXPECT_EQ(text(GetDlgItem(dlg, 10)), "4294967291");
}

TEST_F(DialogItemsTest, CheckMarksByIdAndRadioGroups) {
  HWND dlg = create();
  EXPECT_TRUE(CheckDlgButton(dlg, 30, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 30), static_cast<UINT>(BST_CHECKED));
  CheckDlgButton(dlg, 30, BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 30), static_cast<UINT>(BST_UNCHECKED));

  CheckRadioButton(dlg, 41, 43, 42);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 41), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 42), 1u);
  // Choosing 43 must also clear 42, as the call sets one button and unchecks the rest of the range
  // 41 to 43.
  CheckRadioButton(dlg, 41, 43, 43);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 42), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 43), 1u);
  EXPECT_EQ(SendDlgItemMessageA(dlg, 43, BM_GETCHECK, 0, 0), BST_CHECKED);

  // A group moves with the arrows: R3 -> R1 (wraps inside the group, never to the check box).
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 43), FALSE), GetDlgItem(dlg, 41));
  // Going backwards from the first button wraps to the last one in the same way.
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 41), TRUE), GetDlgItem(dlg, 43));

  // A missing dialog is harmless.
  EXPECT_FALSE(CheckDlgButton(nullptr, 30, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(nullptr, 30), 0u);
  EXPECT_EQ(SendDlgItemMessageA(nullptr, 30, BM_GETCHECK, 0, 0), 0);
}

}  // namespace
