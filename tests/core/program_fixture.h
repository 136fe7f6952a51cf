// The whole program under the testkit: a start directory, the stand-in dialogs whose templates
// later parts of the program bring, and helpers that read the program's state when it is idle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_globals.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "platform/metrics.h"
#include "platform/resources.h"
#include "platform/ui_automation.h"
#include "resources/main_menu.h"
#include "resources/system_design_dialog.h"
#include "testkit/testkit.h"

namespace programtest {

namespace fs = std::filesystem;

// Until their own templates exist, the modeless dialogs the frame opens are empty stand-ins, so
// a test can see which of them are open. "ComponentCADSelection" carries the two check boxes the
// frame sets after a project load.
// clang-format off
inline void registerStandInDialogs() {
  using namespace platform;
  // Two check boxes (ids 1 and 2 are IDOK and IDCANCEL, so 11 and 12) to walk with Tab.
  for (const char* name : {"Player_OV", "WAVE_Player_OV", "Play_List", "TransferFunction", "DiffractionCalculator",
                           "TAB_MLS_Control"}) {
    if (findDialogTemplate(name) == nullptr)
      registerDialogTemplate({name, name, WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 60, nullptr, 0,
                              {autoCheckBox("First", 11, 5, 5, 60, 10), autoCheckBox("Second", 12, 5, 20, 60, 10)}});
  }
  if (findDialogTemplate("ComponentCADSelection") == nullptr)
    registerDialogTemplate({"ComponentCADSelection", "System Design + Player", WS_POPUP | WS_CAPTION, 0, 0, 0, 116, 339,
                            nullptr, 0,
                            {autoCheckBox("SPL Only EQ", system_design_dialog::kSplOnlyEqCheck, 5, 5, 80, 10),
                             autoCheckBox("Wide Window", system_design_dialog::kWideWindowCheck, 5, 20, 80, 10)}});
}
// clang-format on

inline std::vector<char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A preferences file with the defaults, changed by `edit`.
template <class Edit>
void writePreferencesFile(const fs::path& directory, Edit edit) {
  auto record = std::make_unique<PreferencesRecord>();
  setDefaultPreferences(record.get());
  edit(*record);
  writeBytes(directory / kPreferencesFileName, record.get(), sizeof(PreferencesRecord));
}

// The program in its own start directory. The first start in an empty directory shows the
// missing-preferences box, which `startFresh` answers.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : program(directory.path()) {}

  void SetUp() override {
    platform::resetSystemMetrics();
    registerStandInDialogs();
  }

  void TearDown() override {
    program.expectScriptsUsed();
    if (program.running()) program.stop();
  }

  void startFresh() {
    program.expectMessageBox(IDOK, "Unable To OPEN Preferences File");
    program.start();
  }

  // Reads program state on its own thread.
  template <class Fn>
  auto onUi(Fn fn) {
    decltype(fn()) result{};
    program.run([&] { result = fn(); });
    return result;
  }

  LRESULT command(UINT id) { return program.send(program.frame(), WM_COMMAND, id, 0); }

  // Closes the frame and answers the exit question with `answer`.
  void closeFrame(int answer) {
    program.expectMessageBox(answer, "DO YOU WISH TO EXIT ?");
    program.post(program.frame(), WM_CLOSE);
    if (answer == IDYES)
      waitForExit();
    else
      program.waitIdle();
  }

  void waitForExit() {
    for (int i = 0; i < 5000 && program.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(program.running());
  }

  testkit::TempDir directory;
  testkit::Program program;
};

}  // namespace programtest
