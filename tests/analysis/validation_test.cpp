// Network validation: the nine checks with their texts and codes, in order; the routing matrix
// built from all nine channels; what each failure leaves behind; the plot curves' visibility.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/curve_slots.h"
#include "analysis/validation.h"
#include "analysis_fixture.h"
#include "core/curve_buffer.h"

namespace {

constexpr const char* kPhantom = "INPUT Port Is Out Of Range (1....9)\n\nPort 9 is a Phantom Port used for QLM";

class Validation : public AnalysisRecords {
 protected:
  void SetUp() override
  {
    AnalysisRecords::SetUp();
    std::fill(std::begin(gCurveFamilyVisible), std::end(gCurveFamilyVisible), 0);
    gCurveFamilyVisible[kFamilyFilterSpl] = 1;
  }

  // Draws input terminal -> every output port -> ground into the working network and stores it
  // in `channel`; the working network keeps it.
  static void drawChannel(int channel, float inputPort, const std::vector<float>& outputs)
  {
    resetWorkingNetwork();
    NetworkDrawing net(2);
    net.input(0, inputPort);
    net.ground(1);
    for (float output : outputs) net.port(0, 1, output);
    storeChannelNetwork(channel);
  }

  static float visible(int slot) { return gPlotCurves[slot][kLinearCurvePoints + kCurveVisible]; }
  static int routeCount()
  {
    int count = 0;
    for (const auto& row : gRoutingMatrix.routes)
      for (int route : row) count += route;
    return count;
  }
  // Validates channel `channel` as the players do: load it, then validate.
  static int validateChannel(int channel)
  {
    loadChannelNetwork(channel);
    gCurrentPane = channel;
    return validateNetworkAndRouting();
  }
};

}  // namespace

// Tests 1 to 5 judge the working network alone and change nothing: the matrix and the curve
// flags of the previous call stay.
TEST_F(Validation, TopologyChecksRefuseFirstAndChangeNothing)
{
  struct Case {
    const char* text;
    void (*draw)();
  };
  const Case cases[] = {
      {"System Not Recognized", [] { gNetCount = 0; }},
      {"Network Disjoined", [] { gWorkComponents[1].netB = -1; }},
      {"Input Terminal Not Connected", [] { gWorkComponents[0].kind = kKindJoint; }},
      {"Too Many Input Terminals", [] { gWorkComponents[1].kind = kKindInputTerminal; }},
      {"There must be at least one GROUND node", [] { gWorkComponents[1].kind = kKindJoint; }},
  };
  drawChannel(1, 1.0f, {1.0f});
  ASSERT_EQ(validateChannel(1), 0);
  ASSERT_EQ(gRoutingMatrix.routes[0][0], 1);
  ASSERT_EQ(visible(curveSlot(kFamilyFilterSpl, 1)), 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    loadChannelNetwork(1);
    c.draw();
    boxes.clear();
    EXPECT_EQ(validateNetworkAndRouting(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "OV Message");
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(gRoutingMatrix.routes[0][0], 1);
    EXPECT_EQ(visible(curveSlot(kFamilyFilterSpl, 1)), 1.0f);
  }
}

// The port list spans all nine stored channels, whether or not the configuration uses them, and
// ends in a 0 that any unassigned port meets; numbers compare truncated.
TEST_F(Validation, DuplicateOutputPortsAcrossAllChannels)
{
  struct Case {
    const char* name;
    float otherPort;
  };
  constexpr Case cases[] = {{"same port in channel 9", 2.0f}, {"unassigned port", 0.0f}, {"3.6 against 3.2", 2.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAllChannelNetworks();
    drawChannel(9, 3.0f, {c.otherPort});
    drawChannel(1, 1.0f, {1.0f, c.otherPort == 2.6f ? 2.2f : 2.0f});
    boxes.clear();
    EXPECT_EQ(validateChannel(1), 4);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Duplicate OUTPUT Ports Found"});
    EXPECT_EQ(routeCount(), 0);
    EXPECT_EQ(visible(curveSlot(kFamilyFilterSpl, 1)), 0.0f);
  }
}

// More output ports than the list holds (31 besides its final 0) cannot all be distinct.
TEST_F(Validation, TooManyOutputPortsCountAsDuplicates)
{
  for (int channel = 1; channel <= 4; ++channel) {
    std::vector<float> ports;
    for (int i = 0; i < 8; ++i) ports.push_back(static_cast<float>(100 * channel + i));
    drawChannel(channel, 1.0f, ports);
  }
  EXPECT_EQ(validateChannel(1), 4);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Duplicate OUTPUT Ports Found"});
}

TEST_F(Validation, PortRangesOfTheCurrentChannel)
{
  struct Case {
    float input;
    float output;
    int code;
    const char* text;
    int row;  // routed row for a valid input
  };
  const Case cases[] = {
      {9.5f, 1.0f, 2, kPhantom, -1},
      {0.5f, 1.0f, 2, kPhantom, -1},
      {1.5f, 1.0f, 0, nullptr, 0},
      {9.0f, 1.0f, 0, nullptr, 8},
      {1.0f, 17.0f, 1, "Sound Card OUTPUT Port Is Out Of Range (1.....16)", -1},
      {1.0f, 16.9f, 1, "Sound Card OUTPUT Port Is Out Of Range (1.....16)", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "input " << c.input << ", output " << c.output);
    resetAllChannelNetworks();
    drawChannel(2, c.input, {c.output});
    boxes.clear();
    EXPECT_EQ(validateChannel(2), c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(boxTexts(), std::vector<std::string>{c.text});
      EXPECT_EQ(routeCount(), 0);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(routeCount(), 1);
      EXPECT_EQ(gRoutingMatrix.routes[c.row][0], 1);
    }
  }
}

// Every stored channel routes its first input terminal to each of its output ports, the current
// channel's stored block included (not its working copy).
TEST_F(Validation, RoutingMatrixFromAllNineChannels)
{
  drawChannel(5, 5.0f, {9.0f});
  drawChannel(7, 5.0f, {10.0f});
  drawChannel(3, 2.0f, {3.0f, 4.0f});
  drawChannel(1, 1.0f, {1.0f, 2.0f});
  loadChannelNetwork(3);  // a second input terminal in a stored block is not routed
  gWorkComponents[2].kind = kKindInputTerminal;
  gWorkComponentValues[2].inputPort = 7.0f;
  std::memcpy(gChannelNetworks[2]->components, gWorkComponents, sizeof gWorkComponents);
  std::memcpy(gChannelNetworks[2]->values, gWorkComponentValues, sizeof gWorkComponentValues);
  gChannelNetworks[2]->values[3].outputPort = 3.0f;

  ASSERT_EQ(validateChannel(1), 0);
  RoutingMatrix expected{};
  expected.routes[0][0] = expected.routes[0][1] = 1;
  expected.routes[1][2] = 1;
  expected.routes[4][8] = expected.routes[4][9] = 1;
  EXPECT_EQ(std::memcmp(&expected, &gRoutingMatrix, sizeof expected), 0);
}

// A terminal in another channel never given a port (0) or an output number no dialog accepts
// (from a project file) would index outside the matrix: the route is skipped and the channel named.
TEST_F(Validation, RoutesOutsideTheMatrixAreRefusedByChannel)
{
  drawChannel(1, 1.0f, {1.0f});
  drawChannel(4, 0.0f, {5.0f});
  boxes.clear();
  EXPECT_EQ(validateChannel(1), 2);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{
                            "INPUT Port Is Out Of Range (1....9) In Channel 4\n\nPort 9 is a Phantom Port used for QLM"});
  EXPECT_EQ(gRoutingMatrix.routes[0][0], 1);
  EXPECT_EQ(routeCount(), 1);

  drawChannel(4, 2.0f, {5.0f});
  gChannelNetworks[3]->values[2].outputPort = 20.0f;
  boxes.clear();
  EXPECT_EQ(validateChannel(1), 1);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Sound Card OUTPUT Port Is Out Of Range (1.....16) In Channel 4"});
  EXPECT_EQ(routeCount(), 1);
}

// Test 9 counts routes with 8 outputs; beyond it a routed port that the output mode never plays
// (above 8 with 8 outputs, above 10 with 8 + S/PDIF) is refused by name. The matrix stays built.
TEST_F(Validation, OutputModeLimits)
{
  struct Case {
    int mode;
    std::vector<float> ports;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {kOutputs8, {1, 2, 3, 4, 5, 6, 7, 8}, 0, nullptr},
      {kOutputs8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, "Sound Card Is Selected For 8 Outputs"},
      {kOutputs16, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, nullptr},
      {kOutputs8PlusSpdif, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, nullptr},
      {kOutputs8, {1, 12}, 5, "Sound Card Is Selected For 8 Outputs\n\nOUTPUT Port 12 Cannot Be Played"},
      {kOutputs8PlusSpdif, {1, 11}, 5,
       "Sound Card Is Selected For 8 Outputs + S/PDIF\n\nOUTPUT Port 11 Cannot Be Played"},
      {kOutputs16, {1, 16}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.ports.size() << " ports");
    gOutputMode = c.mode;
    resetAllChannelNetworks();
    drawChannel(6, 3.0f, {c.ports.begin() + 1, c.ports.end()});
    drawChannel(1, 1.0f, {c.ports[0]});
    boxes.clear();
    EXPECT_EQ(validateChannel(1), c.code);
    EXPECT_EQ(routeCount(), static_cast<int>(c.ports.size()));
    if (c.text == nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(boxTexts(), std::vector<std::string>{c.text});
      EXPECT_EQ(visible(curveSlot(kFamilyFilterSpl, 1)), 0.0f);
    }
  }
}

// Only the current channel's plotted ports of the selected families become visible, with the
// System curves whatever the ports; re-validating another channel hides the first one's.
TEST_F(Validation, CurveVisibility)
{
  drawChannel(3, 2.0f, {3.0f, 4.0f});
  drawChannel(1, 1.0f, {1.0f, 2.0f});
  gChannelNetworks[0]->values[3].includeInPlots = 0.0f;  // port 2
  gCurveFamilyVisible[kFamilyFinalPhase] = 1;
  gCurveFamilyVisible[kFamilySystemSpl] = 1;
  gCurveFamilyVisible[kFamilyHbtFilterPhase] = 1;
  ASSERT_EQ(validateChannel(1), 0);
  std::vector<int> shown;
  for (int slot = 0; slot < kPlotCurveSlots; ++slot)
    if (visible(slot) == 1.0f) shown.push_back(slot);
  EXPECT_EQ(shown, (std::vector<int>{0, 112, 129, 149}));

  ASSERT_EQ(validateChannel(3), 0);
  shown.clear();
  for (int slot = 0; slot < kPlotCurveSlots; ++slot)
    if (visible(slot) == 1.0f) shown.push_back(slot);
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 114, 115, 129, 151, 152}));
}

// A channel with no output ports is valid and routes nothing; the System curves still show.
TEST_F(Validation, ChannelWithoutOutputs)
{
  drawChannel(1, 1.0f, {});
  gCurveFamilyVisible[kFamilySystemPhase] = 1;
  EXPECT_EQ(validateChannel(1), 0);
  EXPECT_EQ(routeCount(), 0);
  EXPECT_EQ(visible(kSystemPhaseSlot), 1.0f);
  EXPECT_EQ(visible(0), 0.0f);
}
