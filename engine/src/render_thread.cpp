// engineRenderThread: once per render period, the newest output block (no queue) or the head of
// the output queue into the render buffer, with the D1 and queue read-outs.
#include <cstring>

#include "engine/endpoints.h"
#include "engine_internal.h"

DWORD WINAPI engineRenderThread(LPVOID) {
  enableDenormalFlush();
  if (WaitForSingleObject(gCaptureReadyEvent, kEngineWaitMs) != WAIT_OBJECT_0) {
    noteEngineOutputEnded(kCaptureNotReadyText, S_OK);
    gRenderThreadEnded.store(1, std::memory_order_release);
    engineThreadEnded();
    return 0;
  }
  StreamSide side{};
  side.render = true;
  side.x = 300;
  if (const wchar_t* id = gRenderEndpointId.load(std::memory_order_acquire))
    std::wcsncpy(side.endpointId, id, std::size(side.endpointId) - 1);
  const int n = gBlockSize;
  const int queueBlocks = pr_file->settings.outputQueueBuffers;
  const int blockBytes = outputBlockBytes();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::int64_t periodTicks = frequency.QuadPart * n / static_cast<std::int64_t>(sampleRateOfProject());

  // Why the thread ends by itself (static texts only); the queue running dry ends the whole run.
  const char* why = nullptr;
  bool ready = openStream(side, renderStreamFormat(), static_cast<UINT32>(n));
  if (ready) noteOpenedPeriod(true, side.period);
  if (ready) {
    DWORD taskIndex = 0;
    side.mmcss = AvSetMmThreadCharacteristicsA("Pro Audio", &taskIndex);
    if (!side.mmcss) side.last = E_FAIL;
    ready = side.mmcss != nullptr;
  }
  if (ready) {
    SetEvent(gRenderReadyEvent);
    // "Render Timing" 1: the first output block is ready before the stream starts; otherwise after.
    bool primed = true;
    if (pr_file->settings.renderTiming == 1) {
      primed = WaitForSingleObject(gOutputPrimedEvent, kEngineWaitMs) == WAIT_OBJECT_0;
      ready = primed && startStream(side);
    } else {
      ready = startStream(side);
      if (ready) ready = primed = WaitForSingleObject(gOutputPrimedEvent, kEngineWaitMs) == WAIT_OBJECT_0;
    }
    if (!primed) why = kFirstBlockMissingText;
  }
  if (!ready && !why) why = streamFailureText(true, true, side.last);

  auto* render = static_cast<IAudioRenderClient*>(side.service);
  for (int pass = 0; ready && pass < kEngineBlockLimit; ++pass) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    gRenderPerfCounter = now.QuadPart;
    const std::uint32_t blockEnd = static_cast<std::uint32_t>(gBlockEndPerfCounter.load(std::memory_order_acquire));
    const double d1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.QuadPart) - blockEnd) * gMsPerTick;
    gMeasuredLatencyMs = static_cast<float>(d1);

    BYTE* data = nullptr;
    HRESULT hr = render->GetBuffer(side.bufferFrames, &data);
    // A wake that finds the buffer still full has nothing to write until the next one: a period
    // the device played short (an underrun) wakes the thread without freeing a block.
    if (hr != AUDCLNT_E_BUFFER_TOO_LARGE) {
      if (FAILED(hr)) {
        side.last = hr;
        why = streamFailureText(true, false, hr);
        break;
      }
      int queued = 0;
      if (queueBlocks <= 0) {
        copyNewestOutputBlock(data, blockBytes);
      } else {
        queued = takeOutputBlock(data, blockBytes);
        if (queued < 0) {
          endEngineRun(kQueueRanDryText, S_OK);
          break;
        }
      }
      hr = render->ReleaseBuffer(side.bufferFrames, 0);
      if (FAILED(hr)) {
        side.last = hr;
        why = streamFailureText(true, false, hr);
        break;
      }
      publishRenderReadouts(pass, d1, queued);
      if (pass >= 2) {
        LARGE_INTEGER done;
        QueryPerformanceCounter(&done);
        noteBlockWork(done.QuadPart - now.QuadPart, periodTicks);
      }
      gRenderPassesDone.fetch_add(1, std::memory_order_release);
    }

    if (gAudioRunning.load(std::memory_order_acquire) == 0) break;
    if (WaitForSingleObject(side.event, kEngineWaitMs) != WAIT_OBJECT_0) {
      why = kRenderStalledText;
      break;
    }
    if (pass + 1 == kEngineBlockLimit) why = kBlockLimitText;
  }

  if (why) noteEngineOutputEnded(why, side.last);
  if (side.client) side.client->Stop();
  gRenderThreadEnded.store(1, std::memory_order_release);
  closeStream(side, "RENDERING ERROR - RESTART");
  engineThreadEnded();
  return 0;
}
