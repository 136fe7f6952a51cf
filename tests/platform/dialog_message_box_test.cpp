// Message boxes: answered by the test's answerer, or shown as a window whose modal loop a
// person (here: the message filter hook) operates with the keyboard. Beeps are logged.

#include "dialog_fixture.h"
#include "platform/gdi_debug.h"

using namespace dlgtest;

namespace {

class MessageBoxTest : public DialogTest {};

TEST_F(MessageBoxTest, AnswererGetsTheRequestAndItsAnswerIsReturned) {
  HWND owner = host();
  std::vector<platform::MessageBoxRequest> asked;
  platform::setMessageBoxAnswerer([&](const platform::MessageBoxRequest& r) {
    asked.push_back(r);
    return IDNO;
  });
  EXPECT_EQ(MessageBoxA(owner, "Last chance to save data !\n\nDO YOU WISH TO EXIT ?", "OV Message",
                        MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "no caption", nullptr, MB_OK), IDNO);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].owner, owner);
  EXPECT_EQ(asked[0].text, "Last chance to save data !\n\nDO YOU WISH TO EXIT ?");
  EXPECT_EQ(asked[0].caption, "OV Message");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(asked[1].owner, nullptr);
  EXPECT_EQ(asked[1].caption, "Error");  // the default caption
}

// Keys the "person" presses once the box is up; the hook records the filter codes it sees.
std::vector<UINT> gKeys;
std::vector<int> gCodes;
HWND gOwner = nullptr;
bool gOwnerDisabled = false;
std::string gCaptionSeen;

LRESULT CALLBACK personAtTheBox(int code, WPARAM wParam, LPARAM lParam) {
  gCodes.push_back(code);
  HWND box = FindWindowA("#32770", nullptr);
  if (code == MSGF_MESSAGEBOX && box && IsWindowVisible(box) && !gKeys.empty()) {
    gOwnerDisabled = gOwner && !IsWindowEnabled(gOwner);
    char caption[64] = "";
    GetWindowTextA(box, caption, sizeof caption);
    gCaptionSeen = caption;
    for (UINT vk : gKeys) PostMessageA(box, WM_KEYDOWN, vk, 0);
    gKeys.clear();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MessageBoxTest, ShownBoxIsOperatedThroughItsModalLoop) {
  struct Case {
    const char* name;
    UINT flags;
    std::vector<UINT> keys;
    int expected;
  } cases[] = {
      {"Enter presses the second default button", MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, {VK_RETURN}, IDNO},
      {"Enter presses the first button", MB_YESNO | MB_ICONWARNING, {VK_RETURN}, IDYES},
      {"Escape cancels", MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {"Escape on a lone OK is OK", MB_OK | MB_ICONINFORMATION, {VK_ESCAPE}, IDOK},
      {"Escape without Cancel is ignored", MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES},
  };
  gOwner = host();
  hook(personAtTheBox);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalWatchdog watchdog;
    gKeys = c.keys;
    gCodes.clear();
    gOwnerDisabled = false;
    PostMessageA(gOwner, WM_NULL, 0, 0);  // something for the loop to see first
    EXPECT_EQ(MessageBoxA(gOwner, "Screen Copied", "OV Message", c.flags), c.expected);
    EXPECT_TRUE(gOwnerDisabled);
    EXPECT_TRUE(IsWindowEnabled(gOwner));
    EXPECT_EQ(gCaptionSeen, "OV Message");
    EXPECT_EQ(std::count(gCodes.begin(), gCodes.end(), MSGF_DIALOGBOX), 0);
    EXPECT_GT(std::count(gCodes.begin(), gCodes.end(), MSGF_MESSAGEBOX), 0);
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);  // the box is gone
  }
}

// The caption a box with a short text draws on its title bar, once shown.
std::string gTitleDrawn;
int gTitleRoom = 0;  // from the drawn title's last pixel to the box's right edge
int gClientWidth = 0;

LRESULT CALLBACK lookAtTheTitle(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = FindWindowA("#32770", nullptr);
  if (code == MSGF_MESSAGEBOX && box && IsWindowVisible(box) && gClientWidth == 0) {
    platform::clearRecordedTexts();
    RedrawWindow(box, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    for (const platform::TextRecord& t : platform::recordedTexts(box))
      if (t.wholeWindow) gTitleDrawn = t.text, gTitleRoom = t.ink.right;
    RECT client{}, outer{};
    GetClientRect(box, &client);
    GetWindowRect(box, &outer);
    gClientWidth = client.right;
    gTitleRoom = (outer.right - outer.left) - gTitleRoom;
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A box is as wide as its caption needs, however short its text: the whole caption is drawn, with
// room left for a title bar's buttons beside it.
TEST_F(MessageBoxTest, AShortTextLeavesTheCaptionWhole) {
  hook(lookAtTheTitle);
  for (const char* caption : {"OV Message", "Orvanta Measurement Settings Are Not Saved"}) {
    SCOPED_TRACE(caption);
    ModalWatchdog watchdog;
    gTitleDrawn.clear();
    gClientWidth = 0;
    PostMessageA(host(), WM_NULL, 0, 0);
    EXPECT_EQ(MessageBoxA(host(), "Failed", caption, MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(gTitleDrawn, caption);
    EXPECT_GE(gTitleRoom, 3 * GetSystemMetrics(SM_CYCAPTION)) << "client width " << gClientWidth;
  }
}

TEST_F(MessageBoxTest, BeepsAreLogged) {
  platform::clearBeepLog();
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(0xFFFFFFFF);
  EXPECT_EQ(platform::beepLog(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFF}));
  platform::clearBeepLog();
  EXPECT_TRUE(platform::beepLog().empty());
}

}  // namespace
