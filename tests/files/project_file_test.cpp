// Project files: the 303,332,072-byte image of the nine channel networks and the settings tail,
// the exact size test, the range checks before anything live changes, applying a project and the
// write that never leaves a damaged file. Large files are sparse and live in a temporary folder.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "files/project_file.h"
#include "files_fixture.h"

using namespace filestest;

namespace {

// Saves and loads whole projects against the live networks, globals and settings tail, and checks
// what a refused, failed or cancelled operation leaves behind. Tests put the live state into a
// known condition, take hashes of the channel blocks and, where needed, a copy of the tail, run
// the operation on the UI side and compare again. Damaged inputs are zero-filled files with a
// value patched in at a computed offset. Expected message boxes and file dialog answers are queued
// before the call that raises them.
std::size_t blockHash(const ChannelNetworkBlock& block) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&block), sizeof(block)));
}

// Keeps one hash per block in channel order, so a before-and-after comparison needs no second copy
// of the large blocks and also notices two blocks that were exchanged.
std::vector<std::size_t> liveHashes() {
  std::vector<std::size_t> hashes;
  for (const ChannelNetworkBlock* block : gChannelNetworks) hashes.push_back(blockHash(*block));
  return hashes;
}

// The type of the value sets how many bytes are overwritten: a std::int32_t replaces four. The
// stream's destructor flushes and closes the file, so the change is on disk when the function
// returns.
template <class Value>
void patch(const fs::path& path, std::size_t offset, Value value) {
  // Opening with both in and out keeps the existing contents; out without in would truncate the
  // file to nothing.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

constexpr std::size_t kTail = offsetof(ProjectRecord, settings);

// Channels count from 1 here and the blocks lie back to back from the start of the record: channel
// 1 begins at 0, channel 5 after four whole blocks.
std::size_t blockOffset(int channel, std::size_t member) { return (channel - 1) * sizeof(ChannelNetworkBlock) + member; }

}  // namespace

TEST_F(FilesTest, SavedProjectRestoresNetworksMirrorsAndSettings) {
  const fs::path path = directory.path() / "Living Room.HIF";
  ui.run([] {
    for (int k = 0; k < kChannelCount; ++k) {
      // The values differ by channel, so a block restored to the wrong place changes the hashes.
      // For k = 3 the count is 3 and bin 3000 of table 3 gets 4.0.
      gChannelNetworks[k]->componentCount = k;
      gChannelNetworks[k]->transferTables[k].bins[k * 1000].im = static_cast<float>(k + 1);
      std::strcpy(gChannelNetworks[k]->driverPaths[k], "/drivers/woofer.WFR");
    }
    gBassMode = kBassSummedLR;
    OV_Buffer_Size = kBlock2048;
    gIrOptimizationMethod = 1;
    gOutputMode = kOutputs16;
    gInputMode = kInputs1To6;
    gWideWindow = 1;
    gCapture24Bit = 0;
    // Three different indices, so that a mix-up between the device fields would show.
    gCaptureEndpointIndex = 4;
    gRenderEndpointIndex = 5;
    gSpareDeviceIndex = 6;
    ProjectSettings& s = pr_file->settings;
    s.volumePosition = 3;
    std::strcpy(s.portAssignments[0], "12");
    s.irWindows[3] = {1024, 2, {}};
    s.qlmGain = 0.75f;
    // Nonzero fill makes the zeroing done by the save visible.
    std::fill(std::begin(s.reserved5308), std::end(s.reserved5308), 7);
    std::fill(std::begin(s.reserved5344), std::end(s.reserved5344), 9);
    s.reserved5276 = 11;
  });
  // Taken before the save, so the comparison after loading also covers any change the save itself
  // might make to the live blocks.
  const std::vector<std::size_t> saved = liveHashes();
  ASSERT_EQ(onUi([&] { return writeProjectFile(nullptr, path.string().c_str()); }), 1);
  ASSERT_EQ(fs::file_size(path), sizeof(ProjectRecord));
  // The save zeroes the two reserved runs and keeps the other reserved words as they are.
  for (std::int32_t word : pr_file->settings.reserved5308) EXPECT_EQ(word, 0);
  for (std::int32_t word : pr_file->settings.reserved5344) EXPECT_EQ(word, 0);
  EXPECT_EQ(pr_file->settings.reserved5276, 11);

  ui.run([] {
    // The count 31 matches none of the saved counts 0 to 8, so equal hashes later can come only
    // from the file.
    for (ChannelNetworkBlock* block : gChannelNetworks) block->componentCount = 31;
    gBassMode = gIrOptimizationMethod = gOutputMode = gInputMode = gWideWindow = 0;
    OV_Buffer_Size = kBlock512;
    gCapture24Bit = 1;
    gCaptureEndpointIndex = gRenderEndpointIndex = gSpareDeviceIndex = 0;
    pr_file->settings.volumePosition = 9;
    pr_file->settings.irWindows[3] = {256, 6, {}};
    // These two samples straddle the clearing limit: index 100 lies inside the first 262,144
    // floats, index 262144 is the first one beyond them.
    gIrBuffers[5][100] = 3.0f;
    gIrBuffers[5][262144] = 4.0f;
  });
  ASSERT_EQ(onUi([&] { return readProjectFile(nullptr, path.string().c_str()); }), 1);
  EXPECT_EQ(liveHashes(), saved);
  EXPECT_EQ(gBassMode, kBassSummedLR);
  EXPECT_EQ(OV_Buffer_Size, kBlock2048);
  EXPECT_EQ(gIrOptimizationMethod, 1);
  EXPECT_EQ(gOutputMode, kOutputs16);
  EXPECT_EQ(gInputMode, kInputs1To6);
  EXPECT_EQ(gWideWindow, 1);
  EXPECT_EQ(gCapture24Bit, 0);
  EXPECT_EQ(gCaptureEndpointIndex, 4);
  EXPECT_EQ(gRenderEndpointIndex, 5);
  EXPECT_EQ(gSpareDeviceIndex, 6);
  EXPECT_EQ(pr_file->settings.volumePosition, 3);
  EXPECT_STREQ(pr_file->settings.portAssignments[0], "12");
  EXPECT_EQ(pr_file->settings.irWindows[3].windowLength, 1024);
  EXPECT_EQ(pr_file->settings.qlmGain, 0.75f);
  // Applying clears the first 262,144 floats of every impulse-response buffer.
  EXPECT_EQ(gIrBuffers[5][100], 0.0f);
  EXPECT_EQ(gIrBuffers[5][262144], 4.0f);
  EXPECT_TRUE(ui.messageBoxes().empty());
}

// A project file of the right size, all zero (a valid project), with one value patched in.
struct ProjectCase {
  const char* name;
  // Counted in bytes from the start of the file, for the tail and the channel blocks alike.
  std::size_t offset;
  std::int32_t value;
  bool accepted;
};

// Refused values lie below zero in some rows and above the range in others. The rows for channels
// 5 and 9 require the check to go past the first block, up to the last one. The final row is
// accepted because loading does not range-check systemConfiguration.
const ProjectCase kProjectCases[] = {
    {"AllZero", kTail, 0, true},
    {"SampleRate", kTail + offsetof(ProjectSettings, OV_Sampling), 3, false},
    {"BufferSize", kTail + offsetof(ProjectSettings, bufferSizeIndex), 4, false},
    {"OutputMode", kTail + offsetof(ProjectSettings, outputMode), -1, false},
    {"InputMode", kTail + offsetof(ProjectSettings, inputMode), 4, false},
    {"BassMode", kTail + offsetof(ProjectSettings, bassMode), 4, false},
    {"CaptureEndpoint", kTail + offsetof(ProjectSettings, captureDeviceIndex), 100, false},
    {"RenderEndpoint", kTail + offsetof(ProjectSettings, renderDeviceIndex), -1, false},
    {"OutputQueue", kTail + offsetof(ProjectSettings, outputQueueBuffers), 5, false},
    {"NetCount", blockOffset(5, offsetof(ChannelNetworkBlock, netCount)), 33, false},
    {"ComponentCount", blockOffset(9, offsetof(ChannelNetworkBlock, componentCount)), -1, false},
    {"SystemConfigurationIsLeftToItsUsers", kTail + offsetof(ProjectSettings, systemConfiguration), 9, true},
};

TEST_F(FilesTest, ProjectWithAValueOutOfRangeIsRefusedBeforeAnythingLiveChanges) {
  const fs::path path = directory.path() / "foreign.HIF";
  for (const ProjectCase& c : kProjectCases) {
    SCOPED_TRACE(c.name);
    // Live state is set again in each round because an accepted case overwrites it with zeros. The
    // values 12, kOutputs8PlusSpdif and 4 differ from what the file holds, so a partly applied
    // project would be noticed.
    ui.run([] {
      for (ChannelNetworkBlock* block : gChannelNetworks) block->componentCount = 12;
      gOutputMode = kOutputs8PlusSpdif;
      pr_file->settings.volumePosition = 4;
    });
    const std::vector<std::size_t> live = liveHashes();
    const ProjectSettings tail = pr_file->settings;
    // The zero-filled file comes before the patch, so a case carries its own value and not that of
    // the round before.
    makeSparseFile(path, sizeof(ProjectRecord));
    patch(path, c.offset, c.value);
    // Queued for refused cases alone; an accepted project loads without this box.
    if (!c.accepted) ui.expectMessageBox(IDOK, "This Project File is NOT Recognized");
    EXPECT_EQ(onUi([&] { return readProjectFile(nullptr, path.string().c_str()); }), c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(gChannelNetworks[0]->componentCount, 0);
      EXPECT_EQ(gOutputMode, 0);
      EXPECT_EQ(pr_file->settings.qlmGain, 0.5f);  // a zero gain is raised
    } else {
      EXPECT_EQ(liveHashes(), live);
      EXPECT_EQ(std::memcmp(&pr_file->settings, &tail, sizeof(tail)), 0);
      EXPECT_EQ(gOutputMode, kOutputs8PlusSpdif);
    }
  }
}

TEST_F(FilesTest, ProjectFileOfAnyOtherSizeIsRefused) {
  const fs::path path = directory.path() / "short.HIF";
  const std::vector<std::size_t> live = liveHashes();
  const ProjectSettings tail = pr_file->settings;
  // One byte short and one byte over: a check for a minimum size would let the second through.
  for (std::uintmax_t size : {sizeof(ProjectRecord) - 1, sizeof(ProjectRecord) + 1}) {
    SCOPED_TRACE(size);
    makeSparseFile(path, size);
    ui.expectMessageBox(IDOK, "This Project File is NOT Recognized");
    EXPECT_EQ(onUi([&] { return readProjectFile(nullptr, path.string().c_str()); }), 0);
    EXPECT_EQ(lastBox().caption, "OV Message");
    EXPECT_EQ(liveHashes(), live);
    EXPECT_EQ(std::memcmp(&pr_file->settings, &tail, sizeof(tail)), 0);
    EXPECT_EQ(fs::file_size(path), size);  // refused, never replaced
  }
  const std::string missing = (directory.path() / "gone.HIF").string();
  // A file that cannot be opened is reported by its path, not as an unrecognized project.
  ui.expectMessageBox(IDOK, missing);
  EXPECT_EQ(onUi([&] { return readProjectFile(nullptr, missing.c_str()); }), 0);
}

TEST_F(FilesTest, ApplyingRepairsWhatHasAHarmlessDefault) {
  struct GainCase {
    float stored, applied;
  };
  // A gain below 0.1 becomes 0.5, while 0.1 itself stays, as does 2.0. NaN needs its own row
  // because it compares false with any number, so a plain "less than 0.1" test would keep it.
  for (GainCase g : {GainCase{0.05f, 0.5f}, GainCase{0.1f, 0.1f}, GainCase{0.0f, 0.5f},
                     GainCase{std::numeric_limits<float>::quiet_NaN(), 0.5f}, GainCase{2.0f, 2.0f}}) {
    SCOPED_TRACE(g.stored);
    // The bad values are stored anew in each round, since applying writes the repaired ones back
    // into the same settings. Calling applyProjectFile directly tests the repair without a file.
    ui.run([&] {
      pr_file->settings.qlmGain = g.stored;
      // A window length of -5 falls back to 256 and window type 12 to 6; the optimization method 7
      // below falls back to 0.
      pr_file->settings.irWindows[2] = {-5, 12, {}};
      pr_file->settings.irOptimizationMethod() = 7;
      applyProjectFile();
    });
    EXPECT_EQ(pr_file->settings.qlmGain, g.applied);
    EXPECT_EQ(pr_file->settings.irWindows[2].windowLength, 256);
    EXPECT_EQ(pr_file->settings.irWindows[2].windowType, 6);
    EXPECT_EQ(gIrOptimizationMethod, 0);
  }
}

TEST_F(FilesTest, FailedProjectWriteReportsThePathAndKeepsThePreviousFile) {
  const fs::path path = directory.path() / "Studio.HIF";
  writeBytes(path, "previous project");
  ui.expectMessageBox(IDOK, path.string());
  // The limit of 1 << 20 is 1,048,576 bytes, far less than a project, so the write fails part-way.
  EXPECT_EQ(withFullDisk(1 << 20, [&] { return onUi([&] { return writeProjectFile(nullptr, path.string().c_str()); }); }),
            0);
  EXPECT_EQ(lastBox().text, path.string() + "\n\nFile too large");  // the disk limit of this test
  EXPECT_EQ(fs::file_size(path), std::string("previous project").size());
  // One directory entry means that the failed write left no partial or temporary file beside the
  // old project.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, CancelledProjectDialogsTouchNothing) {
  // Static buffers can be used in the lambda below without a capture.
  static char path[kPathSize] = "old.HIF";
  static char title[kPathSize] = "old.HIF";
  const std::vector<std::size_t> live = liveHashes();
  // One cancelled answer for the open dialog and one for the save dialog.
  ui.expectFileDialog(std::nullopt);
  ui.expectFileDialog(std::nullopt);
  EXPECT_EQ(onUi([] {
              initProjectFileDialog(nullptr);
              // The results are added so that one comparison covers both calls; a 1 from either
              // would make the sum differ from 0.
              return openProjectFile(nullptr, path, title) + saveProjectFileAs(nullptr, path, title);
            }),
            0);
  ASSERT_EQ(ui.fileDialogs().size(), 2u);
  EXPECT_EQ(ui.fileDialogs()[0].filter, "Project Files (*.HIF)|*.hif");
  EXPECT_EQ(ui.fileDialogs()[0].defExt, "hif");
  EXPECT_STREQ(path, "old.HIF");
  EXPECT_EQ(liveHashes(), live);
  // An empty folder shows that the cancelled save created no file.
  EXPECT_TRUE(fs::is_empty(directory.path()));
}
