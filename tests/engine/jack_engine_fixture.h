// Test fixture of the engine suites that run through a private JACK server on the real clock: the
// shared records, an interface thread with a window that stands for the player dialog (the
// engine's read-outs and lines go to its thread), and the server and settings file, ended after
// each test.
#pragma once

#include <filesystem>
#include <string>

#include "core/window_handles.h"
#include "engine/audio_readouts.h"
#include "engine_fixture.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"

namespace enginetest {

// The engine ended its run because a stream delivered or asked for nothing for its whole wait (a
// second in which the loaded machine kept the server from running), as `said` tells.
inline bool endedByAStalledStream(const std::string& said) {
  return said.find(std::string("engine stopped: ") + kCaptureStalledText) != std::string::npos ||
         said.find(std::string("engine stopped: ") + kRenderStalledText) != std::string::npos;
}

class JackEngineRecords : public EngineRecords {
 protected:
  void SetUp() override {
    EngineRecords::SetUp();
    ui.start();
    ui.run([this] {
      dialog = CreateWindowExA(0, "STATIC", "Player Control", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
    });
    gPlayerDialog = dialog;
    // The read-outs measure real time here: the device runs on the real clock (the test's
    // interface thread starts on the virtual one).
    platform::useRealClock();
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    gMsPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);
  }
  void TearDown() override {
    EngineRecords::TearDown();
    ui.run([this] {
      gPlayerDialog = nullptr;
      DestroyWindow(dialog);
    });
    ui.stop();
    server.stop();
    platform::resetAudioAutomation();
    if (!settings.empty()) std::filesystem::remove(settings);
  }

  testkit::UiThread ui;
  HWND dialog = nullptr;
  testkit::PrivateJackServer server;
  std::filesystem::path settings;
};

}  // namespace enginetest
