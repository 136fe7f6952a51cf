// engineRenderThread: once per render period, the output block that the path's latency calls for
// (no queue) or the head of the output queue into the render buffer, with the D1 and queue
// read-outs.
#include <cstring>

#include "engine/endpoints.h"
#include "engine_internal.h"

namespace {

// The device frame at which the next frame written will be heard (the clock's position plus what
// is queued) and the frames queued, read so that no device period falls between the two.
HRESULT timeOfNextWrite(StreamSide& side, IAudioClock* clock, std::uint64_t* frame, UINT32* queued) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    UINT64 before = 0, after = 0;
    HRESULT hr = clock->GetPosition(&before, nullptr);
    if (SUCCEEDED(hr)) hr = side.client->GetCurrentPadding(queued);
    if (SUCCEEDED(hr)) hr = clock->GetPosition(&after, nullptr);
    if (FAILED(hr)) return hr;
    *frame = before + *queued;
    if (before == after) break;
  }
  return S_OK;
}

}  // namespace

DWORD WINAPI engineRenderThread(LPVOID) {
  enableDenormalFlush();
  if (!awaitSetUp(gCaptureReadyEvent, gCaptureSetUp)) {
    noteEngineOutputEnded(kCaptureNotReadyText, S_OK);
    gRenderSetUp.store(kSetUpFailed, std::memory_order_release);
    SetEvent(gRenderReadyEvent);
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
    gRenderSetUp.store(kSetUpReady, std::memory_order_release);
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
  // Without a queue the block to play is chosen by the device time at which it will be heard: the
  // stream's clock (which counts the periods the device played short) plus what is queued. A
  // stream without a clock counts what this thread wrote.
  IAudioClock* clock = nullptr;
  if (ready && queueBlocks <= 0 &&
      FAILED(side.client->GetService(IID_IAudioClock, reinterpret_cast<void**>(&clock))))
    clock = nullptr;
  std::uint64_t framesWritten = 0;
  for (int pass = 0; ready && pass < kEngineBlockLimit; ++pass) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    gRenderPerfCounter = now.QuadPart;
    const std::uint32_t blockEnd = static_cast<std::uint32_t>(gBlockEndPerfCounter.load(std::memory_order_acquire));
    const double d1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.QuadPart) - blockEnd) * gMsPerTick;
    gMeasuredLatencyMs = static_cast<float>(d1);

    std::uint64_t heardAt = framesWritten;   // device frame at which what is written now is heard
    UINT32 pending = 0;
    HRESULT hr = S_OK;
    if (clock) hr = timeOfNextWrite(side, clock, &heardAt, &pending);
    // A wake that finds a whole period still queued has nothing to write until the next one, as
    // one whose buffer is full: a write that came after the device had played its period short (an
    // underrun) is still queued when the next wake comes, and writing behind it would leave every
    // later block a period later than the path's latency.
    BYTE* data = nullptr;
    if (SUCCEEDED(hr))
      hr = pending >= side.bufferFrames ? AUDCLNT_E_BUFFER_TOO_LARGE : render->GetBuffer(side.bufferFrames, &data);
    if (hr != AUDCLNT_E_BUFFER_TOO_LARGE) {
      if (FAILED(hr)) {
        side.last = hr;
        why = streamFailureText(true, false, hr);
        break;
      }
      int queued = 0;
      if (queueBlocks <= 0) {
        copyOutputBlockFor(static_cast<std::int64_t>(heardAt / static_cast<std::uint64_t>(n)), data, blockBytes);
        // A device period that ended meanwhile with nothing to play (this thread came late) has
        // moved the time at which this write is heard on: the block for that time goes instead.
        std::uint64_t heardNow = heardAt;
        if (clock && SUCCEEDED(timeOfNextWrite(side, clock, &heardNow, &pending)) && heardNow != heardAt)
          copyOutputBlockFor(static_cast<std::int64_t>(heardNow / static_cast<std::uint64_t>(n)), data, blockBytes);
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
      framesWritten += side.bufferFrames;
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

  if (clock) clock->Release();
  if (why) noteEngineOutputEnded(why, side.last);
  // A set-up that failed ends the capture side's wait once the failure is noted.
  if (gRenderSetUp.load(std::memory_order_acquire) != kSetUpReady) {
    gRenderSetUp.store(kSetUpFailed, std::memory_order_release);
    SetEvent(gRenderReadyEvent);
  }
  if (side.client) side.client->Stop();
  gRenderThreadEnded.store(1, std::memory_order_release);
  closeStream(side, "RENDERING ERROR - RESTART");
  engineThreadEnded();
  return 0;
}
