// "EnterInputPort": the port shown at opening, the range check with the previous port restored,
// the duplicate warning, the entries that change nothing, and Cancel, Escape and the close box.
#include <cmath>

#include "component_dialog_fixture.h"
#include "resources/network_dialogs.h"

namespace {

using dialogtest::ComponentDialog;
using dialogtest::kInputPortDialog;

using namespace input_port_dialog;

constexpr const char* kDuplicate = "WARNING! This INPUT Port Number Is Already Allocated";
constexpr const char* kRange = "INPUT Port Is Out Of Range (1....9)\n\nPort 9 is a Phantom Port used for QLM";

class InputPortDialog : public ComponentDialog {
 protected:
  void SetUp() override
  {
    ComponentDialog::SetUp();
    slot().inputPort = 3.0f;
    slot().inputNet = 7.0f;
  }
};

TEST_F(InputPortDialog, ShowsPortAndNodeAtOpening)
{
  slot().inputPort = 2.6f;
  HWND dialog = open(kInputPortDialog);
  EXPECT_EQ(ui.text(dialog), "Enter Sound Card INPUT Port");
  EXPECT_EQ(ui.text(dialog, kPortEdit), "3");
  EXPECT_EQ(ui.text(dialog, kNodeText), "[Node 7]");
  EXPECT_EQ(ui.text(dialog, kPortLabel), "Port");
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(dialogtest::gDialogResult, IDOK);
  EXPECT_EQ(slot().inputPort, 2.6f) << "an unchanged text changes nothing";
}

// Each entry while port 3 is shown; nine stored channels hold port 0 in every slot (the reset
// value), so 0 is always a duplicate. Parsing takes plain decimal numbers only: "nan" and "inf"
// read as 0, and a fifth character is never read.
TEST_F(InputPortDialog, EntriesAreCheckedAgainstOneToNine)
{
  struct Case {
    const char* typed;
    std::vector<const char*> boxes;
    bool accepted;
    float port;  // after the Done
  };
  const Case cases[] = {
      {"9", {}, true, 9.0f},                      // the phantom port
      {"1", {}, true, 1.0f},
      {"4.5", {}, true, 4.5f},                    // another integer part: taken as typed
      {"3.7", {}, true, 3.0f},                    // same integer part: nothing changes
      {" +5", {}, true, 5.0f},
      {"10", {kRange}, false, 3.0f},
      {"0", {kDuplicate, kRange}, false, 3.0f},
      {"-5", {kRange}, false, 3.0f},
      {"12345", {kRange}, false, 3.0f},           // read as 1234
      {"0.5", {kRange}, false, 3.0f},
      {"nan", {kDuplicate, kRange}, false, 3.0f},
      {"inf", {kDuplicate, kRange}, false, 3.0f},
      {"0x9", {kDuplicate, kRange}, false, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    slot().inputPort = 3.0f;
    HWND dialog = open(kInputPortDialog);
    type(dialog, kPortEdit, c.typed);
    pressExpecting(dialog, IDOK, c.boxes);
    EXPECT_EQ(isOpen(), !c.accepted);
    EXPECT_EQ(slot().inputPort, c.port);
    if (!c.accepted) {
      EXPECT_EQ(ui.text(dialog, kPortEdit), "3") << "the previous port is shown again";
      press(dialog, IDCANCEL);
    }
  }
}

TEST_F(InputPortDialog, PortOfAnotherChannelIsWarnedAndTaken)
{
  gChannelNetworks[5]->values[0].inputPort = 6.0f;
  HWND dialog = open(kInputPortDialog);
  type(dialog, kPortEdit, "6");
  pressExpecting(dialog, IDOK, {kDuplicate});
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(slot().inputPort, 6.0f);
}

// Cancel, Escape and the close box all leave the port it had at opening, also after a refused
// entry and after a changed one.
TEST_F(InputPortDialog, CancelEscapeAndCloseBoxKeepThePort)
{
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    HWND dialog = open(kInputPortDialog);
    type(dialog, kPortEdit, "12");
    ui.expectMessageBox(IDOK, kRange);
    press(dialog, IDOK);
    type(dialog, kPortEdit, "7");
    if (way == 0) press(dialog, IDCANCEL);
    if (way == 1) ui.key(VK_ESCAPE);
    if (way == 2) ui.post(dialog, WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(dialogtest::gDialogResult, IDCANCEL);
    EXPECT_EQ(slot().inputPort, 3.0f);
  }
}

}  // namespace
