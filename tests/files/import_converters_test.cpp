// The import converters: each converter dialog operated as a person does (file dialog scripted),
// its conversion compared on both grids with a literal transcription of the averaging rule over
// the rows the test wrote, the averaging's edge cases, the line skipping and column roles, the
// preview, and files that are unreadable, malformed or hostile.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_globals.h"
#include "resources/main_menu.h"
#include "files/calibration_files.h"
#include "files/import_converters.h"
#include "files_fixture.h"
#include "resources/import_dialogs.h"

using namespace filestest;
using namespace import_dialogs;

namespace {

enum Converter : int { kImp = 0, kLms = 1, kClio = 2 };

struct ConverterCase {
  Converter converter;
  const char* templateName;
  const char* fileName;
  bool addsEfficiency;
};
constexpr ConverterCase kConverters[] = {{kImp, "ImportImpBox", "driver.frd", true},
                                         {kLms, "ImportLmsBox", "driver.txt", false},
                                         {kClio, "ImportClioBox", "clio.txt", false}};

constexpr UINT kOpenConverter = WM_APP + 7;  // wParam: Converter
std::atomic<int> gChooserResult{-1};
char gPath[kPathSize];
char gTitle[kPathSize];

// Opens a converter as the frame's menu does: its open dialog, then the converter dialog.
LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kOpenConverter) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (static_cast<Converter>(wParam)) {
    case kImp:
      initImpImportDialog(hwnd);
      gChooserResult = chooseImpImportFile(hwnd, gPath, gTitle);
      break;
    case kLms:
      initLmsImportDialog(hwnd);
      gChooserResult = chooseLmsImportFile(hwnd, gPath, gTitle);
      break;
    case kClio:
      initClioImportDialog(hwnd);
      gChooserResult = chooseClioImportFile(hwnd, gPath, gTitle);
      break;
  }
  return 0;
}

struct Row {
  double hz, db, degrees;
};

// "%.2f" values, so the file's text and the test's numbers are the same floats.
std::string rowText(const Row& row) {
  char text[128];
  std::snprintf(text, sizeof(text), "%.2f\t%.2f\t%.2f\r\n", row.hz, row.db, row.degrees);
  return text;
}

float asRead(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", value);
  return static_cast<float>(std::strtod(text, nullptr));
}

float wrapped(double degrees) {
  double c = std::cos(0.017453286279273523 * degrees);
  const double s = std::sin(0.017453286279273523 * degrees);
  if (c == 0.0) c = 1e-9;
  return static_cast<float>(std::atan2(s, c) * 57.288);
}

// The averaging exactly as described: every point reads rows from the first, at least one, and
// more while the last one read lies at or below the upper edge; the rows inside both edges give
// the mean level and the last one's phase.
void referenceAverage(const std::vector<Row>& rows, const float* edges, int points, double offsetDb, double delayMs,
                      std::vector<float>& db, std::vector<float>& degrees) {
  db.assign(points, 1.0f);
  degrees.assign(points, 0.0f);
  for (int k = 0; k < points; ++k) {
    double sum = 0.0;
    int count = 0;
    float phaseLast = 0.0f;
    std::size_t j = 0;
    for (;;) {
      const float hz = asRead(rows[j].hz);
      if (hz >= edges[k] && hz <= edges[k + 1]) {
        sum += asRead(rows[j].db);
        ++count;
        phaseLast = asRead(rows[j].degrees);
      }
      if (hz > edges[k + 1] || ++j == rows.size()) break;
    }
    if (count == 0) continue;
    db[k] = std::max(static_cast<float>(sum / count + offsetDb), 1.0f);
    degrees[k] = wrapped(0.001 * delayMs * 360.0 * edges[k] + phaseLast);
  }
}

class ConverterTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    ui.run([this] {
      buildStartupGrids();
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "ConverterHost";
      RegisterClassA(&wc);
      host = CreateWindowExA(0, "ConverterHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    });
  }
  void TearDown() override {
    if (ui.modalDialog() != nullptr) ui.post(ui.modalDialog(), WM_COMMAND, IDCANCEL);
    ui.waitIdle();
    ui.run([this] { DestroyWindow(host); });
    FilesTest::TearDown();
  }

  // Writes the file, chooses it in the converter's open dialog and returns the converter dialog.
  HWND open(const ConverterCase& c, const std::string& contents) {
    const std::string path = (directory.path() / c.fileName).string();
    writeBytes(path, contents);
    ui.expectFileDialog(path);
    ui.expectDialog(c.templateName);
    gChooserResult = -1;
    ui.post(host, kOpenConverter, c.converter);
    ui.waitIdle();
    HWND dialog = ui.modalDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  void type(HWND dialog, int id, const std::string& text) { ui.typeText(ui.control(dialog, id), text); }

  std::vector<char> driverImage() const {
    const char* bytes = reinterpret_cast<const char*>(gCurrentDriver);
    return {bytes, bytes + sizeof(DriverRecord)};
  }

  HWND host = nullptr;
};

// ---- Through the dialogs -------------------------------------------------------------------------

TEST_F(ConverterTest, EachConverterAveragesItsFileOntoBothGrids) {
  // Two header lines (their letters would read as numbers), then rows from 15 Hz to 22 kHz, log
  // spaced so that several fall into one linear bin at the top and many log points stay empty.
  std::vector<Row> rows;
  for (int i = 0; i < 400; ++i)
    rows.push_back({15.0 * std::pow(22000.0 / 15.0, i / 399.0), 80.0 + 10.0 * std::sin(i / 7.0),
                    170.0 * std::sin(i / 5.0)});
  std::string file = "* Measured by a sweep\r\nFreq Level Phase\r\n";
  for (const Row& row : rows) file += rowText(row);

  for (const ConverterCase& c : kConverters) {
    SCOPED_TRACE(c.templateName);
    ui.run([] {
      gPreferences->importColumnFormat[5] = 0;
      gCurrentDriver->impedanceMode = 1;
    });
    HWND dialog = open(c, file);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui.text(dialog), c.fileName);
    EXPECT_EQ(ui.text(dialog, kLengthText), std::to_string(file.size()).substr(0, 6));
    EXPECT_EQ(ui.text(dialog, kColumnCountEdit), "3");
    EXPECT_TRUE(ui.checked(dialog, kFirstColumnCheck + 2));
    EXPECT_FALSE(ui.checked(dialog, kFirstColumnCheck + 3));
    type(dialog, kEraseLinesEdit, "2");
    type(dialog, kScaleEdit, "3.5");
    type(dialog, kEfficiencyEdit, "87.25");
    type(dialog, kDelayEdit, "0.25");
    ui.clickControl(dialog, kConvertButton);
    ASSERT_EQ(ui.modalDialog(), nullptr);
    EXPECT_EQ(gChooserResult, 1);

    const DriverRecord& driver = *gCurrentDriver;
    EXPECT_EQ(driver.impedanceMode, 0);
    EXPECT_STREQ(driver.efficiencyText, "87.25");
    EXPECT_STREQ(driver.importCorrectionTexts[0], "0.25");
    EXPECT_STREQ(driver.importCorrectionTexts[1], "3.5");
    EXPECT_EQ(gPreferences->importColumnFormat[5], 2);
    const double offsetDb = 3.5 + (c.addsEfficiency ? 87.25 : 0.0);

    // Tolerances: the levels are means of floats (1e-4 dB); the phases go through the same
    // wrapping in double (1e-3 degrees).
    std::vector<float> db, degrees;
    referenceAverage(rows, gLogFreqGrid, kLogGridPoints - 1, offsetDb, 0.25, db, degrees);
    int filled = 0;
    for (int k = 0; k < kLogGridPoints - 1; ++k) {
      ASSERT_NEAR(driver.logSplDb[k], db[k], 1e-4) << k;
      ASSERT_NEAR(driver.logPhaseDeg[k], degrees[k], 1e-3) << k;
      filled += db[k] != 1.0f;
    }
    EXPECT_GT(filled, 300);
    EXPECT_EQ(driver.logSplDb[kLogGridPoints - 1], 1.0f);
    EXPECT_EQ(driver.logPhaseDeg[kLogGridPoints - 1], 0.0f);

    const int bins = 8 * gBlockSize + 1;
    referenceAverage(rows, gLinearFreqGrid, bins, offsetDb, 0.25, db, degrees);
    for (int i = 0; i < bins; ++i) {
      ASSERT_NEAR(driver.linSplDb[i], db[i], 1e-4) << i;
      ASSERT_NEAR(driver.linPhaseDeg[i], degrees[i], 1e-3) << i;
    }
    for (int i = bins; i < kLinearGridBins; ++i) {
      ASSERT_EQ(driver.linSplDb[i], 1.0f) << i;
      ASSERT_EQ(driver.linPhaseDeg[i], 0.0f) << i;
    }
    // One value straight from the file: the last row lies alone in its linear bin.
    const Row& last = rows.back();
    int bin = 0;
    while (gLinearFreqGrid[bin + 1] < asRead(last.hz)) ++bin;
    EXPECT_NEAR(driver.linSplDb[bin], asRead(last.db) + offsetDb, 1e-4);
    EXPECT_NEAR(driver.linPhaseDeg[bin], wrapped(0.00025 * 360.0 * gLinearFreqGrid[bin] + asRead(last.degrees)), 1e-3);
  }
}

TEST_F(ConverterTest, ImpRefusesAnEfficiencyOfZeroAndCancelKeepsTheCurves) {
  ui.run([] {
    gCurrentDriver->linSplDb[100] = 42.0f;
    gCurrentDriver->logPhaseDeg[10] = 7.0f;
  });
  HWND dialog = open(kConverters[kImp], "1000 85 -30\r\n");
  ASSERT_NE(dialog, nullptr);
  type(dialog, kEfficiencyEdit, "0.0");
  type(dialog, kScaleEdit, "123456789012");
  ui.expectMessageBox(IDOK, "Enter Reference Efficiency");
  ui.clickControl(dialog, kConvertButton);
  EXPECT_EQ(lastBox().caption, "OV MEssage");
  EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(ui.modalDialog(), dialog);
  EXPECT_EQ(gCurrentDriver->linSplDb[100], 42.0f);
  EXPECT_EQ(gCurrentDriver->logPhaseDeg[10], 7.0f);
  // The texts typed so far are already stored, each cut to its nine characters.
  EXPECT_STREQ(gCurrentDriver->importCorrectionTexts[1], "123456789");

  type(dialog, kEfficiencyEdit, "88");
  ui.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(gChooserResult, 0);
  EXPECT_STREQ(gCurrentDriver->efficiencyText, "88");
  EXPECT_EQ(gCurrentDriver->linSplDb[100], 42.0f);

  // LMS converts with any efficiency; its level is the mean plus the scale only.
  dialog = open(kConverters[kLms], "1000 85 -30\r\n");
  type(dialog, kEfficiencyEdit, "0.0");
  type(dialog, kScaleEdit, "2");
  ui.clickControl(dialog, kConvertButton);
  EXPECT_EQ(gChooserResult, 1);
  int point = 0;
  while (gLogFreqGrid[point + 1] < 1000.0f) ++point;
  EXPECT_NEAR(gCurrentDriver->logSplDb[point], 87.0f, 1e-4);
  EXPECT_NEAR(gCurrentDriver->logPhaseDeg[point], -30.0f, 0.02);  // 57.288 for 180/pi
}

TEST_F(ConverterTest, IncludeChecksToggleTheSharedColumnFormat) {
  HWND dialog = open(kConverters[kClio], "1 2 3 4 5\r\n");
  ASSERT_NE(dialog, nullptr);
  ui.clickControl(dialog, kFirstColumnCheck);
  EXPECT_FALSE(ui.checked(dialog, kFirstColumnCheck));
  EXPECT_EQ(gPreferences->importColumnFormat[0], 0);
  ui.clickControl(dialog, kFirstColumnCheck + 3);
  EXPECT_TRUE(ui.checked(dialog, kFirstColumnCheck + 3));
  EXPECT_EQ(gPreferences->importColumnFormat[3], 1);
  // Cancel keeps the column settings, which live in the preferences.
  ui.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(gPreferences->importColumnFormat[0], 0);
  EXPECT_EQ(gPreferences->importColumnFormat[3], 1);
}

// The preview: one text line every 12 pixels from y = 5, at most 21, then "[.......]".
TEST_F(ConverterTest, PreviewShowsTheFirstLinesAndTheContinuationMark) {
  auto inkRows = [&](HWND dialog, int fromX = 2, int toX = 200) {
    HWND preview = ui.control(dialog, kPreview);
    int width = 0, height = 0;
    const std::vector<uint32_t> px = ui.pixels(preview, width, height);
    // Per text line: any dark pixel in the middle of its 12-pixel band (a glyph cell is taller
    // than the band, so its top and bottom rows may hold the neighbours' strokes).
    std::vector<bool> ink(40, false);
    for (int line = 0; line < 40; ++line)
      for (int y = 5 + 12 * line + 3; y < std::min(5 + 12 * line + 9, height - 2); ++y)
        for (int x = fromX; x < std::min(width - 2, toX); ++x)
          if ((px[y * width + x] & 0xFF) < 0x80) ink[line] = true;
    return ink;
  };
  std::string file;
  for (int line = 0; line < 30; ++line) file += "8888 8888 8888\r\n";
  HWND dialog = open(kConverters[kLms], file);
  ASSERT_NE(dialog, nullptr);
  std::vector<bool> ink = inkRows(dialog);
  for (int line = 0; line <= 21; ++line) EXPECT_TRUE(ink[line]) << line;
  // Line 21 holds the short mark, not a 22nd line of text (which would reach further right).
  const std::vector<bool> right = inkRows(dialog, 80, 200);
  EXPECT_TRUE(right[20]);
  EXPECT_FALSE(right[21]);
  ui.clickControl(dialog, IDCANCEL);

  // A line of more than 128 characters ends the preview there, with the mark on it.
  dialog = open(kConverters[kLms], "1 2 3\r\n4 5 6\r\n" + std::string(300, '7') + "\r\n8 9 10\r\n");
  ASSERT_NE(dialog, nullptr);
  ink = inkRows(dialog);
  EXPECT_TRUE(ink[0] && ink[1] && ink[2] && ink[3]);
  EXPECT_FALSE(ink[4]);
  EXPECT_FALSE(inkRows(dialog, 80, 400)[3]);  // the mark only, not the long line
  ui.clickControl(dialog, IDCANCEL);

  // A file whose lines end in LF alone (as text files written here do) shows its lines too.
  file.clear();
  for (int line = 0; line < 30; ++line) file += "8888 8888 8888\n";
  dialog = open(kConverters[kLms], file);
  ASSERT_NE(dialog, nullptr);
  ink = inkRows(dialog);
  for (int line = 0; line <= 21; ++line) EXPECT_TRUE(ink[line]) << line;
  EXPECT_FALSE(inkRows(dialog, 80, 200)[21]);
}

TEST_F(ConverterTest, UnreadableFilesShowTheirPathAndChangeNothing) {
  const std::vector<char> before = driverImage();
  const std::string missing = (directory.path() / "missing.imp").string();
  ui.expectFileDialog(missing);
  ui.expectMessageBox(IDOK, missing);
  ui.post(host, kOpenConverter, kImp);
  ui.waitIdle();
  EXPECT_EQ(gChooserResult, 0);
  EXPECT_EQ(lastBox().text, missing + "\n\nNo such file or directory");
  EXPECT_EQ(lastBox().caption, "OV Message");

  const fs::path huge = directory.path() / "huge.txt";
  makeSparseFile(huge, kMaxTextFileBytes + 1);
  ui.expectFileDialog(huge.string());
  ui.expectMessageBox(IDOK, huge.string());
  ui.post(host, kOpenConverter, kLms);
  ui.waitIdle();
  EXPECT_EQ(gChooserResult, 0);

  ui.expectFileDialog(std::nullopt);
  ui.post(host, kOpenConverter, kClio);
  ui.waitIdle();
  EXPECT_EQ(gChooserResult, 0);
  EXPECT_EQ(driverImage(), before);
  const testkit::FileDialogRecord& dialog = ui.fileDialogs().back();
  EXPECT_EQ(dialog.filter, "CLIO Files (*.TXT)|*.txt|All Files (*.*)|*.*");
  EXPECT_EQ(dialog.flags & (OFN_HIDEREADONLY | OFN_CREATEPROMPT), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_CREATEPROMPT));
  EXPECT_EQ(ui.fileDialogs()[0].filter.rfind("IMP Files (*.FRD)|*.frd|IMP Files (*.IMP)|*.imp|", 0), 0u);
}

// Whatever the text holds, a conversion ends with finite levels of at least 1 dB and wrapped phases.
TEST_F(ConverterTest, HostileFilesConvertToBoundedCurves) {
  struct Hostile {
    const char* name;
    std::string text;
    const char* eraseLines;
    const char* columns;
  };
  std::string manyRows;
  for (int i = 0; i < 200000; ++i) manyRows += "0.001 90 10\r\n";  // every row below the first edge
  manyRows += "1000 90 10\r\n";
  const Hostile kFiles[] = {
      {"empty file", "", "0", "3"},
      {"overlong first line stops the skipping", std::string(5000, '9') + "\r\n1000 85 -30\r\n", "1", "3"},
      {"words that are no numbers", "nan inf NaN -inf\r\n1000 nan 85\r\n", "0", "3"},
      {"values beyond float", "1000 1e999 -1e999\r\n1000 3e38 3e38\r\n1000 3e38 3e38\r\n", "0", "3"},
      {"missing fields", "1000 85\r\n2000\r\n3000 80 10", "0", "3"},
      {"binary junk", std::string("\0\x01\xff\x80" "E+-.e", 9) + std::string(1000, '\0'), "0", "3"},
      {"many rows", manyRows, "0", "3"},
  };
  for (const Hostile& h : kFiles) {
    SCOPED_TRACE(h.name);
    HWND dialog = open(kConverters[kLms], h.text);
    ASSERT_NE(dialog, nullptr);
    type(dialog, kEraseLinesEdit, h.eraseLines);
    type(dialog, kColumnCountEdit, h.columns);
    type(dialog, kScaleEdit, "0");
    type(dialog, kDelayEdit, "1e999");
    ui.clickControl(dialog, kConvertButton);
    ASSERT_EQ(ui.modalDialog(), nullptr);
    EXPECT_EQ(gChooserResult, 1);
    const DriverRecord& driver = *gCurrentDriver;
    for (int k = 0; k < kLogGridPoints; ++k) {
      ASSERT_TRUE(std::isfinite(driver.logSplDb[k]) && driver.logSplDb[k] >= 1.0f) << k;
      ASSERT_TRUE(std::isfinite(driver.logPhaseDeg[k]) && std::fabs(driver.logPhaseDeg[k]) <= 180.1f) << k;
    }
    for (int i = 0; i < kLinearGridBins; ++i) {
      ASSERT_TRUE(std::isfinite(driver.linSplDb[i]) && driver.linSplDb[i] >= 1.0f) << i;
      ASSERT_TRUE(std::isfinite(driver.linPhaseDeg[i]) && std::fabs(driver.linPhaseDeg[i]) <= 180.1f) << i;
    }
  }
}

// A column count outside 2..5, or columns without a frequency, are refused with a box; the dialog
// stays open and the driver's curves keep what they held (they are not reset to a flat 1 dB).
TEST_F(ConverterTest, ColumnChoicesWithoutAFrequencyOrWithABadCountAreRefused) {
  struct Case {
    const char* name;
    const char* columns;
    bool includeFirst;  // column 1 included (else only columns 3 and 4)
    const char* refusal;
  };
  const Case kCases[] = {
      {"count 1", "1", true, kImportColumnCountRefusal},
      {"count 6", "6", true, kImportColumnCountRefusal},
      {"count -7", "-7", true, kImportColumnCountRefusal},
      {"count beyond int", "99999999999", true, kImportColumnCountRefusal},
      {"frequency in column 3 of 2", "2", false, kImportFrequencyRefusal},
  };
  ui.run([] {
    gCurrentDriver->linSplDb[100] = 42.0f;
    gCurrentDriver->logPhaseDeg[10] = 7.0f;
  });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ui.run([&] {
      std::int32_t* format = gPreferences->importColumnFormat;
      format[0] = c.includeFirst ? 1 : 0;
      format[1] = c.includeFirst ? 1 : 0;
      format[2] = 1;
      format[3] = c.includeFirst ? 0 : 1;
      format[4] = 0;
    });
    HWND dialog = open(kConverters[kLms], "1000 85 -30 1 2\r\n");
    ASSERT_NE(dialog, nullptr);
    type(dialog, kColumnCountEdit, c.columns);
    ui.expectMessageBox(IDOK, c.refusal);
    ui.clickControl(dialog, kConvertButton);
    EXPECT_EQ(lastBox().text, c.refusal);
    EXPECT_EQ(lastBox().caption, "OV Message");
    EXPECT_EQ(ui.modalDialog(), dialog);
    EXPECT_EQ(gCurrentDriver->linSplDb[100], 42.0f);
    EXPECT_EQ(gCurrentDriver->logPhaseDeg[10], 7.0f);
    ui.clickControl(dialog, IDCANCEL);
    EXPECT_EQ(gChooserResult, 0);
  }
}

// ---- The conversion's rules ----------------------------------------------------------------------

struct AverageCase {
  const char* name;
  const char* text;
  float delayMs;
  int point;  // of the edges {100, 200, 250, 300, 400}
  float db;   // offset 0
  float degrees;
};

TEST(ImportAveraging, PointsTakeTheMeanLevelAndTheLastPhaseOfTheirRows) {
  constexpr float kEdges[] = {100, 200, 250, 300, 400};
  constexpr AverageCase kCases[] = {
      {"one row", "150 85 -30", 0, 0, 85, -30},
      {"two rows: mean level, last phase", "120 80 10\r\n180 90 20", 0, 0, 85, 20},
      {"a row on an edge counts for both points (below)", "200 70 5", 0, 0, 70, 5},
      {"a row on an edge counts for both points (above)", "200 70 5", 0, 1, 70, 5},
      {"a point without rows", "150 85 -30", 0, 2, 1, 0},
      {"delay of 1 ms raises 250 Hz by 90 degrees", "260 85 10", 1, 2, 85, 100},
      {"200 degrees wraps to -160", "150 85 200", 0, 0, 85, -160},
      {"a level below 1 dB is written as 1", "150 -5 0", 0, 0, 1, 0},
      {"reading stops at the first row above the upper edge", "150 80 0\r\n500 0 0\r\n160 60 0", 0, 0, 80, 0},
      {"a later point reads past it", "150 80 0\r\n350 40 7\r\n380 60 9", 0, 3, 50, 9},
      {"1.5e-3 is one number", "150 1.5e+1 2e1", 0, 0, 15, 20},
      {"an incomplete last row is not used", "150 80 0\r\n160 60", 0, 0, 80, 0},
  };
  for (const AverageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    float db[4] = {}, degrees[4] = {};
    const std::string text = c.text;
    averageImportRows(text, ImportColumns{3, 0, 1, 2}, kEdges, ImportCorrections{0.0f, c.delayMs}, db, degrees);
    EXPECT_NEAR(db[c.point], c.db, 1e-5);
    EXPECT_NEAR(degrees[c.point], c.degrees, 0.05);  // 57.288 in place of 180/pi
  }
}

TEST(ImportAveraging, DataStartsAfterTheErasedLines) {
  struct Case {
    const char* name;
    std::string text;
    int lines;
    std::size_t start;
  };
  const Case kCases[] = {
      {"two lines", "ab\r\ncd\r\nef", 2, 8},
      {"none", "ab\r\ncd", 0, 0},
      {"negative", "ab\r\ncd", -3, 0},
      {"an empty line joins the next", "\r\nab\r\ncd", 1, 6},
      {"more lines than the text", "ab\r\ncd", 5, 6},
      {"a last line without CR LF", "ab", 1, 2},
      {"a line over 128 characters stops", "ab\r\n" + std::string(129, 'x') + "\r\ncd", 3, 4},
      {"a line of 128 characters is skipped", std::string(128, 'x') + "\r\ncd", 1, 130},
      {"lines ended by LF alone", "ab\ncd\nef", 2, 6},
      {"an empty LF line joins the next", "\nab\ncd", 1, 4},
      {"a line over 128 characters ended by LF stops", "ab\n" + std::string(129, 'x') + "\ncd", 3, 3},
      {"the LF of a CR LF ends no line of its own", "\r\nab\ncd", 1, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importDataStart(c.text, c.lines), c.start);
  }
}

TEST(ImportAveraging, IncludeFlagsGiveTheColumnRoles) {
  struct Case {
    std::int32_t format[7];
    ImportColumns expected;
  };
  constexpr Case kCases[] = {
      {{1, 1, 1, 0, 0, 0, 3}, {3, 0, 1, 2}},
      {{1, 1, 0, 0, 0, 0, 3}, {3, 0, 1, -1}},
      {{0, 1, 1, 1, 0, 0, 4}, {4, 1, 2, 3}},
      {{0, 1, 1, 1, 0, 0, 3}, {3, 1, 2, -1}},   // the phase column lies beyond the row
      {{0, 0, 1, 1, 1, 0, 5}, {5, 2, 3, 4}},
      {{0, 0, 0, 1, 1, 0, 5}, {5, -1, -1, -1}}, // no frequency among columns 1..3
      {{1, 1, 1, 0, 0, 0, 2}, {2, 0, 1, -1}},
      {{0, 0, 1, 1, 1, 0, 2}, {2, -1, -1, -1}}, // the frequency column lies beyond the row
      {{1, 1, 1, 0, 0, 0, 6}, {0, -1, -1, -1}}, // counts outside 2..5 give no roles
      {{1, 1, 1, 0, 0, 0, 1}, {0, -1, -1, -1}},
  };
  for (const Case& c : kCases) {
    const ImportColumns columns = importColumnsFromFormat(c.format);
    EXPECT_EQ(columns.count, c.expected.count);
    EXPECT_EQ(columns.frequency, c.expected.frequency);
    EXPECT_EQ(columns.level, c.expected.level);
    EXPECT_EQ(columns.phase, c.expected.phase);
  }
}

}  // namespace

// From the frame's menu: the converter's right click copies the frame, "Print" asks for the
// printout settings over the frame.
TEST(ConverterFromTheMenu, RightClickCopiesTheFrameAndPrintAsksForThePrintout) {
  testkit::TempDir directory;
  testkit::Program program(directory.path());
  program.expectMessageBox(IDOK, "Unable To OPEN Preferences File");
  program.start();
  const std::string path = (directory.path() / "woofer.frd").string();
  writeBytes(path, "1000 85 -30\r\n");
  program.expectFileDialog(path);
  program.expectDialog("ImportImpBox");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdImportImp));
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(dialog), "woofer.frd");

  RECT client;
  GetClientRect(dialog, &client);
  program.expectMessageBox(IDOK, "Screen Copied");
  program.rightClick(dialog, client.right - 4, client.bottom - 4);
  ASSERT_FALSE(program.messageBoxes().empty());
  EXPECT_EQ(program.messageBoxes().back().owner, gFrameWindow);

  program.expectDialog("EnterScales");
  program.clickControl(dialog, kPrintButton);
  HWND printout = program.modalDialog();
  ASSERT_NE(printout, dialog);
  program.clickControl(printout, IDCANCEL);
  EXPECT_EQ(program.modalDialog(), dialog);

  program.clickControl(dialog, IDCANCEL);
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(gModalDialogOpen, 0);
  program.expectScriptsUsed();
  program.stop();
}
