// wavRenderThread: the file player's block clock. It opens the render endpoint in exclusive,
// event-driven mode, and once per block takes the next N frames of the song from memory into the
// input ports, hands the block to the engine's workers, measures the peaks for the meters, writes
// the read-outs and plays the output frames. It ends at the end of the song, on a click on another
// song, on a device that stops sending events, on a failure, or when the engine is stopped.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shared.h"
#include "engine/audio_readouts.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "engine/exclusive_stream.h"
#include "platform/run_mode.h"
#include "player/file_player.h"
#include "player/meters.h"
#include "player/playlist.h"
#include "player/song_check.h"

std::atomic<unsigned char*> gSongData{nullptr};
std::int64_t gSongDataSize = 0;
int gSolvedSampleRateIndex = -1;
std::atomic<std::uint64_t> gWavBlocksDone{0};

namespace {

std::atomic<int> sAlive{0};

int rateIndex() {
  const int index = pr_file->settings.OV_Sampling;
  return index >= 0 && index < kSampleRateCount ? index : kRate48000;
}

// What the thread obtained, released at its end.
struct RenderStream : ExclusiveStream {
  HANDLE mmcss = nullptr;
  HRESULT last = S_OK;   // the last call that failed
  IAudioRenderClient* renderClient() const { return static_cast<IAudioRenderClient*>(service); }
};

// The set-up steps, a block of silence ahead of the first computed block, MMCSS and the start;
// false at the first failure.
bool openRenderStream(RenderStream& s, int n, int frameBytes) {
  // The identifier is copied: a later endpoint listing may publish another.
  wchar_t id[512] = {};
  if (const wchar_t* published = gRenderEndpointId.load(std::memory_order_acquire))
    std::wcsncpy(id, published, std::size(id) - 1);
  const WAVEFORMATEXTENSIBLE format = renderStreamFormat();
  const int sizeIndex = OV_Buffer_Size >= 0 && OV_Buffer_Size < kBufferSizeCount ? OV_Buffer_Size : kBlock1024;
  StreamRequest request;
  request.endpointId = id;
  request.format = &format;
  request.duration = blockDuration(rateIndex(), sizeIndex);
  request.expectFrames = static_cast<UINT32>(n);  // every block is N frames
  request.onStep = [](void* context, const ExclusiveStream&, StreamStep, HRESULT hr) {
    if (FAILED(hr)) static_cast<RenderStream*>(context)->last = hr;
    return SUCCEEDED(hr);
  };
  request.context = &s;
  s.render = true;
  if (!openExclusiveStream(s, request)) return false;

  std::memset(gOutputFrames, 0, static_cast<std::size_t>(n) * frameBytes);
  BYTE* data = nullptr;
  HRESULT hr = s.renderClient()->GetBuffer(s.bufferFrames, &data);
  if (SUCCEEDED(hr)) {
    std::memcpy(data, gOutputFrames, static_cast<std::size_t>(n) * frameBytes);
    hr = s.renderClient()->ReleaseBuffer(s.bufferFrames, 0);
  }
  if (FAILED(hr)) {
    s.last = hr;
    return false;
  }

  DWORD taskIndex = 0;
  s.mmcss = AvSetMmThreadCharacteristicsA("Pro Audio", &taskIndex);
  if (s.mmcss == nullptr) return false;
  DwmEnableMMCSS(FALSE);
  return startExclusiveStream(s, request);
}

void closeRenderStream(RenderStream& s) {
  if (s.mmcss) AvRevertMmThreadCharacteristics(s.mmcss);
  releaseExclusiveStream(s);
}

std::uint32_t counterLow(std::int64_t* full) {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  *full = c.QuadPart;
  return static_cast<std::uint32_t>(c.QuadPart);
}


float sample16(const unsigned char* at) {
  std::int16_t raw;
  std::memcpy(&raw, at, 2);
  return static_cast<float>(raw * 256);
}
float sample24(const unsigned char* at) {
  const std::int32_t raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) << 8 |
                                                     static_cast<std::uint32_t>(at[1]) << 16 |
                                                     static_cast<std::uint32_t>(at[2]) << 24);
  return static_cast<float>(raw >> 8);
}

int outputSlots() { return gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8; }

void outputPeaks(int n) {
  for (float& p : gOutputPeaks) p = 0.0f;
  const int slots = outputSlots();
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < slots; ++k) {
      const float v = static_cast<float>(gOutputFrames[j * slots + k]);
      if (v > gOutputPeaks[k]) gOutputPeaks[k] = v;
    }
}

enum class Ending { Stopped, NextSong, Failure };

constexpr int kRenderBuffersAtMost = 3;   // blocks an exclusive event-driven stream can hold, and one

// ---- Read-outs: stored by the render thread, shown by the user-interface thread ----------------

enum Readout { kPlayed, kFrame, kPt, kFirstLt, kSecondLt, kClips, kReadoutCount };
constexpr int kControls[kReadoutCount] = {kPlayedReadout, kFrameReadout,    kPtReadout,
                                          kFirstLtReadout, kSecondLtReadout, kClipReadout};

void showWavReadouts();

HWND sDialog = nullptr;   // the file player the thread of this run shows in; set by the starter
ReadoutValue sValues[kReadoutCount];
MeterLevels sMeters;
std::atomic<int> sEnding{0};   // 1: the next-song timer is due; 2: the error title
EndingNote sSongEnding;        // "song stopped: ..."
std::atomic<int> sSongPlaying{0};   // the first block reached the device; its line is unsaid
char sSongTitle[256] = "";          // the song of this run, for "song started: <title>"
// What the song's stream lost from its start to the song's end: the counts at both ends, stored
// by the render thread as it leaves its loop; `sLossesNoted` set once both are stored.
std::atomic<std::uint64_t> sLossesAt[2][3] = {};
std::atomic<int> sLossesNoted{0};
ReadoutWake sWake(showWavReadouts);
std::uint32_t sShown[kReadoutCount] = {};
std::uint32_t sMetersShown = 0;

void formatReadout(int r, double v, char* text, int size) {
  const auto length = static_cast<std::size_t>(size);
  switch (r) {
    case kPlayed: {
      const unsigned whole = static_cast<unsigned>(v);
      const unsigned tenths = static_cast<unsigned>(v * 10.0) - 10 * whole;
      std::snprintf(text, length, "Played=%u.%u%%", whole, tenths);
      break;
    }
    case kFrame: std::snprintf(text, length, "Fr=%d", static_cast<int>(v)); break;
    case kPt: formatMs(text, size, "Pt=", v, "  "); break;
    case kFirstLt:
    case kSecondLt: formatMs(text, size, "Lt=", v, ""); break;
    default: std::snprintf(text, length, "Clip=%.0f", v); break;
  }
}

void storeLosses(int end, const platform::AudioLosses& at) {
  sLossesAt[end][0].store(at.capturePackets, std::memory_order_relaxed);
  sLossesAt[end][1].store(at.renderPeriods, std::memory_order_relaxed);
  sLossesAt[end][2].store(at.deviceXruns, std::memory_order_relaxed);
}

platform::AudioLosses loadLosses(int end) {
  platform::AudioLosses at;
  at.capturePackets = sLossesAt[end][0].load(std::memory_order_relaxed);
  at.renderPeriods = sLossesAt[end][1].load(std::memory_order_relaxed);
  at.deviceXruns = sLossesAt[end][2].load(std::memory_order_relaxed);
  return at;
}

// "song lost 6 periods (render periods played short 6): <title>", once, when the song that ended
// lost any.
void saySongLosses() {
  if (!sLossesNoted.exchange(0, std::memory_order_acq_rel)) return;
  char parts[200];
  const std::uint64_t total = describeLosses(loadLosses(0), loadLosses(1), 0, parts, static_cast<int>(sizeof parts));
  if (total == 0) return;
  platform::report(platform::ReportLevel::Normal, "song lost %llu period%s (%s): %s",
                   static_cast<unsigned long long>(total), total == 1 ? "" : "s", parts, sSongTitle);
}

// "song started" once the song's first block is in the device; what it lost and why it stopped
// after it.
void reportSongLines() {
  if (sSongPlaying.exchange(0, std::memory_order_acq_rel))
    platform::report(platform::ReportLevel::Normal, "song started: %s", sSongTitle);
  saySongLosses();
  sSongEnding.report("song stopped");
}

void showWavReadouts() {
  char text[64];
  for (int r = 0; r < kReadoutCount; ++r) {
    double v = 0.0;
    if (!sValues[r].take(sShown[r], v) || !sDialog) continue;
    formatReadout(r, v, text, sizeof text);
    SetDlgItemTextA(sDialog, kControls[r], text);
  }
  float input[kInputMeterBars], output[kOutputMeterBars];
  if (sMeters.take(sMetersShown, input, output)) {
    drawInputMeter(gInputMeterWindow, input);
    drawOutputMeter(gOutputMeterWindow, output);
  }
  reportSongLines();
  const int ending = sEnding.exchange(0, std::memory_order_acq_rel);
  if (ending & 2 && sDialog) SetWindowTextA(sDialog, kRenderingErrorTitle);
  if (ending & 1 && sDialog) SetTimer(sDialog, kNextSongTimer, kNextSongDelayMs, nullptr);
}

}  // namespace

int wavBlockBytes() {
  const int n = gBlockSize;
  if (gSong24Bit == 0) return 4 * n;
  if (gInputMode == kInputs1To2) return 6 * n;
  if (gInputMode == kInputs1To6) return 18 * n;
  return 0;
}

void wavBlockToInputPorts() {
  const int n = gBlockSize;
  const bool six = gSong24Bit != 0 && gInputMode == kInputs1To6;
  const bool wide = gSong24Bit != 0;
  const int frameBytes = six ? 18 : wide ? 6 : 4;
  const int config = pr_file->settings.systemConfiguration;
  const bool bassSums = (gBassMode == kBassQlmInput || gBassMode == kBassSummedLR) &&
                        (!six || config == kConfigQlm52 || config == kConfigQlm72 || config == kConfigQlm72Cabs);
  float* ports[kInputPorts + 1] = {};
  for (int p = 1; p <= kInputPorts; ++p) ports[p] = inputPortBuffer(p);
  for (float& p : gInputPeaks) p = 0.0f;
  for (int j = 0; j < n; ++j) {
    const unsigned char* frame = gCaptureBlock + static_cast<std::size_t>(j) * frameBytes;
    float v[10] = {};   // ports 1..9 by number
    if (six) {
      float ch[6];
      for (int c = 0; c < 6; ++c) ch[c] = sample24(frame + 3 * c);
      v[1] = ch[0];
      v[2] = ch[2];
      v[3] = ch[1];
      v[4] = ch[4];
      v[5] = ch[3];
      v[6] = ch[5];
      v[9] = v[5];
      if (ch[0] > gInputPeaks[0]) gInputPeaks[0] = ch[0];
      if (ch[2] > gInputPeaks[1]) gInputPeaks[1] = ch[2];
      const float centre = ch[1] < 0.0f ? -ch[1] : ch[1];   // this one peak takes the magnitude
      if (centre > gInputPeaks[2]) gInputPeaks[2] = centre;
      if (ch[4] > gInputPeaks[3]) gInputPeaks[3] = ch[4];
      if (ch[3] > gInputPeaks[4]) gInputPeaks[4] = ch[3];
      if (ch[5] > gInputPeaks[5]) gInputPeaks[5] = ch[5];
    } else {
      v[1] = wide ? sample24(frame) : sample16(frame);
      v[3] = wide ? sample24(frame + 3) : sample16(frame + 2);
      if (v[1] > gInputPeaks[0]) gInputPeaks[0] = v[1];
      if (v[3] > gInputPeaks[2]) gInputPeaks[2] = v[3];
    }
    if (bassSums) {
      const float g = liveQlmGain();
      if (gBassMode == kBassSummedLR) {
        v[5] = v[9] = g * (v[1] + v[3]);
      } else if (!six) {
        v[5] = g * v[1];
        v[9] = g * v[3];
      } else {
        const float left = v[1] + v[2] + v[4] + v[7];
        const float right = v[3] + v[2] + v[6] + v[8];
        v[5] = g * left + v[5];
        v[9] = g * right + v[9];
      }
    }
    // Real parts the samples, imaginary parts 0.
    for (int p = 1; p <= kInputPorts; ++p) {
      ports[p][2 * j] = v[p];
      ports[p][2 * j + 1] = 0.0f;
    }
  }
}

bool startWavRenderThread(HWND dialog, const char* songTitle) {
  reportSongLines();   // the last song's, should its wake-up have gone unread
  sDialog = dialog;
  sEnding.store(0, std::memory_order_relaxed);
  sSongEnding.clear();
  sLossesNoted.store(0, std::memory_order_relaxed);
  std::snprintf(sSongTitle, sizeof sSongTitle, "%s", songTitle != nullptr ? songTitle : "");
  sWake.aim(dialog);
  sAlive.fetch_add(1, std::memory_order_acq_rel);
  HANDLE thread = CreateThread(nullptr, 0, wavRenderThread, dialog, 0, nullptr);
  if (thread == nullptr) {
    sAlive.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
  CloseHandle(thread);   // nothing waits on it; the thread runs on
  return true;
}

int wavRenderThreadAlive() { return sAlive.load(std::memory_order_acquire); }

DWORD WINAPI wavRenderThread(LPVOID) {
  enableDenormalFlush();
  const int n = gBlockSize;
  const int frameBytes = outputSlots() * 4;
  const int blockBytes = wavBlockBytes();
  const bool wakeInputB = gInputMode == kInputs1To6;
  const unsigned char* song = gSongData.load(std::memory_order_acquire);
  const std::int64_t songBytes = song != nullptr ? gSongDataSize : 0;
  gWavBlocksDone.store(0, std::memory_order_relaxed);

  RenderStream stream;
  Ending ending = openRenderStream(stream, n, frameBytes) ? Ending::NextSong : Ending::Failure;
  // Why the song ends before its end, by the thread's own doing (static texts only).
  const char* why = ending == Ending::Failure ? "the render stream could not be opened" : nullptr;
  // What the card or the server loses from here on is lost from the song.
  const bool streaming = ending == Ending::NextSong;
  if (streaming) storeLosses(0, platform::audioLosses());

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::int64_t periodTicks = frequency.QuadPart * n / static_cast<std::int64_t>(sampleRateOfProject());
  std::int64_t position = 0;
  bool secondLt = false;
  std::int64_t wakeFull = 0;   // the last wake of the render stream: a block's work starts there
  for (int block = 0; ending == Ending::NextSong && block < kEngineBlockLimit; ++block) {
    if (gAudioRunning.load(std::memory_order_acquire) == 0) {
      ending = Ending::Stopped;
      break;
    }
    if (gNewSongRequest.load(std::memory_order_acquire) == 1) break;
    const std::int64_t left = songBytes - position;
    if (left <= 0 || blockBytes <= 0) {
      // The song's last blocks are in the device buffer: the stream stops once they have played.
      // After a hold there can be two (the device's event came while the thread was held, so it
      // wrote the next block at once, a period early).
      for (int waits = 0; block > 0 && waits < kRenderBuffersAtMost; ++waits) {
        UINT32 queued = 0;
        if (FAILED(stream.client->GetCurrentPadding(&queued)) || queued == 0) break;
        if (WaitForSingleObject(stream.event, kEngineWaitMs) != WAIT_OBJECT_0) break;
      }
      break;
    }

    // The last block of a song is usually short: the rest of the block plays silence.
    const int take = left < blockBytes ? static_cast<int>(left) : blockBytes;
    std::memcpy(gCaptureBlock, song + position, static_cast<std::size_t>(take));
    if (take < blockBytes) std::memset(gCaptureBlock + take, 0, static_cast<std::size_t>(blockBytes - take));
    position += take;

    sValues[kPlayed].publish(static_cast<double>(position) * 100.0 / static_cast<double>(songBytes));

    wavBlockToInputPorts();
    if (!handOverBlock(wakeInputB)) {
      why = "an engine worker ended";
      break;
    }
    outputPeaks(n);
    sMeters.publish(gInputPeaks, gOutputPeaks);

    sValues[kFrame].publish(block);
    std::int64_t blockEnd;
    const std::uint32_t end = counterLow(&blockEnd);
    gBlockEndPerfCounter.store(blockEnd, std::memory_order_release);
    const std::uint32_t lastWake = static_cast<std::uint32_t>(gRenderPerfCounter);
    sValues[kPt].publish(static_cast<std::int32_t>(end - lastWake) * gMsPerTick);
    sValues[kClips].publish(static_cast<double>(gClippedSamples.load(std::memory_order_relaxed)));
    sWake.post();
    if (block >= 2) {   // from the block after the second wake: the copy, this block, its read-outs
      std::int64_t done;
      counterLow(&done);
      noteBlockWork(done - wakeFull, periodTicks);
    }

    if (WaitForSingleObject(stream.event, kEngineWaitMs) != WAIT_OBJECT_0) {   // no more events
      why = kRenderStalledText;
      break;
    }

    const std::uint32_t wake = counterLow(&wakeFull);
    gRenderPerfCounter = wakeFull;
    BYTE* data = nullptr;
    HRESULT hr = stream.renderClient()->GetBuffer(stream.bufferFrames, &data);
    if (SUCCEEDED(hr)) {
      std::memcpy(data, gOutputFrames, static_cast<std::size_t>(n) * frameBytes);
      hr = stream.renderClient()->ReleaseBuffer(stream.bufferFrames, 0);
    }
    if (FAILED(hr)) {
      ending = Ending::Failure;
      stream.last = hr;
      why = streamFailureText(true, false, hr);
      break;
    }
    sValues[secondLt ? kSecondLt : kFirstLt].publish(static_cast<std::int32_t>(wake - lastWake) * gMsPerTick);
    if (block == 0) sSongPlaying.store(1, std::memory_order_release);
    sWake.post();
    secondLt = !secondLt;
    gWavBlocksDone.fetch_add(1, std::memory_order_release);
  }

  // Counted before the stream stops: the periods after the song's last block are not the song's.
  if (streaming) {
    storeLosses(1, platform::audioLosses());
    sLossesNoted.store(1, std::memory_order_release);
  }
  if (stream.client) stream.client->Stop();
  std::free(gSongData.exchange(nullptr, std::memory_order_acq_rel));
  closeRenderStream(stream);
  releaseEngineWorkers();
  const bool next = gAudioRunning.load(std::memory_order_acquire) == 1;
  if (why && next) sSongEnding.note(why, stream.last);
  const int endingFlags = (ending == Ending::Failure ? 2 : 0) | (next ? 1 : 0);
  if (endingFlags) sEnding.fetch_or(endingFlags, std::memory_order_acq_rel);
  if (endingFlags || streaming) sWake.post();
  sAlive.fetch_sub(1, std::memory_order_acq_rel);
  return 0;
}
