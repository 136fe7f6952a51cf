// A small player-like dialog on a user-interface thread of its own, holding the two meter statics
// at their template sizes, and helpers that read the meters back from their pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/frame_gdi.h"
#include "engine/engine.h"
#include "platform/resources.h"
#include "player/meters.h"
#include "testkit/testkit.h"

namespace metertest {

inline const platform::ResourceRegistrar kResources{[] {
  using namespace platform;
  registerDialogTemplate({"MeterProbe", "Player Control", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 140, 120,
                          "Times New Roman", 10,
                          {ltext("", kInputMeterControl, 4, 12, 37, 99), ltext("", kOutputMeterControl, 55, 12, 74, 99)}});
}};

inline INT_PTR CALLBACK meterProbeProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Pictures for a person to look at go where the test was started.
inline const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x00A400;
constexpr uint32_t kRed = 0xC00000;
constexpr uint32_t kBlue = 0x0080FF;
constexpr uint32_t kOrange = 0xFFA400;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kPurple = 0x800080;

// Where a meter puts things, in pixels above the bottom of its client area.
struct MeterShape {
  int bars;
  int clipFrom, clipTo;  // the clip mark's line
};
constexpr MeterShape kInputShape{8, 172, 177};
constexpr MeterShape kOutputShape{16, 177, 184};

// Client x of bar k (1-based).
constexpr int barX(int bar) { return 4 + 8 * (bar - 1); }

// What a person sees over a meter's client area.
struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // The top row of the run of `colour` that rises from the bottom row in column x; -1 if the
  // bottom pixel is another colour.
  int runTop(int x, uint32_t colour) const {
    int y = height - 1;
    if (at(x, y) != colour) return -1;
    while (y > 0 && at(x, y - 1) == colour) --y;
    return y;
  }
  bool columnHolds(int x, uint32_t colour) const {
    for (int y = 0; y < height; ++y)
      if (at(x, y) == colour) return true;
    return false;
  }
};

class MeterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    ui.run([this] {
      createSharedGdiObjects();
      dialog = CreateDialogParamA(nullptr, "MeterProbe", nullptr, meterProbeProc, 0);
      gInputMeterWindow = GetDlgItem(dialog, kInputMeterControl);
      gOutputMeterWindow = GetDlgItem(dialog, kOutputMeterControl);
      // The role lists parsed from the default role texts.
      std::copy_n(std::array{3, 4, 5, 6}.data(), 4, gRearPorts);
      std::copy_n(std::array{1, 2}.data(), 2, gSubPorts);
      std::copy_n(std::array{1, 1}.data(), 2, gMeterMarkPorts);
    });
    ASSERT_NE(gInputMeterWindow, nullptr);
    ASSERT_NE(gOutputMeterWindow, nullptr);
    ui.waitIdle();
  }
  void TearDown() override {
    ui.run([this] {
      gInputMeterWindow = gOutputMeterWindow = nullptr;
      DestroyWindow(dialog);
      deleteSharedGdiObjects();
    });
    ui.stop();
  }

  Picture picture(HWND meter) const {
    Picture p;
    p.pixels = ui.pixels(meter, p.width, p.height);
    return p;
  }

  // Calls a meter on the user-interface thread, as the dialogs do.
  void drawInput(const std::array<float, 8>& values) {
    ui.run([&] { drawInputMeter(gInputMeterWindow, values.data()); });
  }
  void drawOutput(const std::array<float, 16>& values) {
    ui.run([&] { drawOutputMeter(gOutputMeterWindow, values.data()); });
  }

  testkit::UiThread ui;
  HWND dialog = nullptr;
};

}  // namespace metertest
