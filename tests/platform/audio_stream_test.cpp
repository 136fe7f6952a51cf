// Streaming on the virtual sound card with a deterministic clock: capture sources and their
// encodings, the render record, loopback through an impulse response, faults at a tick.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "audio_format.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/kernel_automation.h"
#include "platform/win32.h"

// Allocations made by the current thread while counting is on.
thread_local bool tCountAllocations = false;
// Thread-local like the switch above, so allocations made by other threads neither disturb the
// count nor race on it.
thread_local int tAllocations = 0;

// Replaces the global operator new for the whole test program; the default operator new[] forwards
// here too, so vectors, strings and arrays are counted alike. malloc(0) may return null, which
// would look like a failed allocation, so a size of 0 asks for 1 byte.
void* operator new(size_t size) {
  if (tCountAllocations) ++tAllocations;
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// Kept out of line: inlined into a caller, a free() of what operator new returned looks mismatched.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
// The sized form needs replacing as well: the compiler may call it for any delete, and the memory
// came from malloc.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

// Independent encoders: the container value of a normalised sample.
int32_t as16(double v) { return static_cast<int32_t>(std::clamp(std::round(v * 32768.0), -32768.0, 32767.0)); }
// The 24-bit value sits in the upper three bytes and the low byte is 0. For example 0.5 becomes
// 4194304 and then 4194304 * 256 = 1073741824. Clamping comes before the multiplication, so the
// extremes 8388607 * 256 = 0x7FFFFF00 and -8388608 * 256 = INT32_MIN both fit in int32_t.
int32_t as24in32(double v) {
  return static_cast<int32_t>(std::clamp(std::round(v * 8388608.0), -8388608.0, 8388607.0)) * 256;
}

// One opened exclusive event-driven stream, released in order.
struct Stream {
  IAudioClient* client = nullptr;
  // The constructor fills either capture or render according to the id and leaves the other null;
  // the destructor and runPeriods tell the direction of the stream by that.
  IAudioCaptureClient* capture = nullptr;
  IAudioRenderClient* render = nullptr;
  HANDLE event = nullptr;
  // Frames per period as GetBufferSize reports them. A render stream can queue two such periods,
  // as RenderRecordKeepsEveryPeriodWithItsTick shows.
  UINT32 frames = 0;
  WAVEFORMATEXTENSIBLE format{};

  // Takes the stream up to the point before Start, so a test can still queue render data first.
  // The duration is in units of 100 ns: 106667 is 10.6667 ms, which at 48000 Hz gives 512 frames.
  Stream(const std::wstring& id, const WAVEFORMATEXTENSIBLE& f, REFERENCE_TIME duration) : format(f) {
    IMMDeviceEnumerator* e = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&e)),
              S_OK);
    IMMDevice* d = nullptr;
    EXPECT_EQ(e->GetDevice(id.c_str(), &d), S_OK);
    EXPECT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    // The device and the enumerator are needed just to activate the client, which holds its own
    // reference from then on.
    d->Release();
    e->Release();
    // Exclusive event-driven mode requires the buffer duration and the period to be equal, hence
    // the same argument twice.
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                 &f.Format, nullptr),
              S_OK);
    // Auto-reset and initially unset: a successful wait consumes the signal, and several ticks
    // before one wait leave a single signal.
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // An event-driven client must have its event before Start, or Start fails.
    EXPECT_EQ(client->SetEventHandle(event), S_OK);
    EXPECT_EQ(client->GetBufferSize(&frames), S_OK);
    // rfind with start position 0 can match at the front alone, so this is a prefix test: ids that
    // begin with "ren" get the render service as well as the built-in render id.
    if (id == kVirtualRenderId || id.rfind(L"ren", 0) == 0)
      EXPECT_EQ(client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render)), S_OK);
    else
      EXPECT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&capture)), S_OK);
  }
  // The stream stops first, then the service goes before the client it came from. The event is
  // closed last because the client was given its handle.
  ~Stream() {
    client->Stop();
    if (capture) capture->Release();
    if (render) render->Release();
    client->Release();
    CloseHandle(event);
  }
  size_t bytesPerFrame() const { return format.Format.nBlockAlign; }
  // Returns the raw container value, so a 24-in-32 sample keeps its empty low byte and compares
  // directly with as24in32. 16-bit samples are sign-extended through int16_t. With 8 channels of
  // 32 bits, frame 2, channel 3 lies at byte 2 * 32 + 3 * 4 = 76.
  int32_t at(const BYTE* data, UINT32 frame, unsigned channel) const {
    const BYTE* p = data + frame * bytesPerFrame() + channel * (format.Format.wBitsPerSample / 8);
    if (format.Format.wBitsPerSample == 16) return static_cast<int16_t>(p[0] | (p[1] << 8));
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Writes `frames` frames whose channel c holds value(frame, c) (24-in-32).
  void play(UINT32 count, const std::function<int32_t(UINT32, unsigned)>& value, DWORD flags = 0) {
    // The ASSERTs leave play() alone, not the test that called it. The 4-byte stores below make
    // this usable for 32-bit containers only.
    BYTE* data = nullptr;
    ASSERT_EQ(render->GetBuffer(count, &data), S_OK);
    for (UINT32 i = 0; i < count; ++i)
      for (unsigned c = 0; c < format.Format.nChannels; ++c) {
        int32_t v = value(i, c);
        std::memcpy(data + i * bytesPerFrame() + c * 4, &v, 4);
      }
    // The flags go with the whole commit; with the silent flag the samples written above are still
    // there but are not played.
    ASSERT_EQ(render->ReleaseBuffer(count, flags), S_OK);
  }
};

class AudioStream : public ::testing::Test {
 protected:
  // The automation state is shared by the process, so it is reset before the test as well as after
  // it. With the manual clock, time moves only when a test asks for a tick, which makes each
  // packet predictable.
  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
  }
  void TearDown() override { platform::resetAudioAutomation(); }
};

TEST_F(AudioStream, CapturePacketsCarryTheGeneratorInBothEncodings) {
  // Channel 0 ramps through full scale and beyond (clamped); channel 1 counts the sample index.
  auto ramp = [](uint64_t n) { return -1.25 + static_cast<double>(n % 1000) * 0.0025; };
  // Small steps that tell neighbouring samples apart: one index is 128 steps in 24 bits, while in
  // 16 bits it is half a step, so n = 1 rounds to 1 and n = 2 gives 1 too.
  auto count = [](uint64_t n) { return static_cast<double>(n) / 65536.0; };
  struct Case {
    WORD bits, valid;
    // The expected values come from the encoders in this file and not from the card, so an
    // encoding error in the card cannot cancel itself out.
    int32_t (*encode)(double);
  } cases[] = {{16, 16, as16}, {32, 24, as24in32}};
  for (const Case& k : cases) {
    platform::setCaptureSignal(kVirtualCaptureId, 0, ramp);
    platform::setCaptureSignal(kVirtualCaptureId, 1, count);
    Stream s(kVirtualCaptureId, pcm(2, 48000, k.bits, k.valid, 0x3), 106667);
    ASSERT_EQ(s.frames, 512u);
    BYTE* data = nullptr;
    // 99 is a value the card would not give here, so the 0 read below proves that GetBuffer wrote
    // the count even though it had no packet.
    UINT32 frames = 99;
    DWORD flags = 99;
    EXPECT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
    EXPECT_EQ(frames, 0u);
    ASSERT_EQ(s.client->Start(), S_OK);
    EXPECT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId, 3), 3);
    UINT32 padding = 0;
    EXPECT_EQ(s.client->GetCurrentPadding(&padding), S_OK);
    // The padding counts every queued packet, 3 * 512 = 1536 frames, while GetNextPacketSize below
    // reports a single packet.
    EXPECT_EQ(padding, 3 * 512u);
    UINT32 next = 0;
    EXPECT_EQ(s.capture->GetNextPacketSize(&next), S_OK);
    EXPECT_EQ(next, 512u);
    for (UINT64 packet = 0; packet < 3; ++packet) {
      // Three ticks happened before the first wait, but the auto-reset event keeps one signal. A
      // client that reads one packet per wake would therefore fall behind; it has to read until
      // the buffer is empty.
      EXPECT_EQ(WaitForSingleObject(s.event, 0), packet == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      UINT64 position = 0;
      ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
      ASSERT_EQ(frames, 512u);
      EXPECT_EQ(flags, 0u);
      EXPECT_EQ(position, packet * 512);
      for (UINT32 i = 0; i < frames; ++i) {
        uint64_t n = packet * 512 + i;
        // n runs across packet borders, so a lost or repeated sample at a border would show. At n
        // = 0 the ramp is -1.25 and clamps to the minimum; at n = 500 it is 0.
        ASSERT_EQ(s.at(data, i, 0), k.encode(ramp(n))) << k.bits << " sample " << n;
        ASSERT_EQ(s.at(data, i, 1), k.encode(count(n))) << k.bits << " sample " << n;
      }
      // While a packet is held, a second GetBuffer is refused. A release must name the full
      // packet; after the refused 511 the packet is still held, which is why 512 then succeeds.
      EXPECT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_E_OUT_OF_ORDER);
      EXPECT_EQ(s.capture->ReleaseBuffer(511), AUDCLNT_E_INVALID_SIZE);
      ASSERT_EQ(s.capture->ReleaseBuffer(512), S_OK);
    }
    EXPECT_EQ(s.capture->ReleaseBuffer(512), AUDCLNT_E_OUT_OF_ORDER);
    EXPECT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
    // Clamping reached both ends of the scale.
    EXPECT_EQ(k.encode(1.25), k.bits == 16 ? 32767 : 0x7FFFFF00);
    // Negative full scale reaches one step further than positive, so the two ends are not mirror
    // images.
    EXPECT_EQ(k.encode(-1.25), k.bits == 16 ? -32768 : INT32_MIN);
  }
}

TEST_F(AudioStream, ReleasingZeroKeepsThePacketAndALateClientLosesPackets) {
  // Dividing by 2^23 makes the 24-bit value of sample n exactly n, so each container holds its own
  // sample index times 256.
  platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t n) { return n / 8388608.0; });
  Stream s(kVirtualCaptureId, pcm(2, 48000, 32, 24, 0x3), 106667);
  ASSERT_EQ(s.client->Start(), S_OK);
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  UINT64 position = 0;
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
  ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  // Position 0 is seen again below, because releasing 0 frames puts the packet back at the head of
  // the queue.
  ASSERT_EQ(s.capture->ReleaseBuffer(0), S_OK);  // not consumed
  ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  EXPECT_EQ(position, 0u);
  ASSERT_EQ(s.capture->ReleaseBuffer(frames), S_OK);

  // The ring holds 4 packets: 6 ticks lose 2, and the packet after the loss says so.
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId, 6), 6);
  // Packet 0 was consumed above, so the six ticks produce packets 1 to 6. The ring keeps 1 to 4
  // and drops the newest, 5 and 6, so what the client reads first is still continuous and carries
  // no flag.
  for (UINT64 expect : {1, 2, 3, 4}) {
    ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
    EXPECT_EQ(position, expect * 512);
    EXPECT_EQ(flags, 0u);
    // The data agrees with the position: packet 1 starts at sample 512, which is stored as 512 *
    // 256 = 131072.
    EXPECT_EQ(s.at(data, 0, 0), static_cast<int32_t>(expect * 512 * 256));
    s.capture->ReleaseBuffer(frames);
  }
  EXPECT_EQ(platform::audioStreamStatus(kVirtualCaptureId).overruns, 2u);
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
  ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  // The position counts lost packets too: packet 7 starts at 7 * 512 = 3584, though it is just the
  // sixth packet the client consumes.
  EXPECT_EQ(position, 7 * 512u);
  EXPECT_EQ(flags, static_cast<DWORD>(AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY));
  s.capture->ReleaseBuffer(frames);
}

TEST_F(AudioStream, InjectedCapturePacketFlags) {
  platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t) { return 0.5; });
  // The second argument is the packet index counted from 0, and the injections are made before the
  // stream opens. Packet 0 stays untouched for comparison.
  platform::injectCapturePacket(kVirtualCaptureId, 1, AUDCLNT_BUFFERFLAGS_SILENT);
  // With the last argument true the tick still signals the event but delivers no packet, so the
  // client wakes up to an empty buffer.
  platform::injectCapturePacket(kVirtualCaptureId, 2, 0, true);
  platform::injectCapturePacket(kVirtualCaptureId, 3, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
  Stream s(kVirtualCaptureId, pcm(2, 48000, 16, 16, 0x3), 106667);
  ASSERT_EQ(s.client->Start(), S_OK);
  struct Expect {
    HRESULT hr;
    DWORD flags;
    // The expected container value on channel 0, read at frame 100 below. 0.5 * 32768 gives 16384;
    // a silent packet reads as 0, and the discontinuity flag leaves the data alone.
    int32_t first;
  } expected[] = {{S_OK, 0, 16384},
                  {S_OK, AUDCLNT_BUFFERFLAGS_SILENT, 0},
                  {AUDCLNT_S_BUFFER_EMPTY, 0, 0},
                  {S_OK, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY, 16384}};
  for (const Expect& e : expected) {
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
    ASSERT_EQ(WaitForSingleObject(s.event, 0), WAIT_OBJECT_0);  // every tick wakes the client
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), e.hr);
    // An empty buffer hands out no packet, so there is nothing to compare or release.
    if (e.hr != S_OK) continue;
    EXPECT_EQ(flags, e.flags);
    EXPECT_EQ(s.at(data, 100, 0), e.first);
    s.capture->ReleaseBuffer(frames);
  }
}

TEST_F(AudioStream, RenderRecordKeepsEveryPeriodWithItsTick) {
  char wavName[] = "/tmp/orvanta-render-XXXXXX";
  // mkstemp creates the file to reserve a unique name; the descriptor is closed at once because
  // the card is given the path.
  close(mkstemp(wavName));
  platform::RenderSink sink;
  sink.wavPath = wavName;
  platform::setRenderSink(kVirtualRenderId, sink);
  // Within a block each frame and channel has its own number, and the same place in another block
  // differs by multiples of 1000. For example value(2)(3, 2) is 2000 + 24 + 2 = 2026, stored as
  // 2026 * 256 = 518656.
  auto value = [](uint32_t block) {
    return [block](UINT32 i, unsigned c) { return static_cast<int32_t>((block * 1000 + i * 8 + c) << 8); };
  };
  {
    // The inner scope releases the stream before the WAV file is read back further down.
    Stream s(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 106667);
    ASSERT_EQ(s.frames, 512u);
    BYTE* data = nullptr;
    s.play(512, value(1));  // pre-roll before Start
    EXPECT_EQ(s.render->GetBuffer(513, &data), AUDCLNT_E_BUFFER_TOO_LARGE);  // more than the buffer
    s.play(512, value(2));  // the second half
    EXPECT_EQ(s.render->GetBuffer(1, &data), AUDCLNT_E_BUFFER_TOO_LARGE);  // no room left
    UINT32 padding = 0;
    s.client->GetCurrentPadding(&padding);
    EXPECT_EQ(padding, 1024u);
    ASSERT_EQ(s.client->Start(), S_OK);
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // tick 0 plays block 1
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).queuedFrames, 512u);
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // tick 1 plays block 2
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // tick 2: nothing committed
    s.play(200, value(3));                                        // partial period
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // tick 3: 200 frames + silence
    // The samples of block 4 are written but the commit is marked silent, so the record must show
    // 512 committed frames whose samples are all 0.
    s.play(512, value(4), AUDCLNT_BUFFERFLAGS_SILENT);
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // tick 4: silent commit
    EXPECT_EQ(s.render->ReleaseBuffer(1, 0), AUDCLNT_E_OUT_OF_ORDER);
    ASSERT_EQ(s.render->GetBuffer(100, &data), S_OK);
    // The oversized release fails and leaves the buffer held. Releasing 0 then gives it back
    // without committing anything, so the record below is not affected.
    EXPECT_EQ(s.render->ReleaseBuffer(101, 0), AUDCLNT_E_INVALID_SIZE);
    EXPECT_EQ(s.render->ReleaseBuffer(0, 0), S_OK);  // nothing written

    platform::RenderRecord r = platform::renderRecord(kVirtualRenderId);
    EXPECT_EQ(r.ticks, 5u);
    // Tick 2 had no data and tick 3 had 200 of its 512 frames; both count as underruns. The silent
    // commit at tick 4 is a full period and does not.
    EXPECT_EQ(r.underruns, 2u);
    ASSERT_EQ(r.periods.size(), 5u);
    const UINT32 committed[] = {512, 512, 0, 200, 512};
    for (uint64_t t = 0; t < 5; ++t) {
      EXPECT_EQ(r.periods[t].tick, t);
      EXPECT_EQ(r.periods[t].frames, committed[t]);
      // The frame position advances by a whole period at each tick, however little was committed,
      // since the missing frames are played as silence.
      EXPECT_EQ(r.periods[t].firstFrame, t * 512);
    }
    EXPECT_EQ(r.periods[4].flags, static_cast<DWORD>(AUDCLNT_BUFFERFLAGS_SILENT));
    ASSERT_EQ(r.frames(), 5 * 512u);
    EXPECT_EQ(r.sample(0, 0), value(1)(0, 0));
    EXPECT_EQ(r.sample(511, 7), value(1)(511, 7));
    EXPECT_EQ(r.sample(512 + 3, 2), value(2)(3, 2));
    EXPECT_EQ(r.sample(1024 + 10, 0), 0);
    EXPECT_EQ(r.sample(1536 + 199, 5), value(3)(199, 5));
    // Tick 3 covers frames 1536 to 2047. The 200 committed frames end at 1735, so frame 1736 is
    // the first of the silence that fills the period.
    EXPECT_EQ(r.sample(1536 + 200, 5), 0);
    EXPECT_EQ(r.sample(2048 + 7, 1), 0);
    // value() scales by the full 32-bit container, 2^31, so 1001 * 256 becomes about 0.00012.
    EXPECT_DOUBLE_EQ(r.value(0, 1), value(1)(0, 1) / 2147483648.0);
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).underruns, 2u);
  }
  // The WAV file holds the same played stream.
  HMMIO h = mmioOpenA(wavName, nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{}, fmt{}, data{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  WAVEFORMATEXTENSIBLE f{};
  // 40 bytes is the size of WAVEFORMATEXTENSIBLE: 18 bytes of WAVEFORMATEX and the 22 that cbSize
  // counts.
  ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(&f), 40), 40);
  EXPECT_EQ(f.Format.nChannels, 8);
  EXPECT_EQ(f.Samples.wValidBitsPerSample, 24);
  // Leaves the format chunk so that the search for the data chunk starts at the next chunk header.
  mmioAscend(h, &fmt, 0);
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // 5 periods of 512 frames at 32 bytes each (8 channels of 4 bytes) make 81920 bytes, so the
  // silent and partly filled periods are in the file at full length.
  ASSERT_EQ(data.cksize, 5u * 512 * 32);
  std::vector<int32_t> samples(data.cksize / 4);
  ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(samples.data()), data.cksize), static_cast<LONG>(data.cksize));
  EXPECT_EQ(samples[512 * 8 + 3 * 8 + 2], value(2)(3, 2));
  mmioClose(h, 0);
  std::remove(wavName);
}

// Closed form of the loopback: y[n] = gain * sum_j taps[j] * x[n - delay - j].
std::vector<double> convolve(const std::vector<double>& x, const platform::LoopbackPath& p, size_t n) {
  std::vector<double> y(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double acc = 0;
    for (size_t j = 0; j < p.taps.size(); ++j) {
      // The subtraction is done in signed numbers because it goes below zero before the sound
      // arrives. With a delay of 5, output frame 5 reads x[0] through tap 0, while frame 4 gives k
      // = -1 and adds nothing.
      long k = static_cast<long>(i) - static_cast<long>(p.delayFrames) - static_cast<long>(j);
      if (k >= 0 && static_cast<size_t>(k) < x.size()) acc += p.taps[j] * x[k];
    }
    y[i] = p.gain * acc;
  }
  return y;
}

TEST_F(AudioStream, LoopbackThroughAnImpulseResponseReproducesTheConvolution) {
  // Left: the reference, the output looped straight back 5 frames late. Right: a known system.
  platform::LoopbackPath reference{kVirtualRenderId, 0, 5};
  // The first sound arrives at frame 700 as 0.8 * 0.5 * x[0] = 0.4 * x[0], and the last tap adds
  // its share at 704. The tap of 0 checks that a gap in the response keeps its place.
  platform::LoopbackPath system{kVirtualRenderId, 1, 700, {0.5, -0.25, 0.125, 0.0, 0.0625}, 0.8};
  platform::setCaptureLoopback(kVirtualCaptureId, 0, reference);
  platform::setCaptureLoopback(kVirtualCaptureId, 1, system);
  std::mt19937 rng(7);
  // The fixed seed repeats the same samples in each run. The peak of 4000000 is under half of the
  // 24-bit scale, and the system's taps times its gain sum to 0.75 in magnitude, so nothing clips
  // and the closed form holds.
  std::uniform_int_distribution<int32_t> dist(-4000000, 4000000);
  const UINT32 N = 1024, blocks = 6;
  std::vector<int32_t> played[2];
  for (int c = 0; c < 2; ++c)
    for (UINT32 i = 0; i < N * blocks; ++i) played[c].push_back(dist(rng));

  Stream render(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 213334);
  Stream capture(kVirtualCaptureId, pcm(2, 48000, 32, 24, 0x3), 213334);
  ASSERT_EQ(render.frames, N);
  auto block = [&](UINT32 b) {
    // Channels beyond the two looped ones play silence. The multiplication by 256 moves the 24-bit
    // value into the upper bytes.
    render.play(N, [&](UINT32 i, unsigned c) { return c < 2 ? played[c][b * N + i] * 256 : 0; });
  };
  // Queued before Start so that the first tick already has a block to play; otherwise the played
  // stream would begin with a period of silence.
  block(0);
  ASSERT_EQ(render.client->Start(), S_OK);
  ASSERT_EQ(capture.client->Start(), S_OK);  // while the render runs: same frame position
  std::vector<int32_t> got[2];
  for (UINT32 b = 0; b < blocks; ++b) {
    ASSERT_EQ(platform::tickAllAudio(), 2);  // render first, then capture
    // The next block is queued before the next tick to avoid an underrun, which would shift all
    // later samples against the expected result. After the last tick nothing more is needed.
    if (b + 1 < blocks) block(b + 1);
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    ASSERT_EQ(capture.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK);
    for (UINT32 i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) got[c].push_back(capture.at(data, i, c));
    capture.capture->ReleaseBuffer(frames);
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<double> x;
    for (int32_t v : played[c]) x.push_back(v / 8388608.0);
    auto y = convolve(x, c == 0 ? reference : system, N * blocks);
    // The tolerance of 256 is one 24-bit step, which allows for rounding in the two separate
    // calculations.
    for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(got[c][i], as24in32(y[i]), 256) << "channel " << c << " frame " << i;
    EXPECT_EQ(got[0][5 + 17], played[0][17] * 256);  // the reference is exact
  }
}

TEST_F(AudioStream, LoopbackJoinsARenderStreamThatStartsLater) {
  platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0});
  // A gain of 0 mutes the looped signal on this channel, so it carries just the noise with an
  // amplitude of 0.01.
  platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 0, 0, {1.0}, 0.0, 0.01, 99});
  Stream capture(kVirtualCaptureId, pcm(2, 48000, 32, 24, 0x3), 106667);
  Stream render(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 106667);
  ASSERT_EQ(capture.client->Start(), S_OK);
  // Capture frames 0 to 1023 pass with no render running; they must come out as silence and must
  // not be held back or skipped.
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId, 2), 2);  // two periods before the render starts
  // The values start at 1, so the first rendered frame can be told from silence.
  render.play(512, [](UINT32 i, unsigned c) { return c == 0 ? static_cast<int32_t>((i + 1) << 8) : 0; });
  ASSERT_EQ(render.client->Start(), S_OK);
  ASSERT_EQ(platform::tickAllAudio(), 2);
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  std::vector<int32_t> left, right;
  for (int packet = 0; packet < 3; ++packet) {
    ASSERT_EQ(capture.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK);
    for (UINT32 i = 0; i < frames; ++i) {
      left.push_back(capture.at(data, i, 0));
      right.push_back(capture.at(data, i, 1));
    }
    capture.capture->ReleaseBuffer(frames);
  }
  for (UINT32 i = 0; i < 1024; ++i) ASSERT_EQ(left[i], 0) << i;
  // The render's first period falls in the third capture period.
  for (UINT32 i = 0; i < 512; ++i) ASSERT_EQ(left[1024 + i], static_cast<int32_t>((i + 1) << 8)) << i;
  // Noise only: bounded by its amplitude, and not silent.
  int32_t peak = 0;
  for (int32_t v : right) peak = std::max(peak, std::abs(v / 256));
  EXPECT_GT(peak, 0);
  // In 24-bit steps the amplitude is 83886; the extra step leaves room for rounding.
  EXPECT_LE(peak, static_cast<int32_t>(0.01 * 8388608) + 1);
}

TEST_F(AudioStream, PlatformClockTicksInTimeOrderRenderFirst) {
  platform::useVirtualClock(0);
  platform::setAudioClock(L"", {platform::AudioClockMode::PlatformClock});
  platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0});
  {
    Stream render(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 106667);
    Stream capture(kVirtualCaptureId, pcm(2, 48000, 32, 24, 0x3), 106667);
    // The numbering continues from block to block, so what the capture hears must count 1, 2, 3
    // and so on without a gap. The count starts at 1 so that silence cannot pass for the first
    // frame.
    auto block = [&](int b) { render.play(512, [b](UINT32 i, unsigned) { return (b * 512 + static_cast<int32_t>(i) + 1) << 8; }); };
    block(0);
    ASSERT_EQ(render.client->Start(), S_OK);
    ASSERT_EQ(capture.client->Start(), S_OK);  // same instant: the capture is listed first
    std::vector<int32_t> heard;
    for (int b = 1; b <= 4; ++b) {
      // Block 0 is already queued, so this keeps the render one block ahead; it holds two periods,
      // so there is room.
      block(b);
      // 512 frames at 48000 Hz last 10666666.67 ns. The step is rounded up, as one rounded down
      // would end just short of the tick.
      platform::advanceVirtualClock(10666667);  // one period: both streams tick once
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      ASSERT_EQ(capture.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK) << b;
      for (UINT32 i = 0; i < frames; ++i) heard.push_back(capture.at(data, i, 0));
      capture.capture->ReleaseBuffer(frames);
      EXPECT_EQ(capture.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
    }
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<int32_t>((i + 1) << 8)) << i;
    // A jump of several periods delivers each due tick.
    platform::advanceVirtualClock(3 * 10666667);
    // Four single steps and the jump of three make 7 ticks.
    EXPECT_EQ(platform::audioStreamStatus(kVirtualCaptureId).ticks, 7u);
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).ticks, 7u);
  }
  // Drift and phase: a render clock 25% fast whose first tick comes 2 ms after the start.
  platform::setAudioClock(kVirtualRenderId, {platform::AudioClockMode::PlatformClock, 1.25, 2000000});
  {
    Stream render(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 106667);
    Stream capture(kVirtualCaptureId, pcm(2, 48000, 32, 24, 0x3), 106667);
    ASSERT_EQ(render.client->Start(), S_OK);
    ASSERT_EQ(capture.client->Start(), S_OK);
    platform::advanceVirtualClockMs(2);
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).ticks, 1u);
    platform::advanceVirtualClockMs(98);
    // 100 / 10.667 is 9.375, so nine periods are complete. The render period is 10.667 / 1.25 =
    // 8.533 ms, and 98 / 8.533 is 11.48: eleven ticks after the one at 2 ms.
    EXPECT_EQ(platform::audioStreamStatus(kVirtualCaptureId).ticks, 9u);   // 100 ms / 10.667 ms
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).ticks, 12u);   // 1 + 98 ms / 8.533 ms
  }
  // TearDown calls only resetAudioAutomation, so the test switches the clock back itself;
  // otherwise later tests in this process might find time standing still.
  platform::useRealClock();
}

TEST_F(AudioStream, WavFileFeedsTheCapture) {
  char name[] = "/tmp/orvanta-song-XXXXXX";
  close(mkstemp(name));
  {
    // 16-bit stereo, 700 frames: left counts up, right counts down.
    std::ofstream f(name, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for
    // the data header and 2800 of samples make 2836.
    u32(36 + 700 * 4);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(700 * 4);
    for (int i = 0; i < 700; ++i) {
      u16(static_cast<uint16_t>(i * 10));
      // The cast wraps a negative number to its two's complement bits, which is how 16-bit PCM
      // stores it.
      u16(static_cast<uint16_t>(-i * 10));
    }
  }
  for (bool loop : {false, true}) {
    ASSERT_TRUE(platform::setCaptureWav(kVirtualCaptureId, name, loop));
    // At 44100 Hz 11.61 ms is 512 frames, so two packets cover 1024 frames and run past the 700 in
    // the file.
    Stream s(kVirtualCaptureId, pcm(2, 44100, 32, 24, 0x3), 116100);
    ASSERT_EQ(s.client->Start(), S_OK);
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId, 2), 2);
    std::vector<int32_t> left, right;
    for (int p = 0; p < 2; ++p) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK);
      for (UINT32 i = 0; i < frames; ++i) {
        left.push_back(s.at(data, i, 0));
        right.push_back(s.at(data, i, 1));
      }
      s.capture->ReleaseBuffer(frames);
    }
    // A 16-bit file sample fills the upper half of the 32-bit container, hence the factor 65536.
    EXPECT_EQ(left[699], 6990 * 65536);
    EXPECT_EQ(right[699], -6990 * 65536);
    // Frame 705 lies past the end: looped, it is frame 5 again with the value 5 * 10 = 50;
    // otherwise it is silence.
    EXPECT_EQ(left[700 + 5], loop ? 50 * 65536 : 0) << loop;
  }
  EXPECT_FALSE(platform::setCaptureWav(kVirtualCaptureId, "/nonexistent.wav", false));

  // A "data" header claiming 4 GiB in a file of 700 frames: only what the file holds is read.
  {
    std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
    // The length field of the data chunk starts at byte 40: 12 bytes of RIFF header, 24 of format
    // chunk and the 4 letters "data". Opening with in and out keeps the rest of the file.
    f.seekp(40);
    const uint32_t claimed = 0xFFFFFFF0u;
    f.write(reinterpret_cast<const char*>(&claimed), 4);
  }
  ASSERT_TRUE(platform::setCaptureWav(kVirtualCaptureId, name, false));
  {
    Stream s(kVirtualCaptureId, pcm(2, 44100, 32, 24, 0x3), 116100);
    ASSERT_EQ(s.client->Start(), S_OK);
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId, 2), 2);
    std::vector<int32_t> left;
    for (int p = 0; p < 2; ++p) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      ASSERT_EQ(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK);
      for (UINT32 i = 0; i < frames; ++i) left.push_back(s.at(data, i, 0));
      s.capture->ReleaseBuffer(frames);
    }
    EXPECT_EQ(left[699], 6990 * 65536);
    EXPECT_EQ(left[700], 0);
  }
  // A device or a pipe is no WAV file: refused at once instead of read without end.
  EXPECT_FALSE(platform::setCaptureWav(kVirtualCaptureId, "/dev/zero", false));
  std::remove(name);
}

struct TickFault {
  const char* what;
  bool capture;
  platform::PacketCall call;
};

// Runs one stream for 5 periods as a stream thread would; returns the first failure and its period.
std::pair<HRESULT, int> runPeriods(Stream& s, int periods) {
  for (int p = 0; p < periods; ++p) {
    // The tick comes before the packet calls, so the calls of period p are made once p + 1 ticks
    // have happened.
    platform::tickAudioEndpoint(s.capture ? kVirtualCaptureId : kVirtualRenderId);
    BYTE* data = nullptr;
    HRESULT hr;
    if (s.capture) {
      UINT32 frames = 0;
      DWORD flags = 0;
      hr = s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (hr == S_OK) hr = s.capture->ReleaseBuffer(frames);
    } else {
      hr = s.render->GetBuffer(s.frames, &data);
      if (hr == S_OK) hr = s.render->ReleaseBuffer(s.frames, 0);
    }
    // Only error codes end the run. AUDCLNT_S_BUFFER_EMPTY is a success code, so an empty period
    // passes. After a failed ReleaseBuffer the buffer is still held when this returns.
    if (FAILED(hr)) return {hr, p};
  }
  return {S_OK, periods};
}

TEST_F(AudioStream, PacketCallsFailAtTheChosenTick) {
  const TickFault cases[] = {
      {"capture GetBuffer", true, platform::PacketCall::GetBuffer},
      {"capture ReleaseBuffer", true, platform::PacketCall::ReleaseBuffer},
      {"render GetBuffer", false, platform::PacketCall::GetBuffer},
      {"render ReleaseBuffer", false, platform::PacketCall::ReleaseBuffer},
  };
  for (const TickFault& c : cases) {
    const std::wstring id = c.capture ? kVirtualCaptureId : kVirtualRenderId;
    // SetUp runs once per test, not per case, so the state is reset here to keep one case's fault
    // out of the next. The reset also covers the clock, which is why manual mode is set again.
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    platform::failPacketCall(id, c.call, 3, AUDCLNT_E_BUFFER_ERROR);
    Stream s(id, c.capture ? pcm(2, 48000, 16, 16, 0x3) : pcm(8, 48000, 32, 24, 0x63F), 106667);
    ASSERT_EQ(s.client->Start(), S_OK);
    auto [hr, period] = runPeriods(s, 6);
    EXPECT_EQ(hr, AUDCLNT_E_BUFFER_ERROR) << c.what;
    EXPECT_EQ(period, 2) << c.what;  // the call made once 3 ticks have happened
    if (c.call == platform::PacketCall::ReleaseBuffer) {
      // The failed release left the buffer with the client: it can release it again.
      HRESULT again = c.capture ? s.capture->ReleaseBuffer(512) : s.render->ReleaseBuffer(512, 0);
      EXPECT_EQ(again, S_OK) << c.what;
    }
    // Two more periods must pass without an error, which also shows that the stream was not left
    // with a held buffer.
    EXPECT_EQ(runPeriods(s, 2).first, S_OK) << c.what;  // once only
  }
}

TEST_F(AudioStream, DeviceInvalidatedAtATick) {
  for (bool capture : {true, false}) {
    const std::wstring id = capture ? kVirtualCaptureId : kVirtualRenderId;
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    platform::invalidateAudioAtTick(id, 2);
    Stream s(id, capture ? pcm(2, 48000, 16, 16, 0x3) : pcm(8, 48000, 32, 24, 0x63F), 106667);
    ASSERT_EQ(s.client->Start(), S_OK);
    auto [hr, period] = runPeriods(s, 5);
    EXPECT_EQ(hr, AUDCLNT_E_DEVICE_INVALIDATED);
    // Ticks 0 and 1 happen as usual, so periods 0 and 1 succeed; the calls of period 2 are the
    // first to meet the lost device.
    EXPECT_EQ(period, 2);
    EXPECT_EQ(platform::tickAudioEndpoint(id), 0);  // no more ticks
    UINT32 padding = 0;
    EXPECT_EQ(s.client->GetCurrentPadding(&padding), AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_TRUE(platform::audioStreamStatus(id).invalidated);
    // Stop still succeeds on a lost device, so a client can close down in the usual order, while
    // Start keeps reporting the loss.
    EXPECT_EQ(s.client->Stop(), S_OK);
    EXPECT_EQ(s.client->Start(), AUDCLNT_E_DEVICE_INVALIDATED);
  }
}

// The result of the wait becomes the thread's exit code, where the test reads it after the thread
// has ended.
DWORD WINAPI waitOneSecond(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), 1000); }

TEST_F(AudioStream, StoppedClockLetsTheOneSecondWaitTimeOutOnTheVirtualClock) {
  platform::useVirtualClock(0);
  platform::resetKernelAutomation();
  platform::setAudioClock(kVirtualRenderId, {platform::AudioClockMode::PlatformClock});
  platform::stopAudioTicksAfter(kVirtualRenderId, 3);
  {
    Stream s(kVirtualRenderId, pcm(8, 48000, 32, 24, 0x63F), 106667);  // 512 frames: 10.667 ms
    ASSERT_EQ(s.client->Start(), S_OK);
    // One nanosecond short of the first tick; the single nanosecond added below makes it due.
    platform::advanceVirtualClock(10666666);
    EXPECT_EQ(WaitForSingleObject(s.event, 0), WAIT_TIMEOUT);
    platform::advanceVirtualClock(1);
    EXPECT_EQ(WaitForSingleObject(s.event, 0), WAIT_OBJECT_0);
    platform::advanceVirtualClockMs(50);  // due ticks 1 and 2; tick 3 never comes
    // By now 60.67 ms have passed, in which a running clock would have ticked 5 times.
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).ticks, 3u);
    // Ticks 1 and 2 left the event signalled. Without this reset the waiter would return at once
    // and not time out.
    ResetEvent(s.event);

    HANDLE waiter = CreateThread(nullptr, 0, waitOneSecond, s.event, 0, nullptr);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The thread must already be waiting before the virtual clock moves: its second counts from
    // the moment the wait begins, so a late start would not be over after 999 + 1 ms. The limit
    // uses real time so that a failure cannot hang the test.
    while (platform::threadsWaitingOn(s.event) < 1 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(platform::threadsWaitingOn(s.event), 1);
    platform::advanceVirtualClockMs(999);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);  // still waiting
    platform::advanceVirtualClockMs(1);
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The virtual second is over, but the thread still needs real time to wake up and exit, so
    // this polls in real time.
    while (WaitForSingleObject(waiter, 0) != WAIT_OBJECT_0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(WaitForSingleObject(waiter, 0), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(waiter, &result);
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(waiter);
    EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).ticks, 3u);
  }
  platform::useRealClock();
}

}  // namespace

namespace {

TEST_F(AudioStream, StreamingAllocatesNothing) {
  char wavName[] = "/tmp/orvanta-render-XXXXXX";
  close(mkstemp(wavName));
  platform::RenderSink sink;
  sink.wavPath = wavName;
  platform::setRenderSink(kVirtualRenderId, sink);
  platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t n) { return (n % 64) / 64.0; });
  platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 3, 10, {0.5, 0.25}, 1.0, 0.001});
  // Built before counting starts: a temporary wstring made from the constants at each call could
  // allocate and be counted against the stream.
  const std::wstring captureId = kVirtualCaptureId, renderId = kVirtualRenderId;
  {
    Stream render(renderId, pcm(8, 48000, 32, 24, 0x63F), 106667);
    Stream capture(captureId, pcm(2, 48000, 32, 24, 0x3), 106667);
    ASSERT_EQ(render.client->Start(), S_OK);
    ASSERT_EQ(capture.client->Start(), S_OK);
    WaitForSingleObject(capture.event, 0);  // the kernel's waits set themselves up on first use
    tAllocations = 0;
    tCountAllocations = true;
    for (int period = 0; period < 20; ++period) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      if (render.render->GetBuffer(render.frames, &data) == S_OK) render.render->ReleaseBuffer(render.frames, 0);
      // Render ticks before capture, because the capture's second channel takes its sound from the
      // period the render has just played.
      platform::tickAudioEndpoint(renderId);
      platform::tickAudioEndpoint(captureId);
      WaitForSingleObject(capture.event, 0);
      if (capture.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK)
        capture.capture->ReleaseBuffer(frames);
    }
    // Counting ends before the checks, since renderRecord and gtest may allocate on their own
    // account.
    tCountAllocations = false;
    EXPECT_EQ(tAllocations, 0);
    // Shows that the loop really streamed, as a render that never ticked would pass the allocation
    // check as well.
    EXPECT_EQ(platform::renderRecord(renderId).ticks, 20u);
  }
  std::remove(wavName);
}

}  // namespace
