// Configuration and test hooks of the virtual sound card beneath the Core Audio interfaces: its
// endpoints, the period clock of each stream, capture signal sources, the render sink, and failure
// injection. Endpoint configuration (formats, clock, sources, sink, faults) is taken by a stream
// when it is initialised; the endpoint list, manual ticks and the reads are live.
//
// Sample values are normalised to [-1, 1]: a value v is stored in a b-bit integer container as
// clamp(round(v * 2^(vb-1)), -2^(vb-1), 2^(vb-1)-1) shifted left by b - vb (vb = valid bits, so
// 24-in-32 holds the 24-bit value in the upper three bytes), little-endian; float containers hold v.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_audio.h"

namespace platform {

// ---- Endpoints ----

inline constexpr const wchar_t* kVirtualCaptureId = L"{0.0.1.00000000}.{virtual-capture}";
inline constexpr const wchar_t* kVirtualRenderId = L"{0.0.0.00000000}.{virtual-output}";

// Accepted formats: every combination of one entry of each list (WAVE_FORMAT_EXTENSIBLE).
struct AudioFormatSet {
  struct Container {
    WORD bits;       // wBitsPerSample
    WORD validBits;  // Samples.wValidBitsPerSample
  };
  std::vector<WORD> channels;
  std::vector<Container> containers;
  std::vector<DWORD> channelMasks;
  std::vector<DWORD> rates;
  bool floatSamples = false;  // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT instead of KSDATAFORMAT_SUBTYPE_PCM
};

struct VirtualEndpoint {
  std::wstring id;
  std::wstring name;  // PKEY_Device_FriendlyName
  EDataFlow flow = eRender;
  DWORD state = DEVICE_STATE_ACTIVE;
  std::vector<AudioFormatSet> formats;      // empty: every format is refused
  REFERENCE_TIME defaultPeriod = 100000;    // GetDevicePeriod, 100-ns units
  REFERENCE_TIME minimumPeriod = 30000;
  unsigned capturePackets = 4;              // unread capture packets held; a tick finding them all
                                            // unread loses its packet (the next has DISCONTINUITY)
  UINT32 bufferAlignment = 1;               // buffer frames are rounded up to a multiple of this
  bool refuseUnalignedBuffer = false;       // exclusive: an unaligned size fails Initialize with
                                            // AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED (GetBufferSize then
                                            // tells the aligned size)
};

// Capture 2/8/12 channels, 16-bit or 24-in-32, masks 0x3/0x63F/0xFFFFFFFF, 44.1/48/96 kHz.
AudioFormatSet defaultCaptureFormats();
// Render 8/16/10 channels 24-in-32, masks 0x63F/0xFFFF/0xFFFFFFFF, 44.1/48/96 kHz.
AudioFormatSet defaultRenderFormats();
// Render stereo 16-bit or 24-in-32, mask 0x3, 44.1/48/96 kHz (what a measurement plays).
AudioFormatSet stereoRenderFormats();
// An active endpoint of that flow with the default formats (capture: defaultCaptureFormats;
// render: defaultRenderFormats and stereoRenderFormats) and periods.
VirtualEndpoint virtualEndpoint(EDataFlow flow, std::wstring id, std::wstring name);

// Replaces the endpoint list (enumeration order is list order). Removing an endpoint invalidates
// its open streams (AUDCLNT_E_DEVICE_INVALIDATED).
void setAudioEndpoints(std::vector<VirtualEndpoint> endpoints);
// Appends an endpoint, or replaces the description of the one with the same id in place.
void addAudioEndpoint(VirtualEndpoint endpoint);
// Removes an endpoint; false when the id is unknown.
bool removeAudioEndpoint(const std::wstring& id);
// Changes an endpoint's DEVICE_STATE_x; false when the id is unknown.
bool setAudioEndpointState(const std::wstring& id, DWORD state);
// The endpoint list as it is now.
std::vector<VirtualEndpoint> audioEndpoints();
// Makes `id` the GetDefaultAudioEndpoint answer for its flow (empty: the first active endpoint).
void setDefaultAudioEndpoint(EDataFlow flow, const std::wstring& id);

// ---- Period clock ----

enum class AudioClockMode {
  RealTime,       // a thread ticks every bufferFrames / rate seconds on the real clock
  Manual,         // ticks only through tickAudioEndpoint / tickAllAudio (deterministic)
  FreeRunning,    // a thread ticks again as soon as the client has released the previous buffer
                  // (a loopback capture and the render it hears keep within a few periods of
                  // each other: each waits up to 50 ms for the other)
  PlatformClock,  // ticks fall due on the platform clock (virtual in tests: advanceVirtualClock)
};

struct AudioClock {
  AudioClockMode mode = AudioClockMode::RealTime;
  double rateScale = 1.0;        // >1 ticks faster than nominal (drift between endpoints)
  int64_t firstTickDelayNs = -1; // delay from Start to the first tick; -1: one period
};

// The clock of streams initialised afterwards on `id` (empty id: every endpoint, present and added).
void setAudioClock(const std::wstring& id, AudioClock clock);
// Ticks the started Manual-clock stream of `id` `count` times; returns the ticks done.
int tickAudioEndpoint(const std::wstring& id, int count = 1);
// One tick of every started Manual-clock stream, render endpoints first, each flow in list order.
int tickAllAudio();

// ---- Capture sources (per channel; silence by default) ----

// Sample index (frames since the stream was initialised or reset) -> value in [-1, 1].
using AudioSignal = std::function<double(uint64_t sampleIndex)>;
void setCaptureSignal(const std::wstring& id, unsigned channel, AudioSignal signal);
// Channel c of the file feeds capture channel c (channels beyond the file's are silent). Read now
// through the mmio functions; false when the file is not a PCM/float WAV file.
bool setCaptureWav(const std::wstring& id, const std::string& path, bool loop);

// Capture channel = gain x (render channel of renderId through taps and sections, `delayFrames`
// later) + noise.
// Render frames reach the capture once the render tick has played them. A capture stream started
// while the render stream runs begins at the render's current frame; otherwise it joins the render
// stream in the capture period in which the render's first tick falls.
struct LoopbackPath {
  std::wstring renderId;
  unsigned renderChannel = 0;
  unsigned delayFrames = 0;
  std::vector<double> taps = {1.0};  // impulse response, taps[0] at the delay
  double gain = 1.0;
  double noise = 0.0;                // uniform noise amplitude added to each sample
  uint32_t seed = 1;                 // noise sequence (restarts with each stream)
  // Recursive sections after the taps, in order, each y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2]
  // - a1 y[n-1] - a2 y[n-2] (state from silence when the path joins the render): a long room
  // response costs five multiplies a section instead of one per tap.
  struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  };
  std::vector<Section> sections;
};
// Configure before the render stream of renderId is initialised (its stream then feeds the path).
void setCaptureLoopback(const std::wstring& id, unsigned channel, LoopbackPath path);
// Every channel of `id` back to silence.
void clearCaptureSources(const std::wstring& id);

// ---- Render sink ----
// A render GetBuffer takes at most bufferFrames frames and at most the free space: an exclusive
// event-driven stream holds two buffers (one playing while the client fills the other), other
// streams one. Each tick plays bufferFrames frames.

struct RenderSink {
  bool memory = true;                  // keep what is played for renderRecord()
  uint64_t memoryFrames = 1u << 20;    // frames kept in memory (later periods are counted, not kept)
  std::string wavPath;                 // also write what is played to this WAV file (empty: no file)
};
void setRenderSink(const std::wstring& id, RenderSink sink);

// What one render tick played: the frames the client had committed (the rest of the period is
// silence; fewer than bufferFrames is an underrun) and the flags of those commits.
struct RenderedPeriod {
  uint64_t tick;
  UINT32 frames;
  DWORD flags;       // OR of the ReleaseBuffer flags of the commits played
  uint64_t firstFrame;  // position of the period in `bytes`, in frames
};

struct RenderRecord {
  WAVEFORMATEXTENSIBLE format{};
  UINT32 bufferFrames = 0;
  std::vector<RenderedPeriod> periods;  // every tick of the stream that was kept, in order
  std::vector<uint8_t> bytes;           // the played stream, bufferFrames frames per kept tick
  uint64_t ticks = 0;
  uint64_t underruns = 0;
  uint64_t framesNotKept = 0;           // beyond memoryFrames
  uint64_t frames() const;
  // The container value of a sample (16-bit sign-extended; 24-in-32 as the full int32).
  int32_t sample(uint64_t frame, unsigned channel) const;
  // The normalised value of a sample.
  double value(uint64_t frame, unsigned channel) const;
};
// What the latest stream initialised on `id` played (empty record before any).
RenderRecord renderRecord(const std::wstring& id);

// ---- Stream state ----

struct AudioStreamStatus {
  bool open = false;       // initialised and not yet released
  bool started = false;
  bool exclusive = false;
  bool invalidated = false;
  WAVEFORMATEXTENSIBLE format{};
  UINT32 bufferFrames = 0;
  REFERENCE_TIME duration = 0;
  HANDLE event = nullptr;
  uint64_t ticks = 0;
  uint64_t underruns = 0;   // render
  uint64_t overruns = 0;    // capture packets lost because the client fell behind
  UINT32 queuedFrames = 0;  // capture: frames of unread packets; render: committed, not yet played
};
// The latest stream initialised on `id` (open false when there is none or it was released).
AudioStreamStatus audioStreamStatus(const std::wstring& id);
// Polls until the stream of `id` is started (or, with started false, closed); false after
// realTimeoutMs of real time.
bool waitForAudioStream(const std::wstring& id, bool started, int realTimeoutMs);
// Periods that the streams on real devices (ALSA, JACK) of this process lost because their client
// fell behind, since the process started: capture packets lost to a full ring and render periods
// played short. A run on a real clock with any says nothing about what the program computes.
uint64_t realDeviceLostPeriods();

// ---- Failure injection ----

enum class AudioCall {
  CoCreateInstance,
  EnumAudioEndpoints,
  GetDefaultAudioEndpoint,
  GetDevice,
  CollectionGetCount,
  CollectionItem,
  Activate,
  OpenPropertyStore,
  GetId,
  GetValue,
  GetDevicePeriod,
  IsFormatSupported,
  Initialize,
  SetEventHandle,
  GetBufferSize,
  GetService,
  GetCurrentPadding,
  Start,
  Stop,
  Reset,
};
inline constexpr int kAudioFailAlways = -1;
// The next `times` calls (kAudioFailAlways: all until cleared) return `result`. An endpoint id
// limits it to calls on that endpoint (GetDevice: asked for that id); empty: any call. Calls that
// name no endpoint (CoCreateInstance, EnumAudioEndpoints, GetDefaultAudioEndpoint,
// CollectionGetCount) only match an empty id.
void failAudioCall(AudioCall call, HRESULT result, const std::wstring& endpointId = L"", int times = 1);
// The next such call (on that endpoint, as above) takes `ms` longer on the platform clock (a
// virtual one: until the test has moved it that far) and then goes on, as a call to a sound server
// that answers late. Cleared with the failures; slowAudioCallWaiting() while one waits.
void slowAudioCall(AudioCall call, int ms, const std::wstring& endpointId = L"");
bool slowAudioCallWaiting();
void clearAudioCallFailures();

enum class PacketCall { GetBuffer, ReleaseBuffer };
// The first such call made once `afterTicks` ticks have happened returns `result` (once).
void failPacketCall(const std::wstring& id, PacketCall call, uint64_t afterTicks, HRESULT result);
// The first such call made once `afterTicks` ticks have happened waits inside the call until
// releaseHeldPacketCall, then goes on as asked: its client thread is held there as one the machine
// kept from running would be, while the clock ticks on. packetCallHeld: a call waits there now.
void holdPacketCall(const std::wstring& id, PacketCall call, uint64_t afterTicks);
bool packetCallHeld();
void releaseHeldPacketCall();
// Tick `tick` (from 0) invalidates the device: it signals the event once, delivers nothing, and
// every call from then on returns AUDCLNT_E_DEVICE_INVALIDATED.
void invalidateAudioAtTick(const std::wstring& id, uint64_t tick);
// After `ticks` ticks the clock stops: no more packets, no more events.
void stopAudioTicksAfter(const std::wstring& id, uint64_t ticks);
// The capture packet of tick `tick` carries these AUDCLNT_BUFFERFLAGS_x (SILENT: zero data);
// `empty`: that tick signals the event but delivers no packet.
void injectCapturePacket(const std::wstring& id, uint64_t tick, DWORD flags, bool empty = false);
// Sound cards (ALSA): the device thread of the running stream of that flow sleeps `ms` once before
// it next moves a period, as a thread the machine kept from running would: long enough, and the card
// runs dry (playback) or overflows (capture), an xrun.
void stallAlsaDeviceThread(EDataFlow flow, int ms);

// ---- Whole card ----

// Reads a settings file (format in src/audio/settings.cpp); false with a reason on a bad file.
bool loadAudioSettings(const std::string& path, std::string* error = nullptr);
// Back to the defaults: one capture endpoint "Virtual Capture", one render endpoint "Virtual
// Output", real-time clock, silence in, output kept in memory, no faults. Also stops the settings
// file from being read later. Streams still open keep running until released.
void resetAudioAutomation();

}  // namespace platform
