// The program with its Stereo layout, operated in the channel panes as a person would.
#pragma once

#include <cstring>

#include "../core/program_fixture.h"
#include "core/channel_network.h"
#include "network/panes.h"
#include "platform/resources.h"
#include "resources/system_design_dialog.h"

namespace panetest {

using namespace system_design_dialog;

// The System Design + Player dialog as far as the panes use it: the palette control and the
// four mode buttons. The dialog's own template replaces it once it exists.
inline void registerSystemDesignStandIn() {
  using namespace platform;
  if (findDialogTemplate("ComponentCADSelection") != nullptr) return;
  registerDialogTemplate({"ComponentCADSelection", "System Design + Player", WS_POPUP | WS_CAPTION, 0, 0, 0, 116, 339,
                          nullptr, 0,
                          {ltext("", kPaletteControl, 0, 0, 27, 160), autoCheckBox("Draw", kDrawButton, 40, 5, 60, 10),
                           autoCheckBox("Move", kMoveButton, 40, 20, 60, 10),
                           autoCheckBox("Wipe Comp", kWipeCompButton, 40, 35, 60, 10),
                           autoCheckBox("Wipe Wire", kWipeWireButton, 40, 50, 60, 10),
                           autoCheckBox("SPL Only EQ", kSplOnlyEqCheck, 40, 65, 60, 10),
                           autoCheckBox("Wide Window", kWideWindowCheck, 40, 80, 60, 10)}});
}

class PaneProgram : public programtest::ProgramTest {
 protected:
  void SetUp() override {
    registerSystemDesignStandIn();
    ProgramTest::SetUp();
    startFresh();
    program.run([] {
      // Room for two panes side by side, clear of the System Design dialog.
      if (gSystemDesignDialog != nullptr) SetWindowPos(gSystemDesignDialog, nullptr, 1400, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      HWND layout = gConfigurationWindows[kStereoLayout];
      ASSERT_NE(layout, nullptr);
      SetWindowPos(layout, HWND_TOP, 0, 0, 1100, 900, 0);
    });
    program.waitIdle();
  }

  // The Stereo layout's pane of a channel. A layout that holds no panes gets plain "Pane K"
  // children: channel 1 on the left, channel 3 on the right.
  HWND stereoPane(int channel) {
    return onUi([channel] {
      if (gPaneWindows[channel - 1] != nullptr) return gPaneWindows[channel - 1];
      const std::string className = "Pane " + std::to_string(channel);
      HWND pane = CreateWindowExA(0, className.c_str(), "", WS_CHILD | WS_VISIBLE, channel == 1 ? 0 : 520, 0, 500, 460,
                                  gConfigurationWindows[kStereoLayout], nullptr, gInstance, nullptr);
      gPaneWindows[channel - 1] = pane;
      UpdateWindow(pane);
      return pane;
    });
  }

  // As the palette does when a cell is picked: arms the kind and selects Draw.
  void arm(int kind) {
    program.run([kind] {
      gDragActive = 1;
      gWireDrawing = 0;
      gPaletteKind = kind;
      gEditorMode = kModeDraw;
    });
  }

  void setMode(int mode) {
    program.run([mode] {
      cancelPaneGesture();
      gEditorMode = mode;
    });
  }

  bool blockEqualsWorkingNetwork(int channel) {
    return onUi([channel] { return std::memcmp(gChannelNetworks[channel - 1], &gWorkNetwork, sizeof(ChannelNetworkBlock)) == 0; });
  }

  // A copy of one stored component slot, read on the UI thread.
  NetworkComponent storedComponent(int channel, int slot) {
    return onUi([=] { return gChannelNetworks[channel - 1]->components[slot]; });
  }
  ComponentValues storedValues(int channel, int slot) {
    return onUi([=] { return gChannelNetworks[channel - 1]->values[slot]; });
  }
  int storedCount(int channel) { return onUi([=] { return gChannelNetworks[channel - 1]->componentCount; }); }
  int storedWires(int channel) { return onUi([=] { return gChannelNetworks[channel - 1]->wireCount; }); }
};

}  // namespace panetest
