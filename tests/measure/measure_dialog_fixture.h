// Fixture of the measurement dialog suites: the shared records and grids, and a host window on a
// UI thread of its own that stands in for the frame (gFrameWindow): a test posts kRunOnHost to it
// and the host runs the operation as the frame or a pane would, modal loops included, while the
// test operates the dialogs as a person would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace measuretest {

inline constexpr UINT kRunOnHost = WM_APP + 7;
inline std::function<void()> gHostOperation;

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunOnHost) {
    if (gHostOperation) gHostOperation();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline std::filesystem::path pictureDirectory() { return testkit::pictureFolder(); }

class MeasureDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override {
    OV_Buffer_Size = kBlock1024;
    pr_file->settings.OV_Sampling = kRate48000;
    buildStartupGrids();
    ui.start();
    ui.run([this] {
      createSharedGdiObjects();
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "MeasureDialogHost";
      RegisterClassA(&wc);
      host = CreateWindowExA(0, "MeasureDialogHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1300, 1000,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      gFrameWindow = host;
      gInstance = GetModuleHandleA(nullptr);
    });
  }

  void TearDown() override {
    ui.expectScriptsUsed();
    if (ui.modalDialog() != nullptr) ui.post(ui.modalDialog(), WM_COMMAND, IDCANCEL);
    ui.run([this] {
      DestroyWindow(host);
      gFrameWindow = nullptr;
      deleteSharedGdiObjects();
    });
    ui.stop();
    gHostOperation = nullptr;
  }

  // Posts `operation` to the host, which runs it on the UI thread; returns at once (a modal
  // dialog it opens stays open for the test to operate).
  void runOnHost(std::function<void()> operation) {
    gHostOperation = std::move(operation);
    ui.post(host, kRunOnHost);
    ui.waitIdle();
  }

  void type(HWND dialog, int id, const std::string& text) { ui.typeText(ui.control(dialog, id), text); }
  void press(HWND dialog, int id) { ui.clickControl(dialog, id); }

  // Every control lies inside the dialog, no two controls other than group boxes overlap, and
  // the text of every static, button and check box fits its control in the dialog's font.
  void expectTidyLayout(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    struct Placed {
      RECT r;
      bool group;
      std::string text;
    };
    std::vector<Placed> placed;
    ui.run([&] {
      HDC dc = GetDC(dialog);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
      for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        const DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        const bool button = strcasecmp(className, "Button") == 0;
        const bool group = button && (style & 0xF) == BS_GROUPBOX;
        char text[256] = "";
        GetWindowTextA(child, text, sizeof text);
        placed.push_back({r, group, text});
        const bool labelled = strcasecmp(className, "Static") == 0 || button;
        if (labelled && text[0] != '\0' && IsWindowVisible(child)) {
          SIZE extent{};
          GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
          // Check boxes and radio buttons spend about 16 pixels on the box.
          const bool box = button && !group && (style & 0xF) != BS_PUSHBUTTON && (style & 0xF) != BS_DEFPUSHBUTTON;
          const int room = (r.right - r.left) - (box ? 16 : 0) - (group ? 8 : 0);
          EXPECT_LE(extent.cx, room) << '"' << text << '"';
        }
      }
      SelectObject(dc, old);
      ReleaseDC(dialog, dc);
    });
    for (const Placed& p : placed)
      EXPECT_TRUE(p.r.left >= 0 && p.r.top >= 0 && p.r.right <= client.right && p.r.bottom <= client.bottom)
          << '"' << p.text << '"';
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t j = i + 1; j < placed.size(); ++j) {
        if (placed[i].group || placed[j].group) continue;
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &placed[i].r, &placed[j].r))
            << '"' << placed[i].text << "\" and \"" << placed[j].text << '"';
      }
  }

  testkit::UiThread ui;
  HWND host = nullptr;
};

}  // namespace measuretest
