// Edits: text set by the program and typed by the user, the notifications of both, limits,
// selection, focus and the text read back through GetWindowText.
#include <cstring>

#include "controls_fixture.h"
#include "platform/gdi_debug.h"

namespace {

using ctltest::ControlsTest;
using ctltest::rec;

class EditTest : public ControlsTest {
 protected:
  HWND edit(DWORD style = ES_AUTOHSCROLL, int id = 10, RECT r = {10, 10, 200, 32}) {
    return make("edit", "", WS_BORDER | style, r, id);
  }
};

TEST_F(EditTest, SetWindowTextSendsUpdateThenChangeBeforeReturning) {
  HWND e = edit();
  ASSERT_TRUE(SetWindowTextA(e, "1.25"));
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(rec().notes.back().from, e);
  EXPECT_EQ(text(e), "1.25");
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), FALSE) << "text set by the program is not a modification";
  // The same text again still reports a change.
  rec().notes.clear();
  SetWindowTextA(e, "1.25");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // A multi-line edit does not report text set by the program.
  HWND m = edit(ES_MULTILINE, 11, {10, 40, 200, 100});
  SetWindowTextA(m, "a\r\nb");
  EXPECT_TRUE(rec().commands(11).empty());
  EXPECT_EQ(SendMessageA(m, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(m, EM_LINEINDEX, 1, 0), 3);
  EXPECT_EQ(SendMessageA(m, EM_LINELENGTH, 3, 0), 1);
}

TEST_F(EditTest, CreationTextIsThereWithoutNotifications) {
  HWND e = make("edit", "start", WS_BORDER, {10, 10, 200, 32}, 12);
  EXPECT_EQ(text(e), "start");
  EXPECT_EQ(GetWindowTextLengthA(e), 5);
  EXPECT_TRUE(rec().commands(12).empty());
}

TEST_F(EditTest, GetWindowTextTruncatesToTheBufferIncludingTheNul) {
  HWND e = edit();
  SetWindowTextA(e, "123456789012");
  struct Case {
    int size;
    int expectedCount;
    const char* expected;
  } cases[] = {{10, 9, "123456789"}, {8, 7, "1234567"}, {1, 0, ""}, {13, 12, "123456789012"}, {100, 12, "123456789012"}};
  for (const Case& c : cases) {
    char buf[128];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(GetWindowTextA(e, buf, c.size), c.expectedCount) << c.size;
    EXPECT_STREQ(buf, c.expected) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
  }
  char buf[4] = "abc";
  EXPECT_EQ(SendMessageA(e, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
  EXPECT_STREQ(buf, "abc");
}

TEST_F(EditTest, TypingInsertsAtTheCaretAndNotifiesEachChange) {
  HWND e = edit();
  SetFocus(e);
  rec().notes.clear();
  type("12");
  EXPECT_EQ(text(e), "12");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), TRUE);
  key(VK_HOME);
  type("0");
  EXPECT_EQ(text(e), "012");
  key(VK_RIGHT);
  type("\b");  // backspace removes the character before the caret
  EXPECT_EQ(text(e), "02");
  key(VK_END);
  key(VK_LEFT);
  key(VK_DELETE);
  EXPECT_EQ(text(e), "0");
  // Typing replaces the selection.
  SendMessageA(e, EM_SETSEL, 0, -1);
  type("7");
  EXPECT_EQ(text(e), "7");
}

TEST_F(EditTest, StylesFilterWhatCanBeTyped) {
  struct Case {
    DWORD style;
    const char* typed;
    const char* result;
  } cases[] = {
      {ES_NUMBER, "4a2-", "42"},
      {ES_READONLY, "abc", ""},
      {ES_UPPERCASE, "abC", "ABC"},
      {ES_LOWERCASE, "AbC", "abc"},
      {0, "a\tb\rc", "abc"},  // a single-line edit takes no tab or line break
  };
  int id = 20;
  for (const Case& c : cases) {
    HWND e = edit(ES_AUTOHSCROLL | c.style, ++id);
    SetFocus(e);
    type(c.typed);
    EXPECT_EQ(text(e), c.result) << "style " << c.style;
    DestroyWindow(e);
  }
  HWND m = edit(ES_MULTILINE | ES_WANTRETURN, 30, {10, 10, 200, 100});
  SetFocus(m);
  type("a\rb");
  EXPECT_EQ(text(m), "a\r\nb");
  EXPECT_EQ(SendMessageA(m, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(EditTest, TextLimitStopsTypingWithMaxText) {
  HWND e = edit();
  SendMessageA(e, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
  SetFocus(e);
  rec().notes.clear();
  type("1234");
  EXPECT_EQ(text(e), "123");
  std::vector<int> codes = rec().commands(10);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), EN_MAXTEXT);
  // The program may still set a longer text.
  SetWindowTextA(e, "123456");
  EXPECT_EQ(text(e), "123456");
  // EM_REPLACESEL is held to the limit too.
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abcdef"));
  EXPECT_EQ(text(e), "abc");
}

TEST_F(EditTest, WithoutAutoScrollTypingStopsAtTheRightEdge) {
  HWND e = edit(0, 40, {10, 10, 50, 32});
  SetFocus(e);
  type("WWWWWWWWWWWWWWWWWWWW");
  int n = GetWindowTextLengthA(e);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 20);
  EXPECT_EQ(rec().commands(40).back(), EN_MAXTEXT);
  HWND wide = edit(ES_AUTOHSCROLL, 41, {10, 40, 50, 62});
  SetFocus(wide);
  type("WWWWWWWWWWWWWWWWWWWW");
  EXPECT_EQ(GetWindowTextLengthA(wide), 20);
}

TEST_F(EditTest, SelectionMessages) {
  HWND e = edit();
  SetWindowTextA(e, "abcdef");
  DWORD a = 99, b = 99;
  SendMessageA(e, EM_SETSEL, 1, 4);
  LRESULT r = SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 4u);
  EXPECT_EQ(r, MAKELRESULT(1, 4));
  SendMessageA(e, EM_SETSEL, 4, 1);  // reversed: reported in order
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 4u);
  SendMessageA(e, EM_SETSEL, 2, 100);  // clamped to the text
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 6u);
  rec().notes.clear();
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("xy"));
  EXPECT_EQ(text(e), "xy");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text(e), "abcdef");
}

TEST_F(EditTest, FocusChangesNotifyBothEdits) {
  HWND e1 = edit(ES_AUTOHSCROLL, 1, {10, 10, 100, 30});
  HWND e2 = edit(ES_AUTOHSCROLL, 2, {10, 40, 100, 60});
  SetFocus(e1);
  SetFocus(e2);
  std::vector<std::pair<int, int>> seen;
  for (const auto& n : rec().of(WM_COMMAND)) seen.emplace_back(n.id, n.code);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, EN_SETFOCUS}, {1, EN_KILLFOCUS}, {2, EN_SETFOCUS}}));
  EXPECT_EQ(SendMessageA(e1, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(EditTest, ClickPlacesTheCaretAndTakesTheFocus) {
  HWND e = edit();
  SetWindowTextA(e, "abcdef");
  click(e, 1, 5);
  EXPECT_EQ(GetFocus(), e);
  DWORD a = 99, b = 99;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  click(e, 180, 5);  // beyond the end of the text
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 6u);
}

TEST_F(EditTest, ReadOnlyEditPaintsWithTheStaticColourAndShowsItsText) {
  HWND e = edit(ES_READONLY);
  UINT asked = 0;
  rec().answer = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT) asked = msg;
    return false;
  };
  SetWindowTextA(e, "MMMM");
  UpdateWindow(e);
  EXPECT_EQ(asked, static_cast<UINT>(WM_CTLCOLORSTATIC));
  SendMessageA(e, EM_SETREADONLY, FALSE, 0);
  InvalidateRect(e, nullptr, TRUE);
  UpdateWindow(e);
  EXPECT_EQ(asked, static_cast<UINT>(WM_CTLCOLOREDIT));
  rec().answer = nullptr;
  EXPECT_EQ(pixel(e, 150, 10), GetSysColor(COLOR_WINDOW));
  int dark = 0;
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 16; ++y)
      if (GetRValue(pixel(e, x, y)) < 80) ++dark;
  EXPECT_GT(dark, 20) << "the text is drawn";
}


TEST_F(EditTest, PasswordEditShowsStarsButKeepsItsText) {
  HWND e = make("edit", "", WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, {10, 10, 200, 32}, 50);
  SetWindowTextA(e, "secret");
  EXPECT_EQ(text(e), "secret");
  EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  InvalidateRect(e, nullptr, TRUE);
  UpdateWindow(e);
  std::vector<std::string> drawn;
  for (const auto& t : platform::recordedTexts(e)) drawn.push_back(t.text);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), "******");
  for (const std::string& s : drawn) EXPECT_EQ(s.find("secret"), std::string::npos);
}


TEST_F(EditTest, CopyCutAndPasteGoThroughTheClipboard) {
  HWND a = make("edit", "", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 200, 32}, 1);
  HWND b = make("edit", "", WS_BORDER | ES_AUTOHSCROLL, {10, 40, 200, 62}, 2);
  SetWindowTextA(a, "12.5 dB");
  SendMessageA(a, EM_SETSEL, 0, 4);
  SendMessageA(a, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE mem = GetClipboardData(CF_TEXT);
  ASSERT_NE(mem, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(mem)), "12.5");
  GlobalUnlock(mem);
  CloseClipboard();
  rec().notes.clear();
  SetFocus(b);
  type("\x16");  // Ctrl+V
  EXPECT_EQ(text(b), "12.5");
  std::vector<int> codes = rec().commands(2);
  EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  SendMessageA(a, EM_SETSEL, 4, -1);
  SendMessageA(a, WM_CUT, 0, 0);
  EXPECT_EQ(text(a), "12.5");
  SendMessageA(b, EM_SETSEL, 0, -1);
  SendMessageA(b, WM_PASTE, 0, 0);
  EXPECT_EQ(text(b), " dB");
}

}  // namespace
