// Modal and modeless dialogs: the modal loop, EndDialog, the dialog keys, WM_CLOSE, focus at
// creation and the message filter hook.

#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

// Runs dialogs built from two registered templates and checks how they end, where keys and focus
// go, and what happens to the owner window meanwhile. DialogBoxParamA returns only when its loop
// ends, so the modal tests arrange their input beforehand: a dialog procedure, owner window or
// hook posts messages that the loop then works off. The modeless tests need no loop; they build
// messages by hand and pass them to IsDialogMessageA. Dialog procedures share file-level variables
// with the tests and partly log to calls(), so both must be reset before the step that is checked.
const platform::ResourceRegistrar registrar{[] {
  // The tab and key tests depend on this order: 101, 102, 103, IDOK, IDCANCEL, with the static 100
  // in front as no tab stop. ES_WANTRETURN keeps Enter inside 102, while in 101 Enter goes on to
  // the default button.
  platform::registerDialogTemplate(
      {"ModalProbe", "Modal probe", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 10, 10, 180, 80,
       "MS Shell Dlg", 8,
       {platform::ltext("Value:", 100, 7, 9, 40, 8), platform::editText(101, 50, 7, 60, 12),
        platform::editText(102, 50, 25, 60, 40, ES_MULTILINE | ES_WANTRETURN),
        platform::pushButton("Apply", 103, 7, 60, 50, 14), platform::defPushButton("OK", IDOK, 65, 60, 50, 14),
        platform::pushButton("Cancel", IDCANCEL, 123, 60, 50, 14)}});
  // The label stands directly before edit 201, which is how its mnemonic finds the edit. WS_GROUP
  // on 202 opens the radio group and 203 follows without it, so Down from 202 lands on 203.
  platform::registerDialogTemplate(
      {"KeysProbe", "Keys", WS_POPUP | WS_CAPTION, 0, 10, 10, 180, 60, "MS Shell Dlg", 8,
       {platform::ltext("&Value:", -1, 7, 9, 40, 8), platform::editText(201, 50, 7, 60, 12),
        platform::autoRadioButton("&Left", 202, 7, 25, 40, 10, WS_GROUP | WS_TABSTOP),
        platform::autoRadioButton("&Right", 203, 50, 25, 40, 10), platform::pushButton("&Apply", 204, 7, 40, 50, 14),
        platform::defPushButton("OK", IDOK, 65, 40, 50, 14)}});
}};

// Stored at WM_INITDIALOG, because a modal call does not give its handle back. It keeps the old
// value after the dialog is gone, which lets tests check that IsWindow has become false.
HWND gDialog = nullptr;
// Must be set before the dialog opens, since clockDrivingProc starts the timer on it during
// WM_INITDIALOG.
HWND gTimerWindow = nullptr;
int gTicks = 0;
// Starts as true, so a test expecting false also fails when no tick ever took a sample.
bool gOwnerEnabledDuringLoop = true;
// The answer recordingProc gives to WM_CLOSE: true stops the default handling, false lets it turn
// the close into a Cancel command.
bool gHandleClose = false;
// True leaves the first focus to the dialog manager; false makes recordingProc focus OK itself and
// keep it there.
bool gInitReturnsTrue = true;

// Logs a message before answering it and does not end the dialog on any command. A modeless dialog
// therefore survives IDOK and IDCANCEL, and one dialog can serve several cases.
INT_PTR CALLBACK recordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  calls().push_back({hDlg, msg, wParam, lParam});
  switch (msg) {
    case WM_INITDIALOG:
      gDialog = hDlg;
      if (!gInitReturnsTrue) SetFocus(GetDlgItem(hDlg, IDOK));
      return gInitReturnsTrue;
    case WM_CLOSE:
      return gHandleClose;
    case WM_COMMAND:
      return TRUE;
    default:
      return FALSE;
  }
}

// Ends itself with the id of the first button command (controls' other notifications pass).
INT_PTR CALLBACK endOnCommandProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  calls().push_back({hDlg, msg, wParam, lParam});
  if (msg == WM_INITDIALOG) {
    gDialog = hDlg;
    // lParam packs a key press: control id in the high word, virtual key in the low word. (101 <<
    // 16) | VK_RETURN is 0x65000D, which posts key 0x0D to control 101. Posting leaves the key in
    // the queue until the modal loop fetches it and the dialog manager sees it; a direct send
    // would bypass both. Zero means no key.
    if (lParam) PostMessageA(GetDlgItem(hDlg, static_cast<int>(lParam >> 16)), WM_KEYDOWN, lParam & 0xFFFF, 0);
    return TRUE;
  }
  // BN_CLICKED is 0, so the commands that Enter and Escape produce pass this test as well as real
  // clicks, while edit notifications have a non-zero high word.
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(hDlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// The virtual clock moves 100 ms each time the dialog sees WM_APP; the timer of another window
// posts WM_APP again until its third tick, which ends the dialog with 42.
INT_PTR CALLBACK clockDrivingProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    gDialog = hDlg;
    SetTimer(gTimerWindow, 7, 100, nullptr);
    // Starts the chain; without this first WM_APP the virtual clock would not move and no tick
    // would come.
    PostMessageA(hDlg, WM_APP, 0, 0);
    return TRUE;
  }
  if (msg == WM_APP) {
    // One step equals the timer's period, so one WM_APP makes one tick due.
    platform::advanceVirtualClockMs(100);
    return TRUE;
  }
  return FALSE;
}

// Answers the ticks of timer 7 and samples whether its own window is enabled while the loop runs.
// Ticks 1 and 2 post WM_APP to bring on the next tick; tick 3 ends the dialog from outside the
// dialog's own procedure.
LRESULT CALLBACK timerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == 7) {
    ++gTicks;
    gOwnerEnabledDuringLoop = IsWindowEnabled(hwnd);
    if (gTicks == 3)
      EndDialog(gDialog, 42);
    else
      PostMessageA(gDialog, WM_APP, 0, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class DialogModalTest : public DialogTest {
 protected:
  // The file-level variables outlive a test, so they get their starting values here; otherwise
  // ticks or switches of an earlier test would leak into the next.
  void SetUp() override {
    DialogTest::SetUp();
    gDialog = nullptr;
    gTicks = 0;
    gOwnerEnabledDuringLoop = true;
    gHandleClose = false;
    gInitReturnsTrue = true;
    // SetUp runs for each test, but a class name can be registered only once in a process, hence
    // the static flag.
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = timerWindowProc;
      wc.lpszClassName = "DialogTimerWindow";
      RegisterClassA(&wc);
    }
  }
};

TEST_F(DialogModalTest, ModalLoopRunsTimersOfOtherWindowsAndReturnsEndDialogValue) {
  HWND owner = host();
  gTimerWindow = owner;
  std::vector<std::pair<std::string, bool>> observed;
  // The observer compares its handle with gDialog, so the opening call has to come after
  // WM_INITDIALOG, and by then the dialog must already be visible.
  platform::setModalDialogObserver([&](HWND dlg, const std::string& name, bool opened) {
    EXPECT_EQ(dlg, gDialog);
    if (opened) {
      EXPECT_TRUE(IsWindowVisible(dlg));
    }
    observed.emplace_back(name, opened);
  });
  // The timer belongs to the owner, which the loop disables: timers still reach it.
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(timerWindowProc));

  // Three rounds of WM_APP, a 100 ms clock step and WM_TIMER happen inside this call, 300 virtual
  // milliseconds in total.
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "ModalProbe", owner, clockDrivingProc, 0);

  EXPECT_EQ(result, 42);
  EXPECT_EQ(gTicks, 3);
  // Each tick overwrites the sample, so this is the state at the third tick, just before
  // EndDialog.
  EXPECT_FALSE(gOwnerEnabledDuringLoop);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(gDialog));
  EXPECT_EQ(observed, (std::vector<std::pair<std::string, bool>>{{"ModalProbe", true}, {"ModalProbe", false}}));
}

// The loop tells the owner each time it runs out of messages (WM_ENTERIDLE with the source and the
// dialog), for dialogs and message boxes alike, unless the template says DS_NOIDLEMSG.
TEST_F(DialogModalTest, IdleLoopsSendEnterIdleToTheOwner) {
  HWND owner = host();
  // Static because the member functions of a local class cannot use the automatic variables of the
  // enclosing function. It is cleared by hand for the same reason that it keeps its contents.
  static std::vector<std::pair<WPARAM, LPARAM>> idles;
  idles.clear();
  struct Local {
    static LRESULT CALLBACK ownerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
      if (msg == WM_ENTERIDLE) {
        idles.emplace_back(w, l);
        // The first idle ends the dialog (or answers the box): the loop has nothing else to do.
        PostMessageA(reinterpret_cast<HWND>(l), WM_COMMAND, IDOK, 0);
        return 0;
      }
      return DefWindowProcA(h, msg, w, l);
    }
    static INT_PTR CALLBACK proc(HWND hDlg, UINT msg, WPARAM w, LPARAM) {
      if (msg == WM_INITDIALOG) gDialog = hDlg;
      // Needs no check of the notification code: the command posted by ownerProc carries just
      // IDOK.
      if (msg == WM_COMMAND && LOWORD(w) == IDOK) EndDialog(hDlg, 9);
      return FALSE;
    }
  };
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Local::ownerProc));
  EXPECT_EQ(DialogBoxParamA(nullptr, "ModalProbe", owner, Local::proc, 0), 9);
  // Stops the test here if no idle message came, because idles[0] must not be read from an empty
  // vector.
  ASSERT_FALSE(idles.empty());
  EXPECT_EQ(idles[0].first, static_cast<WPARAM>(MSGF_DIALOGBOX));
  EXPECT_EQ(idles[0].second, reinterpret_cast<LPARAM>(gDialog));

  // Drops the dialog's entries, so idles[0] below belongs to the message box.
  idles.clear();
  EXPECT_EQ(MessageBoxA(owner, "Idle?", "Box", MB_OK), IDOK);
  ASSERT_FALSE(idles.empty());
  EXPECT_EQ(idles[0].first, static_cast<WPARAM>(MSGF_MESSAGEBOX));
}

TEST_F(DialogModalTest, QuitMessageEndsTheModalLoopAndIsPostedAgain) {
  HWND owner = host();
  struct Local {
    static INT_PTR CALLBACK proc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
      if (msg == WM_INITDIALOG) {
        gDialog = hDlg;
        // The quit is pending before the loop starts, so the loop has to leave without any
        // EndDialog call.
        PostQuitMessage(5);
        return TRUE;
      }
      return FALSE;
    }
  };
  DialogBoxParamA(nullptr, "ModalProbe", owner, Local::proc, 0);
  EXPECT_FALSE(IsWindow(gDialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG m{};
  // Finds the quit that the modal loop passed on for an outer loop. PM_REMOVE also takes it out of
  // the queue, so it cannot end a loop of a later test.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(DialogModalTest, DialogDestroyedInsideItsLoopEndsItAndFreesTheOwner) {
  HWND owner = host();
  struct Local {
    static INT_PTR CALLBACK proc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
      if (msg == WM_INITDIALOG) {
        gDialog = hDlg;
        // Posted so that the window is destroyed while the loop is running and not during
        // creation.
        PostMessageA(hDlg, WM_APP, 0, 0);
        return TRUE;
      }
      if (msg == WM_APP) {
        DestroyWindow(hDlg);
        return TRUE;
      }
      return FALSE;
    }
  };
  ModalWatchdog watchdog;
  // EndDialog is not called on this path, so there is no result to hand back and the call returns
  // 0.
  EXPECT_EQ(DialogBoxParamA(nullptr, "ModalProbe", owner, Local::proc, 0), 0);
  EXPECT_FALSE(IsWindow(gDialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogModalTest, UnknownTemplateFails) {
  // A modal call reports failure as -1, while the modeless one returns a null handle.
  EXPECT_EQ(DialogBoxParamA(nullptr, "NoSuchTemplate", nullptr, recordingProc, 0), -1);
  EXPECT_EQ(CreateDialogParamA(nullptr, "NoSuchTemplate", nullptr, recordingProc, 0), nullptr);
  EXPECT_FALSE(EndDialog(host(), 1));  // not a dialog
}

TEST_F(DialogModalTest, EndDialogInsideInitDialogReturnsAtOnce) {
  struct Local {
    static INT_PTR CALLBACK proc(HWND hDlg, UINT msg, WPARAM, LPARAM lParam) {
      if (msg == WM_INITDIALOG) {
        EXPECT_EQ(lParam, 1234);
        // The dialog is over before its loop has fetched a message; the result 9 must be kept and
        // the owner enabled again all the same.
        EndDialog(hDlg, 9);
        return TRUE;
      }
      return FALSE;
    }
  };
  HWND owner = host();
  EXPECT_EQ(DialogBoxParamA(nullptr, "modalprobe", owner, Local::proc, 1234), 9);  // names ignore case
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// Keys posted to a control reach the dialog manager inside the modal loop.
TEST_F(DialogModalTest, DialogKeysInModalLoop) {
  // The expected value is a button id, because endOnCommandProc ends the dialog with the id of the
  // command it receives.
  struct Case {
    const char* name;
    int control;
    UINT key;
    INT_PTR expected;
  } cases[] = {
      {"Enter in an edit presses the default button", 101, VK_RETURN, IDOK},
      {"Escape presses Cancel", 101, VK_ESCAPE, IDCANCEL},
      {"Enter on a focused push button presses it", 103, VK_RETURN, 103},
  };
  HWND owner = host();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LPARAM param = (static_cast<LPARAM>(c.control) << 16) | c.key;
    EXPECT_EQ(DialogBoxParamA(nullptr, "ModalProbe", owner, endOnCommandProc, param), c.expected);
  }
}

// No message loop runs in these tests unless pump() is called, so keys reach the dialog only
// through key() or a hand-built message.
class ModelessDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gDialog = nullptr;
    gHandleClose = false;
    gInitReturnsTrue = true;
  }
  // Clears the log after showing the dialog, so messages from creation and activation are not
  // taken for results of the test. The switches that recordingProc reads in WM_INITDIALOG must be
  // set before this call.
  HWND create(DLGPROC proc = recordingProc) {
    HWND owner = host();
    HWND dlg = CreateDialogParamA(nullptr, "ModalProbe", owner, proc, 0);
    EXPECT_TRUE(dlg);
    ShowWindow(dlg, SW_SHOW);
    calls().clear();
    return dlg;
  }
  // Passes a key press straight to the dialog manager without the queue. The result says whether
  // IsDialogMessageA processed the message, not whether a command came out of it.
  static BOOL key(HWND dlg, HWND target, UINT vk) {
    MSG m{target, WM_KEYDOWN, vk, 0, 0, {0, 0}};
    return IsDialogMessageA(dlg, &m);
  }
  // Picks the button commands out of the log and leaves out edit notifications, which also arrive
  // as WM_COMMAND. An empty result means that no button was pressed.
  static std::vector<int> commandIds() {
    std::vector<int> ids;
    for (const Call& c : callsOf(WM_COMMAND))
      if (HIWORD(c.wParam) == BN_CLICKED) ids.push_back(LOWORD(c.wParam));
    return ids;
  }
};

TEST_F(ModelessDialogTest, EnterAndEscapeBecomeCommands) {
  struct Case {
    const char* name;
    int control;
    UINT key;
    std::vector<int> expected;
  } cases[] = {
      {"Enter in a single-line edit", 101, VK_RETURN, {IDOK}},
      {"Escape in a single-line edit", 101, VK_ESCAPE, {IDCANCEL}},
      {"Enter on a push button", 103, VK_RETURN, {103}},
      {"Enter in a multi-line edit stays in the edit", 102, VK_RETURN, {}},
  };
  HWND dlg = create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    // True for the multi-line edit as well: the message is processed by being passed to the edit,
    // and only the empty command list shows that OK was not pressed.
    EXPECT_TRUE(key(dlg, GetDlgItem(dlg, c.control), c.key));
    EXPECT_EQ(commandIds(), c.expected);
  }
}

// A typed mnemonic acts on its control unless the focused control takes characters itself;
// arrows move through a radio group and check the automatic radio button they land on.
TEST_F(ModelessDialogTest, MnemonicsAndArrowsInARadioGroup) {
  HWND dlg = CreateDialogParamA(nullptr, "KeysProbe", host(), recordingProc, 0);
  ASSERT_TRUE(dlg);
  ShowWindow(dlg, SW_SHOW);
  HWND edit = GetDlgItem(dlg, 201), left = GetDlgItem(dlg, 202), right = GetDlgItem(dlg, 203);
  HWND apply = GetDlgItem(dlg, 204);
  // Takes the message as a parameter because the two differ: WM_SYSCHAR is a letter typed with
  // Alt, WM_CHAR a plain one that the focused control may claim.
  auto type = [&](HWND target, UINT msg, char c) {
    MSG m{target, msg, static_cast<WPARAM>(c), 0, 0, {0, 0}};
    return IsDialogMessageA(dlg, &m);
  };

  SetFocus(left);
  calls().clear();
  // A radio button does not ask for characters, so a plain letter counts as a mnemonic and presses
  // Apply.
  type(left, WM_CHAR, 'A');
  EXPECT_EQ(commandIds(), std::vector<int>{204});

  SetFocus(apply);
  // The lower-case v matches "&Value:", so the case of a mnemonic does not matter.
  type(apply, WM_SYSCHAR, 'v');  // a label hands the focus on to the control after it
  EXPECT_EQ(GetFocus(), edit);

  calls().clear();
  type(edit, WM_CHAR, 'a');  // the edit takes the character
  EXPECT_TRUE(commandIds().empty());

  SetFocus(left);
  // Left is checked first, so finding it unchecked at the end proves that the arrow key moved the
  // check mark and did not merely set a second one.
  SendMessageA(left, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(key(dlg, left, VK_DOWN));
  EXPECT_EQ(GetFocus(), right);
  EXPECT_EQ(SendMessageA(right, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(left, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ModelessDialogTest, DefaultIdFollowsDmSetDefId) {
  HWND dlg = create();
  // The reply holds the id in the low word and the DC_HASDEFID mark in the high word.
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));  // the BS_DEFPUSHBUTTON
  SendMessageA(dlg, DM_SETDEFID, 103, 0);
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(103, DC_HASDEFID));
  calls().clear();
  key(dlg, GetDlgItem(dlg, 101), VK_RETURN);
  EXPECT_EQ(commandIds(), std::vector<int>{103});
}

TEST_F(ModelessDialogTest, FocusPassingOverAPushButtonLeavesTheDefaultButtonAlone) {
  HWND dlg = create();
  HWND apply = GetDlgItem(dlg, 103), ok = GetDlgItem(dlg, IDOK), edit = GetDlgItem(dlg, 101);
  // With TRUE as the last argument, the first one is a window handle. Unlike a bare SetFocus, this
  // message also lets the dialog manager update the look of the default button.
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(apply), TRUE);
  EXPECT_EQ(SendMessageA(apply, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);  // lent the look
  EXPECT_EQ(SendMessageA(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  EXPECT_EQ(SendMessageA(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);  // back to OK
  calls().clear();
  // Apply had only the look for a while; the default id stayed IDOK, so Enter in the edit still
  // presses OK.
  key(dlg, edit, VK_RETURN);
  EXPECT_EQ(commandIds(), std::vector<int>{IDOK});
}

TEST_F(ModelessDialogTest, MessagesForOtherWindowsAreNotDialogMessages) {
  HWND dlg = create();
  HWND other = host("other");
  MSG m{other, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageA(dlg, &m));
  EXPECT_FALSE(IsDialogMessageA(nullptr, &m));
  EXPECT_TRUE(commandIds().empty());
}

TEST_F(ModelessDialogTest, CloseMeansCancelUnlessTheDialogProcedureHandlesIt) {
  for (bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "handled" : "default");
    gHandleClose = handled;
    HWND dlg = create();
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    // The Cancel command may arrive through the queue, so the queue is emptied before the log is
    // read.
    pump();
    EXPECT_EQ(commandIds(), handled ? std::vector<int>{} : std::vector<int>{IDCANCEL});
    EXPECT_TRUE(IsWindow(dlg));  // the default handling never destroys the dialog itself
    DestroyWindow(dlg);
  }
}

TEST_F(ModelessDialogTest, EndDialogHidesAModelessDialog) {
  HWND dlg = create();
  // A modeless dialog has no loop to end, so the call just hides it and the window still has to be
  // destroyed separately.
  EXPECT_TRUE(EndDialog(dlg, 3));
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_TRUE(IsWindow(dlg));
}

TEST_F(ModelessDialogTest, InitDialogResultDecidesTheFocus) {
  gInitReturnsTrue = true;
  HWND dlg = create();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 101));  // the first tab stop
  DestroyWindow(dlg);

  // Read during WM_INITDIALOG, so it has to change before the second create().
  gInitReturnsTrue = false;  // the procedure focused OK itself
  dlg = create();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
}

// The edit a dialog opens on holds the previous value; the person types a new one.
std::string gTypedValue;
INT_PTR CALLBACK previousValueProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextA(hDlg, 101, "/home/run/p0.hif");
    // The queue keeps its order: p, 1, then WM_APP, which reads the text after both letters are
    // in. Returning TRUE gives 101 the first focus with its text selected, so p replaces the old
    // path and 1 is added behind it, giving "p1".
    for (char c : {'p', '1'}) PostMessageA(GetDlgItem(hDlg, 101), WM_CHAR, static_cast<WPARAM>(c), 0);
    PostMessageA(hDlg, WM_APP, 0, 0);
    return TRUE;
  }
  if (msg == WM_APP) {
    char text[64] = "";
    GetDlgItemTextA(hDlg, 101, text, sizeof text);
    gTypedValue = text;
    EndDialog(hDlg, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogModalTest, TypingIntoTheFirstFocusReplacesThePreviousValue) {
  gTypedValue.clear();
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), "ModalProbe", host(), previousValueProc, 0), IDOK);
  EXPECT_EQ(gTypedValue, "p1");
}

// The dialog manager's focus (first focus, Tab, a mnemonic) selects an edit's whole text; a click
// and the program's own SetFocus leave the caret where they put it.
TEST_F(ModelessDialogTest, DialogFocusSelectsAnEditsTextAndAClickPlacesTheCaret) {
  HWND dlg = CreateDialogParamA(nullptr, "KeysProbe", host(), recordingProc, 0);
  ASSERT_TRUE(dlg);
  ShowWindow(dlg, SW_SHOW);
  HWND edit = GetDlgItem(dlg, 201), left = GetDlgItem(dlg, 202);
  auto selection = [&] {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair<DWORD, DWORD>{start, end};
  };
  // "-12 dB" has six characters, so a full selection runs from 0 to 6.
  const std::pair<DWORD, DWORD> whole{0, 6};
  SetWindowTextA(edit, "-12 dB");
  // Collapses the selection to a caret at 2, so a full selection found later can only come from
  // the focus change.
  SendMessageA(edit, EM_SETSEL, 2, 2);

  SetFocus(left);
  // Three presses are enough because Right, in the same group as Left, is no tab stop of its own.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(key(dlg, GetFocus(), VK_TAB));  // Apply, OK, round to the edit
  ASSERT_EQ(GetFocus(), edit);
  EXPECT_EQ(selection(), whole);

  SendMessageA(edit, EM_SETSEL, 2, 2);
  SetFocus(left);
  MSG mnemonic{left, WM_SYSCHAR, 'v', 0, 0, {0, 0}};
  ASSERT_TRUE(IsDialogMessageA(dlg, &mnemonic));
  ASSERT_EQ(GetFocus(), edit);
  EXPECT_EQ(selection(), whole);

  SetFocus(left);
  // One pixel from the left edge lies before the first character, so the caret goes to 0. That
  // differs from both the old position 2 and the full selection.
  SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 5));
  SendMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(1, 5));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{0, 0}));

  SendMessageA(edit, EM_SETSEL, 2, 2);
  SetFocus(left);
  // Bypasses the dialog manager, so nothing selects the text and the caret stays at 2.
  SetFocus(edit);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{2, 2}));
}

TEST_F(ModelessDialogTest, TabOrderSkipsControlsThatCannotTakeFocus) {
  HWND dlg = create();
  HWND edit = GetDlgItem(dlg, 101), memo = GetDlgItem(dlg, 102), apply = GetDlgItem(dlg, 103);
  HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), edit);
  EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), memo);
  EXPECT_EQ(GetNextDlgTabItem(dlg, cancel, FALSE), edit);  // wraps
  EXPECT_EQ(GetNextDlgTabItem(dlg, edit, TRUE), cancel);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 100), FALSE), edit);  // from a static (no tab stop)
  // From the edit, the search has to pass the disabled memo and the hidden Apply button before it
  // reaches OK.
  EnableWindow(memo, FALSE);
  ShowWindow(apply, SW_HIDE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), ok);

  SetFocus(edit);
  EXPECT_TRUE(key(dlg, edit, VK_TAB));
  EXPECT_EQ(GetFocus(), ok);
  EXPECT_EQ(SendMessageA(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
}

// The filter hook sees every message of the modal loop as MSGF_DIALOGBOX, and a TRUE answer
// takes the message away from the dialog.
int gFilterCodes[8];
// While true, filterHook takes Escape away and posts Enter in its place.
bool gSwallowEscape = false;

LRESULT CALLBACK filterHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  // The bounds keep a code outside 0 to 7 from writing past the eight counters.
  if (code >= 0 && code < 8) ++gFilterCodes[code];
  if (code >= 0 && gSwallowEscape && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) {
    // Escape was aimed at the edit, so its parent is the dialog, where Enter presses the default
    // button.
    PostMessageA(GetParent(m->hwnd), WM_KEYDOWN, VK_RETURN, 0);  // the person presses Enter instead
    return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(DialogModalTest, FilterHookSeesDialogMessagesAndCanSwallowThem) {
  std::fill(std::begin(gFilterCodes), std::end(gFilterCodes), 0);
  gSwallowEscape = true;
  hook(filterHook);
  HWND owner = host();
  LPARAM escapeInEdit = (101 << 16) | VK_ESCAPE;
  // Without the hook, Escape would end the dialog with IDCANCEL; IDOK proves that it was swallowed
  // and that Enter took its place.
  EXPECT_EQ(DialogBoxParamA(nullptr, "ModalProbe", owner, endOnCommandProc, escapeInEdit), IDOK);
  EXPECT_GT(gFilterCodes[MSGF_DIALOGBOX], 0);
  EXPECT_EQ(gFilterCodes[MSGF_MESSAGEBOX], 0);

  // IsDialogMessage calls the filter as well.
  gSwallowEscape = false;
  std::fill(std::begin(gFilterCodes), std::end(gFilterCodes), 0);
  HWND dlg = CreateDialogParamA(nullptr, "ModalProbe", owner, recordingProc, 0);
  MSG m{GetDlgItem(dlg, 101), WM_CHAR, 'a', 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dlg, &m));
  // One IsDialogMessageA call asks the filter exactly once; the counters were set to zero just
  // before, with the hook still installed.
  EXPECT_EQ(gFilterCodes[MSGF_DIALOGBOX], 1);
}

}  // namespace
