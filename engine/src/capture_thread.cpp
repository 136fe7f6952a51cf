// engineCaptureThread: the block clock. Reads one capture packet per block into the input ports,
// with the pre-filter bass management and the input peaks, hands the block to the workers, lets
// the test tone replace it, passes it to the render side, and writes the timing read-outs.
#include <cstring>

#include "engine/endpoints.h"
#include "engine/test_tone.h"
#include "engine_internal.h"

namespace {

// Capture slot of each input port 1..8 (slot 3 feeds port 4, slot 4 port 5).
constexpr int kSlotPort[8] = {1, 3, 2, 4, 5, 6, 7, 8};
constexpr WORD kCaptureChannels[kInputModeCount] = {2, 12, 8, 12};
constexpr DWORD kCaptureMasks[kInputModeCount] = {0x3, 0xFFFFFFFF, 0x63F, 0xFFFFFFFF};

void setPort(int port, int j, float v) {
  float* a = inputPortBuffer(port);
  a[2 * j] = v;
  a[2 * j + 1] = 0.0f;
}
float port(int p, int j) { return inputPortBuffer(p)[2 * j]; }

// Step 5: the packet in gCaptureBlock into the time halves of the ports, with the input peaks.
// 16-bit capture is taken in every mode (each 16-bit sample times 256); so is the silent flag.
void writeInputPorts(int n, int channels, bool wide, bool silent) {
  for (float& p : gInputPeaks) p = 0.0f;
  int slots = gInputMode == kInputs1To2 ? 2 : gInputMode == kInputs1To6 ? 6 : 8;
  for (int p = 1; p <= kInputPorts; ++p)
    for (int j = 0; j < n; ++j) setPort(p, j, 0.0f);
  for (int s = 0; s < slots; ++s) {
    const int p = gInputMode == kInputs1To2 ? (s == 0 ? 1 : 3) : kSlotPort[s];
    float peak = 0.0f;
    for (int j = 0; j < n; ++j) {
      float v = 0.0f;
      if (!silent) {
        if (wide) {
          std::int32_t raw;
          std::memcpy(&raw, gCaptureBlock + (std::size_t{static_cast<unsigned>(j)} * channels + s) * 4, 4);
          v = static_cast<float>(raw / 256);
        } else {
          std::int16_t raw;
          std::memcpy(&raw, gCaptureBlock + (std::size_t{static_cast<unsigned>(j)} * channels + s) * 2, 2);
          v = static_cast<float>(raw * 256);
        }
      }
      setPort(p, j, v);
      if (v > peak) peak = v;
    }
    gInputPeaks[p - 1] = peak;
  }
  if (gInputMode != kInputs1To2)
    for (int j = 0; j < n; ++j) setPort(9, j, port(5, j));
}

// Step 6: "QLM Input" and "Summed L+R".
void bassManagement(int n) {
  const int config = pr_file->settings.systemConfiguration;
  if (gBassMode != kBassQlmInput && gBassMode != kBassSummedLR) return;
  const bool stereo = gInputMode == kInputs1To2;
  if (!stereo && config != kConfigQlm52 && config != kConfigQlm72 && config != kConfigQlm72Cabs) return;
  const bool seven = config == kConfigQlm72 || config == kConfigQlm72Cabs;
  for (int j = 0; j < n; ++j) {
    const float g = liveQlmGain();
    if (gBassMode == kBassSummedLR) {
      const float sum = g * (port(1, j) + port(3, j));
      setPort(5, j, sum);
      setPort(9, j, sum);
    } else if (stereo) {
      setPort(5, j, g * port(1, j));
      setPort(9, j, g * port(3, j));
    } else {
      float left = port(1, j) + port(2, j) + port(4, j);
      float right = port(3, j) + port(2, j) + port(6, j);
      if (seven) {
        left += port(7, j);
        right += port(8, j);
      }
      setPort(5, j, port(5, j) + g * left);
      setPort(9, j, port(9, j) + g * right);
    }
  }
}

void outputPeaks(int n) {
  for (float& p : gOutputPeaks) p = 0.0f;
  const int slots = gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8;
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < slots; ++k) {
      const float v = static_cast<float>(gOutputFrames[j * slots + k]);
      if (v > gOutputPeaks[k]) gOutputPeaks[k] = v;
    }
}

std::uint32_t performanceCounterLow(std::int64_t* full) {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  *full = c.QuadPart;
  return static_cast<std::uint32_t>(c.QuadPart);
}

std::uint32_t sPreviousBlockStart = 0;   // kept between blocks and runs

// Pt, Lt and Fr of the block, with the meters (published together, shown by the interface thread).
void readouts(std::uint32_t start, std::uint32_t end, int block) {
  const double pt = static_cast<std::int32_t>(end - start) * gMsPerTick;
  const double lt = static_cast<std::int32_t>(start - sPreviousBlockStart) * gMsPerTick;
  sPreviousBlockStart = start;
  if (block == 0) noteRunPlaying();
  publishBlockReadouts(pt, lt, block);
}

}  // namespace

WAVEFORMATEXTENSIBLE captureStreamFormat() {
  WAVEFORMATEXTENSIBLE f{};
  const int mode = gInputMode >= 0 && gInputMode < kInputModeCount ? gInputMode : 0;
  const bool wide = gCapture24Bit != 0;
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = kCaptureChannels[mode];
  f.Format.nSamplesPerSec = sampleRateOfProject();
  f.Format.wBitsPerSample = wide ? 32 : 16;
  f.Format.nBlockAlign = static_cast<WORD>(f.Format.nChannels * f.Format.wBitsPerSample / 8);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * f.Format.nSamplesPerSec;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = wide ? 24 : 16;
  f.dwChannelMask = wide ? kCaptureMasks[mode] : 0x3;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

DWORD WINAPI engineCaptureThread(LPVOID) {
  enableDenormalFlush();
  StreamSide side{};
  side.render = false;
  side.x = 2;
  if (const wchar_t* id = gCaptureEndpointId.load(std::memory_order_acquire))
    std::wcsncpy(side.endpointId, id, std::size(side.endpointId) - 1);
  const int n = gBlockSize;
  const WAVEFORMATEXTENSIBLE format = captureStreamFormat();
  const int channels = format.Format.nChannels;
  const bool wide = format.Format.wBitsPerSample == 32;
  const int queueBlocks = pr_file->settings.outputQueueBuffers;
  const int blockBytes = outputBlockBytes();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::int64_t periodTicks = frequency.QuadPart * n / static_cast<std::int64_t>(format.Format.nSamplesPerSec);

  // Why the thread ends the run, when it ends it by itself (static texts only).
  const char* why = nullptr;
  bool ready = openStream(side, format, static_cast<UINT32>(n));
  if (ready) noteOpenedPeriod(false, side.period);
  if (ready) {
    DWORD taskIndex = 0;
    side.mmcss = AvSetMmThreadCharacteristicsA("Pro Audio", &taskIndex);
    if (!side.mmcss) side.last = E_FAIL;
    ready = side.mmcss != nullptr;
  }
  if (ready) {
    DwmEnableMMCSS(FALSE);
    gCaptureSetUp.store(kSetUpReady, std::memory_order_release);
    SetEvent(gCaptureReadyEvent);
    // "Capture Timing" 1: the render stream is ready before this one starts; otherwise after.
    bool renderReady = true;
    if (pr_file->settings.captureTiming == 1) {
      renderReady = awaitSetUp(gRenderReadyEvent, gRenderSetUp);
      ready = renderReady && startStream(side);
    } else {
      ready = startStream(side);
      if (ready) ready = renderReady = awaitSetUp(gRenderReadyEvent, gRenderSetUp);
    }
    if (!renderReady) why = kRenderNotReadyText;
  }
  if (!ready && !why) why = streamFailureText(false, true, side.last);

  auto* capture = static_cast<IAudioCaptureClient*>(side.service);
  for (int block = 0; ready && block < kEngineBlockLimit;) {
    if (gAudioRunning.load(std::memory_order_acquire) == 0) break;
    // A packet may already wait (two ticks can share one wake-up of the auto-reset event).
    UINT32 pending = 0;
    HRESULT hr = capture->GetNextPacketSize(&pending);
    if (FAILED(hr)) {
      side.last = hr;
      why = streamFailureText(false, false, hr);
      break;
    }
    if (pending == 0 && WaitForSingleObject(side.event, kEngineWaitMs) != WAIT_OBJECT_0) {
      why = kCaptureStalledText;
      break;
    }

    // The block's work, measured from here (the wake) to its last act.
    std::uint32_t start = performanceCounterLow(&gCapturePerfCounter);
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 devicePosition = 0;
    hr = capture->GetBuffer(&data, &frames, &flags, &devicePosition, nullptr);
    if (FAILED(hr)) {
      side.last = hr;
      why = streamFailureText(false, false, hr);
      break;
    }
    if (frames == 0) continue;   // nothing arrived with this wake-up
    if (frames != static_cast<UINT32>(n)) {
      capture->ReleaseBuffer(frames);
      side.last = AUDCLNT_E_BUFFER_SIZE_ERROR;
      why = "a capture packet was not one block long";
      break;
    }
    const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    if (!silent) std::memcpy(gCaptureBlock, data, std::size_t{frames} * format.Format.nBlockAlign);
    hr = capture->ReleaseBuffer(frames);
    if (FAILED(hr)) {
      side.last = hr;
      why = streamFailureText(false, false, hr);
      break;
    }

    writeInputPorts(n, channels, wide, silent);
    bassManagement(n);

    const bool workersOk = handOverBlock(true);

    if (const int port = gTestTonePort.load(std::memory_order_relaxed); port >= 1 && port <= 17)
      generateTestTone(gTestToneFrequency.load(std::memory_order_relaxed), n);

    if (queueBlocks <= 0) {
      // A packet already waiting: this thread is behind its card (it was held back and is
      // catching up), which the render side must not take for a card whose clock is behind.
      UINT32 waiting = 0;
      const bool caughtUp = SUCCEEDED(capture->GetNextPacketSize(&waiting)) && waiting == 0;
      publishOutputBlock(blockBytes, static_cast<std::int64_t>(devicePosition / static_cast<UINT64>(n)), caughtUp);
      if (block == 0) SetEvent(gOutputPrimedEvent);
    } else if (gOutputFifoFill.load(std::memory_order_acquire) < 0) {
      why = kQueueRanDryText;
      break;
    } else if (!gRenderThreadEnded.load(std::memory_order_acquire)) {
      if (!appendOutputBlock(blockBytes)) {
        why = kQueueOverflowText;
        break;
      }
      if (block == queueBlocks + 1) SetEvent(gOutputPrimedEvent);
    }

    outputPeaks(n);

    std::int64_t endFull;
    const std::uint32_t end = performanceCounterLow(&endFull);
    gBlockEndPerfCounter.store(endFull, std::memory_order_release);
    readouts(start, end, block);
    if (block >= 2) {   // the first two blocks fault in the pages of the buffers
      LARGE_INTEGER done;
      QueryPerformanceCounter(&done);
      noteBlockWork(done.QuadPart - gCapturePerfCounter, periodTicks);
    }
    gCaptureBlocksDone.fetch_add(1, std::memory_order_release);
    if (!workersOk) {
      why = kWorkerEndedText;
      break;
    }
    if (++block == kEngineBlockLimit) why = kBlockLimitText;
  }

  endEngineRun(why, side.last);
  // A set-up that failed ends the render side's wait (the run has ended: it says nothing more).
  if (gCaptureSetUp.load(std::memory_order_acquire) != kSetUpReady) {
    gCaptureSetUp.store(kSetUpFailed, std::memory_order_release);
    SetEvent(gCaptureReadyEvent);
  }
  if (side.client) side.client->Stop();
  releaseEngineWorkers();
  closeStream(side, "CAPTURING ERROR - RESTART");
  engineThreadEnded();
  return 0;
}
