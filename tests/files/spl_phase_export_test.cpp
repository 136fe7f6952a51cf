// SPL/phase text files: the driver export and the calibration export line by line against texts
// built from closed-form curves, the driver export's refusal, and the calibration (target) reader
// and the converters' row averaging, alone and on what the exports wrote.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <algorithm>
#include <string>

#include "files/calibration_files.h"
#include "files/import_converters.h"
#include "files/spl_phase_export.h"
#include "files_fixture.h"

using namespace filestest;

namespace {

std::string exportLine(double hz, double db, double degrees) {
  char line[160];
  std::snprintf(line, sizeof(line), "%.2f    %.2f    %.2f  \r\n", hz, db, degrees);
  return line;
}

class SplPhaseTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    ui.run([] { buildStartupGrids(); });
  }
  std::string pathOf(const char* name) const { return (directory.path() / name).string(); }
  std::string text(const std::string& path) const {
    const std::vector<char> bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
  }
  int readTarget(const std::string& path, CalibrationCurve* curve) {
    return onUi([&] { return readTargetFile(nullptr, path.c_str(), curve); });
  }
  // The index of the first bin above 1 kHz, where the reader puts 0 dB.
  static int referenceBin() {
    int bin = 0;
    while (gLinearFreqGrid[bin] <= 1000.0f) ++bin;
    return bin;
  }
};

// Level and phase on a quarter-unit raster keep every printed value clear of a rounding midpoint,
// so the float arithmetic of the export cannot move a printed digit.
double closedFormDb(int bin) { return -0.25 * (bin % 97) - 0.5; }
double closedFormDegrees(int bin) { return 0.25 * ((bin * 7) % 1400) - 175.0; }

}  // namespace

// The driver's own linear-grid response (its measured or imported SPL and phase), as it holds it.
TEST_F(SplPhaseTest, DriverExportWritesTheDriversOwnResponseLineByLine) {
  ui.run([] {
    for (int bin = 0; bin < kLinearGridBins; ++bin) {
      gCurrentDriver->linSplDb[bin] = static_cast<float>(closedFormDb(bin) + 90.0);
      gCurrentDriver->linPhaseDeg[bin] = static_cast<float>(closedFormDegrees(bin));
    }
    gCurrentDriver->linSplDb[5] = -160.0f;  // a bin a measurement left without a value
    gCurrentDriver->linPhaseDeg[5] = 0.0f;
    // The minimum-phase response is not what the export writes.
    std::fill(std::begin(gCurrentDriver->linHbtRe), std::end(gCurrentDriver->linHbtRe), 0.0f);
  });
  std::string expected;
  expected.reserve(kLinearGridBins * 40);
  for (int bin = 0; bin < kLinearGridBins; ++bin) {
    double db = closedFormDb(bin) + 90.0, degrees = closedFormDegrees(bin);
    if (bin == 5) db = -160.0, degrees = 0.0;
    expected += exportLine(gLinearFreqGrid[bin], db, degrees);
  }
  const std::string path = pathOf("driver.TRG");
  static char pathBuffer[kPathSize] = "";
  static char titleBuffer[kPathSize] = "";
  ui.expectFileDialog(path);
  ASSERT_EQ(onUi([] {
              initSplPhaseExportDialog(nullptr);
              return exportDriverSplPhase(nullptr, pathBuffer, titleBuffer);
            }),
            1);
  const testkit::FileDialogRecord& dialog = ui.fileDialogs().back();
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.flags & OFN_OVERWRITEPROMPT, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
  EXPECT_EQ(dialog.filter, "Export SPL/Phase (*.TRG)|*.trg|Export SPL/Phase (*.TXT)|*.txt|All Files (*.*)|*.*");
  const std::string written = text(path);
  EXPECT_EQ(written.substr(0, 6), "0.01  ");
  EXPECT_EQ(written.size(), expected.size());
  const auto [at, unused] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_EQ(at, written.end()) << ::testing::PrintToString(written.substr(std::max<std::ptrdiff_t>(at - written.begin() - 40, 0), 80))
                               << " instead of "
                               << ::testing::PrintToString(expected.substr(std::max<std::ptrdiff_t>(at - written.begin() - 40, 0), 80));
  EXPECT_TRUE(ui.messageBoxes().empty());
}

// A driver that was never measured or imported (the reset curve, or nothing but holes) has
// nothing to export: a box, no save dialog, no file, and an earlier file keeps its bytes.
TEST_F(SplPhaseTest, DriverExportRefusesADriverWithoutAResponse) {
  const std::string fresh = pathOf("fresh.trg");
  const std::string earlier = pathOf("earlier.trg");
  writeBytes(earlier, "earlier file");
  static char pathBuffer[kPathSize] = "";
  static char titleBuffer[kPathSize] = "";
  const struct {
    const char* name;
    float db, degrees;
  } cases[] = {{"reset curve", 90.0f, 0.0f}, {"holes of a refused calculation", -160.0f, 0.0f},
               {"holes of an import", 1.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.run([&] {
      std::fill(std::begin(gCurrentDriver->linSplDb), std::end(gCurrentDriver->linSplDb), c.db);
      std::fill(std::begin(gCurrentDriver->linPhaseDeg), std::end(gCurrentDriver->linPhaseDeg), c.degrees);
    });
    for (const std::string& path : {fresh, earlier}) {
      ui.expectMessageBox(IDOK, kNoDriverResponseText);
      EXPECT_EQ(onUi([&] { return writeDriverSplPhase(nullptr, path.c_str()); }), 0);
      EXPECT_EQ(lastBox().caption, "OV Message");
      EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    }
    ui.expectMessageBox(IDOK, kNoDriverResponseText);
    EXPECT_EQ(onUi([] {
                initSplPhaseExportDialog(nullptr);
                return exportDriverSplPhase(nullptr, pathBuffer, titleBuffer);
              }),
              0);
    EXPECT_TRUE(ui.fileDialogs().empty());
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(text(earlier), "earlier file");
  }
  // One bin with a value of its own is a response.
  ui.run([] { gCurrentDriver->linSplDb[100] = 75.0f; });
  EXPECT_EQ(onUi([&] { return writeDriverSplPhase(nullptr, fresh.c_str()); }), 1);
}

// What the driver export writes, read back: the target reader gives the curve to two decimals,
// normalised at the first bin above 1 kHz; the converters' row averaging gives each point the mean
// of the printed rows on its edges (the point's own row alone wherever only that one lies there).
TEST_F(SplPhaseTest, DriverExportReadsBackThroughTheTargetReaderAndTheConverters) {
  ui.run([] {
    for (int bin = 0; bin < kLinearGridBins; ++bin) {
      gCurrentDriver->linSplDb[bin] = static_cast<float>(85.0 + 6.0 * std::sin(bin / 300.0));
      gCurrentDriver->linPhaseDeg[bin] = static_cast<float>(std::remainder(-2.3 * bin, 359.95));
    }
  });
  const std::string path = pathOf("driver.txt");
  ASSERT_EQ(onUi([&] { return writeDriverSplPhase(nullptr, path.c_str()); }), 1);
  auto twoDecimals = [](double v) {
    char printed[64];
    std::snprintf(printed, sizeof(printed), "%.2f", v);
    return std::strtod(printed, nullptr);
  };
  const DriverRecord& driver = *gCurrentDriver;

  ASSERT_EQ(readTarget(path, gMikeCalibration), 1);
  const double referenceDb = twoDecimals(driver.linSplDb[referenceBin()]);
  for (int bin = 0; bin < kCalibrationPoints - 1; ++bin) {
    ASSERT_NEAR(gMikeCalibration->points[bin].db, twoDecimals(driver.linSplDb[bin]) - referenceDb, 1e-4) << bin;
    ASSERT_NEAR(gMikeCalibration->points[bin].degrees, twoDecimals(driver.linPhaseDeg[bin]), 1e-4) << bin;
  }

  const std::vector<char> bytes = fileBytes(path);
  constexpr int kPoints = 4096;   // the 8N linear points a converter fills for a 512-frame block
  std::vector<float> db(kPoints), degrees(kPoints);
  averageImportRows(bytes, ImportColumns{3, 0, 1, 2}, std::span<const float>(gLinearFreqGrid, kPoints + 1),
                    ImportCorrections{0.0f, 0.0f}, db, degrees);
  int ownRowOnly = 0;
  for (int k = 0; k < kPoints; ++k) {
    double sum = 0;
    int rows = 0, last = -1;
    for (int row = std::max(k - 2, 0); row <= k + 2; ++row) {
      const float hz = static_cast<float>(twoDecimals(gLinearFreqGrid[row]));   // as the converters parse it
      if (hz < gLinearFreqGrid[k] || hz > gLinearFreqGrid[k + 1]) continue;
      sum += twoDecimals(driver.linSplDb[row]);
      ++rows;
      last = row;
    }
    ASSERT_GT(rows, 0) << k;
    ASSERT_NEAR(db[k], sum / rows, 1e-4) << k;
    // The converters take a file's phase in degrees and keep it as radians x 57.288, as every
    // curve of the program does.
    const double radians = std::remainder(twoDecimals(driver.linPhaseDeg[last]), 360.0) * std::numbers::pi / 180;
    ASSERT_NEAR(degrees[k], radians * 57.288, 1e-3) << k;
    ownRowOnly += rows == 1 && last == k;
  }
  EXPECT_GT(ownRowOnly, kPoints / 3);
}

// The export writes the calibration in use (the curve last read or built), not the driver
// record's copy, which may be older.
TEST_F(SplPhaseTest, CalibrationExportWritesTheLiveCurveInUse) {
  ui.run([] {
    gMikeCalibration->points[1000] = {-3.456f, 12.345f};
    gPreampCalibration->points[1000] = {7.0f, -1.0f};
    gCurrentDriver->mikeCalibration.points[1000] = {50.0f, 50.0f};
    gCurrentDriver->preampCalibration.points[1000] = {60.0f, 60.0f};
    gUseMikeCal = 1;
    gUsePreampCal = 0;
  });
  const std::string path = pathOf("mike.txt");
  ASSERT_EQ(onUi([&] { return writeTargetSplPhase(nullptr, path.c_str()); }), 1);
  const std::string written = text(path);
  std::size_t lines = 0;
  for (std::size_t at = written.find("  \r\n"); at != std::string::npos; at = written.find("  \r\n", at + 1)) ++lines;
  EXPECT_EQ(lines, std::size_t{kLinearGridBins});
  char frequency[32];
  std::snprintf(frequency, sizeof(frequency), "%.2f", static_cast<double>(gLinearFreqGrid[1000]));
  EXPECT_NE(written.find(std::string("\n") + frequency + "    -3.46    12.35  \r\n"), std::string::npos);

  ui.run([] { gUseMikeCal = 0, gUsePreampCal = 1; });
  ASSERT_EQ(onUi([&] { return writeTargetSplPhase(nullptr, path.c_str()); }), 1);
  EXPECT_NE(text(path).find(std::string("\n") + frequency + "    7.00    -1.00  \r\n"), std::string::npos);
}

// Both, or neither, selected: the box says so before anything is created, both from the writer
// and from the export, which then opens no save dialog; an earlier file keeps its bytes.
TEST_F(SplPhaseTest, CalibrationExportRefusesBothOrNeitherBeforeCreatingAnything) {
  constexpr const char* kRefusal = "Please Select Either Mike File Or Preamp File For Saving";
  const std::string fresh = pathOf("fresh.trg");
  const std::string earlier = pathOf("earlier.trg");
  writeBytes(earlier, "earlier file");
  static char pathBuffer[kPathSize] = "";
  static char titleBuffer[kPathSize] = "";
  for (int both : {1, 0}) {
    SCOPED_TRACE(both ? "both" : "neither");
    ui.run([&] { gUseMikeCal = both, gUsePreampCal = both; });
    for (const std::string& path : {fresh, earlier}) {
      ui.expectMessageBox(IDOK, kRefusal);
      EXPECT_EQ(onUi([&] { return writeTargetSplPhase(nullptr, path.c_str()); }), 0);
      EXPECT_EQ(lastBox().text, kRefusal);
      EXPECT_EQ(lastBox().caption, "OV Message");
      EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    }
    ui.expectMessageBox(IDOK, kRefusal);
    EXPECT_EQ(onUi([] {
                initSplPhaseExportDialog(nullptr);
                return exportTargetSplPhase(nullptr, pathBuffer, titleBuffer);
              }),
              0);
    EXPECT_TRUE(ui.fileDialogs().empty());
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(text(earlier), "earlier file");
  }
}

TEST_F(SplPhaseTest, ExportFailuresShowThePathAndReturnZero) {
  ui.run([] { gCurrentDriver->linSplDb[10] = 70.0f; });   // a response to write
  const std::string nowhere = pathOf("no_such_folder/x.trg");
  ui.expectMessageBox(IDOK, nowhere);
  EXPECT_EQ(onUi([&] { return writeDriverSplPhase(nullptr, nowhere.c_str()); }), 0);
  // A disk that fills up part-way is a failure too, not a short file reported as written, and the
  // export it would have replaced keeps every byte.
  const std::string path = pathOf("full.trg");
  const std::string earlier = "the export of an earlier driver\r\n";
  writeBytes(path, earlier);
  ui.expectMessageBox(IDOK, path);
  EXPECT_EQ(withFullDisk(1 << 16, [&] { return onUi([&] { return writeDriverSplPhase(nullptr, path.c_str()); }); }), 0);
  EXPECT_EQ(lastBox().text, path + "\n\nFile too large");  // the disk limit of this test
  EXPECT_TRUE(text(path) == earlier) << "the driver export replaced the earlier file";
  ui.run([] { gUseMikeCal = 1, gUsePreampCal = 0; });
  ui.expectMessageBox(IDOK, path);
  EXPECT_EQ(withFullDisk(1 << 16, [&] { return onUi([&] { return writeTargetSplPhase(nullptr, path.c_str()); }); }), 0);
  EXPECT_TRUE(text(path) == earlier) << "the calibration export replaced the earlier file";
  // A corrupt response value is written as 0 so the columns stay readable.
  ui.run([] {
    gCurrentDriver->linSplDb[3] = NAN;
    gCurrentDriver->linPhaseDeg[3] = INFINITY;
  });
  ASSERT_EQ(onUi([&] { return writeDriverSplPhase(nullptr, path.c_str()); }), 1);
  const std::string written = text(path);
  const std::size_t line3 = written.find(exportLine(gLinearFreqGrid[3], 0, 0));
  EXPECT_NE(line3, std::string::npos);
  EXPECT_EQ(written.find("nan"), std::string::npos);
  EXPECT_EQ(written.find("inf"), std::string::npos);
}

TEST_F(SplPhaseTest, CalibrationWrittenAndReadBackIsTheCurveToTwoDecimalsNormalisedAtOneKilohertz) {
  ui.run([] {
    for (int bin = 0; bin < kCalibrationPoints; ++bin)
      gMikeCalibration->points[bin] = {static_cast<float>(80.0 + 5.0 * std::sin(bin / 1000.0)),
                                                     static_cast<float>(170.0 * std::sin(bin / 777.0))};
    gUseMikeCal = 1;
    gUsePreampCal = 0;
  });
  const std::string path = pathOf("roundtrip.trg");
  ASSERT_EQ(onUi([&] { return writeTargetSplPhase(nullptr, path.c_str()); }), 1);
  ASSERT_EQ(readTarget(path, gPreampCalibration), 1);

  // The value as the line prints it.
  auto twoDecimals = [](float v) {
    char printed[64];
    std::snprintf(printed, sizeof(printed), "%.2f", static_cast<double>(v));
    return std::strtod(printed, nullptr);
  };
  const CalibrationCurve& original = *gMikeCalibration;
  const CalibrationCurve& read = *gPreampCalibration;
  const int reference = referenceBin();
  const double referenceDb = twoDecimals(original.points[reference].db);
  EXPECT_EQ(read.points[reference].db, 0.0f);
  // Tolerance: the printed value's own rounding is reproduced; 1e-4 covers the float arithmetic.
  for (int bin = 0; bin < kCalibrationPoints - 1; ++bin) {
    ASSERT_NEAR(read.points[bin].db, twoDecimals(original.points[bin].db) - referenceDb, 1e-4) << bin;
    ASSERT_NEAR(read.points[bin].degrees, twoDecimals(original.points[bin].degrees), 1e-4) << bin;
  }
  EXPECT_EQ(read.points[kCalibrationPoints - 1].db, read.points[kCalibrationPoints - 2].db);
  EXPECT_EQ(read.points[kCalibrationPoints - 1].degrees, read.points[kCalibrationPoints - 2].degrees);
}

// Target files of a few bins: phase limits, normalisation, the number characters.
TEST_F(SplPhaseTest, TargetReaderLimitsPhasesAndNormalisesAtTheFirstBinAboveOneKilohertz) {
  const int reference = referenceBin();
  std::string file;
  for (int bin = 0; bin <= reference + 2; ++bin) {
    double db = 60.0 + bin % 7, degrees = 10.0;
    if (bin == 1) degrees = 185.0;
    if (bin == 2) degrees = -200.0;
    if (bin == 3) degrees = 180.0;
    if (bin == 4) degrees = -180.0;
    if (bin == reference) db = 87.5;
    file += exportLine(gLinearFreqGrid[bin], db, degrees);
  }
  const std::string path = pathOf("short.trg");
  writeBytes(path, file);
  ASSERT_EQ(readTarget(path, gMikeCalibration), 1);
  const CalibrationCurve& curve = *gMikeCalibration;
  EXPECT_FLOAT_EQ(curve.points[1].degrees, 179.9f);
  EXPECT_FLOAT_EQ(curve.points[2].degrees, -179.9f);
  EXPECT_EQ(curve.points[3].degrees, 180.0f);
  EXPECT_EQ(curve.points[4].degrees, -180.0f);
  EXPECT_EQ(curve.points[reference].db, 0.0f);
  EXPECT_FLOAT_EQ(curve.points[0].db, 60.0f - 87.5f);
  EXPECT_FLOAT_EQ(curve.points[reference + 1].db, 60.0f + (reference + 1) % 7 - 87.5f);
  // Bins the file has no numbers for read as 0 dB and 0 degrees before normalisation.
  EXPECT_FLOAT_EQ(curve.points[reference + 3].db, -87.5f);
  EXPECT_EQ(curve.points[reference + 3].degrees, 0.0f);
  EXPECT_EQ(curve.points[kCalibrationPoints - 1].db, curve.points[kCalibrationPoints - 2].db);
}

struct ScanCase {
  const char* name;
  const char* text;
  float db[3];       // levels of bins 0..2 before normalisation
  float degrees[3];
};

TEST_F(SplPhaseTest, TargetReaderScansNumbersByItsOwnCharacters) {
  constexpr ScanCase kCases[] = {
      {"capital exponent is one number", "1 1.5E-3 2\r\n2 4 5\r\n3 6 7", {0.0015f, 4, 6}, {2, 5, 7}},
      {"small e splits a number", "1 1.5e-3 2\r\n2 4 5\r\n3 6 7", {1.5f, 2, 3}, {-3, 4, 6}},
      {"capital header word reads as 0", "FREQ 1 2 3\r\n", {1, 0, 0}, {2, 0, 0}},
      {"lower-case header is skipped", "freq db deg\r\n1 2 3\r\n", {2, 0, 0}, {3, 0, 0}},
      {"sign alone reads as 0", "1 - 3 4 5 6", {0, 5, 0}, {3, 6, 0}},
      {"overflow reads as 0", "1 1E999 -1E999", {0, 0, 0}, {0, 0, 0}},
      {"run longer than 38 characters keeps its first 38",
       "1 000000000000000000000000000000000000012345 7 8 9 10", {1, 9, 0}, {7, 10, 0}},
      {"last number without a following character", "1 2 3", {2, 0, 0}, {3, 0, 0}},
      {"empty file", "", {0, 0, 0}, {0, 0, 0}},
  };
  const std::string path = pathOf("scan.trg");
  for (const ScanCase& c : kCases) {
    SCOPED_TRACE(c.name);
    writeBytes(path, c.text);
    ASSERT_EQ(readTarget(path, gMikeCalibration), 1);
    const float referenceDb = 0.0f;  // every case leaves the bin above 1 kHz at 0 dB
    for (int bin = 0; bin < 3; ++bin) {
      EXPECT_FLOAT_EQ(gMikeCalibration->points[bin].db, c.db[bin] - referenceDb) << bin;
      EXPECT_FLOAT_EQ(gMikeCalibration->points[bin].degrees, c.degrees[bin]) << bin;
    }
  }
}

TEST_F(SplPhaseTest, UnreadableTargetFileShowsItsPathAndKeepsTheCurve) {
  ui.run([] { gMikeCalibration->points[10] = {4.0f, 5.0f}; });
  const std::string missing = pathOf("missing.trg");
  ui.expectMessageBox(IDOK, missing);
  EXPECT_EQ(readTarget(missing, gMikeCalibration), 0);
  EXPECT_EQ(lastBox().text, missing + "\n\nNo such file or directory");
  EXPECT_EQ(lastBox().caption, "OV Message");
  // A file too large to take into memory is refused the same way.
  const fs::path huge = directory.path() / "huge.trg";
  makeSparseFile(huge, kMaxTextFileBytes + 1);
  ui.expectMessageBox(IDOK, huge.string());
  EXPECT_EQ(readTarget(huge.string(), gMikeCalibration), 0);
  EXPECT_EQ(lastBox().text, huge.string() + "\n\nFile too large");
  EXPECT_EQ(gMikeCalibration->points[10].db, 4.0f);
  EXPECT_EQ(gMikeCalibration->points[10].degrees, 5.0f);
}

TEST_F(SplPhaseTest, TargetDialogsReadIntoTheirOwnCurve) {
  const std::string path = pathOf("preamp.txt");
  writeBytes(path, "1 2 3\r\n");
  static char pathBuffer[kPathSize] = "";
  static char titleBuffer[kPathSize] = "";
  ui.run([] {
    gMikeCalibration->points[0] = {9.0f, 9.0f};
    initTarget1Dialog(nullptr);
    initTarget2Dialog(nullptr);
  });
  ui.expectFileDialog(path);
  ui.run([] { openTarget2File(nullptr, pathBuffer, titleBuffer); });
  EXPECT_EQ(gPreampCalibration->points[0].db, 2.0f);
  EXPECT_EQ(gMikeCalibration->points[0].db, 9.0f);
  const testkit::FileDialogRecord& dialog = ui.fileDialogs().back();
  EXPECT_FALSE(dialog.save);
  EXPECT_EQ(dialog.filter, "Target Files (*.TRG)|*.trg|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*");
  EXPECT_EQ(dialog.flags & (OFN_HIDEREADONLY | OFN_CREATEPROMPT), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_CREATEPROMPT));
  EXPECT_STREQ(titleBuffer, "preamp.txt");

  ui.expectFileDialog(std::nullopt);
  ui.run([] { openTarget1File(nullptr, pathBuffer, titleBuffer); });
  EXPECT_EQ(gMikeCalibration->points[0].db, 9.0f);
}
