// MLS impulse files written and read back byte for byte, hand-made .res, text and WAV files
// imported value for value, and hostile files refused with nothing changed.
#include <chrono>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/curve_buffer.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "measure/frequency_response.h"
#include "measure/impulse_files.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "testkit/testkit.h"
#include "box_picture.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, so a missing file shows up as a failed
// comparison.
std::vector<unsigned char> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file of the same name is replaced, which lets a loop reuse one name for its rows.
// The stream closes on return, so the bytes are on disk before the importer opens the file.
void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Shifting puts the least significant byte first whatever the host's byte order: 48000 (0xBB80)
// becomes 80 BB 00 00.
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
// Copies exactly four characters and no terminator, so a shorter name must be padded, as "fmt " is
// with its space.
void putTag(std::vector<unsigned char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A RIFF WAVE file; dataSize overrides the data chunk's stated size.
std::vector<unsigned char> wavFile(int channels, int bits, const std::vector<unsigned char>& data, int fmtSize = 16,
                                   std::int64_t dataSize = -1) {
  std::vector<unsigned char> b;
  putTag(b, "RIFF");
  // The RIFF size counts what follows it: 4 for "WAVE", 8 + fmtSize for the format chunk, 8 for
  // the data header, then the data. Twelve data bytes with a 16-byte format give 48. It follows
  // the real data even when dataSize states something else.
  put32(b, static_cast<std::uint32_t>(4 + 8 + fmtSize + 8 + data.size()));
  putTag(b, "WAVE");
  putTag(b, "fmt ");
  put32(b, static_cast<std::uint32_t>(fmtSize));
  std::vector<unsigned char> fmt;
  // Tag 1 is integer PCM. It lands at file offsets 20 and 21 (12 bytes of RIFF header, 8 of chunk
  // header), where WavSamplesFollowTheirHeader patches in other tags.
  put16(fmt, 1);
  put16(fmt, static_cast<std::uint16_t>(channels));
  put32(fmt, 48000);
  // Bytes per second, then bytes per frame: stereo 24-bit gives 288,000 and 6.
  put32(fmt, static_cast<std::uint32_t>(48000 * channels * bits / 8));
  put16(fmt, static_cast<std::uint16_t>(channels * bits / 8));
  put16(fmt, static_cast<std::uint16_t>(bits));
  // Cuts or pads the 16 bytes built above. A size of 8 keeps just tag, channels and sampling rate;
  // 40 appends 24 zero bytes.
  fmt.resize(static_cast<std::size_t>(fmtSize), 0);
  b.insert(b.end(), fmt.begin(), fmt.end());
  putTag(b, "data");
  // A negative dataSize means "state the true size". The parameter is 64 bits wide so that a claim
  // such as 0xfffffff0 stays positive.
  put32(b, static_cast<std::uint32_t>(dataSize >= 0 ? dataSize : static_cast<std::int64_t>(data.size())));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// 24-bit little-endian samples.
std::vector<unsigned char> samples24(const std::vector<int>& values) {
  std::vector<unsigned char> b;
  // The cast to unsigned keeps the two's complement pattern and the top byte is dropped: -512 is
  // FFFFFE00, stored as 00 FE FF.
  for (int v : values)
    for (int i = 0; i < 3; ++i) b.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i)));
  return b;
}

// A .res image of a given size: capture bytes counting up, then the fields as given.
std::vector<unsigned char> resImage(long size, const std::vector<std::string>& fields) {
  // The total size alone tells a 16-bit image from a 32-bit one; HandMadeResFilesByTable repeats
  // this threshold when it checks the result.
  const int data = size < 2000000 ? kResData16Bytes : kResData32Bytes;
  std::vector<unsigned char> b(static_cast<std::size_t>(size), 0);
  // The pattern runs through 256 different values before repeating, so data read from a slightly
  // wrong offset does not match.
  for (int i = 0; i < data; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  // Field f starts 4f bytes after the capture data. A short text is followed by zero bytes and a
  // long one is cut, so "99999" is stored as "9999". The size passed in must leave room for the
  // fields.
  for (std::size_t f = 0; f < fields.size(); ++f)
    std::memcpy(b.data() + data + 4 * f, fields[f].data(), std::min<std::size_t>(4, fields[f].size()));
  return b;
}

// Gives each test a scratch folder, zeroed capture buffers and known MLS settings. The program's
// global capture pointers point into this fixture's vectors, so a test may overwrite their
// contents but must not resize them. The shared records are set up once for the suite, before the
// first test uses them. Dialogs and message boxes are scripted on ui before the call that raises
// them.
class ImpulseFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("impulse_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The zero fill is what rawUntouched() compares against.
    raw.assign(kRawCaptureBytes, 0);
    saved.assign(kRawCaptureBytes, 0);
    gRawCapture = raw.data();
    gSavedCapture = saved.data();
    gMlsCaptureValid = 1;
    gAudioRunning = 0;
    gCapture24Bit = 0;
    gSavedCapture24Bit = 0;
    // These three settings agree with each other: rate index 1 is named 48k in suggested file
    // names, and the order is 13 plus the length index, here 13 + 5 = 18.
    gMlsRateIndex = 1;
    gMlsLengthIndex = 5;
    gMlsOrder = 18;
    gRefPeakIndex = gInPeakIndex = 0;
    std::memset(gRefImpulse, 0, sizeof(float) * kImpulseFloats);
    std::memset(gInImpulse, 0, sizeof(float) * kImpulseFloats);
    ui.start();
  }
  void TearDown() override {
    ui.expectScriptsUsed();
    ui.stop();
    // The vectors die with the fixture, so the globals are cleared first and do not point at freed
    // memory.
    gRawCapture = nullptr;
    gSavedCapture = nullptr;
    fs::remove_all(dir);
  }
  // Runs the import through ui and hands its result back. The lambda writes to a local by
  // reference, so this relies on run() returning after the lambda has finished.
  ImpulseFileResult read(const fs::path& path) {
    ImpulseFileResult result;
    ui.run([&] { result = readImpulseFile(path.string().c_str()); });
    return result;
  }
  // Means something only if raw was zero before the read, so a test that has already loaded a
  // capture refills it first.
  bool rawUntouched() const { return std::all_of(raw.begin(), raw.end(), [](unsigned char c) { return c == 0; }); }

  fs::path dir;
  std::vector<unsigned char> raw, saved;
  testkit::UiThread ui;
};

TEST_F(ImpulseFiles, SavedCaptureIsWrittenAndReadBackByteForByte) {
  // A pattern that differs from byte to byte, so shifted or repeated blocks fail the comparison.
  for (int i = 0; i < kRawCaptureBytes; ++i) saved[i] = static_cast<unsigned char>(i * 13 + 1);
  std::strcpy(gImpulseFileTitle, "meas.res");
  // The old path supplies the folder and stem of the name the dialog proposes; rate index 1 adds
  // "_48k" to give "/old/meas_48k.res".
  std::strcpy(gImpulseFilePath, "/old/meas.res");
  const fs::path path = dir / "take_48k.res";
  ui.expectFileDialog(path.string());
  int written = 0;
  ui.run([&] { written = saveImpulseFile(); });
  ASSERT_EQ(written, 1);
  EXPECT_EQ(ui.fileDialogs().back().save, true);
  EXPECT_EQ(ui.fileDialogs().back().initialFile, "/old/meas_48k.res");
  EXPECT_EQ(ui.fileDialogs().back().defExt, "res");

  // The file is the 16-bit capture followed by two four-byte text fields, the rate index "1" and
  // the length index "5".
  std::vector<unsigned char> expected(saved.begin(), saved.begin() + kResData16Bytes);
  // Each literal is a digit and three zero bytes; copying by pointer range keeps the zeros, which
  // a C string copy would lose.
  for (const char* field : {"1\0\0\0", "5\0\0\0"}) expected.insert(expected.end(), field, field + 4);
  EXPECT_EQ(readBytes(path), expected);

  // Moved away from the saved values so that the checks after the read prove they came from the
  // file: length index 5 has to bring the order back to 18.
  gMlsRateIndex = 0;
  gMlsLengthIndex = 0;
  gMlsOrder = 13;
  EXPECT_EQ(read(path).load, ImpulseFileLoad::Capture);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + kResData16Bytes, saved.begin()));
  // The first rate-field byte in the file is '1', so a read running one byte past the capture data
  // would leave a nonzero value here.
  EXPECT_EQ(raw[kResData16Bytes], 0);
  EXPECT_EQ(gMlsRateIndex, 1);
  EXPECT_EQ(gMlsLengthIndex, 5);
  EXPECT_EQ(gMlsOrder, 18);

  // In 32-bit mode the 16-bit file is refused and nothing is read.
  std::fill(raw.begin(), raw.end(), 0);
  gCapture24Bit = 1;
  // The two spaces belong to the expected text. The box for the flagged 16-bit size, in the table
  // test, has one.
  ui.expectMessageBox(IDOK, "MLS  Is Set To 24bit");
  EXPECT_EQ(read(path).load, ImpulseFileLoad::Ended);
  EXPECT_TRUE(rawUntouched());
  EXPECT_EQ(ui.messageBoxes().back().caption, "OV Message");

  // Nothing is saved while audio runs or without a capture.
  gMlsCaptureValid = 0;
  // written still holds 1 from the first save, so the 0 below comes from this call. No dialog is
  // scripted, as the save has to give up before asking for a name.
  ui.run([&] { written = saveImpulseFile(); });
  EXPECT_EQ(written, 0);
}

TEST_F(ImpulseFiles, ThirtyTwoBitCaptureAndAFailedWrite) {
  // The capture was taken in 32-bit; the page has been set to 16-bit since: the file keeps the
  // capture's own size.
  gSavedCapture24Bit = 1;
  // gSavedCapture24Bit describes the stored capture and gCapture24Bit the page; they differ here
  // to show which one sets the file size.
  gCapture24Bit = 0;
  gMlsRateIndex = 2;
  gMlsLengthIndex = 3;
  for (int i = 0; i < kRawCaptureBytes; ++i) saved[i] = static_cast<unsigned char>(i ^ 0x5a);
  // With no earlier path there is no stem to keep, so the proposed name is just the rate suffix,
  // "_96k.res" for rate index 2.
  gImpulseFilePath[0] = '\0';
  const fs::path path = dir / "loud.res";
  ui.expectFileDialog(path.string());
  ui.run([&] { saveImpulseFile(); });
  const std::vector<unsigned char> bytes = readBytes(path);
  // Fatal on a mismatch, because the lines below read the data and eight field bytes without
  // further bounds checks.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kResSize32));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + kResData32Bytes, saved.begin()));
  // The explicit length 8 keeps the embedded zeros; without it the string would end after "2".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + kResData32Bytes, 8), std::string("2\0\0\0" "3\0\0\0", 8));
  EXPECT_EQ(ui.fileDialogs().back().initialFile, "_96k.res");

  // The folder "no" does not exist, so opening the file fails and the box must give the path and
  // the system's reason.
  const fs::path missing = dir / "no" / "such.res";
  ui.expectFileDialog(missing.string());
  ui.expectMessageBox(IDOK, missing.string());
  // Starts at 1 so that a 0 afterwards is the call's own answer.
  int written = 1;
  ui.run([&] { written = saveImpulseFile(); });
  EXPECT_EQ(written, 0);
  EXPECT_EQ(ui.messageBoxes().back().text, missing.string() + "\n\nNo such file or directory");

  // A save over an earlier capture on a disk that fills up part-way fails with the path and
  // leaves the earlier capture as it was, still loadable.
  std::fill(saved.begin(), saved.end(), 0xee);
  // Saving again under the first file's name, with the buffer now 0xee throughout, makes it
  // visible if the old contents are replaced.
  ui.expectFileDialog(path.string());
  ui.expectMessageBox(IDOK, path.string());
  rlimit original{};
  getrlimit(RLIMIT_FSIZE, &original);
  // Only the soft limit is lowered, since an unprivileged process may raise that again up to the
  // hard limit. 1 << 20 is 1,048,576 bytes, short of a 32-bit file, so the write breaks off
  // part-way.
  rlimit small = original;
  small.rlim_cur = 1 << 20;
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns into
  // a failed write. It must be ignored before the limit drops and restored after the limit is
  // back.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ui.run([&] { written = saveImpulseFile(); });
  // The limit covers the whole process, so it is lifted before the checks, which may themselves
  // write output.
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(readBytes(path) == bytes) << "the earlier capture was replaced";
}

// One table row: the file size, its text fields in stored order (rate, length, then the format
// flag of the flagged sizes), the page's mode and the expected outcome. rate and order are
// compared for loaded rows; a null box means that no message is expected.
struct ResCase {
  long size;
  std::vector<std::string> fields;
  int capture24;
  ImpulseFileLoad load;
  int rate;     // expected gMlsRateIndex when loaded
  int order;
  const char* box = nullptr;   // the refusal's text after the file's path
};

// Fields that are not numbers in range are refused by a box naming the file and the field, and
// change nothing; a file of another size is still passed over in silence.
TEST_F(ImpulseFiles, HandMadeResFilesByTable) {
  // The order is 13 plus the length field: "2" gives 15, "5" gives 18, and "6" would give 19 and
  // is refused. A rate of "5" in the unflagged 32-bit size loads as 1 and "4" in the flagged
  // 16-bit size as 0, while the flagged 32-bit size refuses "5".
  const ResCase cases[] = {
      {kResSize32, {"5", "2"}, 1, ImpulseFileLoad::Capture, 1, 15},           // 5 is reduced by 4
      {kResSize32Flagged, {"2", "0", "1"}, 1, ImpulseFileLoad::Capture, 2, 13},
      {kResSize16Flagged, {"4", "5", "0"}, 0, ImpulseFileLoad::Capture, 0, 18},
      {kResSize32Flagged, {"5", "0", "1"}, 1, ImpulseFileLoad::Ended, 0, 0,   // taken as stored: no rate 5
       " is damaged: its sampling-rate field reads \"5\", not a rate index from 0 to 2"},
      {kResSize16Flagged, {"0", "5", "1"}, 0, ImpulseFileLoad::Ended, 0, 0,
       " is damaged: its sample format field reads \"1\", not 0 for its 16-bit samples"},
      {kResSize16, {"1", "6"}, 0, ImpulseFileLoad::Ended, 0, 0,               // order 19
       " is damaged: its MLS length field reads \"6\", not a length index from 0 to 5"},
      {kResSize16, {"1", "-1"}, 0, ImpulseFileLoad::Ended, 0, 0, "its MLS length field reads \"-1\""},
      {kResSize16, {"99999", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"9999\""},
      {kResSize16, {"xy", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"xy\""},
      {kResSize16, {"-7", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"-7\""},
      {kResSize16, {"3", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"3\""},
      {kResSize16, {"1x", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"1x\""},
      {kResSize16, {"", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "its sampling-rate field reads \"\""},
      {kResSize16 - 1, {"1", "2"}, 0, ImpulseFileLoad::Empty, 0, 0},
      {kResSize16Flagged, {"1", "2", "0"}, 1, ImpulseFileLoad::Ended, 0, 0, "MLS Is Set To 24bit"},
      {kResSize32, {"1", "2"}, 0, ImpulseFileLoad::Ended, 0, 0, "MLS  Is Set To 16bit"},
  };
  for (const ResCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " rate " << c.fields[0]);
    std::fill(raw.begin(), raw.end(), 0);
    gCapture24Bit = c.capture24;
    // A refused row must leave exactly this rate and order behind.
    gMlsRateIndex = 0;
    gMlsOrder = 18;
    // The upper-case ending also shows that the file type is recognised whatever its case.
    const fs::path path = dir / "case.RES";
    writeBytes(path, resImage(c.size, c.fields));
    // Damaged-field boxes are told from the 16/24-bit mode boxes by the word "field", so a new
    // row's text has to keep to that.
    const bool damaged = c.box && std::string(c.box).find("field") != std::string::npos;
    // For a damaged file the script matches the opening with the path, and the row's own text is
    // searched for after the read. A mode box is matched by the row's text directly.
    if (c.box) ui.expectMessageBox(IDOK, damaged ? "The IR file " + path.string() + " is damaged: " : c.box);
    const ImpulseFileLoad load = read(path).load;
    EXPECT_EQ(load, c.load);
    if (damaged) {
      EXPECT_NE(ui.messageBoxes().back().text.find(c.box), std::string::npos) << ui.messageBoxes().back().text;
    }
    if (c.load == ImpulseFileLoad::Capture) {
      const int data = c.size < 2000000 ? kResData16Bytes : kResData32Bytes;
      EXPECT_EQ(gMlsRateIndex, c.rate);
      EXPECT_EQ(gMlsOrder, c.order);
      // The last capture byte must follow resImage's pattern and the next one must still be zero,
      // which pins the copied length from both sides.
      EXPECT_EQ(raw[data - 1], static_cast<unsigned char>((data - 1) * 7 + 3));
      EXPECT_EQ(raw[data], 0);
    } else {
      EXPECT_TRUE(rawUntouched());
      EXPECT_EQ(gMlsOrder, 18);
      EXPECT_EQ(gMlsRateIndex, 0);
    }
  }
  for (const testkit::MessageBoxRecord& box : ui.messageBoxes()) {
    // One of the damaged-field boxes is enough for the picture, so the loop stops after the "xy"
    // one.
    if (box.text.find("reads \"xy\"") == std::string::npos) continue;
    std::vector<std::string> problems;
    EXPECT_TRUE(boxpicture::write(ui, box, testkit::pictureFolder() / "res_damaged_field_box.png", &problems));
    EXPECT_EQ(problems, std::vector<std::string>{});
    break;
  }
}

TEST_F(ImpulseFiles, TextImportTakesEveryNumberRun) {
  const fs::path path = dir / "ir.txt";
  // Fourteen characters and 18 spaces make the 32 bytes named in the box. The spaces let the scan
  // end right after the last number, without an extra 0.
  writeText(path, "0.5 -0.25 1e-3" + std::string(18, ' '));
  ui.expectMessageBox(IDOK, "File=32 bytes, Data=2 points");
  const ImpulseFileResult result = read(path);
  EXPECT_EQ(result.load, ImpulseFileLoad::Impulse);
  EXPECT_EQ(ui.messageBoxes().back().caption, "Warning !! Importing Impulse Response TXT File");
  // Text values are multiplied by 400,000: 0.5 gives 200,000, -0.25 gives -100,000 and 1e-3 gives
  // 400.
  EXPECT_FLOAT_EQ(gInImpulse[0], 200000);
  EXPECT_FLOAT_EQ(gInImpulse[1], -100000);
  EXPECT_FLOAT_EQ(gInImpulse[2], 400);
  EXPECT_EQ(gInImpulse[3], 0);
  // A text file brings no reference, so the import supplies a single spike of 32500 at index 52.
  EXPECT_EQ(gRefImpulse[52], 32500);
  EXPECT_EQ(gRefPeakIndex, 1);
  EXPECT_EQ(gInPeakIndex, 1);
  EXPECT_FLOAT_EQ(result.inPeak, 200000);
  EXPECT_FLOAT_EQ(result.refPeak, 32500);
  // The drawn curves hold the impulse divided by 100: 200,000 becomes 2,000 and the reference
  // spike 325.
  EXPECT_FLOAT_EQ(gMlsCurves[21][0], 2000);
  EXPECT_FLOAT_EQ(gMlsCurves[20][52], 325);
  // Colour and visibility are stored in the same float array, behind the curve's points.
  EXPECT_EQ(gMlsCurves[21][kImpulseCurvePoints + kCurveRed], static_cast<float>(gPenTable[17].red));
  EXPECT_EQ(gMlsCurves[23][kImpulseCurvePoints + kCurveVisible], 0.0f);
}

TEST_F(ImpulseFiles, TextKernelOnOddAndHostileRuns) {
  // Ten slots beyond the limit, and -1 everywhere, show which entries the parser wrote.
  std::vector<float> out(kTextImpulseMaxValues + 10, -1.0f);
  // Signs, runs that are no number, a value beyond float range and one overflowing after scaling.
  const std::string text = "+2;x--5 e 1.5.5 1e999 1e38 7" + std::string(18, '#');
  // The runs are +2, --5, e, 1.5.5, 1e999, 1e38 and 7. "--5" and "e" read as 0, "1.5.5" stops at
  // its second point and gives 1.5, 1e999 is infinite and 1e38 x 400,000 exceeds a float, so both
  // become 0.
  const int n = parseTextImpulse(text, out.data());
  ASSERT_EQ(n, 7);
  const float expected[7] = {800000, 0, 0, 600000, 0, 0, 2800000};
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(out[7], -1.0f);

  // A tail of more than 18 characters without a number reads one 0 and ends the scan.
  std::fill(out.begin(), out.end(), -1.0f);
  // Thirty characters remain after "1.0", more than 18, so the scan goes on, finds no number and
  // stores the closing 0: two values.
  EXPECT_EQ(parseTextImpulse("1.0" + std::string(30, 'x'), out.data()), 2);
  EXPECT_EQ(out[0], 400000);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], -1.0f);
  // A large file whose numbers stop early is read once, not once per value up to the limit.
  const std::string longTail = "1 2 3" + std::string(4 << 20, ';');
  const auto started = std::chrono::steady_clock::now();
  // Three numbers and the closing 0 make 4. The time bound fails if the four-megabyte tail is
  // scanned again for each free slot.
  EXPECT_EQ(parseTextImpulse(longTail, out.data()), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Values past the limit are never written.
  std::fill(out.begin(), out.end(), -1.0f);
  std::string many;
  for (int i = 0; i < kTextImpulseMaxValues + 5; ++i) many += "1 ";
  // Five numbers more than fit: the count stops at the limit and the slot behind it keeps its -1.
  EXPECT_EQ(parseTextImpulse(many + std::string(18, ' '), out.data()), kTextImpulseMaxValues);
  EXPECT_EQ(out[kTextImpulseMaxValues], -1.0f);
  // Nothing at all still stores one value.
  EXPECT_EQ(parseTextImpulse({}, out.data()), 1);
}

// Random texts of number characters and separators against the C library's reading of each run.
TEST(TextImpulse, RandomTextsMatchTheLibraryConversion) {
  // The fixed seed repeats the same texts on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937 random(11);
  const std::string alphabet = "0123456789-.+Ee \n\t;x";
  std::vector<float> out(kTextImpulseMaxValues);
  for (int round = 0; round < 200; ++round) {
    // Round 0 uses an empty text, leaving nothing but the 18 spaces added below.
    std::string text(round == 0 ? 0 : std::uniform_int_distribution<int>(0, 400)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    text += std::string(18, ' ');
    const int n = parseTextImpulse(text, out.data());
    // strchr also finds the terminating zero, so a zero byte would count as a number character;
    // the alphabet has none.
    auto isNumber = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || std::strchr("-.+Ee", c); };
    std::size_t pos = 0;
    int expectedCount = 0;
    for (;;) {
      std::size_t start = pos;
      while (start < text.size() && !isNumber(text[start])) ++start;
      if (start >= text.size()) {
        // No number left: one 0, and the scan ends.
        ASSERT_LT(expectedCount, n);
        ASSERT_EQ(out[expectedCount], 0.0f);
        ++expectedCount;
        break;
      }
      std::size_t end = start;
      while (end < text.size() && isNumber(text[end])) ++end;
      const std::string run = text.substr(start, end - start);
      // strtod takes the longest valid start of the run and returns 0 if there is none, which sets
      // the expected value for runs such as "1-2" or "+-".
      const double v = std::strtod(run.c_str(), nullptr);
      float expected = static_cast<float>(v * 400000.0);
      // Two overflows are caught: the number itself, and its scaled value once narrowed to float.
      if (!std::isfinite(v) || !std::isfinite(expected)) expected = 0;
      ASSERT_LT(expectedCount, n);
      ASSERT_FLOAT_EQ(out[expectedCount], expected) << run;
      ++expectedCount;
      pos = end;
      // The text is at least 18 characters long, so the subtraction cannot wrap. "5" plus the
      // spaces is 19 long: end 1 reaches 19 - 18 and one value results. "5;" is 20 long: end 1 is
      // short of 2, so another pass adds the closing 0.
      if (end >= text.size() - 18) break;
    }
    EXPECT_EQ(n, expectedCount);
  }
}

TEST_F(ImpulseFiles, WavImportsOfHandMadeFiles) {
  const fs::path mono = dir / "mono.wav";
  // 24-bit samples are divided by 256 onto a 16-bit scale, fraction kept: 256 gives 1, -512 gives
  // -2 and 8388607 gives about 32767.996.
  writeBytes(mono, wavFile(1, 24, samples24({256, -512, 8388607, -8388608})));
  ui.expectMessageBox(IDOK, "WAV File 12 Bytes, Channels = 1, Bits Per Channel = 24, Sampling = 48000 ");
  ImpulseFileResult result = read(mono);
  EXPECT_EQ(result.load, ImpulseFileLoad::Impulse);
  const float monoExpected[4] = {1, -2, 8388607.0f / 256, -32768};
  // Imported samples start at index 50, so four of them fill 50 to 53.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gInImpulse[50 + i], monoExpected[i]) << i;
  EXPECT_EQ(gInImpulse[54], 0);
  EXPECT_EQ(gRefImpulse[51], 32000);
  // The peak is a magnitude; it comes from the most negative sample, -32768.
  EXPECT_FLOAT_EQ(result.inPeak, 32768);

  // Stereo answered No: the right channel only.
  const fs::path stereo = dir / "stereo.WAV";
  // Frames are interleaved left, right: the right channel is 512, 1024, -1536, which scales to 2,
  // 4, -6.
  writeBytes(stereo, wavFile(2, 24, samples24({256, 512, 768, 1024, 1280, -1536})));
  ui.expectMessageBox(IDOK, "Channels = 2");
  ui.expectMessageBox(IDNO, "Importing LEFT Channel?");
  read(stereo);
  EXPECT_FLOAT_EQ(gInImpulse[50], 2);
  EXPECT_FLOAT_EQ(gInImpulse[51], 4);
  EXPECT_FLOAT_EQ(gInImpulse[52], -6);
  // The mono import left -32768 here, so a zero shows that the shorter import cleared the old
  // samples.
  EXPECT_EQ(gInImpulse[53], 0);

}

// Samples are read by the header's bits per sample, each on the 24-bit import's scale: the same
// impulse written as 16-, 24- and 32-bit integers imports as the same values, at the same places,
// and a stereo file's right channel too. Other formats are refused by a box naming them.
TEST_F(ImpulseFiles, WavSamplesFollowTheirHeader) {
  // A spike at sample 100 and two smaller values, as 16-bit values; the wider files hold the
  // same signal shifted up (x 256, x 65,536), as a converter writes it.
  const std::vector<int> signal = {0, 16383, -16383, 1000, -1};
  // Builds 100 silent frames followed by the signal; the second channel carries right times the
  // signal. With right = -2 the largest value, 16383, becomes -32766 and still fits 16 bits.
  auto file = [&](int channels, int bits, int right) {
    std::vector<unsigned char> data;
    for (int n = 0; n < 100 + static_cast<int>(signal.size()); ++n) {
      const int v16 = n < 100 ? 0 : signal[n - 100];
      for (int c = 0; c < channels; ++c) {
        // The shift is 0, 8 or 16 bits, which puts the same signal at the top of each sample
        // width.
        const std::int64_t v = static_cast<std::int64_t>(c == 1 ? right * v16 : v16) << (bits - 16);
        for (int i = 0; i < bits / 8; ++i) data.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * i)));
      }
    }
    return wavFile(channels, bits, data);
  };
  for (int bits : {16, 24, 32}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, " << channels << " channel(s)");
      const fs::path path = dir / "spike.wav";
      writeBytes(path, file(channels, bits, -2));
      ui.expectMessageBox(IDOK, "Bits Per Channel = " + std::to_string(bits));
      // The channel question comes up for stereo files alone; answering No selects the right
      // channel.
      if (channels == 2) ui.expectMessageBox(IDNO, "Importing LEFT Channel?");
      EXPECT_EQ(read(path).load, ImpulseFileLoad::Impulse);
      const int gain = channels == 2 ? -2 : 1;   // the right channel holds -2 x the signal (full scale)
      for (std::size_t i = 0; i < signal.size(); ++i)
        EXPECT_FLOAT_EQ(gInImpulse[50 + 100 + i], static_cast<float>(gain * signal[i])) << i;
      // The zeros on either side of the signal catch samples placed one position off.
      EXPECT_EQ(gInImpulse[50 + 99], 0);
      EXPECT_EQ(gInImpulse[50 + 100 + signal.size()], 0);
    }
  }

  // A marker inside the range an import would overwrite; it has to survive each refusal below.
  gInImpulse[60] = 5;
  struct Refused {
    int tag, bits;
    const char* box;
  };
  const Refused refused[] = {
      {1, 8, "This WAV file holds 8-bit integer samples: an impulse is read from 16-, 24- or 32-bit integer samples only"},
      {3, 32, "This WAV file holds 32-bit floating-point samples"},
      {3, 64, "This WAV file holds 64-bit floating-point samples"},
      {1, 20, "This WAV file holds 20-bit integer samples"},
      {0x55, 16, "This WAV file holds 16-bit (format 0x0055) samples"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.box);
    // wavFile always writes tag 1, so the row's tag is patched into the finished bytes, low byte
    // first.
    std::vector<unsigned char> bytes = wavFile(1, r.bits, std::vector<unsigned char>(64, 1));
    bytes[20] = static_cast<unsigned char>(r.tag);   // the format tag
    bytes[21] = static_cast<unsigned char>(r.tag >> 8);
    const fs::path path = dir / "other.wav";
    writeBytes(path, bytes);
    ui.expectMessageBox(IDOK, r.box);
    EXPECT_EQ(read(path).load, ImpulseFileLoad::Ended);
    EXPECT_EQ(gInImpulse[60], 5);
  }
  std::vector<std::string> problems;
  EXPECT_TRUE(boxpicture::write(ui, ui.messageBoxes().back(), testkit::pictureFolder() / "wav_format_refused_box.png",
                                &problems));
  EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST_F(ImpulseFiles, HostileWavFilesAreRefused) {
  gInImpulse[60] = 5;
  struct Case {
    std::vector<unsigned char> bytes;
    const char* box;
  };
  // Forty bytes, so the refusal is due to the missing RIFF tag and not to an empty file.
  std::vector<unsigned char> notRiff(40, 'x');
  std::vector<unsigned char> noData = wavFile(1, 24, {});
  // With no samples the data header is the last 8 bytes, so cutting them leaves a file that ends
  // after its format chunk.
  noData.resize(noData.size() - 8);   // drop the data chunk header
  // The second row's format chunk is 8 bytes long, half of the 16 that integer PCM needs.
  const Case cases[] = {
      {notRiff, "Not a WAV-audio file"},
      {wavFile(1, 24, samples24({1}), 8), "Error reading 'fmt' chunk"},
      {noData, "Unable to locate 'data' chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const fs::path path = dir / "bad.wav";
    writeBytes(path, c.bytes);
    ui.expectMessageBox(IDOK, c.box);
    EXPECT_EQ(read(path).load, ImpulseFileLoad::Ended);
    EXPECT_EQ(gInImpulse[60], 5);
  }
  ui.expectMessageBox(IDOK, "Failed to open WAV file 3");
  EXPECT_EQ(read(dir / "none.wav").load, ImpulseFileLoad::Ended);

  // A data chunk claiming 4 GB and a long extensible format chunk: only what is there is read.
  const fs::path huge = dir / "huge.wav";
  // The header claims 0xfffffff0 bytes while two 3-byte samples follow, so the box must report 6.
  // The 40-byte format chunk checks that the data is found behind the longer header.
  writeBytes(huge, wavFile(1, 24, samples24({512, 1024}), 40, 0xfffffff0));
  ui.expectMessageBox(IDOK, "WAV File 6 Bytes");
  EXPECT_EQ(read(huge).load, ImpulseFileLoad::Impulse);
  EXPECT_FLOAT_EQ(gInImpulse[51], 4);
  // An accepted import clears the rest of the buffer, so the marker that survived the refusals is
  // gone.
  EXPECT_EQ(gInImpulse[60], 0);
}

TEST_F(ImpulseFiles, EndingsAndTheCancelledDialog) {
  // An ending that is not one of the known types gives Empty, with no box scripted.
  const fs::path other = dir / "ir.dat";
  writeText(other, "1 2 3");
  EXPECT_EQ(read(other).load, ImpulseFileLoad::Empty);
  ui.expectMessageBox(IDOK, (dir / "gone.res").string());
  EXPECT_EQ(read(dir / "gone.res").load, ImpulseFileLoad::Empty);
  EXPECT_EQ(ui.messageBoxes().back().caption, "Unable To Open");

  std::strcpy(gImpulseFilePath, "/x/last.Txt");
  gAudioRunning = 1;
  // nullopt stands for a cancelled dialog. The result then depends on the previous path: with the
  // ending ".Txt" it is Ended, and without an ending, as in the next case, it is Empty. Audio is
  // stopped even though no file was chosen.
  ui.expectFileDialog(std::nullopt);
  ImpulseFileResult result;
  ui.run([&] { result = loadImpulseFile(); });
  EXPECT_EQ(result.load, ImpulseFileLoad::Ended);
  EXPECT_EQ(gAudioRunning.load(), 0);

  std::strcpy(gImpulseFilePath, "/x/last");
  ui.expectFileDialog(std::nullopt);
  ui.run([&] { result = loadImpulseFile(); });
  EXPECT_EQ(result.load, ImpulseFileLoad::Empty);

  char name[12] = "abcdefghij";
  // A name without a dot has no stem to keep, so just the suffix remains.
  suggestImpulseName(name, sizeof name, 0);
  EXPECT_STREQ(name, "_44k.res");
  char tight[12] = "ab.cdefghi";
  // Index 7 is outside the rates 0 to 2 and is named 48k, like index 1. The stem ends at the dot.
  suggestImpulseName(tight, sizeof tight, 7);
  EXPECT_STREQ(tight, "ab_48k.res");
  char full[12] = "abcdefgh.i";
  // Twelve bytes less the 8-character suffix and the terminator leave room for three stem
  // characters, so "abcdefgh" is cut to "abc".
  suggestImpulseName(full, sizeof full, 2);
  EXPECT_STREQ(full, "abc_96k.res");
  char small[8] = "abc.res";
  // The suffix and its terminator need 9 bytes. Eight cannot hold them, so the name becomes empty
  // instead of being cut.
  suggestImpulseName(small, sizeof small, 1);
  EXPECT_STREQ(small, "");
}

}  // namespace
