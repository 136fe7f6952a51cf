// A modal dialog driven from another thread, as the audio threads do: sends to the dialog and its
// controls are handled inside the modal loop and return their results to the sender.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

// Lets a worker thread talk to a dialog while the test thread sits in its modal loop, and checks
// that text, command and result cross between them. The observer hands the dialog handle over
// under a mutex; the worker then writes and reads the edit and sends the OK command that ends the
// dialog. The test thread joins the worker after DialogBoxParamA has returned.
const platform::ResourceRegistrar registrar{[] {
  platform::registerDialogTemplate({"ThreadProbe", "Thread probe", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 120,
                                    60, "MS Shell Dlg", 8,
                                    {platform::editText(101, 7, 7, 100, 12),
                                     platform::defPushButton("OK", IDOK, 7, 40, 50, 14)}});
}};

// Records the thread that handles the OK command, to show that a send runs in the dialog's thread
// and not in the sender's.
std::atomic<DWORD> gCommandThread{0};

INT_PTR CALLBACK threadProbeProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    gCommandThread = GetCurrentThreadId();
    EndDialog(hDlg, 77);
    return TRUE;
  }
  return FALSE;
}

class DialogThreadTest : public DialogTest {};

TEST_F(DialogThreadTest, SendsFromAnotherThreadAreHandledInsideTheModalLoop) {
  std::mutex lock;
  std::condition_variable opened;
  HWND dialog = nullptr;
  platform::setModalDialogObserver([&](HWND dlg, const std::string&, bool isOpen) {
    if (!isOpen) return;
    std::lock_guard<std::mutex> hold(lock);
    dialog = dlg;
    opened.notify_all();
  });

  std::string readBack;
  std::thread worker([&] {
    HWND dlg;
    {
      std::unique_lock<std::mutex> hold(lock);
      // The predicate also covers a dialog that opened before the wait began, when the
      // notification has already gone by.
      if (!opened.wait_for(hold, std::chrono::seconds(10), [&] { return dialog != nullptr; })) {
        ADD_FAILURE() << "the dialog never opened";
        return;
      }
      dlg = dialog;
    }
    SetDlgItemTextA(dlg, 101, "from the worker");
    char buf[64] = "";
    GetDlgItemTextA(dlg, 101, buf, sizeof buf);
    readBack = buf;
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });

  ModalWatchdog watchdog;
  INT_PTR result = DialogBoxParamA(nullptr, "ThreadProbe", host(), threadProbeProc, 0);
  // Joined before readBack is checked, since the worker writes it without holding the lock.
  worker.join();
  EXPECT_EQ(result, 77);
  EXPECT_EQ(readBack, "from the worker");
  EXPECT_EQ(gCommandThread.load(), GetCurrentThreadId());  // the dialog procedure ran on its own thread
}

}  // namespace
