// Driver files: the raw 4,251,248-byte image of the current driver, its exact size test, the
// write that never leaves a damaged file, and the baffle drawing that travels in its header.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/record_defaults.h"
#include "files/driver_file.h"
#include "files_fixture.h"

using namespace filestest;

namespace {

// Exercises reading, writing and choosing driver files on the UI thread, comparing the shared
// driver record byte for byte with what lands on disk. Tests change the shared records through
// ui.run and call the file functions through onUi, which hands back their result. An expected
// message box or dialog is scripted before the call that opens it, and the fixture's tear-down
// checks that the scripts were used. The last test bypasses the writer and puts raw header values
// on disk, to see what a read makes of them in the live baffle setup.
std::vector<char> recordImage(const DriverRecord& record) {
  const char* bytes = reinterpret_cast<const char*>(&record);
  return {bytes, bytes + sizeof(record)};
}

}  // namespace

TEST_F(FilesTest, SavedDriverReadsBackByteForByte) {
  const std::string path = (directory.path() / "Woofer.WFR").string();
  ui.run([] {
    std::strcpy(gCurrentDriver->efficiencyText, "87.5");
    gCurrentDriver->linSplDb[1000] = 77.0f;
    gCurrentDriver->dr.Sampling = kRate96000;
    gMikeCalibration->points[5] = {1.5f, -20.0f};
    gPlotRangeEnd = 4;
    // The header stores positions as integers, so 35.9 is cut to 35 rather than rounded to 36, as
    // checked below.
    gBaffleSetup->drivers[0].x = 35.9f;
  });
  ASSERT_EQ(onUi([&] { return writeDriverFile(nullptr, path.c_str()); }), 1);
  const std::vector<char> saved = fileBytes(path);
  ASSERT_EQ(saved.size(), sizeof(DriverRecord));
  // The record must be imaged after the write, because writing itself updates the record from the
  // live settings.
  EXPECT_EQ(saved, recordImage(*gCurrentDriver));
  // The writer gathered the live settings into the record.
  EXPECT_EQ(gCurrentDriver->mikeCalibration.points[5].degrees, -20.0f);
  EXPECT_EQ(gCurrentDriver->plotRangeEnd, 4);
  EXPECT_EQ(gCurrentDriver->baffleHeader.positions[0], 35);

  // Clears the record and changes the live calibration, so a match after the read can only come
  // from the file. The calibration value 9 differs from the saved -20, which shows whether the
  // read overwrites it.
  ui.run([] {
    resetDriverRecord(gCurrentDriver);
    gMikeCalibration->points[5] = {9.0f, 9.0f};
  });
  ASSERT_EQ(onUi([&] { return readDriverFile(nullptr, path.c_str()); }), 1);
  EXPECT_EQ(recordImage(*gCurrentDriver), saved);
  // Reading keeps the live calibration, whatever copy the file carries.
  EXPECT_EQ(gMikeCalibration->points[5].db, 9.0f);
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(FilesTest, DriverFileOfAnyOtherSizeIsRefusedAndNothingChanges) {
  ui.run([] { std::strcpy(gCurrentDriver->efficiencyText, "91.0"); });
  const std::vector<char> before = recordImage(*gCurrentDriver);
  const fs::path path = directory.path() / "odd.TWE";
  // One byte short, one byte long and empty: the size must match exactly, so even a near miss is
  // refused.
  for (std::uintmax_t size : {sizeof(DriverRecord) - 1, sizeof(DriverRecord) + 1, std::uintmax_t{0}}) {
    SCOPED_TRACE(size);
    makeSparseFile(path, size);
    ui.expectMessageBox(IDOK, "This Driver File is NOT Recognized");
    EXPECT_EQ(onUi([&] { return readDriverFile(nullptr, path.c_str()); }), 0);
    EXPECT_EQ(lastBox().caption, "OV Message");
    EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(recordImage(*gCurrentDriver), before);
    EXPECT_EQ(fs::file_size(path), size);  // refused, never replaced
  }
  const std::string missing = (directory.path() / "missing.WFR").string();
  ui.expectMessageBox(IDOK, missing);
  EXPECT_EQ(onUi([&] { return readDriverFile(nullptr, missing.c_str()); }), 0);
  EXPECT_EQ(lastBox().text, missing + "\n\nNo such file or directory");
}

TEST_F(FilesTest, FailedDriverWriteReportsThePathAndKeepsThePreviousFile) {
  const fs::path path = directory.path() / "Mid.MRD";
  writeBytes(path, "previous driver");
  ui.expectMessageBox(IDOK, path.string());
  // The limit of 1,048,576 bytes is below the record's 4,251,248, so the write must fail partway.
  // withFullDisk ignores SIGXFSZ, so the failure arrives as an error code instead of ending the
  // process.
  EXPECT_EQ(withFullDisk(1 << 20, [&] { return onUi([&] { return writeDriverFile(nullptr, path.string().c_str()); }); }),
            0);
  EXPECT_EQ(lastBox().text, path.string() + "\n\nFile too large");  // the disk limit of this test
  // The array behind the literal ends in a zero byte that writeBytes did not write, hence the - 1.
  EXPECT_EQ(fileBytes(path), std::vector<char>(std::begin("previous driver"), std::end("previous driver") - 1));
  // Counts the folder's entries: only Mid.MRD may remain, so a failed write leaves no partial or
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);

  const std::string nowhere = (directory.path() / "no_such_folder" / "x.WFR").string();
  ui.expectMessageBox(IDOK, nowhere);
  EXPECT_EQ(onUi([&] { return writeDriverFile(nullptr, nowhere.c_str()); }), 0);
}

TEST_F(FilesTest, DriverDialogsRunOnTheCallersBuffers) {
  // Static storage lets the captureless lambdas below use both buffers, and carries them from the
  // open dialog to the save dialog.
  static char path[kPathSize] = "**";
  static char title[kPathSize] = "";
  // nullopt scripts a cancelled dialog, for which openDriverFile must return 0.
  ui.expectFileDialog(std::nullopt);
  EXPECT_EQ(onUi([] {
              initDriverFileDialog(nullptr);
              return openDriverFile(nullptr, path, title);
            }),
            0);
  ASSERT_EQ(ui.fileDialogs().size(), 1u);
  const testkit::FileDialogRecord& open = ui.fileDialogs()[0];
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.initialFile, "**");
  EXPECT_EQ(open.flags & (OFN_HIDEREADONLY | OFN_CREATEPROMPT), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_CREATEPROMPT));
  // rfind with position 0 matches only at the start, so this pins the first filters in their
  // order.
  EXPECT_EQ(open.filter.rfind("Woofer Files (*.WFR)|*.wfr|UpperBass Files (*.UBA)|*.uba|", 0), 0u);
  EXPECT_NE(open.filter.find("All Drivers (*.WFR;*.UBA;*.MRD;*.TWE;*.STW;)|*.wfr;*.uba;*.mrd;*.twe;*.stw;"),
            std::string::npos);

  const std::string chosen = (directory.path() / "Tweeter.TWE").string();
  ui.expectFileDialog(chosen);
  EXPECT_EQ(onUi([] {
              initDriverFileDialog(nullptr);
              return saveDriverFileAs(nullptr, path, title);
            }),
            1);
  EXPECT_TRUE(ui.fileDialogs().back().save);
  EXPECT_EQ(ui.fileDialogs().back().flags & OFN_OVERWRITEPROMPT, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
  EXPECT_STREQ(path, chosen.c_str());
  EXPECT_STREQ(title, "Tweeter.TWE");
  EXPECT_EQ(fs::file_size(chosen), sizeof(DriverRecord));
}

// The baffle header of a driver file, and the live drawing a read restores from it.
struct BaffleCase {
  const char* name;
  float node0x, node0y;
  std::int32_t nodeCount, edgePoints, edgeElements;
  float outline;
  // These three land in positions[0], positions[3] and positions[8] of the header; the other
  // positions hold 10.
  std::int32_t slot0x, slot1y, micX;
  // expected
  std::int32_t liveNode0x, liveNode0y, liveNodeCount, liveEdgePoints, liveEdgeElements, liveOutline;
  float liveSlot0x, liveSlot1y, liveMicX;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Off-grid nodes are clamped, 500 to 101 and -3 to 0, and NaN becomes 0. A zero position stays 0
// for slot 0's x but becomes 1 for slot 1's y and the microphone's x. Nine nodes are cut to four,
// which also clears the outline state and both edge counts. Edge counts of 5000 and -1 both become
// 0, while a node count of -7 becomes 0 and leaves edge counts of 300 alone.
constexpr BaffleCase kBaffleCases[] = {
    {"Truncates", 12.7f, 30.2f, 4, 40, 39, 2.0f, 35, 60, 50, 12, 30, 4, 40, 39, 2, 35.0f, 60.0f, 50.0f},
    {"ZeroPositions", 1, 1, 2, 1, 1, 1.0f, 0, 0, 0, 1, 1, 2, 1, 1, 1, 0.0f, 1.0f, 1.0f},
    {"LongOutlineIsCutAndOpened", 5, 5, 9, 120, 120, 2.0f, 10, 10, 10, 5, 5, 4, 0, 0, 0, 10.0f, 10.0f, 10.0f},
    {"OffGridNodes", 500.0f, -3.0f, 3, 5, 5, 2.0f, 10, 10, 10, 101, 0, 3, 5, 5, 2, 10.0f, 10.0f, 10.0f},
    {"NotANumber", kNaN, 8.0f, 3, 5, 5, kNaN, 10, 10, 10, 0, 8, 3, 5, 5, 0, 10.0f, 10.0f, 10.0f},
    {"EdgeCountsBeyondTheLists", 1, 1, 3, 5000, -1, 2.0f, 10, 10, 10, 1, 1, 3, 0, 0, 2, 10.0f, 10.0f, 10.0f},
    {"NegativeNodeCount", 1, 1, -7, 300, 300, 2.0f, 10, 10, 10, 1, 1, 0, 300, 300, 2, 10.0f, 10.0f, 10.0f},
};

TEST_F(FilesTest, DriverReadRestoresTheBaffleInsideItsGridAndCapacity) {
  const fs::path path = directory.path() / "baffle.WFR";
  for (const BaffleCase& c : kBaffleCases) {
    SCOPED_TRACE(c.name);
    ui.run([&] {
      resetBaffleSetup();
      // A node count of 9 taken as it stands would pull this stale node into the drawing; the
      // expected cut to 4 stops short of it.
      gBaffleSetup->nodes[5] = {77, 77, 0, 0, 0, 0};  // a live node the file cannot carry
      DriverBaffleHeader& h = gCurrentDriver->baffleHeader;
      h.nodeCoordinates[0] = c.node0x;
      h.nodeCoordinates[1] = c.node0y;
      h.nodeCount = c.nodeCount;
      h.edgePointCount = c.edgePoints;
      h.edgeElementCount = c.edgeElements;
      h.outlineState = c.outline;
      // The fill comes first because the next three lines replace single entries of it.
      std::fill(std::begin(h.positions), std::end(h.positions), 10);
      h.positions[0] = c.slot0x;
      h.positions[3] = c.slot1y;
      h.positions[8] = c.micX;
    });
    // Written raw, as another program (or a damaged disk) might have left it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(gCurrentDriver), sizeof(DriverRecord));
    // The temporary stream above is destroyed at the end of its statement, so the file is flushed
    // and closed before this read.
    ASSERT_EQ(onUi([&] { return readDriverFile(nullptr, path.string().c_str()); }), 1);
    const BaffleSetup& b = *gBaffleSetup;
    EXPECT_EQ(b.nodes[0].x, c.liveNode0x);
    EXPECT_EQ(b.nodes[0].y, c.liveNode0y);
    EXPECT_EQ(b.nodeCount, c.liveNodeCount);
    EXPECT_EQ(gEdgePointCount, c.liveEdgePoints);
    EXPECT_EQ(gEdgeElementCount, c.liveEdgeElements);
    EXPECT_EQ(b.outlineState, c.liveOutline);
    EXPECT_EQ(b.drivers[0].x, c.liveSlot0x);
    // The enabled flags, edit mode and insertion point do not vary with the case: each read must
    // leave slot 0 on, slot 1 off, move mode and insertion after node 1.
    EXPECT_EQ(b.drivers[0].enabled, 1);
    EXPECT_EQ(b.drivers[1].y, c.liveSlot1y);
    EXPECT_EQ(b.drivers[1].enabled, 0);
    EXPECT_EQ(b.micX, c.liveMicX);
    EXPECT_EQ(b.editMode, kBaffleMove);
    EXPECT_EQ(b.insertAfter, 1);
  }
}
