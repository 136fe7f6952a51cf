// validateNetworkAndRouting: the nine checks of a channel before it is solved, the routing
// matrix of the whole system and the visibility of the plot curves.
#include "analysis/validation.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "analysis/curve_slots.h"
#include "core/curve_buffer.h"
#include "analysis_common.h"

RoutingMatrix gRoutingMatrix{};

namespace {

constexpr int kPortListCapacity = 32;  // output ports of all channels, the final 0 included

constexpr const char* kNotRecognized = "System Not Recognized";
constexpr const char* kDisjoined = "Network Disjoined";
constexpr const char* kNoInput = "Input Terminal Not Connected";
constexpr const char* kTooManyInputs = "Too Many Input Terminals";
constexpr const char* kNoGround = "There must be at least one GROUND node";
constexpr const char* kDuplicatePorts = "Duplicate OUTPUT Ports Found";
constexpr const char* kInputRange = "INPUT Port Is Out Of Range (1....9)";
constexpr const char* kPhantomNote = "\n\nPort 9 is a Phantom Port used for QLM";
constexpr const char* kOutputRange = "Sound Card OUTPUT Port Is Out Of Range (1.....16)";
constexpr const char* kEightOutputs = "Sound Card Is Selected For 8 Outputs";

int refuse(const char* text, int code)
{
  showAnalysisWarning(text);
  return code;
}

// Visits the components of a network in slot order while the kind is above 0.
template <class Visit>
void forEachComponent(const NetworkComponent* components, Visit visit)
{
  for (int slot = 0; slot < kMaxComponents && components[slot].kind > 0; ++slot) visit(slot, components[slot]);
}

int checkTopology()
{
  if (gNetCount == 0) return refuse(kNotRecognized, 1);
  bool disjoined = false;
  int inputs = 0;
  int grounds = 0;
  forEachComponent(gWorkComponents, [&](int, const NetworkComponent& c) {
    disjoined = disjoined || c.netA < 0 || c.netB < 0;
    inputs += c.kind == kKindInputTerminal;
    grounds += c.kind == kKindGround;
  });
  if (disjoined) return refuse(kDisjoined, 1);
  if (inputs == 0) return refuse(kNoInput, 1);
  if (inputs > 1) return refuse(kTooManyInputs, 1);
  if (grounds == 0) return refuse(kNoGround, 1);
  return 0;
}

void hideAllCurves()
{
  for (float* slot : gPlotCurves)
    if (slot != nullptr) slot[kLinearCurvePoints + kCurveVisible] = 0.0f;
}

void showCurve(int slot)
{
  if (gPlotCurves[slot] != nullptr) gPlotCurves[slot][kLinearCurvePoints + kCurveVisible] = 1.0f;
}

// Every output port of the nine channels, then a 0: any port numbered 0 (never assigned) meets that
// 0. More ports than the list holds must contain a duplicate, since only 0..16 pass.
bool portsAreDistinct()
{
  std::array<int, kPortListCapacity> ports{};
  int count = 0;
  bool overflow = false;
  for (const ChannelNetworkBlock* block : gChannelNetworks) {
    forEachComponent(block->components, [&](int slot, const NetworkComponent& c) {
      if (c.kind != kKindOutputPort) return;
      if (count == kPortListCapacity - 1) overflow = true;
      else ports[count++] = truncateWord(block->values[slot].outputPort);
    });
  }
  if (overflow) return false;
  ports[count++] = 0;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (ports[i] == ports[j]) return false;
  return true;
}

struct PlottedPort {
  int port;  // 1..16
  int plotFlag;
};

// Checks 7 and 8 on the working network; collects its ports with their plot flags.
int checkPortRanges(std::array<PlottedPort, kOutputPorts>& plotted, int& plottedCount)
{
  int code = 0;
  forEachComponent(gWorkComponents, [&](int slot, const NetworkComponent& c) {
    const float input = gWorkComponentValues[slot].inputPort;
    if (code == 0 && c.kind == kKindInputTerminal && !(input >= 1.0f && input <= 9.0f)) {
      char text[128];
      std::snprintf(text, sizeof text, "%s%s", kInputRange, kPhantomNote);
      code = refuse(text, 2);
    }
  });
  if (code != 0) return code;
  forEachComponent(gWorkComponents, [&](int slot, const NetworkComponent& c) {
    const ComponentValues& v = gWorkComponentValues[slot];
    if (code != 0 || c.kind != kKindOutputPort) return;
    if (!(v.outputPort >= 1.0f && v.outputPort <= 16.0f)) {
      code = refuse(kOutputRange, 1);
      return;
    }
    // Test 6 has passed, so the channel holds at most 16 distinct ports.
    if (plottedCount < kOutputPorts)
      plotted[plottedCount++] = {truncateWord(v.outputPort - 1.0f) + 1, truncateWord(v.includeInPlots)};
  });
  return code;
}

// Routes every channel's input terminal (the first in slot order) to each of its output ports.
// A route outside the 9 x 16 matrix (a terminal never given a port, numbers from a damaged project
// file) is not written; the first one is reported with its channel.
int buildRoutingMatrix()
{
  int badChannel = 0;
  bool badInput = false;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    const ChannelNetworkBlock* block = gChannelNetworks[channel - 1];
    int input = -1;
    forEachComponent(block->components, [&](int slot, const NetworkComponent& c) {
      if (input < 0 && c.kind == kKindInputTerminal) input = slot;
    });
    if (input < 0) continue;
    const int inputPort = truncateWord(block->values[input].inputPort);
    forEachComponent(block->components, [&](int slot, const NetworkComponent& c) {
      if (c.kind != kKindOutputPort) return;
      const int outputPort = truncateWord(block->values[slot].outputPort);
      const bool inputValid = inputPort >= 1 && inputPort <= kInputPorts;
      const bool outputValid = outputPort >= 1 && outputPort <= kOutputPorts;
      if (inputValid && outputValid) {
        gRoutingMatrix.routes[inputPort - 1][outputPort - 1] = 1;
      } else if (badChannel == 0) {
        badChannel = channel;
        badInput = !inputValid;
      }
    });
  }
  if (badChannel == 0) return 0;
  char text[160];
  if (badInput) {
    std::snprintf(text, sizeof text, "%s In Channel %d%s", kInputRange, badChannel, kPhantomNote);
    return refuse(text, 2);
  }
  std::snprintf(text, sizeof text, "%s In Channel %d", kOutputRange, badChannel);
  return refuse(text, 1);
}

// Test 9 counts routes in the 8-output mode. Beyond it, a routed port the output mode does not play
// (9..16 with 8 outputs, 11..16 with 8 outputs plus S/PDIF) would be computed by no thread and be
// silently lost, so it is refused by name.
int checkOutputMode()
{
  int routes = 0;
  for (const auto& row : gRoutingMatrix.routes)
    for (std::int32_t route : row) routes += route;
  if (gOutputMode == kOutputs8 && routes > 8) return refuse(kEightOutputs, 5);
  const int playedPorts = gOutputMode == kOutputs8 ? 8 : gOutputMode == kOutputs8PlusSpdif ? 10 : kOutputPorts;
  for (int column = playedPorts; column < kOutputPorts; ++column) {
    for (const auto& row : gRoutingMatrix.routes) {
      if (row[column] == 0) continue;
      char text[160];
      std::snprintf(text, sizeof text, "%s%s\n\nOUTPUT Port %d Cannot Be Played", kEightOutputs,
                    gOutputMode == kOutputs8PlusSpdif ? " + S/PDIF" : "", column + 1);
      return refuse(text, 5);
    }
  }
  return 0;
}

void showSelectedCurves(const std::array<PlottedPort, kOutputPorts>& plotted, int plottedCount)
{
  for (int family = 0; family < kCurveFamilyCount; ++family) {
    if (gCurveFamilyVisible[family] != 1) continue;
    const auto f = static_cast<CurveFamily>(family);
    if (f == kFamilySystemSpl || f == kFamilySystemPhase) {
      showCurve(curveSlot(f, 1));
      continue;
    }
    for (int i = 0; i < plottedCount; ++i)
      if (plotted[i].plotFlag == 1) showCurve(curveSlot(f, plotted[i].port));
  }
}

}  // namespace

int validateNetworkAndRouting()
{
  if (const int code = checkTopology(); code != 0) return code;

  hideAllCurves();
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  if (!portsAreDistinct()) return refuse(kDuplicatePorts, 4);

  std::array<PlottedPort, kOutputPorts> plotted{};
  int plottedCount = 0;
  if (const int code = checkPortRanges(plotted, plottedCount); code != 0) return code;
  if (const int code = buildRoutingMatrix(); code != 0) return code;
  if (const int code = checkOutputMode(); code != 0) return code;

  showSelectedCurves(plotted, plottedCount);
  return 0;
}
