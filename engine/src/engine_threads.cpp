// The engine's shared words, the starter, the four workers and the feeder's hand-over.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/preferences.h"
#include "engine/endpoints.h"
#include "engine/test_tone.h"
#include "platform/run_mode.h"
#include "engine_internal.h"

HANDLE gInputThreadAEvent = nullptr;
HANDLE gInputThreadBEvent = nullptr;
HANDLE gOutputThreadAEvent = nullptr;
HANDLE gOutputThreadBEvent = nullptr;
HANDLE gCaptureReadyEvent = nullptr;
HANDLE gRenderReadyEvent = nullptr;
HANDLE gOutputPrimedEvent = nullptr;
std::atomic<int> gInputThreadABusy{0};
std::atomic<int> gInputThreadBBusy{0};
std::atomic<int> gOutputThreadABusy{0};
std::atomic<int> gOutputThreadBBusy{0};

unsigned char* gCaptureBlock = nullptr;
std::int32_t* gOutputFrames = nullptr;
unsigned char* gOutputFifo = nullptr;
std::atomic<int> gOutputFifoFill{0};

float gInputPeaks[8] = {};
float gOutputPeaks[16] = {};
std::int64_t gCapturePerfCounter = 0;
std::atomic<std::int64_t> gBlockEndPerfCounter{0};
std::int64_t gRenderPerfCounter = 0;
float gMeasuredLatencyMs = 0.0f;
MeterDrawFunction gInputMeterDraw = nullptr;
MeterDrawFunction gOutputMeterDraw = nullptr;
HWND gInputMeterWindow = nullptr;
HWND gOutputMeterWindow = nullptr;

std::atomic<float> gMasterGain{1.0f};
std::atomic<float> gOutputTrims[16] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                       1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
int gQlmSourcePorts[2] = {1, 2};
int gSubPorts[2] = {3, 4};

std::atomic<std::uint64_t> gCaptureBlocksDone{0};
std::atomic<std::uint64_t> gRenderPassesDone{0};
std::atomic<std::int64_t> gLongestBlockTicks{0};
std::atomic<std::uint64_t> gLateBlocks{0};
std::atomic<std::uint64_t> gClippedSamples{0};

std::atomic<int> gCaptureSetUp{kSetUpPending};
std::atomic<int> gRenderSetUp{kSetUpPending};

namespace {

std::atomic<int> sThreadsAlive{0};

// One worker: its wake event and busy flag; `ended` once its thread has returned.
struct Worker {
  HANDLE* event;
  std::atomic<int>* busy;
  std::atomic<int> ended;
  std::atomic<int> arrived;   // about to wait for its first block
};
Worker sWorkers[4] = {{&gOutputThreadAEvent, &gOutputThreadABusy, {1}, {0}},
                      {&gOutputThreadBEvent, &gOutputThreadBBusy, {1}, {0}},
                      {&gInputThreadAEvent, &gInputThreadABusy, {1}, {0}},
                      {&gInputThreadBEvent, &gInputThreadBBusy, {1}, {0}}};
// Signalled by a worker each time it clears its busy flag or ends; the feeder blocks on it.
HANDLE sStageDoneEvent = nullptr;
enum { kOutputA, kOutputB, kInputA, kInputB };

// Handles of the last run, closed when the next run starts (every thread of it has ended).
HANDLE sRunHandles[24];
int sRunHandleCount = 0;

void keepHandle(HANDLE h) {
  if (h && sRunHandleCount < static_cast<int>(std::size(sRunHandles))) sRunHandles[sRunHandleCount++] = h;
}

void closeRunHandles() {
  for (int i = 0; i < sRunHandleCount; ++i) CloseHandle(sRunHandles[i]);
  sRunHandleCount = 0;
}

HANDLE makeEvent() {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (e) SetSecurityInfo(e, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr);
  keepHandle(e);
  return e;
}

bool startThread(LPTHREAD_START_ROUTINE entry, HWND dialog, int priority) {
  sThreadsAlive.fetch_add(1, std::memory_order_acq_rel);
  HANDLE t = CreateThread(nullptr, 0, entry, dialog, 0, nullptr);
  if (!t) {
    sThreadsAlive.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  if (priority != THREAD_PRIORITY_NORMAL) SetThreadPriority(t, priority);
  keepHandle(t);
  return true;
}

// The worker loop of every worker: it waits for its blocks while the engine runs, and ends when it
// is woken to end or its wait runs out once the engine has stopped.
DWORD workerLoop(Worker& w, void (*block)(bool), bool threadB) {
  enableDenormalFlush();
  w.arrived.store(1, std::memory_order_release);
  for (int blocks = 0; blocks < kEngineBlockLimit; ++blocks) {
    // A wait that runs out ends the worker once the feeder has stopped. While it runs, the next
    // block is on its way: a capture stream that paused for most of the feeder's own wait (which
    // began after this one) and delivers again must find its workers there.
    DWORD r;
    while ((r = WaitForSingleObject(*w.event, kEngineWaitMs)) == WAIT_TIMEOUT &&
           gAudioRunning.load(std::memory_order_acquire) == 1) {
    }
    if (r != WAIT_OBJECT_0) break;
    if (w.busy->load(std::memory_order_acquire) == 0) break;   // woken to end
    block(threadB);
    w.busy->store(0, std::memory_order_release);
    SetEvent(sStageDoneEvent);
    if (gAudioRunning.load(std::memory_order_acquire) == 0) break;
  }
  w.ended.store(1, std::memory_order_release);
  SetEvent(sStageDoneEvent);
  engineThreadEnded();
  return 1;
}

// Raises the worker's flag, then wakes it.
void wake(Worker& w) {
  w.busy->store(1, std::memory_order_release);
  SetEvent(*w.event);
}

// Waits until every worker of the stage has cleared its flag: a short spin for a stage that is
// nearly done, then blocking on the stage event (without a time limit: a worker always signals
// when it finishes its block or ends). False when a worker has ended with its block unserved.
bool awaitStage(Worker* const* stage, int count) {
  auto pending = [&] {
    for (int i = 0; i < count; ++i)
      if (stage[i]->busy->load(std::memory_order_acquire) != 0) return true;
    return false;
  };
  for (int spin = 0; spin < 64 && pending(); ++spin) __builtin_ia32_pause();
  while (pending()) {
    for (int i = 0; i < count; ++i)
      if (stage[i]->ended.load(std::memory_order_acquire) && stage[i]->busy->load(std::memory_order_acquire) != 0)
        return false;
    WaitForSingleObject(sStageDoneEvent, INFINITE);
  }
  return true;
}

bool startWorkersLocked(HWND dialog) {
  for (Worker& w : sWorkers) {
    w.busy->store(1, std::memory_order_relaxed);
    w.ended.store(0, std::memory_order_relaxed);
    w.arrived.store(0, std::memory_order_relaxed);
  }
  static const LPTHREAD_START_ROUTINE kEntries[4] = {outputConvolutionThreadA, outputConvolutionThreadB,
                                                      inputSpectrumThreadA, inputSpectrumThreadB};
  sStageDoneEvent = makeEvent();
  for (int i = 0; i < 4; ++i) {
    *sWorkers[i].event = makeEvent();
    if (!sStageDoneEvent || !*sWorkers[i].event || !startThread(kEntries[i], dialog, THREAD_PRIORITY_NORMAL)) {
      sWorkers[i].ended.store(1, std::memory_order_release);
      return false;
    }
  }
  // The feeder starts only once every worker is at its first wait, so that wait is a real one:
  // the platform's event records its first waiter then, not in the middle of streaming.
  for (int spin = 0; spin < 1000000; ++spin) {
    bool all = true;
    for (Worker& w : sWorkers) all = all && w.arrived.load(std::memory_order_acquire);
    if (all) break;
    SwitchToThread();
  }
  return true;
}

// Common to both starters: nothing while running or while the last run is still ending.
bool beginRun(HWND dialog) {
  if (gAudioRunning.load(std::memory_order_acquire) != 0) return false;
  if (sThreadsAlive.load(std::memory_order_acquire) != 0) return false;
  if (!gOutputFrames || !gCaptureBlock || !gOutputFifo) return false;
  closeRunHandles();
  reportEngineEndings();   // a last run that ended by itself while its wake-up went unread
  clearEngineEndings();
  prepareEngineBlock();
  resetOutputHandOver();
  gCaptureBlocksDone.store(0, std::memory_order_relaxed);
  gRenderPassesDone.store(0, std::memory_order_relaxed);
  gLongestBlockTicks.store(0, std::memory_order_relaxed);
  gLateBlocks.store(0, std::memory_order_relaxed);
  gClippedSamples.store(0, std::memory_order_relaxed);
  aimEngineReadouts(dialog);
  gAudioRunning.store(1, std::memory_order_release);
  return true;
}

// Verbose: the endpoint a stream of this run opens and the format it asks for.
void tellStream(const char* side, const wchar_t* id, const char (*names)[kEndpointNameBytes], int index, int count,
                const WAVEFORMATEXTENSIBLE& f) {
  if (platform::reportLevel() < platform::ReportLevel::Verbose) return;
  char narrowId[512] = "none";
  if (id) {
    int i = 0;
    for (; id[i] && i < static_cast<int>(sizeof narrowId) - 1; ++i)
      narrowId[i] = id[i] > 0 && id[i] < 128 ? static_cast<char>(id[i]) : '?';
    narrowId[i] = '\0';
  }
  const char* name = index >= 0 && index < count && index < kMaxEndpoints ? names[index] : "(not listed)";
  platform::report(platform::ReportLevel::Verbose,
                   "engine %s: endpoint %d \"%s\" %s; %u channels (mask 0x%X), %u bits in %u, %lu Hz", side,
                   index + 1, name, narrowId, f.Format.nChannels, static_cast<unsigned>(f.dwChannelMask),
                   f.Samples.wValidBitsPerSample, f.Format.wBitsPerSample,
                   static_cast<unsigned long>(f.Format.nSamplesPerSec));
}

}  // namespace

void enableDenormalFlush() {
#if defined(__SSE__)
  // Flush-to-zero (bit 15) and denormals-are-zero (bit 6): a decaying tail that reaches the
  // denormal range would otherwise slow every multiply-add of a block many times over.
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

void noteBlockWork(std::int64_t ticks, std::int64_t periodTicks) {
  std::int64_t longest = gLongestBlockTicks.load(std::memory_order_relaxed);
  while (ticks > longest && !gLongestBlockTicks.compare_exchange_weak(longest, ticks, std::memory_order_relaxed)) {
  }
  if (ticks > periodTicks) gLateBlocks.fetch_add(1, std::memory_order_relaxed);
}

void engineThreadEnded() { sThreadsAlive.fetch_sub(1, std::memory_order_acq_rel); }
int engineThreadsAlive() { return sThreadsAlive.load(std::memory_order_acquire); }

bool allocateEngineDialogBuffers() {
  if (!gCaptureBlock) gCaptureBlock = static_cast<unsigned char*>(std::calloc(kCaptureBlockBytes, 1));
  if (!gOutputFrames) gOutputFrames = static_cast<std::int32_t*>(std::calloc(kOutputFramesBytes, 1));
  if (!gOutputFifo) gOutputFifo = static_cast<unsigned char*>(std::calloc(kOutputFifoBytes, 1));
  if (gCaptureBlock && gOutputFrames && gOutputFifo) return true;
  freeEngineDialogBuffers();
  return false;
}

void freeEngineDialogBuffers() {
  std::free(gCaptureBlock);
  std::free(gOutputFrames);
  std::free(gOutputFifo);
  gCaptureBlock = nullptr;
  gOutputFrames = nullptr;
  gOutputFifo = nullptr;
}

bool startSoundCardEngine(HWND dialog) {
  if (!beginRun(dialog)) return false;
  clearEngineDspState();
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  gCaptureSetUp.store(kSetUpPending, std::memory_order_relaxed);
  gRenderSetUp.store(kSetUpPending, std::memory_order_relaxed);
  gRenderReadyEvent = makeEvent();
  gCaptureReadyEvent = makeEvent();
  gOutputPrimedEvent = makeEvent();
  bool ok = gRenderReadyEvent && gCaptureReadyEvent && gOutputPrimedEvent && startWorkersLocked(dialog) &&
            startThread(engineCaptureThread, dialog, THREAD_PRIORITY_TIME_CRITICAL) &&
            startThread(engineRenderThread, dialog, THREAD_PRIORITY_NORMAL);
  if (!ok) {
    gAudioRunning.store(0, std::memory_order_release);
    releaseEngineWorkers();
  }
  // "engine started" follows once the run's first block is through (engine_readouts.cpp).
  if (!ok) platform::report(platform::ReportLevel::Normal, "engine not started (%d-frame blocks): no threads", gBlockSize);
  if (ok) {
    reportEngineStreams(true);
    platform::report(platform::ReportLevel::Verbose, "engine output queue: %d blocks; capture timing %d, render timing %d",
                     pr_file->settings.outputQueueBuffers, pr_file->settings.captureTiming, pr_file->settings.renderTiming);
  }
  return ok;
}

void reportEngineStreams(bool withCapture) {
  if (withCapture)
    tellStream("capture", gCaptureEndpointId.load(std::memory_order_acquire), gCaptureEndpointNames,
               gCaptureEndpointIndex, gCaptureEndpointCount, captureStreamFormat());
  tellStream("render", gRenderEndpointId.load(std::memory_order_acquire), gRenderEndpointNames, gRenderEndpointIndex,
             gRenderEndpointCount, renderStreamFormat());
}

bool startEngineWorkers(HWND dialog) {
  if (!beginRun(dialog)) return false;
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  if (startWorkersLocked(dialog)) return true;
  gAudioRunning.store(0, std::memory_order_release);
  releaseEngineWorkers();
  return false;
}

void stopEngine() {
  reportEngineEndings();
  if (gAudioRunning.exchange(0, std::memory_order_acq_rel) == 1) {
    reportEngineLossesAtStop();
    platform::report(platform::ReportLevel::Normal, "engine stopped");
  }
}

bool handOverBlock(bool wakeInputB) {
  Worker* stage[2] = {&sWorkers[kInputA], &sWorkers[kInputB]};
  const int inputs = wakeInputB ? 2 : 1;
  for (int i = 0; i < inputs; ++i) wake(*stage[i]);
  if (!awaitStage(stage, inputs)) return false;
  stage[0] = &sWorkers[kOutputA];
  stage[1] = &sWorkers[kOutputB];
  const int outputs = gOutputMode == kOutputs16 ? 2 : 1;
  for (int i = 0; i < outputs; ++i) wake(*stage[i]);
  return awaitStage(stage, outputs);
}

void releaseEngineWorkers() {
  for (Worker& w : sWorkers) {
    if (w.ended.load(std::memory_order_acquire) || !*w.event) continue;
    w.busy->store(0, std::memory_order_release);
    SetEvent(*w.event);
  }
}

DWORD WINAPI inputSpectrumThreadA(LPVOID) { return workerLoop(sWorkers[kInputA], inputSpectrumBlock, false); }
DWORD WINAPI inputSpectrumThreadB(LPVOID) { return workerLoop(sWorkers[kInputB], inputSpectrumBlock, true); }
DWORD WINAPI outputConvolutionThreadA(LPVOID) { return workerLoop(sWorkers[kOutputA], outputConvolutionBlock, false); }
DWORD WINAPI outputConvolutionThreadB(LPVOID) { return workerLoop(sWorkers[kOutputB], outputConvolutionBlock, true); }
