// System presets: the six standard schematics, the two-way value sets, and the System Design
// menu commands that fill the channels with them and open the configuration's windows.
#include "network/presets.h"

#include <array>
#include <span>

#include "core/channel_network.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "analysis/plot_window.h"
#include "core/app_hooks.h"
#include "core/window_handles.h"
#include "network/panes.h"
#include "network/layouts.h"
#include "network/symbols.h"
#include "resources/main_menu.h"
#include "resources/system_design_dialog.h"

namespace {

using namespace system_design_dialog;

// One component of a schematic table; its index in the table becomes its slot in the working
// network. Both terminals are written out and have to match what the panes compute when a part is
// placed or moved: a filter's B is 40 px right of A, an output port's B is 40 px below A, and the
// other kinds have A and B equal. A different offset would shift terminal B away from its wires on
// the first move.
struct PresetComponent {
  ComponentKind kind;
  GridPoint terminalA;
  GridPoint terminalB;
  std::int32_t netA;
  std::int32_t netB;
};

// The order of the two ends matters for the shape: the L runs horizontally from the start to the
// end's x, then vertically to the end. {180, 30} to {170, 90} therefore goes left to x = 170 and
// then down to the joint.
struct PresetWire {
  GridPoint start;
  GridPoint end;
};

// Writes a schematic's slots and wires with the nodes that rebuilding its nets gives; every
// other word keeps its working-network reset value and the nets' point lists stay empty.
void buildSchematic(std::span<const PresetComponent> components, std::span<const PresetWire> wires, int netCount) {
  // Slots beyond the two tables are not cleared here, so the working network has to be reset
  // before a smaller schematic follows a larger one. The table sizes are not checked against
  // kMaxComponents and kMaxWires either; a new table must fit.
  gEditorMode = kModeDraw;
  gComponentCount = static_cast<std::int32_t>(components.size());
  gWireCount = static_cast<std::int32_t>(wires.size());
  // One more than the highest node in the component table, because nodes count from 0.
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

constexpr ComponentKind kIn = kKindInputTerminal;
constexpr ComponentKind kFilter = kKindFilter;
constexpr ComponentKind kJoint = kKindJoint;
constexpr ComponentKind kPort = kKindOutputPort;
constexpr ComponentKind kGround = kKindGround;

// Slots 4 and 6 form the upper branch and end in port slot 8; slots 5 and 7 form the lower branch
// and end in port slot 9. setTwoWayPresetValues and outputSlots address these slots by number, so
// a reordered row has to be followed there.
constexpr PresetComponent kTwoWayComponents[] = {
    {kIn, {20, 90}, {20, 90}, 0, 0},          {kFilter, {30, 90}, {70, 90}, 0, 1},
    {kFilter, {100, 90}, {140, 90}, 1, 2},    {kJoint, {170, 90}, {170, 90}, 2, 2},
    {kFilter, {180, 30}, {220, 30}, 2, 3},    {kFilter, {180, 130}, {220, 130}, 2, 4},
    {kFilter, {250, 30}, {290, 30}, 3, 7},    {kFilter, {250, 130}, {290, 130}, 4, 8},
    {kPort, {330, 30}, {330, 70}, 7, 5},      {kPort, {330, 130}, {330, 170}, 8, 6},
    {kGround, {330, 90}, {330, 90}, 5, 5},    {kGround, {330, 190}, {330, 190}, 6, 6},
};
// A wire that touches no earlier one opens the next node, which is where the numbers in the
// component table come from. The first three open 0, 1 and 2, the next two join node 2 at the
// joint, and the last two open 7 and 8. Changing the order of the wires means renumbering netA and
// netB.
constexpr PresetWire kTwoWayWires[] = {
    {{20, 90}, {30, 90}},     {{70, 90}, {100, 90}},    {{140, 90}, {170, 90}},   {{180, 30}, {170, 90}},
    {{180, 130}, {170, 90}},  {{220, 30}, {250, 30}},   {{220, 130}, {250, 130}}, {{330, 70}, {330, 90}},
    {{330, 170}, {330, 190}}, {{290, 30}, {330, 30}},   {{290, 130}, {330, 130}},
};

// The branches are not in top-down order: slots 4 to 6 are the middle one, 7 to 9 the bottom one
// and 10 to 12 the top one. outputSlots lists the ports as 12, 6, 9 for that reason.
constexpr PresetComponent kThreeWayComponents[] = {
    {kIn, {20, 140}, {20, 140}, 0, 0},        {kFilter, {30, 140}, {70, 140}, 0, 1},
    {kFilter, {100, 140}, {140, 140}, 1, 2},  {kJoint, {170, 140}, {170, 140}, 2, 2},
    {kFilter, {180, 140}, {220, 140}, 2, 4},  {kFilter, {250, 140}, {290, 140}, 4, 10},
    {kPort, {330, 140}, {330, 180}, 10, 7},   {kFilter, {180, 240}, {220, 240}, 2, 5},
    {kFilter, {250, 240}, {290, 240}, 5, 11}, {kPort, {330, 240}, {330, 280}, 11, 8},
    {kFilter, {180, 40}, {220, 40}, 2, 3},    {kFilter, {250, 40}, {290, 40}, 3, 9},
    {kPort, {330, 40}, {330, 80}, 9, 6},      {kGround, {330, 100}, {330, 100}, 6, 6},
    {kGround, {330, 200}, {330, 200}, 7, 7},  {kGround, {330, 300}, {330, 300}, 8, 8},
};
// Six wires meet in node 2 or lead up to it; the ground wires come before the final three
// filter-to-port wires, so the grounds get nodes 6 to 8 and the ports' upper terminals 9 to 11.
constexpr PresetWire kThreeWayWires[] = {
    {{20, 140}, {30, 140}},   {{70, 140}, {100, 140}},  {{140, 140}, {170, 140}}, {{170, 140}, {180, 140}},
    {{180, 40}, {170, 140}},  {{180, 240}, {170, 140}}, {{220, 40}, {250, 40}},   {{220, 140}, {250, 140}},
    {{220, 240}, {250, 240}}, {{330, 80}, {330, 100}},  {{330, 180}, {330, 200}}, {{330, 280}, {330, 300}},
    {{290, 40}, {330, 40}},   {{290, 140}, {330, 140}}, {{290, 240}, {330, 240}},
};

// Slots 0 to 15 stand where the three-way schematic has them, and the fourth branch is appended as
// slots 16 to 19. Some nodes differ from the three-way table, since the wire order is different.
constexpr PresetComponent kFourWayComponents[] = {
    {kIn, {20, 140}, {20, 140}, 0, 0},        {kFilter, {30, 140}, {70, 140}, 0, 1},
    {kFilter, {100, 140}, {140, 140}, 1, 2},  {kJoint, {170, 140}, {170, 140}, 2, 2},
    {kFilter, {180, 140}, {220, 140}, 2, 4},  {kFilter, {250, 140}, {290, 140}, 4, 13},
    {kPort, {330, 140}, {330, 180}, 13, 8},   {kFilter, {180, 240}, {220, 240}, 2, 5},
    {kFilter, {250, 240}, {290, 240}, 5, 6},  {kPort, {330, 240}, {330, 280}, 6, 9},
    {kFilter, {180, 40}, {220, 40}, 2, 3},    {kFilter, {250, 40}, {290, 40}, 3, 12},
    {kPort, {330, 40}, {330, 80}, 12, 7},     {kGround, {330, 100}, {330, 100}, 7, 7},
    {kGround, {330, 200}, {330, 200}, 8, 8},  {kGround, {330, 300}, {330, 300}, 9, 9},
    {kFilter, {180, 340}, {220, 340}, 2, 10}, {kFilter, {250, 340}, {290, 340}, 10, 14},
    {kPort, {330, 340}, {330, 380}, 14, 11},  {kGround, {330, 400}, {330, 400}, 11, 11},
};
// The branches hang on the vertical line x = 180 instead of each running to the joint. The wire
// from (180, 240) to (180, 340) gives the third branch a wire end of its own on node 2. The
// filter-to-port wire at y = 240 stands before the ground wires, so that port gets node 6 while
// the others get 12, 13 and 14.
constexpr PresetWire kFourWayWires[] = {
    {{20, 140}, {30, 140}},   {{70, 140}, {100, 140}},  {{140, 140}, {170, 140}}, {{170, 140}, {180, 140}},
    {{220, 40}, {250, 40}},   {{220, 140}, {250, 140}}, {{220, 240}, {250, 240}}, {{290, 240}, {330, 240}},
    {{330, 80}, {330, 100}},  {{330, 180}, {330, 200}}, {{330, 280}, {330, 300}}, {{180, 40}, {180, 140}},
    {{180, 140}, {180, 340}}, {{180, 240}, {180, 340}}, {{220, 340}, {250, 340}}, {{330, 380}, {330, 400}},
    {{290, 40}, {330, 40}},   {{290, 140}, {330, 140}}, {{290, 340}, {330, 340}},
};

// A single chain without a joint: four filters in series lead to the port in slot 5. Its upper
// terminal has node 5 and its grounded one node 4, because the ground wire precedes the last
// filter's wire to the port.
constexpr PresetComponent kOneWayFourFilterComponents[] = {
    {kIn, {20, 70}, {20, 70}, 0, 0},        {kFilter, {30, 70}, {70, 70}, 0, 1},
    {kFilter, {100, 70}, {140, 70}, 1, 2},  {kFilter, {180, 70}, {220, 70}, 2, 3},
    {kFilter, {250, 70}, {290, 70}, 3, 5},  {kPort, {330, 70}, {330, 110}, 5, 4},
    {kGround, {330, 130}, {330, 130}, 4, 4},
};
constexpr PresetWire kOneWayFourFilterWires[] = {
    {{20, 70}, {30, 70}},   {{70, 70}, {100, 70}},    {{140, 70}, {180, 70}},
    {{220, 70}, {250, 70}}, {{330, 110}, {330, 130}}, {{290, 70}, {330, 70}},
};

constexpr PresetComponent kOneWayTwoFilterComponents[] = {
    {kIn, {20, 30}, {20, 30}, 0, 0},         {kFilter, {30, 30}, {70, 30}, 0, 1},
    {kFilter, {90, 30}, {130, 30}, 1, 2},    {kPort, {130, 100}, {130, 140}, 2, 3},
    {kGround, {130, 150}, {130, 150}, 3, 3},
};
constexpr PresetWire kOneWayTwoFilterWires[] = {
    {{20, 30}, {30, 30}}, {{70, 30}, {90, 30}}, {{130, 30}, {130, 100}}, {{130, 140}, {130, 150}},
};

// Two chains of two filters, both fed from the input terminal through node 0. The wire from (30,
// 270) back to (20, 30) makes that connection, so the lower chain needs no input terminal of its
// own.
constexpr PresetComponent kTwoBranchComponents[] = {
    {kIn, {20, 30}, {20, 30}, 0, 0},         {kFilter, {30, 30}, {70, 30}, 0, 1},
    {kFilter, {90, 30}, {130, 30}, 1, 2},    {kPort, {130, 100}, {130, 140}, 2, 3},
    {kGround, {130, 150}, {130, 150}, 3, 3}, {kFilter, {30, 270}, {70, 270}, 0, 4},
    {kFilter, {90, 270}, {130, 270}, 4, 5},  {kPort, {130, 340}, {130, 380}, 5, 6},
    {kGround, {130, 390}, {130, 390}, 6, 6},
};
constexpr PresetWire kTwoBranchWires[] = {
    {{20, 30}, {30, 30}},    {{70, 30}, {90, 30}},    {{130, 30}, {130, 100}},   {{130, 140}, {130, 150}},
    {{30, 270}, {20, 30}},   {{70, 270}, {90, 270}},  {{130, 270}, {130, 340}}, {{130, 380}, {130, 390}},
};

// Crossover frequency of the two-way value set K = 1 .. 6.
constexpr float kTwoWayCrossoverHz[6] = {1000, 2000, 1000, 5000, 500, 6000};

// Works on the working network and relies on the slot numbers of the two-way schematic, which has
// to be built first. k must be 1 to 6, as it indexes the crossover table unchecked. Fields not set
// here keep their reset values, such as the frequency of slots 1 and 2.
void setTwoWayPresetValues(int k) {
  ComponentValues* v = gWorkComponentValues;
  v[0].inputPort = static_cast<float>(k);
  for (int slot : {1, 2}) {
    v[slot].filterType = kFilterQParametric;
    v[slot].qOrR = 0;
    v[slot].gainDb = 0;
  }
  // Both filters in series on a branch get the same slope and frequency. For k = 4, slots 4 and 6
  // become high-passes and slots 5 and 7 low-passes, all at 5000 Hz.
  for (int slot : {4, 6, 5, 7}) {
    const bool upper = slot == 4 || slot == 6;
    v[slot].filterType = kFilterButterworth;
    v[slot].filterSlope = upper ? kSlopeHp6 : kSlopeLp6;
    v[slot].frequencyHz = kTwoWayCrossoverHz[k - 1];
  }
  // Each set takes two consecutive outputs, the upper branch the odd one: k = 3 gives 5 and 6.
  // These agree with the ports in kHomeTheatre6x2, which fillChannel later writes into the stored
  // block.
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

// ---- Preset commands -------------------------------------------------------------------------

enum class Schematic { Blank, TwoWay, ThreeWay, FourWay, OneWayFourFilter, OneWayTwoFilter, TwoBranch };

// The output-port slots of each schematic, from the top of the pane down (-1 ends the list).
std::array<int, 4> outputSlots(Schematic schematic) {
  // The order has to match PresetChannel::outputPorts, which is paired with it index by index. The
  // four-way list fills all four places and has no -1, so a reader must also stop at the array's
  // size.
  switch (schematic) {
    case Schematic::TwoWay: return {8, 9, -1, -1};
    case Schematic::ThreeWay: return {12, 6, 9, -1};
    case Schematic::FourWay: return {12, 6, 9, 18};
    case Schematic::OneWayFourFilter: return {5, -1, -1, -1};
    case Schematic::OneWayTwoFilter: return {3, -1, -1, -1};
    case Schematic::TwoBranch: return {3, 7, -1, -1};
    case Schematic::Blank: break;
  }
  return {-1, -1, -1, -1};
}

// Blank builds nothing, which leaves the working network as the preceding reset made it.
void buildPresetSchematic(Schematic schematic) {
  switch (schematic) {
    case Schematic::TwoWay: buildTwoWayPreset(); break;
    case Schematic::ThreeWay: buildThreeWayPreset(); break;
    case Schematic::FourWay: buildFourWayPreset(); break;
    case Schematic::OneWayFourFilter: buildOneWayFourFilterPreset(); break;
    case Schematic::OneWayTwoFilter: buildOneWayTwoFilterPreset(); break;
    case Schematic::TwoBranch: buildTwoBranchPreset(); break;
    case Schematic::Blank: break;
  }
}

// One channel of a preset: its schematic, its input port and its output ports from the top down.
struct PresetChannel {
  // Counts from 1; channel K is stored in block K - 1.
  int channel;
  Schematic schematic;
  // Independent of the channel number: several channels may share an input, as the channels 5 and
  // 7 of some presets do.
  int inputPort;
  // Entries left out in the tables are 0. They are not read, because the slot list of the same
  // schematic ends first.
  std::array<int, 4> outputPorts;
};

struct PresetCommand {
  UINT id;
  int configuration;                 // `SystemConfiguration`
  int bassMode;                      // -1 leaves gBassMode alone
  bool closesPlot;                   // the blank presets and 2.2 QLM close the frequency plot
  // The channel number doubles as the value set number, so such a preset may list only channels 1
  // to 6, all of them two-way.
  bool twoWayValueSets;              // each channel K gets value set K (221)
  // Refers to the tables below without copying them; they have static storage, so the span stays
  // valid.
  std::span<const PresetChannel> channels;
};

using S = Schematic;

constexpr PresetChannel kStereo2x2[] = {{1, S::TwoWay, 1, {1, 2}}, {3, S::TwoWay, 2, {3, 4}}};
constexpr PresetChannel kStereo2x3[] = {{1, S::ThreeWay, 1, {1, 2, 3}}, {3, S::ThreeWay, 2, {4, 5, 6}}};
constexpr PresetChannel kStereo2x4[] = {{1, S::FourWay, 1, {1, 2, 3, 4}}, {3, S::FourWay, 2, {5, 6, 7, 8}}};
// Channels 5 and 7 take the same inputs as channels 1 and 3, here 1 and 3, and feed outputs 7 and
// 8.
constexpr PresetChannel kStereo2x2Subs[] = {{1, S::TwoWay, 1, {1, 2}},
                                            {3, S::TwoWay, 3, {3, 4}},
                                            {5, S::OneWayTwoFilter, 1, {7}},
                                            {7, S::OneWayTwoFilter, 3, {8}}};
constexpr PresetChannel kHomeTheatre1[] = {
    {1, S::TwoWay, 1, {1, 2}},          {3, S::TwoWay, 3, {3, 4}},          {2, S::OneWayFourFilter, 2, {5}},
    {4, S::OneWayFourFilter, 4, {6}},   {5, S::OneWayFourFilter, 5, {7}},   {6, S::OneWayFourFilter, 6, {8}}};
// The rows are not in channel order, but the outputs are numbered by channel: channel 5 has output
// 9 and channel 6 has 10 and 11. The row order only decides which channel is filled last and so
// remains in the working network.
constexpr PresetChannel kHomeTheatre2[] = {
    {1, S::TwoWay, 1, {1, 2}}, {2, S::TwoWay, 2, {3, 4}},   {3, S::TwoWay, 3, {5, 6}},
    {4, S::TwoWay, 4, {7, 8}}, {6, S::TwoWay, 6, {10, 11}}, {5, S::OneWayFourFilter, 5, {9}}};
constexpr PresetChannel kHomeTheatre3[] = {
    {1, S::ThreeWay, 1, {1, 2, 3}}, {2, S::ThreeWay, 2, {4, 5, 6}}, {3, S::ThreeWay, 3, {7, 8, 9}},
    {4, S::TwoWay, 4, {10, 11}},    {6, S::TwoWay, 6, {13, 14}},    {5, S::OneWayFourFilter, 5, {12}}};
constexpr PresetChannel kHomeTheatre4[] = {
    {1, S::ThreeWay, 1, {1, 2, 3}},    {2, S::ThreeWay, 2, {4, 5, 6}},    {3, S::ThreeWay, 3, {7, 8, 9}},
    {4, S::ThreeWay, 4, {10, 11, 12}}, {6, S::ThreeWay, 6, {14, 15, 16}}, {5, S::OneWayFourFilter, 5, {13}}};
constexpr PresetChannel kHomeTheatre5[] = {
    {1, S::FourWay, 1, {1, 2, 3, 4}}, {3, S::FourWay, 3, {8, 9, 10, 11}}, {2, S::ThreeWay, 2, {5, 6, 7}},
    {4, S::TwoWay, 4, {12, 13}},      {6, S::TwoWay, 6, {15, 16}},        {5, S::OneWayFourFilter, 5, {14}}};
constexpr PresetChannel kHomeTheatre6x1[] = {
    {1, S::OneWayFourFilter, 1, {1}}, {2, S::OneWayFourFilter, 2, {2}}, {3, S::OneWayFourFilter, 3, {3}},
    {4, S::OneWayFourFilter, 4, {4}}, {5, S::OneWayFourFilter, 5, {5}}, {6, S::OneWayFourFilter, 6, {6}}};
constexpr PresetChannel kHomeTheatre6x2[] = {
    {1, S::TwoWay, 1, {1, 2}}, {2, S::TwoWay, 2, {3, 4}},  {3, S::TwoWay, 3, {5, 6}},
    {4, S::TwoWay, 4, {7, 8}}, {5, S::TwoWay, 5, {9, 10}}, {6, S::TwoWay, 6, {11, 12}}};
constexpr PresetChannel kQlmHomeTheatre2[] = {
    {1, S::TwoWay, 1, {1, 2}},   {2, S::TwoWay, 2, {3, 4}},           {3, S::TwoWay, 3, {5, 6}},
    {4, S::TwoWay, 4, {7, 8}},   {6, S::TwoWay, 6, {11, 12}},         {5, S::OneWayTwoFilter, 5, {9}},
    {7, S::OneWayTwoFilter, 5, {10}}};
// Channel and input numbers part here: channels 8 and 9 read inputs 4 and 6, while channels 4 and
// 6 read inputs 7 and 8. Channels 5 and 7 share input 5.
constexpr PresetChannel kHomeTheatre72Qlm[] = {
    {1, S::TwoWay, 1, {1, 2}},   {2, S::TwoWay, 2, {3, 4}},   {3, S::TwoWay, 3, {5, 6}},
    {8, S::TwoWay, 4, {7, 8}},   {9, S::TwoWay, 6, {9, 10}},  {4, S::TwoWay, 7, {11, 12}},
    {6, S::TwoWay, 8, {13, 14}}, {5, S::OneWayTwoFilter, 5, {15}}, {7, S::OneWayTwoFilter, 5, {16}}};
// Channels 8 and 9 have one output each here, which frees two outputs for the two-branch channels
// 5 and 7. Each of those drives two outputs from input 5, and the total is still 16.
constexpr PresetChannel kHomeTheatre72QlmCabs[] = {
    {1, S::TwoWay, 1, {1, 2}},          {2, S::TwoWay, 2, {3, 4}},          {3, S::TwoWay, 3, {5, 6}},
    {8, S::OneWayTwoFilter, 4, {7}},    {9, S::OneWayTwoFilter, 6, {8}},    {4, S::TwoWay, 7, {9, 10}},
    {6, S::TwoWay, 8, {11, 12}},        {5, S::TwoBranch, 5, {13, 14}},     {7, S::TwoBranch, 5, {15, 16}}};
// The input port 0 and the empty port list of blank rows are placeholders; fillChannel returns
// before it would use them.
constexpr PresetChannel kBlankStereo[] = {{1, S::Blank, 0, {}}, {3, S::Blank, 0, {}}};
constexpr PresetChannel kBlankHomeTheatre[] = {{1, S::Blank, 0, {}}, {2, S::Blank, 0, {}}, {3, S::Blank, 0, {}},
                                               {4, S::Blank, 0, {}}, {5, S::Blank, 0, {}}, {6, S::Blank, 0, {}}};
constexpr PresetChannel kBlankQuadro[] = {{1, S::Blank, 0, {}}, {3, S::Blank, 0, {}}, {4, S::Blank, 0, {}},
                                          {6, S::Blank, 0, {}}};
constexpr PresetChannel kBlankQlm52[] = {{1, S::Blank, 0, {}}, {2, S::Blank, 0, {}}, {3, S::Blank, 0, {}},
                                         {4, S::Blank, 0, {}}, {5, S::Blank, 0, {}}, {6, S::Blank, 0, {}},
                                         {7, S::Blank, 0, {}}};

const PresetCommand kPresetCommands[] = {
    {kCmdStereo2x2Way, kConfigStereo, -1, false, false, kStereo2x2},
    {kCmdStereo2x3Way, kConfigStereo, -1, false, false, kStereo2x3},
    {kCmdStereo2x4Way, kConfigStereo, -1, false, false, kStereo2x4},
    {kCmdStereo2x2WaySubs, kConfigQlm22, -1, true, false, kStereo2x2Subs},
    {kCmdHomeTheatre1, kConfigHomeTheatre, -1, false, false, kHomeTheatre1},
    {kCmdHomeTheatre2, kConfigHomeTheatre, -1, false, false, kHomeTheatre2},
    {kCmdHomeTheatre3, kConfigHomeTheatre, -1, false, false, kHomeTheatre3},
    {kCmdHomeTheatre4, kConfigHomeTheatre, -1, false, false, kHomeTheatre4},
    {kCmdHomeTheatre5, kConfigHomeTheatre, -1, false, false, kHomeTheatre5},
    {kCmdHomeTheatre6x1Way, kConfigHomeTheatre, -1, false, false, kHomeTheatre6x1},
    {kCmdHomeTheatre6x2Way, kConfigHomeTheatre, -1, false, true, kHomeTheatre6x2},
    {kCmdQlmHomeTheatre2, kConfigQlm52, -1, false, false, kQlmHomeTheatre2},
    {kCmdHomeTheatre72Qlm, kConfigQlm72, kBassQlmInput, false, false, kHomeTheatre72Qlm},
    {kCmdHomeTheatre72QlmCabs, kConfigQlm72Cabs, kBassQlmOutput, false, false, kHomeTheatre72QlmCabs},
    {kCmdBlankStereo, kConfigStereo, -1, true, false, kBlankStereo},
    {kCmdBlankHomeTheatre, kConfigHomeTheatre, -1, true, false, kBlankHomeTheatre},
    {kCmdBlankQuadro, kConfigQuadro, -1, true, false, kBlankQuadro},
    {kCmdBlankQlm52, kConfigQlm52, -1, true, false, kBlankQlm52},
};

const PresetCommand* findPreset(UINT id) {
  for (const PresetCommand& command : kPresetCommands)
    if (command.id == id) return &command;
  return nullptr;
}

// The layout window (its gConfigurationWindows slot) that shows a configuration.
int layoutOf(int configuration) {
  // Every configuration in kPresetCommands needs a case here, since showOnlyLayout uses the result
  // as an array index without testing for -1. The two 7.2 configurations share one window.
  switch (configuration) {
    case kConfigStereo: return kStereoLayout;
    case kConfigHomeTheatre: return kHomeTheatreLayout;
    case kConfigQuadro: return kQuadroLayout;
    case kConfigQlm52: return kQlm52Layout;
    case kConfigQlm72:
    case kConfigQlm72Cabs: return kQlm72Layout;
    case kConfigQlm22: return kQlm22Layout;
  }
  return -1;
}

void fillChannel(const PresetCommand& command, const PresetChannel& preset, bool first) {
  // The caller has already reset the network for the first channel. Later ones need it because
  // buildSchematic overwrites only the slots it uses: a 7-component schematic after a 12-component
  // one would otherwise keep old parts in slots 7 to 11.
  if (!first) resetWorkingNetwork();
  buildPresetSchematic(preset.schematic);
  if (command.twoWayValueSets) setTwoWayPresetValues(preset.channel);
  // The derived nodes are stored with the schematic, so a solve before the first paint reads them.
  deriveComponentNets(gWorkNetwork);
  // Has to come before the port numbers are written below, since storing the working network
  // afterwards would replace them.
  storeChannelNetwork(preset.channel);
  ChannelNetworkBlock& block = *gChannelNetworks[preset.channel - 1];
  // The ports go into the stored block only; the working network keeps port 0.
  if (preset.schematic == Schematic::Blank) return;
  // Slot 0 is the input terminal in all six schematics.
  block.values[0].inputPort = static_cast<float>(preset.inputPort);
  const std::array<int, 4> slots = outputSlots(preset.schematic);
  // Pairs slots and ports from the top down. Channel 3 of the stereo three-way preset has slots
  // 12, 6, 9 and ports 4, 5, 6, so slot 12 gets 4, slot 6 gets 5, slot 9 gets 6, and the -1 ends
  // the loop.
  for (std::size_t i = 0; i < slots.size() && slots[i] >= 0; ++i)
    block.values[slots[i]].outputPort = static_cast<float>(preset.outputPorts[i]);
}

// Keeps the command's layout window (repainted) and closes all others.
void showOnlyLayout(int layout, int configuration) {
  for (int other = 0; other < static_cast<int>(std::size(gConfigurationWindows)); ++other)
    if (other != layout) mdiDestroy(gConfigurationWindows[other]);
  // An open layout is kept even when the configuration changes between the two that share it;
  // repainting is enough then.
  if (gConfigurationWindows[layout] != nullptr)
    InvalidateRect(gConfigurationWindows[layout], nullptr, TRUE);
  else
    createConfigurationWindow(configuration);
}

}  // namespace

// The last argument is the node count and has to follow the table: the two-way nodes run from 0 to
// 8, which makes 9.
void buildTwoWayPreset() { buildSchematic(kTwoWayComponents, kTwoWayWires, 9); }
void buildThreeWayPreset() { buildSchematic(kThreeWayComponents, kThreeWayWires, 12); }
void buildFourWayPreset() { buildSchematic(kFourWayComponents, kFourWayWires, 15); }
void buildOneWayFourFilterPreset() { buildSchematic(kOneWayFourFilterComponents, kOneWayFourFilterWires, 6); }
void buildOneWayTwoFilterPreset() { buildSchematic(kOneWayTwoFilterComponents, kOneWayTwoFilterWires, 4); }
void buildTwoBranchPreset() { buildSchematic(kTwoBranchComponents, kTwoBranchWires, 7); }

// Each of these fills only the working network's values; storing them in a channel is left to the
// caller.
void setTwoWayPresetValues1() { setTwoWayPresetValues(1); }
void setTwoWayPresetValues2() { setTwoWayPresetValues(2); }
void setTwoWayPresetValues3() { setTwoWayPresetValues(3); }
void setTwoWayPresetValues4() { setTwoWayPresetValues(4); }
void setTwoWayPresetValues5() { setTwoWayPresetValues(5); }
void setTwoWayPresetValues6() { setTwoWayPresetValues(6); }

// Looks the command up before it touches anything, so an unknown id leaves networks and windows as
// they are. The result is 0 in both cases and does not tell them apart.
int applySystemPreset(HWND frame, UINT commandId) {
  const PresetCommand* command = findPreset(commandId);
  if (command == nullptr) return 0;
  closeSettingsWindows();
  closeToolWindows();
  // Clears all channels, so those the preset does not list do not keep a schematic from the
  // previous system.
  resetAllChannelNetworks();
  resetWorkingNetwork();
  bool first = true;
  for (const PresetChannel& channel : command->channels) {
    fillChannel(*command, channel, first);
    first = false;
  }
  if (command->closesPlot) mdiDestroy(gSplPlottingWindow);
  showOnlyLayout(layoutOf(command->configuration), command->configuration);
  if (gAppHooks.openSystemDesignDialog != nullptr) gAppHooks.openSystemDesignDialog(frame);
  gEditorMode = kModeDraw;
  // No pane is current after a preset. The working network still holds the channel filled last,
  // without its stored port numbers, and a left-button edit in another pane would store it into
  // the wrong channel. A right click loads the proper channel first.
  gCurrentPane = 0;
  if (command->twoWayValueSets) gShowNodes = gShowRaster = 0;
  pr_file->settings.systemConfiguration = command->configuration;
  if (command->bassMode >= 0) gBassMode = command->bassMode;
  // Tested after the hook above, which may be unset; the button states are set once the mode and
  // display flags have their new values.
  if (gSystemDesignDialog != nullptr) {
    updateEditModeButtons(gSystemDesignDialog);
    if (command->twoWayValueSets) {
      CheckDlgButton(gSystemDesignDialog, kShowNodesButton, BST_UNCHECKED);
      CheckDlgButton(gSystemDesignDialog, kShowRasterButton, BST_UNCHECKED);
    }
  }
  return 0;
}

// Rebuilds the windows for the configuration held in the project settings. Unlike
// applySystemPreset it resets and fills no channel, so the schematics are kept.
int showCurrentSystem(HWND frame) {
  // Has to be tested before closeDesignAndPlayerWindows, while the handles still tell whether a
  // player was open.
  if (gPlayerDialog != nullptr || gWavePlayerDialog != nullptr || gPlaylistDialog != nullptr)
    MoveWindow(frame, 0, 0, gScreenWidth, gWorkAreaBottom, TRUE);
  closeToolWindows();
  closeSettingsWindows();
  closeDesignAndPlayerWindows();
  createConfigurationWindow(pr_file->settings.systemConfiguration);
  if (gAppHooks.openSystemDesignDialog != nullptr) gAppHooks.openSystemDesignDialog(frame);
  if (gSystemDesignDialog != nullptr) {
    CheckDlgButton(gSystemDesignDialog, kSplOnlyEqCheck, pr_file->settings.splOnlyEq == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(gSystemDesignDialog, kWideWindowCheck, gWideWindow == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  // An existing plot is only invalidated, so a second plot window is not created.
  if (gSplPlottingWindow != nullptr)
    InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
  else
    createSplPlottingWindow();
  // Done last, so the plot ends up above the layout and the dialog opened before it. The handle is
  // tested again because creating the window can fail.
  if (gSplPlottingWindow != nullptr) BringWindowToTop(gSplPlottingWindow);
  return 0;
}
