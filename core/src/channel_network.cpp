// Channel network blocks and the working network.
//
// The working network shares the block's type, so a store or a load is one copy of the whole
// 33.7 MB record and a store followed by a load gives back every byte.
#include "core/channel_network.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "core/shared.h"

ChannelNetworkBlock gWorkNetwork;
std::int32_t& gNetCount = gWorkNetwork.netCount;
std::int32_t& gWireCount = gWorkNetwork.wireCount;
std::int32_t& gEditorMode = gWorkNetwork.editorMode;
std::int32_t& gComponentCount = gWorkNetwork.componentCount;
ComponentValues (&gWorkComponentValues)[kMaxComponents] = gWorkNetwork.values;
Wire (&gWorkWires)[kMaxWires] = gWorkNetwork.wires;
std::int32_t (&gWorkNetMatrix)[kMaxNets][kMaxNets] = gWorkNetwork.netMatrix;
Net (&gWorkNets)[kMaxNets] = gWorkNetwork.nets;
NetworkComponent (&gWorkComponents)[kMaxComponents] = gWorkNetwork.components;
TransferTable (&gWorkTransferTables)[kMaxComponents] = gWorkNetwork.transferTables;
OutputDriverResponse (&gWorkDriverResponses)[kMaxComponents] = gWorkNetwork.driverResponses;
char (&gWorkDriverTitles)[kMaxComponents][kDriverTextSize] = gWorkNetwork.driverTitles;
char (&gWorkDriverPaths)[kMaxComponents][kDriverTextSize] = gWorkNetwork.driverPaths;

int gCurrentPane = 0;
int gSelectedComponent = 0;

namespace {

// The values a component gets in a slot of a freshly reset block or working network.
struct SlotDefaults {
  float f1Hz;
  float f2Hz;
  float gainDb;
};
constexpr SlotDefaults kBlockSlotDefaults = {100.0f, 10000.0f, 0.0f};
constexpr SlotDefaults kWorkingSlotDefaults = {20.0f, 200.0f, 10.0f};

// Channel 4 has always shown its empty title with two blanks.
const char* defaultDriverTitle(int channel) { return channel == 4 ? "No  File Loaded" : "No File Loaded"; }

// Zeroes `bytes` at `p`. The whole pages inside are handed back to the kernel, which gives them
// out again zeroed when they are next touched: the blocks are private anonymous memory (calloc and
// the zeroed working network), so a reset holds no resident memory for its zeros until they are
// written, and a block reset again gives back what its zeros held. Only the pages at the ends
// are written; where the kernel refuses, everything is.
void clearBytes(void* p, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes) / page * page;
  if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(p, 0, bytes);
    return;
  }
  std::memset(p, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, begin + bytes - last);
}

// Everything but the titles, which the two resets write differently.
void resetNetwork(ChannelNetworkBlock& network, const SlotDefaults& defaults) {
  network.netCount = 0;
  network.wireCount = 0;
  network.editorMode = kModeNone;
  network.componentCount = 0;
  for (ComponentValues& values : network.values) {
    values = {};
    values.f1Hz = defaults.f1Hz;
    values.f2Hz = defaults.f2Hz;
    values.frequencyHz = 1000.0f;
    values.includeInPlots = 1.0f;
    values.gainDb = defaults.gainDb;
    values.polarity = 1.0f;
  }
  std::memset(network.wires, 0, sizeof(network.wires));
  clearBytes(network.netMatrix, sizeof(network.netMatrix));
  std::memset(network.nets, 0, sizeof(network.nets));
  for (NetworkComponent& component : network.components) {
    component = {};
    component.netA = component.netB = component.netC = -1;
  }
  for (TransferTable& table : network.transferTables)
    std::fill(std::begin(table.bins), std::end(table.bins), ComplexBin{1.0f, 0.0f});
  for (OutputDriverResponse& response : network.driverResponses) {
    std::fill(std::begin(response.re), std::end(response.re), 1.0f);
    clearBytes(response.im, sizeof(response.im));
    response.efficiencyDb = 90.0f;
  }
  clearBytes(network.driverPaths, sizeof(network.driverPaths));
}

ChannelNetworkBlock& block(int channel) { return *gChannelNetworks[channel - 1]; }

}  // namespace

int resetChannelNetwork(int channel) {
  ChannelNetworkBlock& network = block(channel);
  resetNetwork(network, kBlockSlotDefaults);
  // Only the title text and its terminator are written; the bytes behind stay as they were.
  const char* title = defaultDriverTitle(channel);
  for (char* slot : network.driverTitles) std::memcpy(slot, title, std::strlen(title) + 1);
  return 0;
}

int storeChannelNetwork(int channel) {
  std::memcpy(&block(channel), &gWorkNetwork, sizeof(ChannelNetworkBlock));
  return 0;
}

int loadChannelNetwork(int channel) {
  std::memcpy(&gWorkNetwork, &block(channel), sizeof(ChannelNetworkBlock));
  return 0;
}

int resetChannelNetwork1() { return resetChannelNetwork(1); }
int resetChannelNetwork2() { return resetChannelNetwork(2); }
int resetChannelNetwork3() { return resetChannelNetwork(3); }
int resetChannelNetwork4() { return resetChannelNetwork(4); }
int resetChannelNetwork5() { return resetChannelNetwork(5); }
int resetChannelNetwork6() { return resetChannelNetwork(6); }
int resetChannelNetwork7() { return resetChannelNetwork(7); }
int resetChannelNetwork8() { return resetChannelNetwork(8); }
int resetChannelNetwork9() { return resetChannelNetwork(9); }
int storeChannelNetwork1() { return storeChannelNetwork(1); }
int storeChannelNetwork2() { return storeChannelNetwork(2); }
int storeChannelNetwork3() { return storeChannelNetwork(3); }
int storeChannelNetwork4() { return storeChannelNetwork(4); }
int storeChannelNetwork5() { return storeChannelNetwork(5); }
int storeChannelNetwork6() { return storeChannelNetwork(6); }
int storeChannelNetwork7() { return storeChannelNetwork(7); }
int storeChannelNetwork8() { return storeChannelNetwork(8); }
int storeChannelNetwork9() { return storeChannelNetwork(9); }
int loadChannelNetwork1() { return loadChannelNetwork(1); }
int loadChannelNetwork2() { return loadChannelNetwork(2); }
int loadChannelNetwork3() { return loadChannelNetwork(3); }
int loadChannelNetwork4() { return loadChannelNetwork(4); }
int loadChannelNetwork5() { return loadChannelNetwork(5); }
int loadChannelNetwork6() { return loadChannelNetwork(6); }
int loadChannelNetwork7() { return loadChannelNetwork(7); }
int loadChannelNetwork8() { return loadChannelNetwork(8); }
int loadChannelNetwork9() { return loadChannelNetwork(9); }

int resetAllChannelNetworks() {
  for (int channel = 1; channel <= kChannelCount; ++channel) resetChannelNetwork(channel);
  return 0;
}

int resetWorkingNetwork() {
  resetNetwork(gWorkNetwork, kWorkingSlotDefaults);
  for (char* title : gWorkNetwork.driverTitles) {
    std::memset(title, 0, kDriverTextSize);
    std::strcpy(title, "No File Loaded");
  }
  return 0;
}
