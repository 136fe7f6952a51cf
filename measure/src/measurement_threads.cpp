// The measurement capture and render threads of the MLS page and the room equaliser, their set-up
// steps with the debug texts, and the start protocol and wait of the measuring dialog.
#include "measure/measurement_threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/audio_readouts.h"
#include "engine/audio_results.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "engine/exclusive_stream.h"
#include "measure/mls.h"
#include "platform/audio_losses.h"
#include "platform/run_mode.h"

unsigned char* gRawCapture = nullptr;
std::atomic<int> gRenderRunning{0};
HANDLE gMlsStartEvents[3] = {};
HANDLE gRoomEqStartEvents[3] = {};
int gMeasureCaptureStartTicks = 0;
int gMeasureRenderStartTicks = 0;
HWND gRoomEqImpulsePlot = nullptr;
std::atomic<int> gMeasureCapturePacketsDone{0};
std::atomic<int> gMeasureRenderPacketsDone{0};
std::atomic<int> gMeasureBufferRefused{0};

namespace {

// ---- What differs between the two pairs --------------------------------------------------------

struct PairConfig {
  HANDLE* startEvents;
  int captureProgressX;       // "C%d " column; "R%d " is at x = 110 for both
};

// The frame's title while a side's stream failed in the last run.
constexpr const char* kCaptureErrorTitle = "CAPTURING ERROR - RESTART";
constexpr const char* kRenderErrorTitle = "RENDERING ERROR - RESTART";

constexpr int kRenderProgressX = 110;
constexpr int kProgressY = 20;
constexpr int kCaptureProgressDivisor = 264;   // the capture count runs to 124 over 330 packets
constexpr int kRenderProgressDivisor = 256;

PairConfig configOf(MeasurementPair pair) {
  if (pair == MeasurementPair::Mls) return {gMlsStartEvents, 65};
  return {gRoomEqStartEvents, 70};
}

HWND statusWindowOf(MeasurementPair pair) { return pair == MeasurementPair::Mls ? gMlsImpulseWindow : gRoomEqImpulsePlot; }

// ---- Set-up steps and their debug texts ----------------------------------------------------------

// Each step's word and the failure codes it names; a code it does not name leaves the previous
// line's text, which is drawn again.
struct StepTexts {
  const char* word;            // null: the code's name stands alone
  HRESULT named[16];
  int namedCount;
};

constexpr StepTexts kStepTexts[kStreamStepCount] = {
    {"CoInitializeEx", {S_FALSE, RPC_E_CHANGED_MODE}, 2},
    {"CoCreateInstance", {REGDB_E_CLASSNOTREG, CLASS_E_NOAGGREGATION, E_NOINTERFACE, E_POINTER}, 4},
    {"GetDefaultAudioEndpoint", {E_POINTER, E_INVALIDARG, E_NOTFOUND, E_OUTOFMEMORY}, 4},
    {"Activate", {E_NOINTERFACE, E_POINTER, E_INVALIDARG, E_OUTOFMEMORY, AUDCLNT_E_DEVICE_INVALIDATED}, 5},
    {"GetDevicePeriod", {}, 0},
    {nullptr,
     {AUDCLNT_E_UNSUPPORTED_FORMAT, E_POINTER, E_INVALIDARG, AUDCLNT_E_DEVICE_INVALIDATED,
      AUDCLNT_E_SERVICE_NOT_RUNNING},
     5},
    {"Initialize",
     {AUDCLNT_E_ALREADY_INITIALIZED, AUDCLNT_E_WRONG_ENDPOINT_TYPE, AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED,
      AUDCLNT_E_BUFFER_SIZE_ERROR, AUDCLNT_E_CPUUSAGE_EXCEEDED, AUDCLNT_E_DEVICE_INVALIDATED, AUDCLNT_E_DEVICE_IN_USE,
      AUDCLNT_E_ENDPOINT_CREATE_FAILED, AUDCLNT_E_INVALID_DEVICE_PERIOD, AUDCLNT_E_UNSUPPORTED_FORMAT,
      AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED, AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL, AUDCLNT_E_SERVICE_NOT_RUNNING,
      E_POINTER, E_INVALIDARG, E_OUTOFMEMORY},
     16},
    {"CreateEvent", {}, 0},
    {"SetEventHandle",
     {E_INVALIDARG, AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED, AUDCLNT_E_NOT_INITIALIZED, AUDCLNT_E_DEVICE_INVALIDATED,
      AUDCLNT_E_SERVICE_NOT_RUNNING},
     5},
    {"GetBufferSize", {AUDCLNT_E_NOT_INITIALIZED, AUDCLNT_E_SERVICE_NOT_RUNNING, E_POINTER}, 3},
    {"GetService",
     {E_NOINTERFACE, AUDCLNT_E_NOT_INITIALIZED, AUDCLNT_E_WRONG_ENDPOINT_TYPE, AUDCLNT_E_DEVICE_INVALIDATED,
      AUDCLNT_E_SERVICE_NOT_RUNNING},
     5},
    {"Start", {AUDCLNT_E_NOT_INITIALIZED, AUDCLNT_E_SERVICE_NOT_RUNNING, E_POINTER}, 3},
};

constexpr int kDebugFirstY = 30;
constexpr int kDebugLineStep = 20;
constexpr int kCaptureDebugX = 10;
constexpr int kRenderDebugX = 300;

// One thread's stream and what it obtained, released as the thread ends.
struct MeasureSide : ExclusiveStream {
  int debugX = 0;
  HRESULT last = S_OK;         // last result recorded; a failure sets the error title
  char text[96] = {};          // the debug line last drawn
  bool started = false;
  int frameBytes = 0;          // 8 (32-bit samples) or 4 (16-bit)
  WAVEFORMATEXTENSIBLE format = {};
  wchar_t endpointId[512] = {};
  const char* why = nullptr;   // a reason to end that no result names (static text)
  bool counting = false;       // streaming: the losses since lossesAtStart are this run's
  platform::AudioLosses lossesAtStart{};
  int flaggedPackets = 0;      // capture packets with DATA_DISCONTINUITY
  std::atomic<int>* setUp = nullptr;  // this side's set-up outcome, told with readyEvent
  HANDLE readyEvent = nullptr;
};

// Each side's set-up outcome (engine/exclusive_stream.h), told with start event [0] (capture) or
// [2] (render); the starter clears both.
std::atomic<int> sCaptureSetUp{kSetUpPending};
std::atomic<int> sRenderSetUp{kSetUpPending};

void tellSetUp(std::atomic<int>& outcome, HANDLE readyEvent, SetUpOutcome how) {
  outcome.store(how, std::memory_order_release);
  SetEvent(readyEvent);
}

// The last run's losses, published by each thread as it ends.
std::atomic<int> sFlaggedPackets{0};
std::atomic<int> sCapturePacketsLost{0};
std::atomic<int> sRenderPeriodsLost{0};
std::atomic<int> sDeviceXruns{0};

int countSince(std::uint64_t now, std::uint64_t then) { return static_cast<int>(std::min<std::uint64_t>(now - then, 1u << 30)); }

void beginCounting(MeasureSide& side) {
  side.lossesAtStart = platform::audioLosses();
  side.counting = true;
}

void publishLosses(const MeasureSide& side) {
  if (!side.counting) return;
  const platform::AudioLosses now = platform::audioLosses();
  if (side.render) {
    sRenderPeriodsLost.store(countSince(now.renderPeriods, side.lossesAtStart.renderPeriods), std::memory_order_release);
    return;
  }
  sFlaggedPackets.store(side.flaggedPackets, std::memory_order_release);
  sCapturePacketsLost.store(countSince(now.capturePackets, side.lossesAtStart.capturePackets), std::memory_order_release);
  sDeviceXruns.store(countSince(now.deviceXruns, side.lossesAtStart.deviceXruns), std::memory_order_release);
}

// ---- Texts and titles: stored by the threads, drawn by the user-interface thread ----------------

void showMeasurementTexts();

SetupTexts sSetupTexts;
std::atomic<const char*> sErrorTitle{nullptr};
EndingNote sEnding;   // "measurement stopped: ..."
HWND sStatusWindow = nullptr;   // the pair's status window; set by the starter
ReadoutWake sWake(showMeasurementTexts);

void showMeasurementTexts() {
  sSetupTexts.draw(sStatusWindow);
  sEnding.report("measurement stopped");
  if (const char* title = sErrorTitle.exchange(nullptr, std::memory_order_acq_rel))
    if (gFrameWindow) SetWindowTextA(gFrameWindow, title);
}

// Records a step's result and publishes its line in debug mode. okText replaces "<word> OK".
bool step(MeasureSide& side, StreamStep s, HRESULT hr, const char* okText = nullptr) {
  side.last = hr;
  const StepTexts& t = kStepTexts[s];
  if (hr == S_OK) {
    if (okText)
      std::snprintf(side.text, sizeof side.text, "%s", okText);
    else
      std::snprintf(side.text, sizeof side.text, "%s OK", t.word ? t.word : "IsFormatSupported");
  } else {
    for (int i = 0; i < t.namedCount; ++i) {
      if (t.named[i] != hr) continue;
      if (t.word)
        std::snprintf(side.text, sizeof side.text, "%s %s", t.word, resultName(hr));
      else
        std::snprintf(side.text, sizeof side.text, "%s", resultName(hr));
      break;
    }
  }
  if (gWasapiDebugMode == 1 && side.text[0]) {
    sSetupTexts.add(side.debugX, kDebugFirstY + kDebugLineStep * s, side.text);
    sWake.post();
  }
  return SUCCEEDED(hr);
}

// One 1,024-frame packet at the rate, in 100-ns units (0: the rate has no entry).
REFERENCE_TIME packetDuration(DWORD rate) {
  switch (rate) {
    case 44100: return 232200;
    case 48000: return 213334;
    case 96000: return 106667;
    default: return 0;
  }
}

WAVEFORMATEXTENSIBLE streamFormat(DWORD rate, bool thirtyTwoBit) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = thirtyTwoBit ? 32 : 16;
  f.Format.nBlockAlign = thirtyTwoBit ? 8 : 4;
  f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = thirtyTwoBit ? 24 : 16;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

void beginSide(MeasureSide& side, bool render) {
  enableDenormalFlush();
  side.render = render;
  side.debugX = render ? kRenderDebugX : kCaptureDebugX;
  side.last = S_OK;
  const std::atomic<const wchar_t*>& id = render ? gRenderEndpointId : gCaptureEndpointId;
  if (const wchar_t* text = id.load(std::memory_order_acquire))
    std::wcsncpy(side.endpointId, text, std::size(side.endpointId) - 1);
  const bool thirtyTwo = gCapture24Bit == 1;
  side.frameBytes = thirtyTwo ? 8 : 4;
  side.format = streamFormat(static_cast<DWORD>(mlsSampleRateHz()), thirtyTwo);
}

// The measurement's texts for each set-up step; the period, the duration and the buffer size
// are shown with their values.
bool measureStep(void* context, const ExclusiveStream& stream, StreamStep s, HRESULT hr) {
  MeasureSide& side = *static_cast<MeasureSide*>(context);
  char text[64];
  switch (s) {
    case kStepPeriod:
      std::snprintf(text, sizeof text, "GetDevicePeriod OK, %d ms Period", static_cast<int>(stream.period / 10000));
      return step(side, s, hr, text);
    case kStepInitialise:
      std::snprintf(text, sizeof text, "Initialize OK, %d Duration", static_cast<int>(stream.duration));
      return step(side, s, hr, text);
    case kStepBufferSize:
      std::snprintf(text, sizeof text, "GetBufferSize OK, %d Frames", static_cast<int>(stream.bufferFrames));
      if (!step(side, s, hr, text)) return false;
      // Every packet slot of the capture and of the stimulus is 1,024 frames: another buffer size
      // would play and record the measurement out of step, so the stream is not started.
      if (stream.bufferFrames != kMeasurePacketFrames) {
        gMeasureBufferRefused.store(1, std::memory_order_release);
        side.last = AUDCLNT_E_BUFFER_SIZE_ERROR;
        return false;
      }
      return true;
    default: return step(side, s, hr);
  }
}

StreamRequest requestOf(MeasureSide& side) {
  StreamRequest request;
  request.endpointId = side.endpointId;
  request.format = &side.format;
  request.duration = packetDuration(side.format.Format.nSamplesPerSec);  // 0: the device period
  request.onStep = measureStep;
  request.context = &side;
  return request;
}

// The set-up steps of either thread: COM to the capture or render service.
bool setUpStream(MeasureSide& side) { return openExclusiveStream(side, requestOf(side)); }

bool startStream(MeasureSide& side) {
  side.started = startExclusiveStream(side, requestOf(side));
  return side.started;
}

void stopStream(MeasureSide& side) {
  if (side.started) side.client->Stop();
  side.started = false;
}

void stampFirstPacket(std::int64_t& counter, int& ticks) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  counter = now.QuadPart;
  ticks = static_cast<int>(static_cast<std::uint32_t>(now.QuadPart));
}

// Why a side ended before its last packet, or null when it did not.
const char* endingText(const MeasureSide& side) {
  if (side.why) return side.why;
  if (FAILED(side.last)) return streamFailureText(side.render, !side.started, side.last);
  if (side.last == kPacketTimeoutResult) return side.render ? kRenderStalledText : kCaptureStalledText;
  return nullptr;
}

// Ending, whatever the path: release what was obtained, clear the running flag, then report a
// failure in the frame's title and note why the side ended early.
void endSide(MeasureSide& side, std::atomic<int>& runningFlag, const char* errorTitle) {
  publishLosses(side);
  const char* why = endingText(side);
  stopStream(side);
  releaseExclusiveStream(side);
  if (FAILED(side.last)) sErrorTitle.store(errorTitle, std::memory_order_release);
  const bool noted = why && sEnding.note(why, side.last);
  // A set-up that did not get ready ends the other side's wait once this side has said why; before
  // the flag is cleared, while the pair's events are still this run's.
  if (side.setUp->load(std::memory_order_acquire) != kSetUpReady) tellSetUp(*side.setUp, side.readyEvent, kSetUpFailed);
  runningFlag.store(0, std::memory_order_release);
  if (FAILED(side.last) || noted) sWake.post();
}

// ---- Streaming (nothing here allocates, converts or draws) ----------------------------------------

std::int64_t counterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// One packet's period in performance-counter ticks.
std::int64_t packetPeriodTicks(const MeasureSide& side) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart * kMeasurePacketFrames / static_cast<std::int64_t>(side.format.Format.nSamplesPerSec);
}

void captureLoop(MeasureSide& side) {
  auto* capture = static_cast<IAudioCaptureClient*>(side.service);
  const std::size_t packetBytes = static_cast<std::size_t>(kMeasurePacketFrames) * side.frameBytes;
  const std::int64_t periodTicks = packetPeriodTicks(side);
  beginCounting(side);
  for (int i = 0; i < kMeasureCapturePackets; ++i) {
    if (i == 0) stampFirstPacket(gCapturePerfCounter, gMeasureCaptureStartTicks);
    if (WaitForSingleObject(side.event, kMeasurePacketWaitMs) != WAIT_OBJECT_0) {
      side.last = kPacketTimeoutResult;
      return;
    }
    const std::int64_t wake = counterNow();
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    HRESULT hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
    side.last = hr;
    if (FAILED(hr)) return;
    if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) ++side.flaggedPackets;
    // The slot always receives 1,024 frames: what the packet holds of them, silence for the rest
    // (a short or empty packet is never read past its end; a silent one holds no data).
    unsigned char* slot = gRawCapture + static_cast<std::size_t>(i) * packetBytes;
    const std::size_t copied = data && !(flags & AUDCLNT_BUFFERFLAGS_SILENT)
                                   ? std::min<std::size_t>(frames, kMeasurePacketFrames) * side.frameBytes
                                   : 0;
    if (copied) std::memcpy(slot, data, copied);
    std::memset(slot + copied, 0, packetBytes - copied);
    // An event without a packet (AUDCLNT_S_BUFFER_EMPTY) has nothing to release.
    if (hr != AUDCLNT_S_BUFFER_EMPTY) {
      hr = capture->ReleaseBuffer(frames);
      side.last = hr;
      if (FAILED(hr)) return;
    }
    if (i >= 2) noteBlockWork(counterNow() - wake, periodTicks);
    gMeasureCapturePacketsDone.store(i + 1, std::memory_order_release);
  }
}

void renderLoop(MeasureSide& side) {
  auto* render = static_cast<IAudioRenderClient*>(side.service);
  const std::size_t packetBytes = static_cast<std::size_t>(kMeasurePacketFrames) * side.frameBytes;
  const std::size_t bufferBytes = static_cast<std::size_t>(side.bufferFrames) * side.frameBytes;
  const std::size_t copied = std::min(bufferBytes, packetBytes);
  const std::int64_t periodTicks = packetPeriodTicks(side);
  std::int64_t wake = 0;   // of the pass: from the last event to the next wait
  for (int i = 0; i < kMeasureRenderPackets; ++i) {
    if (i == 0) stampFirstPacket(gRenderPerfCounter, gMeasureRenderStartTicks);
    BYTE* data = nullptr;
    HRESULT hr = render->GetBuffer(side.bufferFrames, &data);
    side.last = hr;
    if (FAILED(hr)) return;
    // 1,024 frames of the stimulus; a larger buffer is filled up with silence.
    if (data) {
      std::memcpy(data, gMlsStimulus + static_cast<std::size_t>(i) * packetBytes, copied);
      std::memset(data + copied, 0, bufferBytes - copied);
    }
    hr = render->ReleaseBuffer(side.bufferFrames, 0);
    side.last = hr;
    if (FAILED(hr)) return;
    // A period the device took before the first packet was queued is the start, not a loss.
    if (i == 0) beginCounting(side);
    if (i >= 2) noteBlockWork(counterNow() - wake, periodTicks);
    if (WaitForSingleObject(side.event, kMeasurePacketWaitMs) != WAIT_OBJECT_0) {
      side.last = kPacketTimeoutResult;
      return;
    }
    wake = counterNow();
    gMeasureRenderPacketsDone.store(i + 1, std::memory_order_release);
  }
}

// ---- The two threads of a pair -------------------------------------------------------------------

DWORD captureThread(MeasurementPair pair) {
  const PairConfig config = configOf(pair);
  MeasureSide side{};
  beginSide(side, false);
  side.setUp = &sCaptureSetUp;
  side.readyEvent = config.startEvents[0];
  if (setUpStream(side)) {
    tellSetUp(sCaptureSetUp, side.readyEvent, kSetUpReady);
    // Without the render side's set-up the stream is never started (and no title is set).
    if (!awaitSetUp(config.startEvents[2], sRenderSetUp))
      side.why = "the render stream did not get ready";
    else if (startStream(side))
      captureLoop(side);
  }
  endSide(side, gAudioRunning, kCaptureErrorTitle);
  return kCaptureExitCode;
}

DWORD renderThread(MeasurementPair pair) {
  const PairConfig config = configOf(pair);
  if (!awaitSetUp(config.startEvents[0], sCaptureSetUp)) {
    tellSetUp(sRenderSetUp, config.startEvents[2], kSetUpFailed);
    gRenderRunning.store(0, std::memory_order_release);
    return kRenderGaveUpExitCode;
  }
  MeasureSide side{};
  beginSide(side, true);
  side.setUp = &sRenderSetUp;
  side.readyEvent = config.startEvents[2];
  if (setUpStream(side)) {
    tellSetUp(sRenderSetUp, side.readyEvent, kSetUpReady);
    if (startStream(side)) renderLoop(side);
  }
  endSide(side, gRenderRunning, kRenderErrorTitle);
  return kRenderExitCode;
}

// A new run takes back the error title of the last one: the frame shows its own title again, and
// this run's failure, if any, sets its title anew. Any other title is left as it is.
void withdrawErrorTitle() {
  if (!gFrameWindow) return;
  char shown[64] = {};
  GetWindowTextA(gFrameWindow, shown, sizeof shown);
  if (std::strcmp(shown, kCaptureErrorTitle) == 0 || std::strcmp(shown, kRenderErrorTitle) == 0)
    SetWindowTextA(gFrameWindow, gFrameTitle);
}

// Thread handles of each pair's last start (index: pair, then capture/render).
// Atomic: measurementThread may be asked from any thread while the dialog's thread spins.
std::atomic<HANDLE> sPairThreads[2][2] = {};
// Counts the progress texts last showed (-1: nothing drawn yet in this run).
int sCaptureProgressShown = -1;
int sRenderProgressShown = -1;

}  // namespace

DWORD WINAPI mlsCaptureThread(LPVOID) { return captureThread(MeasurementPair::Mls); }
DWORD WINAPI mlsRenderThread(LPVOID) { return renderThread(MeasurementPair::Mls); }
DWORD WINAPI roomEqCaptureThread(LPVOID) { return captureThread(MeasurementPair::RoomEq); }
DWORD WINAPI roomEqRenderThread(LPVOID) { return renderThread(MeasurementPair::RoomEq); }

HANDLE measurementThread(MeasurementPair pair, bool render) {
  return sPairThreads[pair == MeasurementPair::Mls ? 0 : 1][render ? 1 : 0].load(std::memory_order_acquire);
}

bool measurementThreadsRunning() {
  return gAudioRunning.load(std::memory_order_acquire) != 0 || gRenderRunning.load(std::memory_order_acquire) != 0;
}

bool startMeasurementThreads(MeasurementPair pair, LPVOID parameter, HANDLE threads[2]) {
  if (measurementThreadsRunning() || !gRawCapture || !gMlsStimulus) return false;
  const int p = pair == MeasurementPair::Mls ? 0 : 1;
  HANDLE* events = configOf(pair).startEvents;
  for (int k = 0; k < 3; ++k) {
    if (events[k]) CloseHandle(events[k]);
    events[k] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!events[k]) return false;
    SetSecurityInfo(events[k], SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr);
  }
  for (std::atomic<HANDLE>& h : sPairThreads[p])
    if (HANDLE old = h.exchange(nullptr)) CloseHandle(old);
  gMeasureCapturePacketsDone.store(0, std::memory_order_relaxed);
  gMeasureRenderPacketsDone.store(0, std::memory_order_relaxed);
  gMeasureBufferRefused.store(0, std::memory_order_relaxed);
  gLongestBlockTicks.store(0, std::memory_order_relaxed);
  gLateBlocks.store(0, std::memory_order_relaxed);
  for (std::atomic<int>* count : {&sFlaggedPackets, &sCapturePacketsLost, &sRenderPeriodsLost, &sDeviceXruns})
    count->store(0, std::memory_order_relaxed);
  sSetupTexts.clear();
  sErrorTitle.store(nullptr, std::memory_order_relaxed);
  withdrawErrorTitle();
  sEnding.report("measurement stopped");   // the last run's, should its wake-up have gone unread
  sEnding.clear();
  sStatusWindow = statusWindowOf(pair);
  sWake.aim(sStatusWindow ? sStatusWindow : gFrameWindow);
  sCaptureProgressShown = -1;
  sRenderProgressShown = -1;
  sCaptureSetUp.store(kSetUpPending, std::memory_order_relaxed);
  sRenderSetUp.store(kSetUpPending, std::memory_order_relaxed);

  gAudioRunning.store(1, std::memory_order_release);
  gRenderRunning.store(1, std::memory_order_release);
  const bool mls = pair == MeasurementPair::Mls;
  DWORD id = 0;
  sPairThreads[p][0] = CreateThread(nullptr, 0, mls ? mlsCaptureThread : roomEqCaptureThread, parameter, 0, &id);
  if (!sPairThreads[p][0].load()) {
    gAudioRunning.store(0, std::memory_order_release);
    gRenderRunning.store(0, std::memory_order_release);
    return false;
  }
  sPairThreads[p][1] = CreateThread(nullptr, 0, mls ? mlsRenderThread : roomEqRenderThread, parameter, 0, &id);
  if (!sPairThreads[p][1].load()) {
    tellSetUp(sRenderSetUp, events[2], kSetUpFailed);  // the capture thread ends at once
    gRenderRunning.store(0, std::memory_order_release);
  }
  if (threads) {
    threads[0] = sPairThreads[p][0];
    threads[1] = sPairThreads[p][1];
  }
  return sPairThreads[p][1].load() != nullptr;
}

void drawMeasurementProgress(MeasurementPair pair) {
  const HWND window = statusWindowOf(pair);
  if (!window) return;
  const int captured = gMeasureCapturePacketsDone.load(std::memory_order_acquire);
  const int rendered = gMeasureRenderPacketsDone.load(std::memory_order_acquire);
  if (captured == sCaptureProgressShown && rendered == sRenderProgressShown) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  char text[16];
  if (captured != sCaptureProgressShown && captured > 0) {
    std::snprintf(text, sizeof text, "C%d ", (captured - 1) * 100 / kCaptureProgressDivisor);
    TextOutA(dc, configOf(pair).captureProgressX, kProgressY, text, static_cast<int>(std::strlen(text)));
  }
  if (rendered != sRenderProgressShown && rendered > 0) {
    std::snprintf(text, sizeof text, "R%d ", (rendered - 1) * 100 / kRenderProgressDivisor);
    TextOutA(dc, kRenderProgressX, kProgressY, text, static_cast<int>(std::strlen(text)));
  }
  sCaptureProgressShown = captured;
  sRenderProgressShown = rendered;
  ReleaseDC(window, dc);
}

void waitForMeasurementThreads(MeasurementPair pair) {
  // This thread pumps no messages while it spins, so it shows the threads' texts itself.
  while (measurementThreadsRunning()) {
    drawMeasurementProgress(pair);
    showMeasurementTexts();
    std::this_thread::yield();
  }
  drawMeasurementProgress(pair);
  showMeasurementTexts();
}

bool measurementRunComplete() {
  return !measurementThreadsRunning() && gMeasureCapturePacketsDone.load(std::memory_order_acquire) == kMeasureCapturePackets &&
         gMeasureRenderPacketsDone.load(std::memory_order_acquire) == kMeasureRenderPackets &&
         gMeasureBufferRefused.load(std::memory_order_acquire) == 0;
}

int measurementLatencyMs() {
  const auto ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(gMeasureRenderStartTicks) -
                                               static_cast<std::uint32_t>(gMeasureCaptureStartTicks));
  return static_cast<int>(ticks * gMsPerTick);
}

int MeasurementLosses::periods() const { return std::max(flaggedPackets, capturePackets) + renderPeriods + deviceXruns; }

MeasurementLosses measurementLosses() {
  MeasurementLosses losses;
  losses.flaggedPackets = sFlaggedPackets.load(std::memory_order_acquire);
  losses.capturePackets = sCapturePacketsLost.load(std::memory_order_acquire);
  losses.renderPeriods = sRenderPeriodsLost.load(std::memory_order_acquire);
  losses.deviceXruns = sDeviceXruns.load(std::memory_order_acquire);
  return losses;
}

int reportMeasurementLosses(HWND owner, const char* subject) {
  const MeasurementLosses losses = measurementLosses();
  const int periods = losses.periods();
  if (periods == 0) return 0;
  const char* plural = periods == 1 ? "" : "s";
  platform::report(platform::ReportLevel::Normal,
                   "%s disturbed: %d period%s lost (capture %d after %d gap%s, render %d, card or server xruns %d); "
                   "measure again",
                   subject, periods, plural, losses.capturePackets, losses.flaggedPackets,
                   losses.flaggedPackets == 1 ? "" : "s", losses.renderPeriods, losses.deviceXruns);
  char text[160];
  std::snprintf(text, sizeof text, "%s disturbed: %d period%s lost (the machine was too busy); measure again", subject,
                periods, plural);
  MessageBoxA(owner, text, "OV Message", MB_OK | MB_ICONWARNING);
  return periods;
}
