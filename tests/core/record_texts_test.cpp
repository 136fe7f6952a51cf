// Terminating the text slots of records read from files: the last byte of every slot becomes
// NUL and nothing else changes. Slot ends are taken from the documented file offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/record_texts.h"

namespace {

template <class Record>
std::vector<std::size_t> zeroBytesAfterTerminating(Record& record) {
  std::memset(&record, 'A', sizeof(Record));
  terminateTexts(record);
  std::vector<std::size_t> zeros;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(Record); ++i)
    if (bytes[i] == 0)
      zeros.push_back(i);
    else if (bytes[i] != 'A')
      ADD_FAILURE() << "byte " << i << " changed to " << int(bytes[i]);
  return zeros;
}

bool contains(const std::vector<std::size_t>& zeros, std::size_t offset) {
  return std::binary_search(zeros.begin(), zeros.end(), offset);
}

}  // namespace

TEST(TerminateTexts, DriverRecordSlotsEndInNul) {
  auto record = std::make_unique_for_overwrite<DriverRecord>();
  const std::vector<std::size_t> zeros = zeroBytesAfterTerminating(*record);
  // 98 text slots: the parameter texts, the header texts, the baffle header texts and the paths.
  EXPECT_EQ(zeros.size(), 98u);
  // Last byte of slots at: efficiency (1101, 11), input power (1297, 22), "Woofer" (1363, 20),
  // import scale (1502, 11), print scale (2148608, 12), colour count (2148650, 11), diffraction
  // step (2148775, 11), the last reserved text of the baffle header (2149480, 11) and the one
  // after it (2149491, 21), the second path (4249100, 2048) and the last text (4251148, 20).
  for (std::size_t end :
       {1111u, 1318u, 1382u, 1512u, 2148619u, 2148660u, 2148785u, 2149490u, 2149511u, 4251147u, 4251167u})
    EXPECT_TRUE(contains(zeros, end)) << "slot ending at " << end;
  EXPECT_FALSE(contains(zeros, 9));  // the '#' marker is not a text
}

TEST(TerminateTexts, ProjectAndPlaylistSlotsEndInNul) {
  auto block = std::make_unique_for_overwrite<ChannelNetworkBlock>();
  std::vector<std::size_t> zeros = zeroBytesAfterTerminating(*block);
  ASSERT_EQ(zeros.size(), 64u);
  EXPECT_EQ(zeros.front(), 33571728u + 2047);
  EXPECT_EQ(zeros.back(), 33702800u - 1);

  auto settings = std::make_unique_for_overwrite<ProjectSettings>();
  zeros = zeroBytesAfterTerminating(*settings);
  ASSERT_EQ(zeros.size(), 21u);
  EXPECT_EQ(zeros[0], 2047u);
  EXPECT_EQ(zeros[1], 5368u + 19);
  EXPECT_EQ(zeros[20], 5767u);

  auto playlist = std::make_unique_for_overwrite<Playlist>();
  zeros = zeroBytesAfterTerminating(*playlist);
  ASSERT_EQ(zeros.size(), 6u * 128);
  const std::size_t lastSong = 127 * 2616;
  for (std::size_t end : {255u, 303u, 351u, 479u, 527u, 2575u}) EXPECT_TRUE(contains(zeros, lastSong + end)) << end;
}
