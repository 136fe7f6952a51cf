// wavRenderThread: the file player's block clock. It opens the render endpoint in exclusive,
// event-driven mode, and once per block takes the next N frames of the song from memory into the
// input ports, hands the block to the engine's workers, measures the peaks for the meters, writes
// the read-outs and plays the output frames. It ends at the end of the song, on a click on another
// song, on a device that stops sending events, on a failure, or when the engine is stopped.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shared.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "player/file_player.h"
#include "player/meters.h"
#include "player/playlist.h"
#include "player/song_check.h"

std::atomic<unsigned char*> gSongData{nullptr};
int gSongDataSize = 0;
int gSolvedSampleRateIndex = -1;
std::atomic<std::uint64_t> gWavBlocksDone{0};

namespace {

std::atomic<int> sAlive{0};

constexpr WORD kRenderChannels[kOutputModeCount] = {8, 16, 10};
constexpr DWORD kRenderMasks[kOutputModeCount] = {0x63F, 0xFFFF, 0xFFFFFFFF};
constexpr DWORD kRates[kSampleRateCount] = {44100, 48000, 96000};
// N frames at the rate in 100-ns units; 0: the device's minimum period.
constexpr REFERENCE_TIME kDurations[kSampleRateCount][kBufferSizeCount] = {
    {116100, 232200, 464400, 0},
    {106667, 213334, 426667, 0},
    {0, 106667, 213334, 426667},
};

int outputModeIndex() { return gOutputMode >= 0 && gOutputMode < kOutputModeCount ? gOutputMode : 0; }
int rateIndex() {
  const int index = pr_file->settings.OV_Sampling;
  return index >= 0 && index < kSampleRateCount ? index : kRate48000;
}

WAVEFORMATEXTENSIBLE renderFormat() {
  WAVEFORMATEXTENSIBLE f{};
  const int mode = outputModeIndex();
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = kRenderChannels[mode];
  f.Format.nSamplesPerSec = kRates[rateIndex()];
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = static_cast<WORD>(f.Format.nChannels * 4);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * f.Format.nSamplesPerSec;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = 24;
  f.dwChannelMask = kRenderMasks[mode];
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

// What the thread obtained, released in reverse at its end.
struct RenderStream {
  bool comInitialised = false;
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  HANDLE event = nullptr;
  HANDLE mmcss = nullptr;
  UINT32 bufferFrames = 0;
};

// Set-up steps 1 to 8; false at the first failure.
bool openRenderStream(RenderStream& s, int n, int frameBytes) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  s.comInitialised = SUCCEEDED(hr);
  if (FAILED(hr)) return false;
  hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                        reinterpret_cast<void**>(&s.enumerator));
  if (FAILED(hr)) return false;
  // The identifier is copied: a later endpoint listing may publish another.
  wchar_t id[512] = {};
  if (const wchar_t* published = gRenderEndpointId.load(std::memory_order_acquire))
    std::wcsncpy(id, published, std::size(id) - 1);
  if (id[0] == 0 || FAILED(s.enumerator->GetDevice(id, &s.device))) return false;
  if (FAILED(s.device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s.client))))
    return false;

  REFERENCE_TIME minimumPeriod = 0;
  if (FAILED(s.client->GetDevicePeriod(nullptr, &minimumPeriod))) return false;
  const WAVEFORMATEXTENSIBLE format = renderFormat();
  if (FAILED(s.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &format.Format, nullptr))) return false;
  const int sizeIndex = OV_Buffer_Size >= 0 && OV_Buffer_Size < kBufferSizeCount ? OV_Buffer_Size : kBlock1024;
  REFERENCE_TIME duration = kDurations[rateIndex()][sizeIndex];
  if (duration == 0) duration = minimumPeriod;
  if (FAILED(s.client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                  &format.Format, nullptr)))
    return false;

  s.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (s.event == nullptr || FAILED(s.client->SetEventHandle(s.event))) return false;
  if (FAILED(s.client->GetBufferSize(&s.bufferFrames))) return false;
  // Every block is N frames: a stream whose buffer is any other size cannot be served.
  if (s.bufferFrames != static_cast<UINT32>(n)) return false;
  if (FAILED(s.client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&s.render)))) return false;

  // One block of silence ahead of the first computed block.
  std::memset(gOutputFrames, 0, static_cast<std::size_t>(n) * frameBytes);
  BYTE* data = nullptr;
  if (FAILED(s.render->GetBuffer(s.bufferFrames, &data))) return false;
  std::memcpy(data, gOutputFrames, static_cast<std::size_t>(n) * frameBytes);
  if (FAILED(s.render->ReleaseBuffer(s.bufferFrames, 0))) return false;

  DWORD taskIndex = 0;
  s.mmcss = AvSetMmThreadCharacteristicsA("Pro Audio", &taskIndex);
  if (s.mmcss == nullptr) return false;
  DwmEnableMMCSS(FALSE);
  return SUCCEEDED(s.client->Start());
}

void closeRenderStream(RenderStream& s) {
  if (s.event) CloseHandle(s.event);
  if (s.mmcss) AvRevertMmThreadCharacteristics(s.mmcss);
  if (s.enumerator) s.enumerator->Release();
  if (s.device) s.device->Release();
  if (s.client) s.client->Release();
  if (s.render) s.render->Release();
  if (s.comInitialised) CoUninitialize();
}

// "12.34" with whole ms and truncated hundredths.
void formatMs(char* out, std::size_t size, const char* prefix, double ms, const char* suffix) {
  const int whole = static_cast<int>(ms);
  const int hundredths = static_cast<int>(ms * 100.0) - 100 * whole;
  std::snprintf(out, size, "%s%d.%02d%s", prefix, whole, hundredths, suffix);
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

void readout(HWND dialog, int control, const char* text) {
  if (dialog) SetDlgItemTextA(dialog, control, text);
}

enum class Ending { Stopped, NextSong, Failure };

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

bool startWavRenderThread(HWND dialog) {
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

DWORD WINAPI wavRenderThread(LPVOID parameter) {
  HWND dialog = static_cast<HWND>(parameter);
  const int n = gBlockSize;
  const int frameBytes = outputSlots() * 4;
  const int blockBytes = wavBlockBytes();
  const bool wakeInputB = gInputMode == kInputs1To6;
  const unsigned char* song = gSongData.load(std::memory_order_acquire);
  const std::int64_t songBytes = song != nullptr ? gSongDataSize : 0;
  gWavBlocksDone.store(0, std::memory_order_relaxed);

  RenderStream stream;
  Ending ending = openRenderStream(stream, n, frameBytes) ? Ending::NextSong : Ending::Failure;

  std::int64_t position = 0;
  bool secondLt = false;
  char text[64];
  for (int block = 0; ending == Ending::NextSong && block < kEngineBlockLimit; ++block) {
    if (gAudioRunning.load(std::memory_order_acquire) == 0) {
      ending = Ending::Stopped;
      break;
    }
    if (gNewSongRequest.load(std::memory_order_acquire) == 1) break;
    const std::int64_t left = songBytes - position;
    if (left <= 0 || blockBytes <= 0) {
      // The song's last block is in the device buffer: the stream stops once it plays.
      if (block > 0) WaitForSingleObject(stream.event, kEngineWaitMs);
      break;
    }

    // The last block of a song is usually short: the rest of the block plays silence.
    const int take = left < blockBytes ? static_cast<int>(left) : blockBytes;
    std::memcpy(gCaptureBlock, song + position, static_cast<std::size_t>(take));
    if (take < blockBytes) std::memset(gCaptureBlock + take, 0, static_cast<std::size_t>(blockBytes - take));
    position += take;

    const double percent = static_cast<double>(position) * 100.0 / static_cast<double>(songBytes);
    const unsigned whole = static_cast<unsigned>(percent);
    const unsigned tenths = static_cast<unsigned>(percent * 10.0) - 10 * whole;
    std::snprintf(text, sizeof text, "Played=%u.%u%%", whole, tenths);
    readout(dialog, kPlayedReadout, text);

    wavBlockToInputPorts();
    drawInputMeter(gInputMeterWindow, gInputPeaks);
    if (!handOverBlock(wakeInputB)) break;   // a worker has ended
    outputPeaks(n);
    drawOutputMeter(gOutputMeterWindow, gOutputPeaks);

    std::snprintf(text, sizeof text, "Fr=%d", block);
    readout(dialog, kFrameReadout, text);
    std::int64_t blockEnd;
    const std::uint32_t end = counterLow(&blockEnd);
    gBlockEndPerfCounter.store(blockEnd, std::memory_order_release);
    const std::uint32_t lastWake = static_cast<std::uint32_t>(gRenderPerfCounter);
    formatMs(text, sizeof text, "Pt=", static_cast<std::int32_t>(end - lastWake) * gMsPerTick, "  ");
    readout(dialog, kPtReadout, text);

    if (WaitForSingleObject(stream.event, kEngineWaitMs) != WAIT_OBJECT_0) break;   // no more events

    std::int64_t wakeFull;
    const std::uint32_t wake = counterLow(&wakeFull);
    gRenderPerfCounter = wakeFull;
    BYTE* data = nullptr;
    if (FAILED(stream.render->GetBuffer(stream.bufferFrames, &data))) {
      ending = Ending::Failure;
      break;
    }
    std::memcpy(data, gOutputFrames, static_cast<std::size_t>(n) * frameBytes);
    if (FAILED(stream.render->ReleaseBuffer(stream.bufferFrames, 0))) {
      ending = Ending::Failure;
      break;
    }
    formatMs(text, sizeof text, "Lt=", static_cast<std::int32_t>(wake - lastWake) * gMsPerTick, "");
    readout(dialog, secondLt ? kSecondLtReadout : kFirstLtReadout, text);
    secondLt = !secondLt;
    gWavBlocksDone.fetch_add(1, std::memory_order_release);
  }

  if (stream.client) stream.client->Stop();
  std::free(gSongData.exchange(nullptr, std::memory_order_acq_rel));
  closeRenderStream(stream);
  releaseEngineWorkers();
  if (ending == Ending::Failure && dialog) SetWindowTextA(dialog, kRenderingErrorTitle);
  const bool next = gAudioRunning.load(std::memory_order_acquire) == 1;
  if (next && dialog) PostMessageA(dialog, kNextSongDueMessage, 0, 0);
  sAlive.fetch_sub(1, std::memory_order_acq_rel);
  return 0;
}
