// The impulse-response file writer: the WAV layout byte for byte, the 24-bit coding with its
// refusal beyond full scale, the two text formats read back value for value, the endings that
// pick the kind, and the failures with what they leave on disk.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "core/frame_globals.h"
#include "files/ir_file_writer.h"
#include "files_fixture.h"
#include "platform/win32.h"

using namespace filestest;

namespace {

constexpr const char* kRangeMessage = "Impulse Response exceeds 24bit Dynamic Range of WAV File";

std::uint32_t le32(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

std::uint16_t le16(const std::vector<char>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The signed 24-bit sample at a byte offset.
std::int32_t le24(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t v = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                    static_cast<std::uint8_t>(bytes[at + 2]) << 16;
  return static_cast<std::int32_t>(v << 8) >> 8;
}

std::string text(const std::vector<char>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::string> crlfLines(const std::string& all) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(all.substr(start, end - start));
  EXPECT_EQ(start, all.size()) << "every line ends in CR LF";
  return lines;
}

// The WAV file as the platform's multimedia-file calls build it, chunk by chunk (create the RIFF
// "WAVE" chunk, the 18-byte "fmt " chunk, the "data" chunk, ascend from each), from samples coded
// here: the reference the writer's own bytes are held to.
std::vector<char> wavThroughMmio(const fs::path& path, const std::vector<const float*>& outputs, int frames,
                                 DWORD sampleRate) {
  const int channels = static_cast<int>(outputs.size());
  std::vector<char> data;
  for (int k = 0; k < frames; ++k) {
    for (const float* output : outputs) {
      const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(output[2 * k] * 8388000.0)));
      for (int byte = 0; byte < 3; ++byte) data.push_back(static_cast<char>(v >> (8 * byte)));
    }
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = sampleRate;
  format.nAvgBytesPerSec = sampleRate * 3 * channels;
  format.nBlockAlign = static_cast<WORD>(3 * channels);
  format.wBitsPerSample = 24;
  std::string name = path.string();
  HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  fmt.cksize = 18;
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  EXPECT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioCreateChunk(file, &fmt, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(file, reinterpret_cast<const char*>(&format), 18), 18);
  EXPECT_EQ(mmioAscend(file, &fmt, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioCreateChunk(file, &chunk, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(file, data.data(), static_cast<LONG>(data.size())), static_cast<LONG>(data.size()));
  EXPECT_EQ(mmioAscend(file, &chunk, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioAscend(file, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
  return fileBytes(path);
}

class IrFileWriterTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    useProject(512, 1, 0);
    ui.run([] {
      gIrExportFormat = kIrExportRawText;
      gIrSelectedOutput = 0;
      gIrSecondOutput = 0;
    });
  }

  void useProject(int blockSize, int rateIndex, int splOnly) {
    ui.run([=] {
      gBlockSize = blockSize;
      pr_file->settings.OV_Sampling = rateIndex;
      pr_file->settings.splOnlyEq = splOnly;
    });
  }

  // Fills output `port` (0-based) with a ramp whose sample k is distinct for every k.
  void fillRamp(int port, float scale) {
    ui.run([=] {
      for (int k = 0; k < 8 * gBlockSize; ++k) {
        gIrBuffers[port][2 * k] = scale * static_cast<float>((k % 2001) - 1000) / 1000.0f;
        gIrBuffers[port][2 * k + 1] = 77.0f;  // imaginary slots are never written
      }
    });
  }

  void setSample(int port, int k, float value) { ui.run([=] { gIrBuffers[port][2 * k] = value; }); }

  int write(const fs::path& path, int format) {
    ui.run([=] { gIrExportFormat = format; });
    return onUi([&] { return writeImpulseResponseFile(nullptr, path.string().c_str()); });
  }
};

TEST_F(IrFileWriterTest, MonoWavHasTheExactHeaderAndCodedSamples) {
  fillRamp(0, 0.5f);
  struct Sample {
    int index;
    float value;
    const char* bytes;  // the three bytes on disk, least significant first
  };
  constexpr Sample kSamples[] = {
      {0, 1.0f, "\xA0\xFD\x7F"},     // 8,388,000
      {1, -1.0f, "\x60\x02\x80"},    // -8,388,000
      {2, 0.5f, "\xD0\xFE\x3F"},     // 4,194,000
      {3, -0.25f, "\x98\x00\xE0"},   // -2,097,000
      {4, 1e-7f, "\x00\x00\x00"},    // 0.84 truncated toward zero
      {5, -1.5e-7f, "\xFF\xFF\xFF"}, // -1.26 truncated toward zero: -1
      {4095, -0.5f, "\x30\x01\xC0"}, // the last of the 8N samples
  };
  for (const Sample& s : kSamples) setSample(0, s.index, s.value);

  const fs::path path = directory.path() / "Woofer.WAV";  // the ending is read in any case
  ASSERT_EQ(write(path, kIrExportWavMono), 1);
  const std::vector<char> bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 12334u);  // 46 header bytes and 4,096 frames of 3 bytes
  EXPECT_EQ(text({bytes.begin(), bytes.begin() + 4}), "RIFF");
  EXPECT_EQ(le32(bytes, 4), 38u + 12288u);
  EXPECT_EQ(text({bytes.begin() + 8, bytes.begin() + 16}), "WAVEfmt ");
  EXPECT_EQ(le32(bytes, 16), 18u);
  EXPECT_EQ(le16(bytes, 20), 1u);          // PCM
  EXPECT_EQ(le16(bytes, 22), 1u);          // mono
  EXPECT_EQ(le32(bytes, 24), 48000u);
  EXPECT_EQ(le32(bytes, 28), 48000u * 3);
  EXPECT_EQ(le16(bytes, 32), 3u);
  EXPECT_EQ(le16(bytes, 34), 24u);
  EXPECT_EQ(le16(bytes, 36), 0u);
  EXPECT_EQ(text({bytes.begin() + 38, bytes.begin() + 42}), "data");
  EXPECT_EQ(le32(bytes, 42), 12288u);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(std::memcmp(&bytes[46 + 3 * s.index], s.bytes, 3), 0);
  }
  // Every other sample reads back as its value times 8,388,000, truncated toward zero.
  for (int k = 6; k < 4095; ++k) {
    ASSERT_EQ(le24(bytes, 46 + 3 * k), static_cast<int>(std::trunc(gIrBuffers[0][2 * k] * 8388000.0))) << k;
  }
}

TEST_F(IrFileWriterTest, StereoWavCarriesTheSelectedAndTheSecondOutput) {
  useProject(1024, 2, 1);  // WAV files carry all 8N samples, even in SPL-only mode
  fillRamp(3, 0.9f);
  fillRamp(6, -0.3f);
  ui.run([] {
    gIrSelectedOutput = 3;
    gIrSecondOutput = 6;
  });
  const fs::path different = directory.path() / "pair.wav";
  ASSERT_EQ(write(different, kIrExportWavStereoDifferent), 1);
  const std::vector<char> bytes = fileBytes(different);
  const std::uint32_t dataBytes = 48 * 1024;
  ASSERT_EQ(bytes.size(), 46u + dataBytes);
  EXPECT_EQ(le32(bytes, 4), 38u + dataBytes);
  EXPECT_EQ(le16(bytes, 22), 2u);
  EXPECT_EQ(le32(bytes, 24), 96000u);
  EXPECT_EQ(le32(bytes, 28), 96000u * 6);
  EXPECT_EQ(le16(bytes, 32), 6u);
  EXPECT_EQ(le32(bytes, 42), dataBytes);
  for (int k = 0; k < 8192; k += 97) {
    SCOPED_TRACE(k);
    EXPECT_EQ(le24(bytes, 46 + 6 * k), static_cast<int>(gIrBuffers[3][2 * k] * 8388000.0));
    EXPECT_EQ(le24(bytes, 46 + 6 * k + 3), static_cast<int>(gIrBuffers[6][2 * k] * 8388000.0));
  }

  // "Same Data" equals "Different Data" with the same output chosen twice.
  const fs::path same = directory.path() / "same.wav";
  const fs::path twice = directory.path() / "twice.wav";
  ASSERT_EQ(write(same, kIrExportWavStereoSame), 1);
  ui.run([] { gIrSecondOutput = 3; });
  ASSERT_EQ(write(twice, kIrExportWavStereoDifferent), 1);
  const std::vector<char> sameBytes = fileBytes(same);
  EXPECT_EQ(sameBytes, fileBytes(twice));
  EXPECT_EQ(std::memcmp(&sameBytes[46], &sameBytes[49], 3), 0);
  EXPECT_TRUE(ui.messageBoxes().empty());
}

// The file built in memory is byte for byte the file the multimedia-file calls build, for every
// WAV format, block size and rate.
TEST_F(IrFileWriterTest, WavBytesAreThoseTheMultimediaFileCallsBuild) {
  struct Case {
    int format;
    int blockSize;
    int rateIndex;
  };
  for (const Case& c : {Case{kIrExportWavMono, 512, 0}, Case{kIrExportWavMono, 4096, 2},
                        Case{kIrExportWavStereoSame, 1024, 1}, Case{kIrExportWavStereoDifferent, 2048, 2}}) {
    SCOPED_TRACE(c.format * 10000 + c.blockSize);
    useProject(c.blockSize, c.rateIndex, 0);
    fillRamp(1, 0.7f);
    fillRamp(5, -0.2f);
    ui.run([] {
      gIrSelectedOutput = 1;
      gIrSecondOutput = 5;
    });
    const fs::path path = directory.path() / "written.wav";
    ASSERT_EQ(write(path, c.format), 1);
    std::vector<const float*> outputs{gIrBuffers[1]};
    if (c.format == kIrExportWavStereoSame) outputs.push_back(gIrBuffers[1]);
    if (c.format == kIrExportWavStereoDifferent) outputs.push_back(gIrBuffers[5]);
    const DWORD rate = c.rateIndex == 0 ? 44100 : c.rateIndex == 1 ? 48000 : 96000;
    const std::vector<char> reference =
        wavThroughMmio(directory.path() / "reference.wav", outputs, 8 * c.blockSize, rate);
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(fileBytes(path) == reference) << "sizes " << fileBytes(path).size() << " and " << reference.size();
  }
  EXPECT_TRUE(ui.messageBoxes().empty());
}

// A writable WAV in a folder its person may not write is written in place, as the text beside it
// is: the same file (inode), the new bytes, nothing else in the folder. Root may write any folder,
// so as root the writer runs as an unprivileged user for the while.
TEST_F(IrFileWriterTest, WavInAReadOnlyFolderIsWrittenInPlace) {
  fillRamp(0, 0.5f);
  const fs::path folder = directory.path() / "read-only";
  fs::create_directory(folder);
  const fs::path reference = directory.path() / "reference.wav";
  ASSERT_EQ(write(reference, kIrExportWavMono), 1);
  const fs::path path = folder / "ir.wav";
  writeBytes(path, "an earlier export, longer than nothing");
  constexpr uid_t kUser = 4244;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
  }
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // seteuid acts on every thread of the process, the user-interface thread included.
  if (root) {
    ASSERT_TRUE(setegid(kUser) == 0 && seteuid(kUser) == 0);
  }
  const int written = write(path, kIrExportWavMono);
  if (root) {
    ASSERT_TRUE(seteuid(0) == 0 && setegid(0) == 0);
  }
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(ui.messageBoxes().empty());
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
  EXPECT_TRUE(fileBytes(path) == fileBytes(reference));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// An export killed part-way (here by the file-size limit's signal, in the middle of its write)
// leaves the earlier file whole and no temporary of any name beside it, for a later start to find.
TEST_F(IrFileWriterTest, AKilledWavExportLeavesNothingBehind) {
  useProject(4096, 2, 0);
  fillRamp(0, 0.5f);
  fillRamp(1, 0.25f);
  ui.run([] { gIrSecondOutput = 1; });
  const fs::path path = directory.path() / "ir.wav";
  writeBytes(path, "an earlier export");
  ui.run([] { gIrExportFormat = kIrExportWavStereoDifferent; });
  const std::string name = path.string();
  const pid_t exporter = fork();
  if (exporter == 0) {
    rlimit small{64 << 10, 64 << 10};  // the 196,654-byte file stops a third of the way
    std::signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    _exit(writeImpulseResponseFile(nullptr, name.c_str()) == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(exporter, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the export was not killed: " << status;
  EXPECT_EQ(text(fileBytes(path)), "an earlier export");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST_F(IrFileWriterTest, SampleBeyondFullScaleRefusesTheWholeFile) {
  // The largest float that still codes to 8,388,500 and the next one up.
  float largest = 1.0f;
  while (std::trunc(static_cast<double>(std::nextafter(largest, 2.0f)) * 8388000.0) <= 8388500.0)
    largest = std::nextafter(largest, 2.0f);
  const float beyond = std::nextafter(largest, 2.0f);

  const fs::path path = directory.path() / "edge.wav";
  for (float sign : {1.0f, -1.0f}) {
    setSample(0, 17, sign * largest);
    ASSERT_EQ(write(path, kIrExportWavMono), 1);
    EXPECT_EQ(le24(fileBytes(path), 46 + 3 * 17), sign * 8388500);
  }

  writeBytes(path, "earlier file");
  struct Case {
    const char* name;
    float value;
  };
  const Case kCases[] = {
      {"just beyond", beyond},
      {"1.00006", 1.00006f},  // 8,388,503
      {"-1.00006", -1.00006f},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setSample(0, 4000, c.value);
    ui.expectMessageBox(IDOK, kRangeMessage);
    EXPECT_EQ(write(path, kIrExportWavMono), 0);
    EXPECT_EQ(lastBox().text, kRangeMessage);
    EXPECT_EQ(lastBox().caption, "OV Message");
    EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(text(fileBytes(path)), "earlier file");
  }
  // The right channel is checked too.
  setSample(0, 4000, 0.0f);
  setSample(5, 9, -1.00006f);
  ui.run([] { gIrSecondOutput = 5; });
  ui.expectMessageBox(IDOK, kRangeMessage);
  EXPECT_EQ(write(directory.path() / "right.wav", kIrExportWavStereoDifferent), 0);
  EXPECT_FALSE(fs::exists(directory.path() / "right.wav"));
}

TEST_F(IrFileWriterTest, RawTextHoldsOneValuePerLineReadableBackExactly) {
  fillRamp(2, 0.7f);
  setSample(2, 0, 0.5f);
  setSample(2, 1, -1.0f);
  setSample(2, 2, 1e-7f);
  ui.run([] { gIrSelectedOutput = 2; });
  struct Mode {
    int splOnly;
    std::size_t lines;
  };
  for (Mode mode : {Mode{0, 4096}, Mode{1, 2048}}) {
    SCOPED_TRACE(mode.splOnly);
    useProject(512, 1, mode.splOnly);
    const fs::path path = directory.path() / "ir.TXT";
    ASSERT_EQ(write(path, kIrExportRawText), 1);
    const std::vector<std::string> lines = crlfLines(text(fileBytes(path)));
    ASSERT_EQ(lines.size(), mode.lines);
    EXPECT_EQ(lines[0], "5.000000000000e-01");
    EXPECT_EQ(lines[1], "-1.000000000000e+00");
    EXPECT_EQ(lines[2], "1.000000011686e-07");  // the float widened to double
    for (std::size_t k = 0; k < lines.size(); ++k) {
      char* end = nullptr;
      const float value = static_cast<float>(std::strtod(lines[k].c_str(), &end));
      ASSERT_EQ(*end, '\0') << k;
      ASSERT_EQ(value, gIrBuffers[2][2 * k]) << k;
    }
  }
}

TEST_F(IrFileWriterTest, MiniDspTextNumbersItsCoefficientsFromZero) {
  useProject(1024, 0, 1);  // SPL-only with N = 1024: b0 to b4095
  fillRamp(0, -0.8f);
  setSample(0, 0, 0.5f);
  setSample(0, 4095, -2.5e-3f);
  const fs::path path = directory.path() / "fir.txt";
  ASSERT_EQ(write(path, kIrExportMiniDsp), 1);
  const std::vector<std::string> lines = crlfLines(text(fileBytes(path)));
  ASSERT_EQ(lines.size(), 4096u);
  EXPECT_EQ(lines[0], "b0 = 5.0000000000e-01,");
  EXPECT_EQ(lines[4095], "b4095 = -2.4999999441e-03,");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    char b = 0, equals = 0, comma = 0;
    std::size_t index = 0;
    double value = 0;
    in >> b >> index >> equals >> value >> comma;
    ASSERT_TRUE(in && b == 'b' && index == k && equals == '=' && comma == ',') << lines[k];
    // Eleven significant digits hold every float within half a unit in the last place.
    ASSERT_NEAR(value, gIrBuffers[0][2 * k], std::fabs(gIrBuffers[0][2 * k]) * 1e-10) << k;
  }
}

// A name of the wrong kind is refused with a box before any file is opened: nothing is created
// and an earlier file of that name keeps its bytes.
TEST_F(IrFileWriterTest, ANameOfTheOtherKindIsRefusedBeforeAnyFileIsOpened) {
  fillRamp(0, 0.5f);
  struct Case {
    const char* name;
    int format;
    const char* refusal;  // null: written
  };
  constexpr Case kCases[] = {
      {"stereo.txt", kIrExportWavStereoSame, kIrWavNameRefusal},  // text name with a WAV format
      {"mono.Txt", kIrExportWavMono, kIrWavNameRefusal},
      {"raw.wav", kIrExportRawText, kIrTextNameRefusal},          // WAV name with a text format
      {"coeffs.WAV", kIrExportMiniDsp, kIrTextNameRefusal},
      {"ir.dat", kIrExportRawText, kIrTextNameRefusal},           // any other ending
      {"ir.wave", kIrExportWavMono, kIrWavNameRefusal},
      {"irtxt", kIrExportRawText, nullptr},                       // only the last three letters count
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = directory.path() / c.name;
    if (c.refusal != nullptr) {
      writeBytes(path, "earlier file");
      ui.expectMessageBox(IDOK, c.refusal);
      EXPECT_EQ(write(path, c.format), 0);
      EXPECT_EQ(lastBox().text, c.refusal);
      EXPECT_EQ(lastBox().caption, "OV Message");
      EXPECT_EQ(text(fileBytes(path)), "earlier file");
      fs::remove(path);
    } else {
      EXPECT_EQ(write(path, c.format), 1);
      EXPECT_EQ(crlfLines(text(fileBytes(path))).size(), 4096u);
      fs::remove(path);
    }
  }
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST_F(IrFileWriterTest, FailuresAreReportedAndLeaveEarlierFilesAlone) {
  fillRamp(0, 0.5f);
  const fs::path missingFolder = directory.path() / "no such folder";
  const fs::path textPath = missingFolder / "ir.txt";
  ui.expectMessageBox(IDOK, textPath.string());
  EXPECT_EQ(write(textPath, kIrExportRawText), 0);
  EXPECT_EQ(lastBox().text, textPath.string() + "\n\nNo such file or directory");
  EXPECT_EQ(lastBox().caption, "OV Message");
  EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

  ui.expectMessageBox(IDOK, "Failed To Open WAV File");
  EXPECT_EQ(write(missingFolder / "ir.wav", kIrExportWavMono), 0);
  EXPECT_EQ(lastBox().text, "Failed To Open WAV File\n\n" + (missingFolder / "ir.wav").string() +
                                ": No such file or directory");
  EXPECT_EQ(lastBox().caption, "OV Message");
  EXPECT_EQ(lastBox().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

  // A disk that fills up part-way: the earlier file of that name survives and nothing else stays.
  for (auto [name, format] : {std::pair{"full.txt", kIrExportRawText}, std::pair{"full.wav", kIrExportWavMono}}) {
    SCOPED_TRACE(name);
    const fs::path path = directory.path() / name;
    writeBytes(path, "earlier file");
    const std::string first = format == kIrExportWavMono ? "Failed To Open WAV File\n\n" : "";
    ui.expectMessageBox(IDOK, first.empty() ? path.string() : "Failed To Open WAV File");
    const int chosen = format;  // a lambda may not capture a structured binding in every compiler
    EXPECT_EQ(withFullDisk(4096, [&] { return write(path, chosen); }), 0);
    EXPECT_EQ(lastBox().text, first + path.string() + (first.empty() ? "\n\n" : ": ") + "File too large");
    EXPECT_EQ(text(fileBytes(path)), "earlier file");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
}

// The WAV, written by name, is saved as every file is: through a link onto the file it names, which
// keeps its mode; the link stays.
TEST_F(IrFileWriterTest, WavSavedThroughALinkReplacesTheFileItNamesAndKeepsItsMode) {
  fillRamp(0, 0.5f);
  fs::create_directory(directory.path() / "kept");
  const fs::path real = directory.path() / "kept" / "ir.wav";
  writeBytes(real, "earlier file");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = directory.path() / "ir.wav";
  fs::create_symlink("kept/ir.wav", link);
  ASSERT_EQ(write(link, kIrExportWavMono), 1);
  EXPECT_EQ(fs::read_symlink(link), "kept/ir.wav");
  EXPECT_EQ(fileBytes(real).size(), 12334u);
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path() / "kept"), fs::directory_iterator()), 1);
}

// The format chooses the save dialog's filter and default extension, so a name typed without an
// ending gets the one of the format's kind.
TEST_F(IrFileWriterTest, SaveDialogTakesItsExtensionFromTheFormatAndKeepsTheLastName) {
  fillRamp(0, 0.5f);
  const fs::path typed = directory.path() / "chosen";
  ui.run([] { gIrExportFormat = kIrExportWavMono; });
  ui.run([] { initIrSaveDialog(nullptr); });
  ui.expectFileDialog(typed.string());
  EXPECT_EQ(onUi([] { return chooseIrSaveFile(nullptr, gIrSavePath, gIrSaveFileTitle); }), 1);
  ASSERT_EQ(ui.fileDialogs().size(), 1u);
  const testkit::FileDialogRecord& dialog = ui.fileDialogs().back();
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.filter, "Text Files (*.txt)|*.txt|WAV Files (*.wav)|*.wav|All Files (*.*)|*.*");
  EXPECT_EQ(dialog.defExt, "wav");
  EXPECT_EQ(dialog.filterIndex, 2);
  EXPECT_EQ(dialog.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
  const fs::path path = directory.path() / "chosen.wav";
  EXPECT_EQ(fs::file_size(path), 46u + 24u * 512u);
  EXPECT_EQ(std::string(gIrSavePath), path.string());
  EXPECT_EQ(std::string(gIrSaveFileTitle), "chosen.wav");

  ui.run([] { gIrExportFormat = kIrExportMiniDsp; });
  ui.run([] { initIrSaveDialog(nullptr); });
  ui.expectFileDialog(typed.string());
  EXPECT_EQ(onUi([] { return chooseIrSaveFile(nullptr, gIrSavePath, gIrSaveFileTitle); }), 1);
  EXPECT_EQ(ui.fileDialogs().back().defExt, "txt");
  EXPECT_EQ(ui.fileDialogs().back().filterIndex, 1);
  EXPECT_EQ(crlfLines(text(fileBytes(directory.path() / "chosen.txt"))).size(), 4096u);

  // Cancelled: nothing is written and the last name is offered again.
  fs::remove(path);
  ui.expectFileDialog(std::nullopt);
  EXPECT_EQ(onUi([] { return chooseIrSaveFile(nullptr, gIrSavePath, gIrSaveFileTitle); }), 0);
  EXPECT_EQ(ui.fileDialogs().back().initialFile, (directory.path() / "chosen.txt").string());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
