// Default contents of the driver record, the project settings tail, the playlist and the baffle.
// Expected values are read at the documented byte offsets of the file images, not through the
// struct members, so a member placed at the wrong offset shows up here as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/frequency_grids.h"
#include "core/record_defaults.h"
#include "core/shared.h"

namespace {

// Storage from make_unique_for_overwrite would be indeterminate, so the memset gives every byte a
// known pattern. Callers pass a nonzero fill: a field that a reset routine forgets then keeps the
// pattern instead of passing as cleared.
template <class Record>
std::unique_ptr<Record> garbageRecord(unsigned char fill) {
  auto record = std::make_unique_for_overwrite<Record>();
  std::memset(record.get(), fill, sizeof(Record));
  return record;
}

const unsigned char* bytes(const void* record) { return static_cast<const unsigned char*>(record); }

// Copies the four bytes out instead of casting the pointer, so the read breaks neither alignment
// nor aliasing rules whatever the offset is.
float floatAt(const void* record, std::size_t offset) {
  float value;
  std::memcpy(&value, bytes(record) + offset, sizeof(value));
  return value;
}

std::int32_t intAt(const void* record, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes(record) + offset, sizeof(value));
  return value;
}

// The text at `offset`, checked to be NUL-terminated inside a slot of `slot` bytes.
std::string textAt(const void* record, std::size_t offset, std::size_t slot) {
  // strnlen stops at the slot's end. Without a NUL it returns `slot`, which fails the check, and
  // the returned string is cut at the slot instead of running into the next field.
  const char* text = reinterpret_cast<const char*>(bytes(record) + offset);
  EXPECT_LT(strnlen(text, slot), slot) << "no NUL in the slot at " << offset;
  return std::string(text, strnlen(text, slot));
}

// `slot` counts the NUL too, so an 11-byte slot holds at most 10 characters.
struct TextCase {
  std::size_t offset;
  std::size_t slot;
  const char* text;
};

// `offset` is in bytes but `count` is in floats. The run at 1516 with 3100 floats ends at 1516 + 4
// * 3100 = 13916, where the next curve starts.
struct FloatRun {
  std::size_t offset;
  std::size_t count;
  float value;
};

}  // namespace

TEST(ResetDriverRecord, WritesTheDocumentedTextsAtTheirOffsets) {
  auto record = garbageRecord<DriverRecord>(0xA5);
  ASSERT_EQ(resetDriverRecord(record.get()), 0);

  // The length is passed explicitly, so the comparison covers exactly ten bytes and needs no NUL
  // after the marker.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.get()), 10), "##########");
  constexpr TextCase kTexts[] = {
      {1024, 11, "0.0"},      {1079, 11, "60.0"},     {1101, 11, "90.0"},     {1134, 11, "25.0"},
      {1222, 11, "1.00"},     {1233, 11, "0.280"},    {1244, 11, "1.280"},    {1255, 11, "0.00393"},
      {1266, 20, "Alnico 5"}, {1286, 11, "8.0"},      {1297, 22, "1.0"},      {1363, 20, "Woofer"},
      {1383, 20, " "},        {1403, 11, "48.0"},     {1414, 11, "2650.0"},   {1425, 11, "24.0"},
      {1436, 11, "10.00"},    {1447, 11, "-3.20"},    {1458, 11, "10000.0"},  {1480, 11, "5.10"},
      {1491, 11, "0.0"},      {1502, 11, "0.0"},      {2148288, 20, "0.00"},  {2148388, 11, "80.0"},
      {2148410, 11, "22.5"},  {2148443, 11, "55.0"},  {2148608, 12, "80 %"},  {2148628, 11, "200"},
      {2148650, 11, "65536"}, {2148764, 11, "90"},    {2148775, 11, "5"},     {2148786, 11, "1.0"},
      {2148885, 11, "50"},    {2148907, 11, "60.00"}, {2148940, 11, "10.00"}, {2149292, 11, "1000.0"},
      {2149303, 11, "100.0"}, {2149348, 11, "180.0"}, {2149414, 11, "0.0"},   {2149425, 11, "500.0"},
      {2149436, 11, "121"},   {2149616, 11, "30000"}, {2149627, 11, "0.0"},   {4247052, 2048, ""},
      {4251148, 20, "0.0"},
  };
  // EXPECT rather than ASSERT, so one run lists every wrong slot.
  for (const TextCase& c : kTexts) EXPECT_EQ(textAt(record.get(), c.offset, c.slot), c.text) << "offset " << c.offset;
}

TEST(ResetDriverRecord, WritesCurvesHeaderAndSettingsWords) {
  auto record = garbageRecord<DriverRecord>(0x5A);
  const int previousBufferSize = OV_Buffer_Size;
  // The reset copies this global into the record, so a known index is set for the check at
  // 2148280. It is put back before the first ASSERT below, because a fatal failure leaves the test
  // at once and would otherwise pass the changed value on to later tests.
  OV_Buffer_Size = 3;
  resetDriverRecord(record.get());
  OV_Buffer_Size = previousBufferSize;

  constexpr FloatRun kCurves[] = {
      {1516, 3100, 90.0f},     {13916, 3100, 0.0f},     {26316, 3100, 1.0f},
      {38716, 3100, 0.0f},     {51116, 131072, 90.0f},  {575404, 131072, 0.0f},
      {1099692, 131072, 1.0f}, {1623980, 131072, 0.0f}, {2149900, 524288, 0.0f},
  };
  // ASSERT ends the test at the first wrong sample; with EXPECT, a misplaced curve could print a
  // message for each of up to 524288 floats.
  for (const FloatRun& run : kCurves)
    for (std::size_t i = 0; i < run.count; ++i)
      ASSERT_EQ(floatAt(record.get(), run.offset + 4 * i), run.value) << "curve at " << run.offset << " index " << i;

  EXPECT_EQ(intAt(record.get(), 2148268), 0);  // HBT not computed
  EXPECT_EQ(intAt(record.get(), 2148276), 1);  // dr.Sampling: always 48 kHz
  EXPECT_EQ(intAt(record.get(), 2148280), 3);  // dr.Buffer_Size: the current index
  EXPECT_EQ(floatAt(record.get(), 2148284), 1.0f);
  EXPECT_EQ(floatAt(record.get(), 2148500), 100.0f);
  EXPECT_EQ(intAt(record.get(), 2148620), 80);
  EXPECT_EQ(intAt(record.get(), 2148964), 3);  // plot range 10 Hz ..
  EXPECT_EQ(intAt(record.get(), 2148968), 6);  // .. 50 kHz
  constexpr std::int32_t kWords2148920[] = {1, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(intAt(record.get(), 2148920 + 4 * i), kWords2148920[i]);
  EXPECT_EQ(intAt(record.get(), 2149328), 10);
  EXPECT_EQ(intAt(record.get(), 2149332), 1);
  EXPECT_EQ(intAt(record.get(), 2149336), 2);
  EXPECT_EQ(intAt(record.get(), 2149340), 1);
  EXPECT_EQ(floatAt(record.get(), 2149344), 1.0f);
  EXPECT_EQ(floatAt(record.get(), 2149512), 12.0f);
  EXPECT_EQ(floatAt(record.get(), 2149516), 12.0f);
  EXPECT_EQ(intAt(record.get(), 2149552), 10);
  EXPECT_EQ(intAt(record.get(), 2149556), 50000);
  EXPECT_EQ(intAt(record.get(), 2149604), 2);
  EXPECT_EQ(intAt(record.get(), 2149608), 2);
  EXPECT_EQ(intAt(record.get(), 2149612), 1);
  // The twenty words fill 2149660 up to 2149740. The three ones sit at 2149700, 2149712 and
  // 2149724.
  for (int word = 0; word < 20; ++word) {
    const bool one = word == 10 || word == 13 || word == 16;
    EXPECT_EQ(intAt(record.get(), 2149660 + 4 * word), one ? 1 : 0) << "word " << word;
  }
}

// 0x11 and 0xEE differ in every bit, so a byte the reset leaves alone, padding included, is
// different in the two images and breaks the memcmp.
TEST(ResetDriverRecord, ClearsEveryUnnamedByteSoTheImageIsDeterministic) {
  auto first = garbageRecord<DriverRecord>(0x11);
  auto second = garbageRecord<DriverRecord>(0xEE);
  resetDriverRecord(first.get());
  resetDriverRecord(second.get());
  // Equality shows only that each byte was written, not with what, so a few offsets are also
  // checked for zero. For example, "90.0" at 1101 has its NUL at 1105, and 1106 is the first byte
  // behind it.
  EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(DriverRecord)), 0);
  // Reserved stretches and the bytes behind a text's NUL read zero.
  for (std::size_t offset : {10u, 500u, 1023u, 1106u, 1513u, 2148498u, 2148672u, 2149072u, 2149740u, 4251247u})
    EXPECT_EQ(bytes(first.get())[offset], 0) << "byte " << offset;
}

TEST(ResetProjectSettings, WritesTheTailAndLeavesTheChannelBlocks) {
  // calloc: the 300 MB of channel blocks stay untouched zero pages.
  std::unique_ptr<ProjectRecord, decltype(&std::free)> project(
      static_cast<ProjectRecord*>(std::calloc(1, sizeof(ProjectRecord))), &std::free);
  ASSERT_NE(project, nullptr);
  unsigned char* image = reinterpret_cast<unsigned char*>(project.get());
  // The settings follow nine channel blocks of 33702800 bytes each: 9 * 33702800 = 303325200.
  constexpr std::size_t kTail = 303325200;
  // Only the tail gets a fill pattern, so settings the reset skips are noticed. The single marker
  // byte just in front of it reveals a write that starts too early.
  std::memset(image + kTail, 0x77, sizeof(ProjectSettings));
  image[kTail - 1] = 0x42;  // last byte of channel 9's block

  const int previousMethod = gIrOptimizationMethod;
  // Set to 1, which differs from the 256 expected in the other window entries, so the check of
  // entry 17 shows that the value came from this global.
  gIrOptimizationMethod = 1;
  ASSERT_EQ(resetProjectSettings(project.get()), 0);
  gIrOptimizationMethod = previousMethod;

  // From here on offsets count from the start of the settings, not from the start of the project
  // image.
  const void* tail = image + kTail;
  EXPECT_EQ(image[kTail - 1], 0x42);
  EXPECT_EQ(textAt(tail, 0, 2048), "");
  struct IntCase {
    std::size_t offset;
    std::int32_t value;
  };
  constexpr IntCase kInts[] = {
      {5228, 0}, {5240, 0}, {5244, 1}, {5248, 0}, {5252, 0}, {5256, 1}, {5260, 9}, {5264, 0}, {5268, 0}, {5272, 0},
      {5276, 0}, {5280, 1}, {5284, 0}, {5288, 1}, {5292, 1}, {5296, 0}, {5300, 0}, {5304, 0}, {5308, 0}, {5332, 0},
      {5336, 0}, {5340, 0}, {5344, 0}, {5364, 0}, {5768, 1}, {5772, 0}, {5776, 0}, {5780, 0}, {5784, 0}, {5812, 0},
  };
  for (const IntCase& c : kInts) EXPECT_EQ(intAt(tail, c.offset), c.value) << "tail offset " << c.offset;
  EXPECT_EQ(floatAt(tail, 5808), 0.5f);
  // Twenty slots of 20 bytes from 5368 end at 5768, exactly where the integer checked above as 1
  // begins.
  const char* const kPorts[20] = {"3", "4", "5", "6", "7", "8", "9", "10", "1", "2",
                                  "1", "2", "0", "0", "0", "0", "0", "0",  "0", "0"};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(textAt(tail, 5368 + 20 * i, 20), kPorts[i]) << "port text " << i;
  // Entries are eight 32-bit words, 32 bytes apart. Entry 17 starts at 5848 + 32 * 17 = 6392 and
  // is the only one whose first word is not 256.
  for (int entry = 0; entry < 32; ++entry) {
    const std::size_t at = 5848 + 32 * entry;
    EXPECT_EQ(intAt(tail, at), entry == 17 ? 1 : 256) << "window entry " << entry;
    EXPECT_EQ(intAt(tail, at + 4), 6);
    for (int word = 2; word < 8; ++word) EXPECT_EQ(intAt(tail, at + 4 * word), 0);
  }
  EXPECT_EQ(intAt(tail, 6392), 1);  // the optimisation method is entry 17's first word
}

TEST(ClearPlaylist, BlanksEveryEntryOfAnyPreviousContent) {
  auto playlist = garbageRecord<Playlist>(0xC3);
  clearPlaylist(playlist.get());
  for (int song = 0; song < kPlaylistSongs; ++song) {
    // 2616 is the size of one song entry: its ten trailing words start at 2576 and end at 2576 +
    // 40 = 2616.
    const unsigned char* entry = bytes(playlist.get()) + 2616 * song;
    for (std::size_t offset : {0u, 256u, 304u, 352u, 480u, 528u}) {
      // A blank text is one space followed by NUL, not a zero-length string.
      ASSERT_EQ(entry[offset], ' ') << "song " << song << " text at " << offset;
      ASSERT_EQ(entry[offset + 1], 0);
    }
    for (int word = 0; word < 10; ++word) ASSERT_EQ(intAt(entry, 2576 + 4 * word), 0);
  }
  // The fields behind the songs start at 128 * 2616 = 334848.
  EXPECT_EQ(intAt(playlist.get(), 334848), 0);
  EXPECT_EQ(intAt(playlist.get(), 334852), 0);
  for (int word = 0; word < 10; ++word) EXPECT_EQ(intAt(playlist.get(), 334856 + 4 * word), 0);
  // 0x3C is the bitwise complement of 0xC3, so comparing the two cleared playlists also covers the
  // bytes not checked one by one above.
  auto other = garbageRecord<Playlist>(0x3C);
  clearPlaylist(other.get());
  EXPECT_EQ(std::memcmp(playlist.get(), other.get(), sizeof(Playlist)), 0);
}

TEST(ResetBaffleSetup, DrawsTheClosedSquareWithOneDriver) {
  auto baffle = garbageRecord<BaffleSetup>(0x99);
  // resetBaffleSetup takes no argument and works on the record behind this global. The pointer is
  // cleared after the call because `baffle` frees the record when the test ends.
  gBaffleSetup = baffle.get();
  // Any nonzero start value would do; it makes the final check for 0 prove that the reset wrote
  // the counter.
  gEdgeElementCount = 17;
  resetBaffleSetup();
  gBaffleSetup = nullptr;

  const BaffleSetup& b = *baffle;
  EXPECT_EQ(b.nodeCount, 4);
  // Four nodes but five points: the fifth repeats the first to close the outline, and it does not
  // count in nodeCount. The same points must also appear in the global gBaffleNodePoints.
  constexpr int kSquare[5][2] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.nodes[i].x, kSquare[i][0]) << "node " << i;
    EXPECT_EQ(b.nodes[i].y, kSquare[i][1]) << "node " << i;
    EXPECT_EQ(gBaffleNodePoints[i].x, kSquare[i][0]);
    EXPECT_EQ(gBaffleNodePoints[i].y, kSquare[i][1]);
  }
  // The node behind the closing point must be cleared too, not left with the 0x99 fill.
  EXPECT_EQ(b.nodes[5].x, 0);
  EXPECT_EQ(b.outlineState, 2);
  EXPECT_EQ(b.editMode, kBaffleMove);
  EXPECT_EQ(b.insertAfter, 1);
  EXPECT_STREQ(b.rasterText, "1.0");
  EXPECT_STREQ(b.editModeText, "1");
  // The microphone and the enabled driver both sit at the centre of the 80 by 80 square, 80 / 2 =
  // 40.
  EXPECT_EQ(b.micX, 40.0f);
  EXPECT_EQ(b.micY, 40.0f);
  EXPECT_EQ(b.micReserved[0], 0);
  EXPECT_EQ(b.drivers[0].enabled, 1);
  EXPECT_EQ(b.drivers[0].x, 40.0f);
  EXPECT_EQ(b.drivers[0].y, 40.0f);
  // Disabled drivers still get defined positions. The table starts at driver 1, hence the index i
  // - 1: driver 1 is at (45, 50).
  constexpr float kDisabled[3][2] = {{45, 50}, {40, 45}, {35, 40}};
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(b.drivers[i].enabled, 0);
    EXPECT_EQ(b.drivers[i].x, kDisabled[i - 1][0]);
    EXPECT_EQ(b.drivers[i].y, kDisabled[i - 1][1]);
    EXPECT_EQ(b.drivers[i].reserved, 1.0f);
  }
  // The point count matches the four corners, without the repeated closing point.
  EXPECT_EQ(gEdgePointCount, 4);
  EXPECT_EQ(gEdgeElementCount, 0);
  EXPECT_EQ(b.reserved1620[0], 0);
}
