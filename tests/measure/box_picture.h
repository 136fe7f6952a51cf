// The picture of a message box the program showed, as a person sees it: the same box shown again
// as the platform's own window (the test's answerer stands aside for it), written as a PNG and
// closed with its first button. Ends the test's scripted box answers, so it is a test's last step.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ui_automation.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace boxpicture {

// The box's window and whether its texts fit; false when it did not show.
inline bool write(testkit::UiThread& ui, const testkit::MessageBoxRecord& box, const std::filesystem::path& path,
                  std::vector<std::string>* textProblems = nullptr) {
  ui.run([] { platform::setMessageBoxAnswerer({}); });
  std::thread shower([&] {
    ui.run([&] { MessageBoxA(box.owner, box.text.c_str(), box.caption.c_str(), box.flags); });
  });
  HWND window = nullptr;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!window && std::chrono::steady_clock::now() < limit) {
    for (HWND h : ui.topLevelWindows())
      if (IsWindowVisible(h) && h != box.owner && ui.text(h) == box.caption) window = h;
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool written = false;
  if (window) {
    ui.waitIdle();
    written = ui.writePng(window, path);
    if (textProblems) *textProblems = ui.textFitProblems(window);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  shower.join();
  return written;
}

}  // namespace boxpicture
