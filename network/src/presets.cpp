// System presets: the schematics start-up and the System Design menu write into the channels.
#include "network/presets.h"

#include <span>

#include "app/channel_network.h"
#include "app/frame.h"
#include "app/shared.h"
#include "app/window_management.h"

namespace {

struct PresetComponent {
  ComponentKind kind;
  GridPoint terminalA;
  GridPoint terminalB;
  std::int32_t netA;
  std::int32_t netB;
};

struct PresetWire {
  GridPoint start;
  GridPoint end;
};

// Writes a schematic's slots and wires; every other word keeps its working-network reset value.
void buildSchematic(std::span<const PresetComponent> components, std::span<const PresetWire> wires, int netCount) {
  gEditorMode = kModeDraw;
  gComponentCount = static_cast<std::int32_t>(components.size());
  gWireCount = static_cast<std::int32_t>(wires.size());
  gNetCount = netCount;
  for (std::size_t slot = 0; slot < components.size(); ++slot) {
    NetworkComponent& c = gWorkComponents[slot];
    c.terminalA = components[slot].terminalA;
    c.terminalB = components[slot].terminalB;
    c.kind = components[slot].kind;
    c.netA = components[slot].netA;
    c.netB = components[slot].netB;
  }
  for (std::size_t slot = 0; slot < wires.size(); ++slot) {
    gWorkWires[slot].start = wires[slot].start;
    gWorkWires[slot].end = wires[slot].end;
  }
}

constexpr PresetComponent kTwoWayComponents[] = {
    {kKindInputTerminal, {20, 90}, {20, 90}, 0, 0},   {kKindFilter, {30, 90}, {70, 90}, 0, 1},
    {kKindFilter, {100, 90}, {140, 90}, 1, 2},        {kKindJoint, {170, 90}, {170, 90}, 2, 2},
    {kKindFilter, {180, 30}, {220, 30}, 2, 3},        {kKindFilter, {180, 130}, {220, 130}, 2, 4},
    {kKindFilter, {250, 30}, {290, 30}, 3, 7},        {kKindFilter, {250, 130}, {290, 130}, 4, 8},
    {kKindOutputPort, {330, 30}, {330, 70}, 7, 5},    {kKindOutputPort, {330, 130}, {330, 170}, 8, 6},
    {kKindGround, {330, 90}, {330, 90}, 5, 5},        {kKindGround, {330, 190}, {330, 190}, 6, 6},
};

constexpr PresetWire kTwoWayWires[] = {
    {{20, 90}, {30, 90}},     {{70, 90}, {100, 90}},    {{140, 90}, {170, 90}},   {{180, 30}, {170, 90}},
    {{180, 130}, {170, 90}},  {{220, 30}, {250, 30}},   {{220, 130}, {250, 130}}, {{330, 70}, {330, 90}},
    {{330, 170}, {330, 190}}, {{290, 30}, {330, 30}},   {{290, 130}, {330, 130}},
};

constexpr int kTwoWayNets = 9;

// Crossover frequency of the two-way value set K = 1 .. 6.
constexpr float kTwoWayCrossoverHz[6] = {1000, 2000, 1000, 5000, 500, 6000};

void setTwoWayPresetValues(int k) {
  ComponentValues* v = gWorkComponentValues;
  v[0].inputPort = static_cast<float>(k);
  for (int slot : {1, 2}) {
    v[slot].filterType = kFilterQParametric;
    v[slot].qOrR = 0;
    v[slot].gainDb = 0;
  }
  for (int slot : {4, 6, 5, 7}) {
    const bool upper = slot == 4 || slot == 6;
    v[slot].filterType = kFilterButterworth;
    v[slot].filterSlope = upper ? kSlopeHp6 : kSlopeLp6;
    v[slot].frequencyHz = kTwoWayCrossoverHz[k - 1];
  }
  v[8].outputPort = static_cast<float>(2 * k - 1);
  v[8].f1Hz = 500;
  v[8].f2Hz = 15000;
  v[9].outputPort = static_cast<float>(2 * k);
  v[9].f1Hz = 100;
  v[9].f2Hz = 5000;
  for (int slot : {8, 9}) {
    v[slot].includeInPlots = 1;
    v[slot].polarity = 1;
  }
}

}  // namespace

void buildTwoWayPreset() { buildSchematic(kTwoWayComponents, kTwoWayWires, kTwoWayNets); }

void setTwoWayPresetValues1() { setTwoWayPresetValues(1); }
void setTwoWayPresetValues3() { setTwoWayPresetValues(3); }

int applySystemPreset(HWND frame, UINT commandId) { return 0; }

int showCurrentSystem(HWND frame) {
  if (gPlayerDialog != nullptr || gWavePlayerDialog != nullptr || gPlaylistDialog != nullptr)
    MoveWindow(frame, 0, 0, gScreenWidth, gWorkAreaBottom, TRUE);
  closeToolWindows();
  closeSettingsWindows();
  closeDesignAndPlayerWindows();
  createConfigurationWindow(pr_file->settings.systemConfiguration);
  openSystemDesignDialog(frame);
  if (gSystemDesignDialog != nullptr) {
    CheckDlgButton(gSystemDesignDialog, 4910, pr_file->settings.splOnlyEq == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(gSystemDesignDialog, 20011, gWideWindow == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  if (gSplPlottingWindow != nullptr)
    InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
  else
    createSplPlottingWindow();
  if (gSplPlottingWindow != nullptr) BringWindowToTop(gSplPlottingWindow);
  return 0;
}
