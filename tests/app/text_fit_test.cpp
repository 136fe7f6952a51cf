// Every dialog template of the program, laid out in its font's dialog units: each text fits its
// control and each group box holds what stands on it. A picture of each goes to the pictures
// folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources.h"
#include "testkit/testkit.h"

namespace {

INT_PTR CALLBACK plainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(TextFit, EveryTemplateTextFitsItsControl) {
  testkit::UiThread ui;
  ui.start();
  HWND host = nullptr;
  ui.run([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "TextFitHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "TextFitHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1900,
                           1000, nullptr, nullptr, wc.hInstance, nullptr);
  });
  ASSERT_NE(host, nullptr);

  const std::vector<const platform::DialogTemplate*> templates = platform::dialogTemplates();
  ASSERT_FALSE(templates.empty());
  for (const platform::DialogTemplate* t : templates) {
    SCOPED_TRACE(t->name);
    // The dialog procedures are not run: controls keep the texts of the template.
    platform::DialogTemplate copy = *t;
    copy.style |= DS_NOFAILCREATE;
    copy.style &= ~static_cast<DWORD>(DS_CENTER);
    HWND dialog = nullptr;
    ui.run([&] {
      dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &copy, host, plainDialogProc, 0);
      if (dialog) ShowWindow(dialog, SW_SHOWNORMAL);
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
    EXPECT_TRUE(ui.writePng(dialog, testkit::pictureFolder() / ("template_" + std::string(t->name) + ".png")));
    ui.run([&] { DestroyWindow(dialog); });
  }
  ui.run([&] { DestroyWindow(host); });
  ui.stop();
}

}  // namespace
