// Channel network blocks and the working network: resets, store and load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/channel_network.h"
#include "core/shared.h"

#include <unistd.h>

namespace {

// Checks that channel blocks and the working network reset to their defaults and that stores and
// loads copy them whole. A store copies the working network into one channel's block and a load
// copies it back; channel n has index n - 1. The buffers are allocated once for the suite and
// shared, so each test first resets or overwrites what it reads. The resident memory of the
// process, read in pages and turned into bytes, shows whether a reset gives memory back; -1 means
// it could not be read.
long residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

class ChannelNetworks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(allocateProjectAndSolverBuffers(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }
};

using ChannelOperation = int (*)();
// Entry 0 is channel 1, and the order must match kLoads. If kChannelCount grew without new entries
// here, the rest would be null and the loops over the channels would call them.
constexpr ChannelOperation kStores[kChannelCount] = {storeChannelNetwork1, storeChannelNetwork2, storeChannelNetwork3,
                                                     storeChannelNetwork4, storeChannelNetwork5, storeChannelNetwork6,
                                                     storeChannelNetwork7, storeChannelNetwork8, storeChannelNetwork9};
constexpr ChannelOperation kLoads[kChannelCount] = {loadChannelNetwork1, loadChannelNetwork2, loadChannelNetwork3,
                                                    loadChannelNetwork4, loadChannelNetwork5, loadChannelNetwork6,
                                                    loadChannelNetwork7, loadChannelNetwork8, loadChannelNetwork9};

// The first two frequencies and the gain are parameters because channels reset to 100, 10000 and 0
// but the working network to 20, 200 and 10. A failed ASSERT leaves this helper, not the test that
// called it.
void expectEmptyNetwork(const ChannelNetworkBlock& n, float f1, float f2, float gain) {
  EXPECT_EQ(n.netCount, 0);
  EXPECT_EQ(n.wireCount, 0);
  EXPECT_EQ(n.editorMode, 0);
  EXPECT_EQ(n.componentCount, 0);
  for (int slot = 0; slot < kMaxComponents; ++slot) {
    const NetworkComponent& c = n.components[slot];
    ASSERT_EQ(c.kind, 0);
    ASSERT_EQ(c.netA, -1);
    ASSERT_EQ(c.netB, -1);
    ASSERT_EQ(c.netC, -1);
    ASSERT_EQ(c.selected, 0);
    const ComponentValues& v = n.values[slot];
    ASSERT_EQ(v.f1Hz, f1);
    ASSERT_EQ(v.f2Hz, f2);
    ASSERT_EQ(v.gainDb, gain);
    ASSERT_EQ(v.frequencyHz, 1000.0f);
    ASSERT_EQ(v.includeInPlots, 1.0f);
    ASSERT_EQ(v.polarity, 1.0f);
    ASSERT_EQ(v.filterType, 0.0f);
    ASSERT_EQ(v.outputNet, 0.0f);
    for (const ComplexBin& bin : n.transferTables[slot].bins) {
      ASSERT_EQ(bin.re, 1.0f);
      ASSERT_EQ(bin.im, 0.0f);
    }
    // The real parts are sampled at both ends, while the imaginary parts are read in full: they
    // are zeros whose pages a reset gives back, and must still read as zero afterwards.
    const OutputDriverResponse& r = n.driverResponses[slot];
    ASSERT_EQ(r.re[0], 1.0f);
    ASSERT_EQ(r.re[65535], 1.0f);
    for (float im : r.im) ASSERT_EQ(im, 0.0f);
    ASSERT_EQ(r.efficiencyDb, 90.0f);
    for (char c : n.driverPaths[slot]) ASSERT_EQ(c, 0);
  }
  for (const auto& row : n.netMatrix)
    for (std::int32_t word : row) ASSERT_EQ(word, 0);
  for (const Net& net : n.nets) ASSERT_EQ(net.points[0].x, 0);
  for (const Wire& wire : n.wires) ASSERT_EQ(wire.start.x, 0);
}

}  // namespace

TEST_F(ChannelNetworks, ResetChannelsLoadAsEmptyNetworks) {
  resetAllChannelNetworks();
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    SCOPED_TRACE(channel);
    // The fill pattern differs from the defaults, so a member that the load skips shows up in the
    // check.
    std::memset(&gWorkNetwork, 0x6B, sizeof(gWorkNetwork));
    kLoads[channel - 1]();
    expectEmptyNetwork(gWorkNetwork, 100.0f, 10000.0f, 0.0f);
    // The default title of channel 4 has two blanks after "No"; the comparison is exact, so it
    // needs its own text.
    const char* title = channel == 4 ? "No  File Loaded" : "No File Loaded";
    for (const auto& slot : gWorkDriverTitles) ASSERT_STREQ(slot, title);
  }
}

// A reset's zeros hold no memory: a block written all over gives back the pages of its driver
// responses' imaginary parts (8 MB) and paths, and reads as an empty network; so at start the
// nine blocks hold only their nonzero defaults.
TEST_F(ChannelNetworks, ResetGivesBackThePagesOfItsZeros) {
  for (int channel : {2, 7}) {
    SCOPED_TRACE(channel);
    // Writing the whole block makes its pages resident, so the first reading includes the memory
    // that the reset should release.
    std::memset(gChannelNetworks[channel - 1], 0x6B, sizeof(ChannelNetworkBlock));
    const long written = residentBytes();
    resetChannelNetwork(channel);
    const long reset = residentBytes();
    ASSERT_GT(written, 0);
    // The imaginary parts take 65536 floats of 4 bytes in each of 32 slots, which is 8 MB. The
    // limit of 7 MB leaves room for other changes in the process between the two readings.
    EXPECT_GT(written - reset, 7L * 1024 * 1024) << written << " then " << reset;
    expectEmptyNetwork(*gChannelNetworks[channel - 1], 100.0f, 10000.0f, 0.0f);
  }
}

TEST_F(ChannelNetworks, WorkingNetworkHasItsOwnDefaults) {
  std::memset(&gWorkNetwork, 0x6B, sizeof(gWorkNetwork));
  resetWorkingNetwork();
  expectEmptyNetwork(gWorkNetwork, 20.0f, 200.0f, 10.0f);
  for (const auto& slot : gWorkDriverTitles) ASSERT_STREQ(slot, "No File Loaded");
  // Stored into channel 4, the working network's title replaces the channel's own.
  storeChannelNetwork4();
  EXPECT_STREQ(gChannelNetworks[3]->driverTitles[0], "No File Loaded");
}

// A store followed by a load returns every byte: counts, reserved words, the bytes behind the
// NUL of titles and paths. A random image finds any member that is skipped or misplaced.
TEST_F(ChannelNetworks, StoreThenLoadReturnsEveryByte) {
  std::vector<unsigned char> image(sizeof(ChannelNetworkBlock));
  // The seed is fixed, so a failure repeats with the same bytes.
  std::mt19937 random(12345);
  for (unsigned char& byte : image) byte = static_cast<unsigned char>(random());
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    SCOPED_TRACE(channel);
    // The first byte carries the channel number, which makes the nine images differ; a store into
    // the wrong block is then visible.
    image[0] = static_cast<unsigned char>(channel);
    std::memcpy(&gWorkNetwork, image.data(), image.size());
    kStores[channel - 1]();
    // Without this reset the working network would still hold the image, and a load that did
    // nothing would pass.
    resetWorkingNetwork();
    kLoads[channel - 1]();
    ASSERT_EQ(std::memcmp(&gWorkNetwork, image.data(), image.size()), 0);
    ASSERT_EQ(std::memcmp(gChannelNetworks[channel - 1], image.data(), image.size()), 0);
  }
  // Each channel kept its own block.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(gChannelNetworks[2])[0], 3);
}

TEST_F(ChannelNetworks, BlockResetWritesOnlyTheTitleTextAndItsNul) {
  std::memset(gChannelNetworks[5]->driverTitles, 'x', sizeof(gChannelNetworks[5]->driverTitles));
  resetChannelNetwork6();
  const char* title = gChannelNetworks[5]->driverTitles[31];
  EXPECT_STREQ(title, "No File Loaded");
  // The title has 14 characters and its NUL is at index 14, so 15 is the first byte that must keep
  // its old value; 2047 is checked far behind the text.
  EXPECT_EQ(title[15], 'x');
  EXPECT_EQ(title[2047], 'x');
}

TEST_F(ChannelNetworks, WorkingGlobalsNameTheWorkingBlockMembers) {
  resetWorkingNetwork();
  // The values are written through the global names and read back from a stored block, so a name
  // tied to the wrong member fails. High indexes such as 31 and 65535 also reveal an array that is
  // placed wrongly or too short.
  gNetCount = 3;
  gWireCount = 4;
  gEditorMode = kModeMove;
  gComponentCount = 5;
  gWorkComponents[31].kind = kKindGround;
  gWorkComponentValues[2].outputPort = 7.0f;
  gWorkTransferTables[1].bins[65535].im = -2.0f;
  storeChannelNetwork2();
  const ChannelNetworkBlock& block = *gChannelNetworks[1];
  EXPECT_EQ(block.netCount, 3);
  EXPECT_EQ(block.wireCount, 4);
  EXPECT_EQ(block.editorMode, kModeMove);
  EXPECT_EQ(block.componentCount, 5);
  EXPECT_EQ(block.components[31].kind, kKindGround);
  EXPECT_EQ(block.values[2].outputPort, 7.0f);
  EXPECT_EQ(block.transferTables[1].bins[65535].im, -2.0f);
}
