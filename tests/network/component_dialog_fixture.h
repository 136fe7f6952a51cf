// Fixture of the component-dialog suites: the shared records with nine empty channels and a fresh
// working network, and a host window on a UI thread of its own that opens a component dialog as
// a pane does (DialogBoxParamA owned by the host), so a test operates it as a person would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "network/component_dialogs.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace dialogtest {

inline constexpr UINT kOpenDialog = WM_APP + 1;  // wParam: index into kDialogs

struct DialogKind {
  const char* templateName;
  DLGPROC proc;
};
inline const DialogKind kDialogs[] = {{"EnterInputPort", inputPortDlgProc},
                                      {"EnterOutputPort", outputPortDlgProc},
                                      {"EnterBehringer", filterElementDlgProc}};
enum DialogIndex : int { kInputPortDialog = 0, kOutputPortDialog = 1, kFilterDialog = 2 };

inline std::atomic<INT_PTR> gDialogResult{0};

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == kOpenDialog) {
    const DialogKind& kind = kDialogs[wParam];
    gModalDialogOpen = 1;
    gDialogResult = DialogBoxParamA(GetModuleHandleA(nullptr), kind.templateName, hwnd, kind.proc, 0);
    gModalDialogOpen = 0;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ComponentDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override
  {
    OV_Buffer_Size = kBlock512;
    pr_file->settings.OV_Sampling = kRate48000;
    buildStartupGrids();
    resetAllChannelNetworks();
    resetWorkingNetwork();
    gSelectedComponent = 3;
    ui.start();
    ui.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "ComponentDialogHost";
      RegisterClassA(&wc);
      host = CreateWindowExA(0, "ComponentDialogHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    });
  }

  void TearDown() override
  {
    ui.expectScriptsUsed();
    if (ui.modalDialog() != nullptr) ui.post(ui.modalDialog(), WM_COMMAND, IDCANCEL);
    ui.stop();
  }

  ComponentValues& slot() { return gWorkComponentValues[gSelectedComponent]; }

  // Opens the dialog as a right click on the component does; returns it, open.
  HWND open(DialogIndex index)
  {
    ui.expectDialog(kDialogs[index].templateName);
    gDialogResult = 0;
    ui.post(host, kOpenDialog, index);
    HWND dialog = ui.modalDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  void type(HWND dialog, int id, const std::string& text) { ui.typeText(ui.control(dialog, id), text); }
  void press(HWND dialog, int id) { ui.clickControl(dialog, id); }
  bool isOpen() const { return ui.modalDialog() != nullptr; }

  // Presses a button, answering exactly the given warning boxes in order: each owned by the
  // dialog, caption "OV Message", warning icon.
  void pressExpecting(HWND dialog, int id, const std::vector<const char*>& boxes)
  {
    for (const char* box : boxes) ui.expectMessageBox(IDOK, box);
    const std::size_t before = ui.messageBoxes().size();
    press(dialog, id);
    ASSERT_EQ(ui.messageBoxes().size(), before + boxes.size());
    for (std::size_t i = before; i < ui.messageBoxes().size(); ++i) {
      const testkit::MessageBoxRecord& box = ui.messageBoxes()[i];
      EXPECT_EQ(box.text, boxes[i - before]);
      EXPECT_EQ(box.caption, "OV Message");
      EXPECT_EQ(box.owner, dialog);
      EXPECT_EQ(box.flags & MB_ICONWARNING, UINT(MB_ICONWARNING));
    }
  }

  // Texts of the message boxes shown since the test began.
  std::vector<std::string> boxTexts() const
  {
    std::vector<std::string> texts;
    for (const auto& box : ui.messageBoxes()) texts.push_back(box.text);
    return texts;
  }

  testkit::UiThread ui;
  HWND host = nullptr;
};

}  // namespace dialogtest
