// RIFF reading and writing: a WAV written chunk by chunk and checked byte by byte, the reading path
// a WAV loader takes, malformed and truncated files, and a brief random-mutation run of the reader.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the lowest byte first, as RIFF requires on any host: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Copies exactly four characters without a terminator, so the tag must have at least four; "fmt "
// needs its trailing blank.
void putTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
// Takes the size field apart from the data, so the two can differ.
void putChunk(Bytes& b, const char* tag, const Bytes& data, uint32_t sizeField) {
  putTag(b, tag);
  put32(b, sizeField);
  b.insert(b.end(), data.begin(), data.end());
  // Chunks start at even offsets. The pad byte is not counted in the chunk's own size field, but
  // it does count in the size of the chunk around it.
  if (data.size() & 1) b.push_back(0);
}
void putChunk(Bytes& b, const char* tag, const Bytes& data) { putChunk(b, tag, data, static_cast<uint32_t>(data.size())); }

// Copies the structure as it lies in memory. This matches the file layout only while the structure
// is packed to 18 bytes and the host is little-endian.
Bytes formatBytes(const WAVEFORMATEX& fmt) {
  const auto* p = reinterpret_cast<const unsigned char*>(&fmt);
  return Bytes(p, p + sizeof fmt);
}

WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  // One block is a sample for every channel: 2 channels of 24 bits give 6 bytes, and at 44100
  // blocks a second 264600 bytes a second.
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

// The WAV file a RIFF writer must produce, assembled by hand from the RIFF layout.
Bytes expectedWav(const WAVEFORMATEX& fmt, const Bytes& samples) {
  // The body is completed first because the RIFF size field, written ahead of it, covers the form
  // type and all the chunks with their padding.
  Bytes body;
  putTag(body, "WAVE");
  putChunk(body, "fmt ", formatBytes(fmt));
  putChunk(body, "data", samples);
  Bytes file;
  putChunk(file, "RIFF", body);
  return file;
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected bytes fails instead of stopping here.
Bytes readFile(const std::string& path) {
  Bytes b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  // An int is needed to tell a 0xFF byte from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return b;
}

// A failed assertion returns from this function only; the calling test goes on, already marked as
// failed.
void writeFile(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// Opens a copy of `bytes` as a memory file; the copy has exactly that size, so any read outside
// the file is an out-of-bounds access the address sanitizer reports.
struct MemoryFile {
  explicit MemoryFile(const Bytes& bytes) : data(new char[bytes.size() + 1]) {
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
    MMIOINFO info{};
    // With FOURCC_MEM and no file name, mmio works on the block given in `pchBuffer` instead of a
    // file on disk.
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = data.get();
    info.cchBuffer = static_cast<LONG>(bytes.size());
    h = mmioOpenA(nullptr, &info, MMIO_READ);
  }
  // The destructor body runs before the members are destroyed, so the handle is closed while its
  // block still exists.
  ~MemoryFile() {
    if (h) mmioClose(h, 0);
  }
  // The open handle refers to this block, so the block has to live as long as the handle. The
  // unique_ptr also keeps the object from being copied, which would close the handle twice.
  std::unique_ptr<char[]> data;
  HMMIO h = nullptr;
};

class Mmio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("mmio_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) { return (dir / name).string(); }
  std::filesystem::path dir;
};

// Writes a WAV the way a recorder does: sizes left 0 and fixed up by the ascends.
void writeWav(const std::string& file, const WAVEFORMATEX& fmt, const Bytes& samples) {
  // mmioOpenA takes a writable string, so the const name is copied first.
  std::string name = file;
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  // The buffer is 12288 bytes, more than the largest file written here, which is 46 bytes of
  // headers and format plus 4096 of samples.
  EXPECT_EQ(mmioSetBuffer(h, nullptr, 24 * 512, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
  MMCKINFO riff{};
  // Only the form type is set; MMIO_CREATERIFF fills in the chunk id itself, as checked below.
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  // The data of a RIFF chunk begins at its form type, right after the 4-byte id and the 4-byte
  // size.
  EXPECT_EQ(riff.dwDataOffset, 8u);
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioCreateChunk(h, &chunk, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const char*>(&fmt), sizeof fmt), (LONG)sizeof fmt);
  // The size was 0 when the chunk was created. Ascending measures what was written, corrects the
  // field in the file and stores 18 in `cksize`.
  ASSERT_EQ(mmioAscend(h, &chunk, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.cksize, 18u);
  // Clears the size, offset and flags left by the format chunk before the structure is used for
  // the data chunk.
  chunk = MMCKINFO{};
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioCreateChunk(h, &chunk, 0), (MMRESULT)MMSYSERR_NOERROR);
  // Written in two pieces, as a block writer would.
  LONG half = static_cast<LONG>(samples.size() / 2);
  // An odd count splits unevenly, 1001 into 500 and 501; with no samples both writes are of zero
  // bytes and must return 0.
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const char*>(samples.data()), half), half);
  LONG rest = static_cast<LONG>(samples.size()) - half;
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const char*>(samples.data()) + half, rest), rest);
  ASSERT_EQ(mmioAscend(h, &chunk, 0), (MMRESULT)MMSYSERR_NOERROR);
  // The inner chunk has to be closed first: its ascend adds any pad byte, which the RIFF size must
  // include.
  ASSERT_EQ(mmioAscend(h, &riff, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(mmioFlush(h, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(h, 0), (MMRESULT)MMSYSERR_NOERROR);
}

// The step of 7 is odd, so the values 3, 10, 17 and so on run through all 256 bytes before
// repeating, and a lost or shifted byte shows up in a comparison.
Bytes ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

TEST_F(Mmio, WavWrittenChunkByChunkIsByteExactAndReadsBack) {
  struct Case {
    WAVEFORMATEX fmt;
    size_t dataBytes;
  } cases[] = {
      {pcm(2, 48000, 16), 4096},  // even data
      {pcm(1, 8000, 8), 1001},    // odd data: a pad byte follows, the size field stays odd
      {pcm(2, 44100, 24), 0},     // no samples at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataBytes);
    Bytes samples = ramp(c.dataBytes);
    std::string file = path("out.wav");
    writeWav(file, c.fmt, samples);
    // The file is compared with independently built bytes before it is read back, so a mistake
    // shared by the writer and the reader cannot hide.
    ASSERT_EQ(readFile(file), expectedWav(c.fmt, samples));

    // The loader's path: RIFF form WAVE, "fmt " inside it, one read of the format, "data".
    HMMIO h = mmioOpenA(file.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
    MMCKINFO parent{};
    parent.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &parent, nullptr, MMIO_FINDRIFF), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(parent.dwDataOffset, 8u);
    // The parts are the form type (4), the format chunk with its header (8 + 18), the data header
    // (8), the samples and their pad byte. For 1001 samples bytes that makes 1040.
    EXPECT_EQ(parent.cksize, 4 + 26 + 8 + c.dataBytes + (c.dataBytes & 1));
    MMCKINFO child{};
    child.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &child, &parent, MMIO_FINDCHUNK), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(child.cksize, 18u);
    // The RIFF header and form type take 12 bytes and the chunk header 8 more.
    EXPECT_EQ(child.dwDataOffset, 20u);
    WAVEFORMATEX read{};
    ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(&read), child.cksize), 18);
    EXPECT_EQ(std::memcmp(&read, &c.fmt, sizeof read), 0);
    // Moves to the end of the format chunk, where the search for the next chunk has to start.
    ASSERT_EQ(mmioAscend(h, &child, 0), (MMRESULT)MMSYSERR_NOERROR);
    child.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &child, &parent, MMIO_FINDCHUNK), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(child.cksize, c.dataBytes);
    // The format data starts at 20 and is 18 long, and the data chunk's header adds 8.
    EXPECT_EQ(child.dwDataOffset, 46u);
    // Asks for 8 bytes more than the chunk holds. A read is bounded by the file and not by the
    // chunk, so with 1001 bytes it returns 1002, the pad byte included.
    Bytes back(c.dataBytes + 8);
    EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(back.data()), static_cast<LONG>(back.size())),
              static_cast<LONG>(c.dataBytes + (c.dataBytes & 1)));
    // Drops the pad byte and the unread tail before comparing.
    back.resize(c.dataBytes);
    EXPECT_EQ(back, samples);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), static_cast<LONG>(expectedWav(c.fmt, samples).size()));
    EXPECT_EQ(mmioClose(h, 0), (MMRESULT)MMSYSERR_NOERROR);
  }
}

TEST_F(Mmio, DescendSkipsOtherChunksWithTheirPadBytesAndFindsLists) {
  Bytes info;
  putTag(info, "INFO");
  // Three bytes of data take 8 + 3 + 1 = 12 in the file, so the list's size is 4 for "INFO" plus
  // 12, the 16 checked below.
  putChunk(info, "INAM", Bytes{'a', 'b', 'c'});
  Bytes body;
  putTag(body, "WAVE");
  putChunk(body, "junk", Bytes{1, 2, 3});  // odd: one pad byte
  putChunk(body, "LIST", info);
  putChunk(body, "fmt ", formatBytes(pcm(1, 1000, 16)));
  Bytes file;
  putChunk(file, "RIFF", body);
  MemoryFile m(file);
  ASSERT_NE(m.h, nullptr);

  MMCKINFO riff{}, ck{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(m.h, &riff, nullptr, MMIO_FINDRIFF), (MMRESULT)MMSYSERR_NOERROR);
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioDescend(m.h, &ck, &riff, MMIO_FINDCHUNK), (MMRESULT)MMSYSERR_NOERROR);
  // Before the format data come the RIFF header with its form type (12), the junk chunk (8 + 3 +
  // 1), the list (8 + 16) and the format chunk's own header (8).
  EXPECT_EQ(ck.dwDataOffset, 12u + 12 + 24 + 8);

  // Searches only go forward, and the last one stopped beyond the list, so go back to the first
  // chunk after the form type.
  mmioSeek(m.h, 12, SEEK_SET);
  // `ckid` still holds "fmt " here; MMIO_FINDLIST looks for the list type and overwrites the id
  // with LIST.
  ck.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  ASSERT_EQ(mmioDescend(m.h, &ck, &riff, MMIO_FINDLIST), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(ck.ckid, FOURCC_LIST);
  EXPECT_EQ(ck.cksize, 16u);
  // Without a search flag the next chunk is taken as it is.
  MMCKINFO inner{};
  // Descending into a list leaves the position after its type, so the next chunk read is the first
  // one inside it.
  ASSERT_EQ(mmioDescend(m.h, &inner, &ck, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(inner.ckid, mmioFOURCC('I', 'N', 'A', 'M'));
  EXPECT_EQ(inner.cksize, 3u);
  ASSERT_EQ(mmioAscend(m.h, &inner, 0), (MMRESULT)MMSYSERR_NOERROR);
  // Ascending steps over the 3 data bytes and the pad byte.
  EXPECT_EQ(mmioSeek(m.h, 0, SEEK_CUR), static_cast<LONG>(inner.dwDataOffset + 4));
  // The list holds nothing more: a search inside it ends at its end, not in the next chunk.
  inner.ckid = mmioFOURCC('f', 'm', 't', ' ');
  // A "fmt " chunk does follow directly after the list; passing the list as the parent is what
  // keeps the search from reaching it.
  EXPECT_EQ(mmioDescend(m.h, &inner, &ck, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
}

// The steps of a WAV loader; returns the first step that failed (and its result), or "ok".
std::string loadWav(HMMIO h, LONG* dataRead = nullptr) {
  MMCKINFO riff{}, ck{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMRESULT r = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF);
  if (r) return "riff " + std::to_string(r);
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  r = mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK);
  if (r) return "fmt " + std::to_string(r);
  // The size comes from the file and may be damaged, so the allocation is capped at 64 KB. A chunk
  // that claims more is reported as short, because fewer bytes are read than it states.
  std::vector<char> fmt(std::min<DWORD>(ck.cksize, 1 << 16));
  LONG n = mmioRead(h, fmt.data(), static_cast<LONG>(fmt.size()));
  if (n != static_cast<LONG>(ck.cksize)) return "short fmt " + std::to_string(n);
  r = mmioAscend(h, &ck, 0);
  if (r) return "ascend " + std::to_string(r);
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  r = mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK);
  if (r) return "data " + std::to_string(r);
  // Capped at 1 MB for the same reason as the format.
  std::vector<char> data(std::min<DWORD>(ck.cksize, 1 << 20));
  n = mmioRead(h, data.data(), static_cast<LONG>(data.size()));
  // The one result that blames the reader and not the file: it returned an error or more bytes
  // than it was asked for.
  if (n < 0 || n > static_cast<LONG>(data.size())) return "bad read";
  // Set only when the data chunk was reached; after an earlier failure the caller's value is
  // unchanged.
  if (dataRead) *dataRead = n;
  return n == static_cast<LONG>(ck.cksize) ? "ok" : "short data " + std::to_string(n);
}

// The file is 110 bytes long: format data at 20, data header at 38 and samples from 46 on. The
// cuts and patches in the next test rely on these offsets.
Bytes sampleWav() { return expectedWav(pcm(2, 48000, 16), ramp(64)); }

TEST_F(Mmio, TruncatedAndMalformedFilesGiveErrorResults) {
  const std::string notFound = std::to_string(MMIOERR_CHUNKNOTFOUND);
  Bytes good = sampleWav();
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  // Overwrites four bytes, low byte first. Offset 4 is the RIFF size, 8 the form type and 16 the
  // size of the format chunk.
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  Bytes noFmt;
  {
    Bytes body;
    putTag(body, "WAVE");
    putChunk(body, "data", ramp(10));
    putChunk(noFmt, "RIFF", body);
  }
  // The expected counts follow from the layout: cut at 30, the format has 10 bytes left after
  // offset 20; without its last 10 bytes the file has 54 of 64 samples bytes. A RIFF size of 34
  // ends at 42, halfway through the data header. A format size of 19 is padded to 20, so the
  // search resumes at 40 and misses the header at 38.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"the whole file", good, "ok"},
      {"empty file", {}, "riff " + notFound},
      {"half a RIFF header", cut(6), "riff " + notFound},
      {"RIFF without its form type", cut(10), "riff " + notFound},
      {"another form type", patched(8, mmioFOURCC('A', 'V', 'I', ' ')), "riff " + notFound},
      {"no fmt chunk", noFmt, "fmt " + notFound},
      {"fmt cut inside its data", cut(30), "short fmt 10"},
      {"data header cut in half", cut(42), "data " + notFound},
      {"data cut short", cut(good.size() - 10), "short data 54"},
      {"fmt size past the end of the file", patched(16, 0xFFFFFFF0u), "short fmt " + std::to_string(good.size() - 20)},
      {"RIFF size ending before fmt", patched(4, 4), "fmt " + notFound},
      {"RIFF size ending inside the data header", patched(4, 4 + 26 + 4), "data " + notFound},
      {"odd fmt size moves the search off the data chunk", patched(16, 19), "data " + notFound},
  };
  // Each case runs through memory and through a file, so the two kinds of handle must agree on
  // every error.
  for (const Case& c : cases) {
    MemoryFile m(c.bytes);
    ASSERT_NE(m.h, nullptr) << c.what;
    EXPECT_EQ(loadWav(m.h), c.expected) << c.what;

    // The same bytes from a file on disk behave the same.
    std::string file = path("case.wav");
    writeFile(file, c.bytes);
    HMMIO h = mmioOpenA(file.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr) << c.what;
    EXPECT_EQ(loadWav(h), c.expected) << c.what << " (disk)";
    mmioClose(h, 0);
  }
}

TEST_F(Mmio, RandomlyDamagedFilesNeverReadOutsideTheFile) {
  // The undamaged file has a list before the format and an odd number of samples bytes, so the
  // edits also hit nested chunks and pad bytes.
  const Bytes good = [] {
    Bytes body;
    putTag(body, "WAVE");
    Bytes info;
    putTag(info, "INFO");
    putChunk(info, "ICMT", Bytes{'x', 'y', 'z'});
    putChunk(body, "LIST", info);
    putChunk(body, "fmt ", formatBytes(pcm(2, 44100, 16)));
    putChunk(body, "data", ramp(301));
    Bytes file;
    putChunk(file, "RIFF", body);
    return file;
  }();
  // Values around the real format size, at the signed limit, and near the top of 32 bits, where
  // adding a header or a pad byte wraps: 0xFFFFFFFF + 1 gives 0.
  const uint32_t sizes[] = {0, 1, 3, 4, 17, 18, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF7u, 0xFFFFFFFFu};
  // A fixed seed repeats the same damage in every run, so a reported iteration number can be
  // reproduced.
  std::mt19937 rng(20261214);
  int loaded = 0;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    Bytes b = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    // A truncation may leave nothing, and the remainders by `b.size()` below would then divide by
    // zero.
    for (int e = 0; e < edits && !b.empty(); ++e) {
      switch (rng() % 4) {
        case 0:  // flip a byte
          b[rng() % b.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
          break;
        case 1: {  // a size field (or any 4 bytes) gets an extreme value
          // With fewer than 4 bytes the subtraction below would give zero or wrap around. This
          // leaves the switch, so the edit counts but changes nothing.
          if (b.size() < 4) break;
          size_t at = rng() % (b.size() - 3);
          // Half the time the offset is rounded down to a multiple of 4, as from 18 to 16, to hit
          // real header fields more often. Rounding down keeps it in range.
          if (rng() % 2) at &= ~size_t{3};
          uint32_t v = sizes[rng() % std::size(sizes)];
          for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
          break;
        }
        case 2:  // truncate
          // The new length runs from 0 to the present size, so the file never grows.
          b.resize(rng() % (b.size() + 1));
          break;
        default: {  // copy a piece of the file elsewhere (chunk headers in odd places)
          size_t from = rng() % b.size();
          size_t to = rng() % b.size();
          // At most 12 bytes, enough for a chunk header and a form type, and never past the end
          // from either position.
          size_t n = std::min({b.size() - from, b.size() - to, size_t{12}});
          // The two ranges can overlap, which memcpy does not allow.
          std::memmove(b.data() + to, b.data() + from, n);
        }
      }
    }
    MemoryFile m(b);
    ASSERT_NE(m.h, nullptr);
    LONG dataRead = -1;
    std::string result = loadWav(m.h, &dataRead);
    if (result == "ok") ++loaded;
    ASSERT_NE(result, "bad read") << iteration;
    // Also walk every chunk without search flags from the start, bounded by the file.
    mmioSeek(m.h, 0, SEEK_SET);
    MMCKINFO ck{};
    // The walk has no parent chunk to bound it, so it ends at the first failed descend; the limit
    // of 64 steps ends it even if the position stopped advancing.
    for (int steps = 0; steps < 64 && mmioDescend(m.h, &ck, nullptr, 0) == MMSYSERR_NOERROR; ++steps) {
      char buf[16];
      LONG n = mmioRead(m.h, buf, sizeof buf);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, (LONG)sizeof buf);
      ASSERT_EQ(mmioAscend(m.h, &ck, 0), (MMRESULT)MMSYSERR_NOERROR);
    }
  }
  // Most single edits leave a loadable file; the run must have exercised both outcomes.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 4000);
}

TEST_F(Mmio, OpenReadWriteAndHandleErrors) {
  MMIOINFO info{};
  std::string missing = path("missing.wav");
  EXPECT_EQ(mmioOpenA(missing.data(), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_FILENOTFOUND);
  std::string noDir = path("no/such/dir.wav");
  // A missing directory has its own error code, distinct from a missing file in a directory that
  // exists.
  EXPECT_EQ(mmioOpenA(noDir.data(), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_PATHNOTFOUND);
  std::string dirName = dir.string();
  EXPECT_EQ(mmioOpenA(dirName.data(), &info, MMIO_READ), nullptr);
  EXPECT_NE(info.wErrorRet, 0u);
  // MMIO_EXIST only tests for the file; the non-null result further down means it exists and is
  // not a handle to close.
  EXPECT_EQ(mmioOpenA(missing.data(), nullptr, MMIO_EXIST), nullptr);
  // Only regular files open: a pipe (which would block the open) and a device (which has no end
  // for the chunk walk) are refused at once.
  std::string fifo = path("pipe.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string device = "/dev/zero";
  for (std::string* name : {&fifo, &device}) {
    // Clears the error left by the previous open, so that it cannot satisfy the check below.
    info = {};
    EXPECT_EQ(mmioOpenA(name->data(), &info, MMIO_READ), nullptr) << *name;
    EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_CANNOTOPEN) << *name;
  }

  std::string file = path("rw.bin");
  HMMIO w = mmioOpenA(file.data(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(w, nullptr);
  char buf[4] = {};
  EXPECT_EQ(mmioRead(w, buf, 4), -1);  // write-only
  EXPECT_EQ(mmioWrite(w, "abcdef", 6), 6);
  EXPECT_EQ(mmioSeek(w, -1, SEEK_SET), -1);
  // Two back from the end of 6 bytes is 4, so the next write replaces "ef" with "XY" and does not
  // lengthen the file.
  EXPECT_EQ(mmioSeek(w, -2, SEEK_END), 4);
  EXPECT_EQ(mmioWrite(w, "XY", 2), 2);
  mmioClose(w, 0);
  EXPECT_NE(mmioOpenA(file.data(), nullptr, MMIO_EXIST), nullptr);

  HMMIO r = mmioOpenA(file.data(), nullptr, MMIO_READ);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(mmioWrite(r, "z", 1), -1);  // read-only
  MMCKINFO ck{};
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  EXPECT_EQ(mmioCreateChunk(r, &ck, 0), (MMRESULT)MMIOERR_CANNOTWRITE);
  char all[8] = {};
  // All 6 bytes come back from the start, so the refused write and chunk creation did not move the
  // position.
  EXPECT_EQ(mmioRead(r, all, 8), 6);
  EXPECT_EQ(std::string(all, 6), "abcdXY");
  EXPECT_EQ(mmioRead(r, all, 8), 0);  // at the end
  EXPECT_EQ(mmioSeek(r, 100, SEEK_SET), 100);  // past the end is allowed; reading there gives nothing
  EXPECT_EQ(mmioRead(r, all, 8), 0);
  EXPECT_EQ(mmioClose(r, 0), (MMRESULT)MMSYSERR_NOERROR);
  // A closed handle is no longer valid.
  EXPECT_EQ(mmioClose(r, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mmioRead(r, all, 1), -1);
  EXPECT_EQ(mmioDescend(r, &ck, nullptr, 0), (MMRESULT)MMSYSERR_INVALHANDLE);

  // MMIO_DELETE removes the file without opening it, so here too non-null means success and there
  // is nothing to close.
  EXPECT_NE(mmioOpenA(file.data(), nullptr, MMIO_DELETE), nullptr);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Mmio, MemoryFilesHoldTheirBlockOrGrowWhenAllowed) {
  char block[16];
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = block;
  info.cchBuffer = sizeof block;
  HMMIO h = mmioOpenA(nullptr, &info, MMIO_READWRITE | MMIO_CREATE);
  ASSERT_NE(h, nullptr);
  MMCKINFO ck{};
  ck.ckid = mmioFOURCC('a', 'b', 'c', 'd');
  ASSERT_EQ(mmioCreateChunk(h, &ck, 0), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(h, "12345", 5), 5);
  EXPECT_EQ(mmioAscend(h, &ck, 0), (MMRESULT)MMSYSERR_NOERROR);
  // The literal is split because "\0" followed directly by "12" would be read as one octal escape.
  // The 14 bytes are the id, the size 5 with its low byte first, the data and a pad byte.
  EXPECT_EQ(std::memcmp(block, "abcd\5\0\0\0" "12345\0", 14), 0);
  // 14 of the 16 bytes are used. A write that does not fit is refused as a whole, not cut to the 2
  // bytes left.
  EXPECT_EQ(mmioWrite(h, "toolong", 7), -1);  // the caller's block cannot grow
  mmioClose(h, 0);

  MMIOINFO grow{};
  grow.fccIOProc = FOURCC_MEM;
  grow.cchBuffer = 4;
  // With no buffer given, mmio allocates the block itself, starting at 4 bytes; this is the amount
  // it may grow by. The 300 bytes written below need several such steps.
  grow.adwInfo[0] = 64;
  h = mmioOpenA(nullptr, &grow, MMIO_READWRITE | MMIO_CREATE);
  ASSERT_NE(h, nullptr);
  std::string text(300, 'q');
  EXPECT_EQ(mmioWrite(h, text.data(), 300), 300);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 300);
  mmioClose(h, 0);
}

TEST(MmioFourcc, StringsAreCopiedPaddedWithBlanksOrTruncated) {
  // The first character goes in the lowest byte ('R' is 0x52), so on a little-endian host the
  // value lies in memory in reading order.
  EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
  EXPECT_EQ(FOURCC_RIFF, 0x46464952u);
  struct Case {
    const char* text;
    UINT flags;
    FOURCC expected;
  } cases[] = {
      {"WAVE", 0, mmioFOURCC('W', 'A', 'V', 'E')},
      {"wav", 0, mmioFOURCC('w', 'a', 'v', ' ')},
      {"wav", MMIO_TOUPPER, mmioFOURCC('W', 'A', 'V', ' ')},
      {"fmtxyz", 0, mmioFOURCC('f', 'm', 't', 'x')},
      {"", 0, mmioFOURCC(' ', ' ', ' ', ' ')},
  };
  // Short text is filled up with blanks, characters after the fourth are dropped, and MMIO_TOUPPER
  // changes the letters but leaves the filling blank.
  for (const Case& c : cases) EXPECT_EQ(mmioStringToFOURCCA(c.text, c.flags), c.expected) << c.text;
}

}  // namespace
