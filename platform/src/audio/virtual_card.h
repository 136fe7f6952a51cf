// The virtual sound card: endpoints with their configuration, and the streams opened on them.
//
// Locking: one card mutex guards the endpoint list, every endpoint's configuration, stream
// registration, Start/Stop/Reset and manual or platform-clock ticks. The streaming path
// (GetBuffer/ReleaseBuffer on the client's thread, tick on the clock's thread) uses only the
// stream's own preallocated buffers and atomics: a single-producer single-consumer hand-over.
#pragma once

#include <array>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/backend.h"
#include "audio/frame_ring.h"
#include "platform/audio_automation.h"

namespace platform::audio {

class VirtualCard;
class VirtualStream;

// A WAV file decoded to normalised samples, interleaved.
struct WavData {
  unsigned channels = 0;
  uint64_t frames = 0;
  std::vector<float> samples;
  bool loop = false;
};
// Reads a PCM (8/16/24/32-bit) or float WAV file through the mmio functions.
std::shared_ptr<WavData> readWavFile(const std::string& path, std::string* error);

// Streams the played periods of a render stream to a WAV file on a thread of its own, so the
// clock never waits for the disk.
class WavRecorder {
 public:
  static std::unique_ptr<WavRecorder> open(const std::string& path, const WAVEFORMATEXTENSIBLE& format);
  ~WavRecorder();  // writes what is left and completes the file
  void push(const uint8_t* bytes, size_t size);  // clock thread; drops what does not fit
  uint64_t droppedBytes() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  WavRecorder() = default;
  void run();
  void drain();
  void* file_ = nullptr;  // HMMIO
  std::unique_ptr<uint8_t[]> ring_;
  size_t capacity_ = 0;
  std::atomic<uint64_t> head_{0}, tail_{0};
  std::atomic<uint64_t> dropped_{0};
  std::mutex lock_;  // the writer thread's sleep only
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
  void* chunks_ = nullptr;  // RIFF and data chunk headers
};

// The played frames of a render endpoint, for capture endpoints that loop it back.
struct LoopbackTap {
  LoopbackTap(unsigned channels, uint64_t capacityFrames);
  unsigned channels;
  uint64_t capacity;  // frames, a power of two
  std::unique_ptr<std::atomic<float>[]> data;
  std::atomic<uint64_t> written{0};      // frames written since the tap was made
  std::atomic<uint64_t> streamStart{0};  // `written` when the current render stream started
  std::atomic<uint32_t> epoch{0};        // + 1 at every render start
  std::atomic<bool> active{false};
  std::atomic<const void*> writer{nullptr};
  // The capture stream that hears this tap and where it has read to (a free-running render
  // keeps near it).
  std::atomic<const void*> reader{nullptr};
  std::atomic<uint64_t> readPosition{0};
  float at(uint64_t frame, unsigned channel) const {
    return data[(frame & (capacity - 1)) * channels + channel].load(std::memory_order_relaxed);
  }
};

// What a render stream played; shared by the stream (writer) and renderRecord() (reader).
struct RecordData {
  WAVEFORMATEXTENSIBLE format{};
  UINT32 bufferFrames = 0;
  unsigned frameBytes = 0;
  uint64_t capacityPeriods = 0;
  std::unique_ptr<uint8_t[]> bytes;
  std::unique_ptr<RenderedPeriod[]> periods;
  std::atomic<uint64_t> kept{0};
  std::atomic<uint64_t> ticks{0};
  std::atomic<uint64_t> underruns{0};
  std::atomic<uint64_t> notKept{0};
};

struct CaptureSource {
  enum class Kind { Silence, Signal, Wav, Loopback } kind = Kind::Silence;
  AudioSignal signal;
  LoopbackPath loopback;
};

struct PacketFault {
  PacketCall call;
  uint64_t afterTicks;
  HRESULT result;
  bool hold = false;   // held until releaseHeldPacketCall, then made as asked
};

// A packet call held now: 0 none, 1 held, 2 released (the held call goes on).
extern std::atomic<int> gPacketCallHold;

struct PacketMark {
  uint64_t tick;
  DWORD flags;
  bool empty;
};

// Everything a stream takes from its endpoint when it is initialised.
struct StreamConfig {
  AudioClock clock;
  std::vector<CaptureSource> sources;  // by channel
  std::shared_ptr<const WavData> wav;
  RenderSink sink;
  std::vector<PacketFault> packetFaults;
  std::vector<PacketMark> marks;
  std::optional<uint64_t> invalidateAt;
  std::optional<uint64_t> stopAfter;
};

class VirtualEndpointImpl final : public Endpoint, public std::enable_shared_from_this<VirtualEndpointImpl> {
 public:
  VirtualEndpointImpl(VirtualCard& card, VirtualEndpoint description) : desc(std::move(description)), card_(card) {}

  std::wstring id() const override;
  std::wstring friendlyName() const override;
  EDataFlow flow() const override;
  DWORD state() const override;
  void devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const override;
  HRESULT supportsFormat(const WAVEFORMATEXTENSIBLE& format) const override;
  WAVEFORMATEXTENSIBLE mixFormat() const override;
  UINT32 alignedBufferFrames(UINT32 frames, bool* mustMatch) const override;
  HRESULT open(const StreamRequest& request, std::unique_ptr<Stream>* stream) override;

  // Guarded by the card mutex.
  VirtualEndpoint desc;
  StreamConfig config;
  bool removed = false;
  std::shared_ptr<LoopbackTap> tap;  // render endpoints that something loops back
  std::vector<VirtualStream*> streams;
  VirtualStream* exclusiveOwner = nullptr;
  VirtualStream* latest = nullptr;
  std::shared_ptr<RecordData> record;

  std::shared_ptr<LoopbackTap> tapLocked();  // made on first use

 private:
  VirtualCard& card_;
};

class VirtualCard final : public Backend {
 public:
  VirtualCard();
  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) override;
  std::shared_ptr<Endpoint> find(const std::wstring& id) override;
  std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) override;
  HRESULT injectedFailure(AudioCall call, const std::wstring& endpointId) override;

  std::mutex mutex;
  std::vector<std::shared_ptr<VirtualEndpointImpl>> list;   // guarded by mutex
  std::wstring defaultRender, defaultCapture;                // guarded by mutex
  StreamConfig newEndpointConfig;                            // for endpoints added later
  struct CallFailure {
    AudioCall call;
    HRESULT result;
    std::wstring endpointId;
    int times;
    int delayMs = 0;  // a slow call: it waits this long, then goes on (result S_OK)
  };
  std::vector<CallFailure> failures;  // guarded by mutex
  std::atomic<bool> anyFailure{false};
  std::atomic<int> slowCallsWaiting{0};
  bool settingsDone = false;  // guarded by mutex

  std::shared_ptr<VirtualEndpointImpl> findLocked(const std::wstring& id);
  void resetLocked(bool forTests);
  void ensurePlatformClockListener();
  void onPlatformClock();

 private:
  int clockListener_ = 0;
};

VirtualCard& card();

class VirtualStream final : public Stream {
 public:
  VirtualStream(VirtualCard& card, std::shared_ptr<VirtualEndpointImpl> endpoint, const StreamRequest& request,
                StreamConfig config);
  ~VirtualStream() override;

  HRESULT setEventHandle(HANDLE event) override;
  bool hasEventHandle() const override { return event_.load(std::memory_order_acquire) != nullptr; }
  HRESULT start() override;
  HRESULT stop() override;
  HRESULT reset() override;
  HRESULT padding(UINT32* frames) override;
  HRESULT captureGetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position, UINT64* qpc) override;
  HRESULT captureReleaseBuffer(UINT32 frames) override;
  HRESULT captureNextPacketSize(UINT32* frames) override;
  HRESULT renderGetBuffer(UINT32 frames, BYTE** data) override;
  HRESULT renderReleaseBuffer(UINT32 frames, DWORD flags) override;
  HRESULT devicePosition(UINT64* frames) override;

  // Card mutex held (manual and platform-clock ticks) or the stream's clock thread.
  bool tick();
  // Card mutex held.
  void invalidate();
  // Platform clock: when the next tick falls due, and that tick (done even when the clock has
  // stopped delivering, so the schedule moves on).
  int64_t nextDueNs() const;
  void platformTick();
  AudioStreamStatus status() const;
  AudioClockMode clockMode() const { return config_.clock.mode; }
  bool started() const { return started_.load(std::memory_order_acquire); }
  EDataFlow flow() const { return flow_; }

 private:
  struct PacketMeta {
    UINT32 frames;
    DWORD flags;
    uint64_t position;
    uint64_t qpc;
  };
  struct LoopbackState {
    std::shared_ptr<LoopbackTap> tap;
    bool synced = false;
    uint32_t epochSeen = 0;
    uint64_t cursor = 0;
    uint64_t rng = 1;
    std::vector<std::array<double, 4>> sectionState;  // x[n-1], x[n-2], y[n-1], y[n-2] per section
  };
  struct ArmedFault {
    PacketFault fault;
    std::atomic<bool> armed{true};
  };

  HRESULT packetFault(PacketCall call);
  void signal();
  void fillCapture(uint8_t* out, bool silent);
  void advanceLoopbacks(uint64_t frames);
  bool loopbacksReady() const;  // clock thread: every loopback's render has played this period
  bool aheadOfListener() const;  // clock thread: the render is far ahead of its loopback capture
  void releaseTaps();
  double loopbackValue(LoopbackState& state, const LoopbackPath& path, uint64_t frameInPacket, uint64_t written);
  void tickRender(uint64_t k);
  void tickCapture(uint64_t k);
  void startClockThread();
  void stopClockThread();
  void clockThreadMain();
  int64_t periodNs() const;

  VirtualCard& card_;
  std::shared_ptr<VirtualEndpointImpl> endpoint_;
  const StreamRequest request_;
  const StreamConfig config_;
  const EDataFlow flow_;
  const unsigned frameBytes_;
  const UINT32 frames_;  // buffer frames = one period
  const unsigned channels_;

  std::atomic<HANDLE> event_{nullptr};
  std::atomic<bool> started_{false};
  std::atomic<bool> invalidated_{false};
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint64_t> deviceFrames_{0};  // the device clock: frames of every tick since the start or reset
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> overruns_{0};
  std::atomic<uint32_t> progress_{0};  // + 1 at every release by the client (free-running clock)
  std::unique_ptr<ArmedFault[]> faults_;
  size_t faultCount_ = 0;

  // Capture: a ring of packets; the clock produces, the client consumes.
  unsigned ringPackets_ = 0;
  std::unique_ptr<uint8_t[]> ring_;
  std::unique_ptr<PacketMeta[]> meta_;
  std::atomic<uint64_t> produced_{0}, consumed_{0};
  bool clientHolds_ = false;      // client side
  uint64_t position_ = 0;         // clock side: frames produced since initialised or reset
  bool discontinuity_ = false;    // clock side
  std::vector<LoopbackState> loopbacks_;  // by channel (tap null for other sources)
  std::shared_ptr<const WavData> wav_;

  // Render: the client produces into a ring, the clock consumes a period per tick.
  UINT32 ringFrames_ = 0;
  std::unique_ptr<uint8_t[]> renderRing_;
  FrameRing renderRing() const { return {renderRing_.get(), ringFrames_, frameBytes_}; }
  std::unique_ptr<uint8_t[]> staging_;
  std::unique_ptr<uint8_t[]> period_;   // clock side: the period being played
  std::unique_ptr<float[]> tapFrame_;   // clock side
  std::atomic<uint64_t> written_{0}, played_{0};
  std::atomic<DWORD> pendingFlags_{0};
  UINT32 clientRequested_ = 0;    // client side; 0 when no buffer is held
  bool clientHoldsRender_ = false;
  std::shared_ptr<RecordData> record_;
  std::shared_ptr<LoopbackTap> tap_;
  std::unique_ptr<WavRecorder> recorder_;

  // Clock.
  std::thread clockThread_;
  std::mutex clockLock_;  // the clock thread's sleep only
  std::condition_variable clockWake_;
  bool clockStop_ = false;
  int64_t startNs_ = 0;
  uint64_t platformTicks_ = 0;
};

}  // namespace platform::audio
