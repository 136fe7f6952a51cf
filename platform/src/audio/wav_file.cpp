// WAV files of the virtual card, through the mmio functions: capture sources and render records.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "audio/virtual_card.h"
#include "platform/code_page.h"
#include "platform/win_mmio.h"

namespace platform::audio {

// Turns WAV files into float samples and captured bytes into WAV files through mmio. The reader
// checks the format, cuts the data to what the file holds and decodes it in one pass. The recorder
// writes the header first, then passes sound through a ring buffer: push() copies bytes in, and a
// thread of its own writes them out in drain(). The destructor ends that thread, writes the
// remainder and closes the chunks, so pushing must have ended before it runs.
std::shared_ptr<WavData> readWavFile(const std::string& path, std::string* error) {
  auto fail = [&](const char* why) -> std::shared_ptr<WavData> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string held = platform::programPath(path);  // the file system's name, as mmio takes it
  std::vector<char> name(held.begin(), held.end());
  name.push_back('\0');
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!h) return fail("cannot open the file");
  struct Closer {
    HMMIO h;
    ~Closer() { mmioClose(h, 0); }
  } closer{h};

  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail("not a RIFF WAVE file");
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || fmt.cksize < 16)
    return fail("no 'fmt ' chunk");
  WAVEFORMATEXTENSIBLE f{};
  // A plain 16-byte chunk fills only the front of f, and the rest stays zero; a longer chunk is
  // cut to the structure.
  LONG want = static_cast<LONG>(std::min<DWORD>(fmt.cksize, sizeof f));
  if (mmioRead(h, reinterpret_cast<HPSTR>(&f), want) != want) return fail("short 'fmt ' chunk");
  // Moves to the end of the 'fmt ' chunk, where the search for 'data' starts.
  mmioAscend(h, &fmt, 0);
  WORD tag = f.Format.wFormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (fmt.cksize < 40) return fail("short extensible format");
    tag = IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM)          ? WAVE_FORMAT_PCM
          : IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) ? WAVE_FORMAT_IEEE_FLOAT
                                                                      : WAVE_FORMAT_UNKNOWN;
  } else {
    f.Samples.wValidBitsPerSample = f.Format.wBitsPerSample;
  }
  WORD bits = f.Format.wBitsPerSample;
  bool pcm = tag == WAVE_FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool flt = tag == WAVE_FORMAT_IEEE_FLOAT && (bits == 32 || bits == 64);
  if (!pcm && !flt) return fail("not PCM or float samples");
  // 16-bit stereo must have a block of 2 * 2 = 4 bytes. Refusing zero channels also keeps the
  // frame division below from dividing by zero.
  if (f.Format.nChannels == 0 || f.Format.nBlockAlign != f.Format.nChannels * (bits / 8))
    return fail("inconsistent format");
  f.SubFormat = flt ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  f.Samples.wValidBitsPerSample = bits;  // decode by the container

  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail("no 'data' chunk");
  // The samples are read whole: a size field claiming more than the file holds is cut to the file.
  const LONG fileEnd = mmioSeek(h, 0, SEEK_END);
  if (fileEnd < 0 || mmioSeek(h, static_cast<LONG>(data.dwDataOffset), SEEK_SET) < 0) return fail("cannot read the data");
  // The comparison keeps the unsigned subtraction from wrapping. With data at offset 44 in a file
  // of 1044 bytes, 1000 are available even if the chunk claims 4000.
  const uint64_t available = static_cast<uint64_t>(fileEnd) > data.dwDataOffset ? fileEnd - data.dwDataOffset : 0;
  std::vector<uint8_t> bytes(std::min<uint64_t>(data.cksize, available));
  LONG got = bytes.empty() ? 0 : mmioRead(h, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(bytes.size()));
  if (got < 0) return fail("cannot read the data");
  auto wav = std::make_shared<WavData>();
  wav->channels = f.Format.nChannels;
  // A partial last frame is dropped: 10 bytes in blocks of 4 give 2 frames.
  wav->frames = static_cast<uint64_t>(got) / f.Format.nBlockAlign;
  wav->samples.resize(wav->frames * wav->channels);
  unsigned bytesPerSample = bits / 8;
  for (uint64_t i = 0; i < wav->samples.size(); ++i)
    wav->samples[i] = static_cast<float>(decodeSample(f, bytes.data() + i * bytesPerSample));
  return wav;
}

// ---- Recorder ----

namespace {

// mmioAscend needs the same chunk records that mmioCreateChunk filled, so they live from open() to
// the destructor.
struct Chunks {
  MMCKINFO riff{};
  MMCKINFO data{};
};

}  // namespace

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, const WAVEFORMATEXTENSIBLE& format) {
  const std::string held = platform::programPath(path);  // the file system's name, as mmio takes it
  std::vector<char> name(held.begin(), held.end());
  name.push_back('\0');
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE);
  if (!h) return nullptr;
  auto chunks = std::make_unique<Chunks>();
  chunks->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  fmt.cksize = sizeof(WAVEFORMATEXTENSIBLE);
  chunks->data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // 'fmt ' is closed before 'data' begins, while 'data' and RIFF stay open so that drain() can
  // append samples.
  if (mmioCreateChunk(h, &chunks->riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
      mmioCreateChunk(h, &fmt, 0) != MMSYSERR_NOERROR ||
      mmioWrite(h, reinterpret_cast<const char*>(&format), sizeof format) != static_cast<LONG>(sizeof format) ||
      mmioAscend(h, &fmt, 0) != MMSYSERR_NOERROR || mmioCreateChunk(h, &chunks->data, 0) != MMSYSERR_NOERROR) {
    mmioClose(h, 0);
    return nullptr;
  }
  std::unique_ptr<WavRecorder> r(new WavRecorder);
  r->file_ = h;
  r->chunks_ = chunks.release();
  // Room for at least two seconds, in a power of two from 1 MiB up: 1,536,000 bytes a second need
  // 3,072,000, which gives 4 MiB.
  size_t capacity = 1u << 20;
  while (capacity < size_t{format.Format.nAvgBytesPerSec} * 2) capacity <<= 1;
  r->capacity_ = capacity;
  r->ring_.reset(new uint8_t[capacity]);
  // Started last, because run() uses the file and the ring at once.
  r->thread_ = std::thread([raw = r.get()] { raw->run(); });
  return r;
}

WavRecorder::~WavRecorder() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // With the thread joined, this is the only reader of the ring, and it picks up what arrived
  // after the last pass.
  drain();
  auto* chunks = static_cast<Chunks*>(chunks_);
  HMMIO h = static_cast<HMMIO>(file_);
  // Ascending writes the final size into each chunk header, the inner chunk before the RIFF that
  // encloses it.
  mmioAscend(h, &chunks->data, 0);
  mmioAscend(h, &chunks->riff, 0);
  mmioClose(h, 0);
  delete chunks;
}

// For one pushing thread at a time, since head_ is advanced without a lock. It doesn't wait: a
// block that doesn't fit is dropped whole and its bytes are counted.
void WavRecorder::push(const uint8_t* bytes, size_t size) {
  uint64_t head = head_.load(std::memory_order_relaxed);
  uint64_t tail = tail_.load(std::memory_order_acquire);
  if (capacity_ - (head - tail) < size) {
    dropped_.fetch_add(size, std::memory_order_relaxed);
    return;
  }
  // head and tail count bytes and never wrap to the ring's size; only the index does. With 6 bytes
  // left before the end, a block of 10 is copied as 6 and then 4 at the start.
  size_t start = head % capacity_;
  size_t first = std::min(size, capacity_ - start);
  std::memcpy(ring_.get() + start, bytes, first);
  std::memcpy(ring_.get(), bytes + first, size - first);
  // Published after the copies, so drain() can't see bytes that aren't there yet.
  head_.store(head + size, std::memory_order_release);
}

void WavRecorder::drain() {
  HMMIO h = static_cast<HMMIO>(file_);
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  uint64_t head = head_.load(std::memory_order_acquire);
  while (tail < head) {
    size_t start = tail % capacity_;
    size_t n = static_cast<size_t>(std::min<uint64_t>(head - tail, capacity_ - start));
    mmioWrite(h, reinterpret_cast<const char*>(ring_.get() + start), static_cast<LONG>(n));
    tail += n;
  }
  // Frees the space only once the bytes have been handed to mmioWrite, so push() can't overwrite
  // them earlier.
  tail_.store(tail, std::memory_order_release);
}

// push() doesn't signal, so the thread looks every 20 ms. The lock guards stop_ and is let go
// during drain(), so the destructor needn't wait for file writes to set it.
void WavRecorder::run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    wake_.wait_for(hold, std::chrono::milliseconds(20), [this] { return stop_; });
    hold.unlock();
    drain();
    hold.lock();
  }
}

}  // namespace platform::audio
