// What the engine's own files share: the output hand-over between the capture and the render
// thread, the stream set-up steps both stream threads run, and thread bookkeeping.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/frame_globals.h"
#include "core/window_handles.h"
#include "engine/audio_readouts.h"
#include "engine/audio_results.h"
#include "engine/engine.h"
#include "engine/exclusive_stream.h"
#include "platform/win32.h"

// ---- Output hand-over (output_queue.cpp) ----

// Bytes of one output block at the current N and `gOutputMode`.
int outputBlockBytes();
// Starter: empty queue, no block published, render not ended.
void resetOutputHandOver();
// Capture thread, queue on: appends `gOutputFrames`; false when the block does not fit.
bool appendOutputBlock(int bytes);
// Render thread, queue on: copies the head block to `to`; returns the blocks queued before the
// take, or -1 when the queue was empty (the fill then reads negative).
int takeOutputBlock(unsigned char* to, int bytes);
// No queue: the capture thread publishes each complete block with the device block of its capture
// packet (device position / N), and `caughtUp` when no further packet was waiting for it; the
// render thread copies the block that the path's latency calls for at `renderBlock`, the device
// block at which what it writes now will be heard (silence when that block is not there). Neither
// ever waits for the other.
void publishOutputBlock(int bytes, std::int64_t deviceBlock, bool caughtUp);
void copyOutputBlockFor(std::int64_t renderBlock, unsigned char* to, int bytes);
// Render passes that played silence for a block the capture side had not made in time or lost while
// it was copied, and blocks skipped to keep the latency: since the run started.
std::uint64_t outputBlocksResynchronised();
// Set by the render thread as it ends: the capture thread stops appending.
extern std::atomic<int> gRenderThreadEnded;

// ---- Stream set-up (stream_setup.cpp) ----

// The capture format of `gInputMode` and `gCapture24Bit` at the project's rate (capture_thread.cpp).
WAVEFORMATEXTENSIBLE captureStreamFormat();

// One engine thread's stream with its debug texts.
struct StreamSide : ExclusiveStream {
  int x = 0;                  // debug texts: 2 capture, 300 render
  HRESULT last = S_OK;        // last result recorded
  HANDLE mmcss = nullptr;
  wchar_t endpointId[512] = {};
};

// Runs the set-up steps from COM to the service; false at the first failure (recorded in
// side.last). `format` is the stream format; `expectFrames` the buffer size the stream must have.
bool openStream(StreamSide& side, const WAVEFORMATEXTENSIBLE& format, UINT32 expectFrames);
// The start step (texts at y = 230).
bool startStream(StreamSide& side);
// Ending: closes the event, reverts MMCSS, releases what was obtained, uninitialises COM, and
// publishes the error title when the last result is a failure.
void closeStream(StreamSide& side, const char* errorTitle);
// Publishes one step text in debug mode (drawn on the frame by the user-interface thread).
void drawStepText(StreamSide& side, int y, const char* text);

// ---- Set-up hand-over between the stream threads ----

// Each stream thread's set-up outcome (engine/exclusive_stream.h); the starter clears both.
extern std::atomic<int> gCaptureSetUp;
extern std::atomic<int> gRenderSetUp;

// ---- Threads ----

// Each engine thread counts itself in at its start (by the starter) and out as its last act.
void engineThreadEnded();

// ---- Why the engine ended by itself (engine_readouts.cpp) ----

// Stream thread leaving its loop: ends the run (the running flag to 0). When this call is what
// ended it (the run was not already stopped by STOP or another thread), `why` is noted for the line
// "engine stopped: <why>"; null: the thread left because the run had ended.
void endEngineRun(const char* why, HRESULT result);
// Render thread ending while the capture side runs on: notes why for "engine output stopped:
// <why>", unless the run has already ended.
void noteEngineOutputEnded(const char* why, HRESULT result);
// User-interface side (the read-outs, the starter, STOP): prints the notes not yet printed, after
// the run's "engine started" line when its first block went through and that line is still unsaid.
void reportEngineEndings();
// User-interface side, at STOP: the run's final loss line ("engine: N periods lost since PLAY
// (...)"), when it lost anything and that line is not said yet.
void reportEngineLossesAtStop();
// Starter, before the threads start: forgets the last run's notes.
void clearEngineEndings();
// Reasons both stream threads give, and the capture thread's own (the interface thread titles the
// dialogs after them: engine_readouts.cpp).
inline constexpr const char* kQueueRanDryText = "the render queue ran dry";
inline constexpr const char* kBlockLimitText = "it reached its block limit";
inline constexpr const char* kQueueOverflowText = "the render queue overflowed";
inline constexpr const char* kWorkerEndedText = "an engine worker ended";
inline constexpr const char* kRenderNotReadyText = "the render stream did not get ready";
inline constexpr const char* kCaptureNotReadyText = "the capture stream did not get ready";
inline constexpr const char* kFirstBlockMissingText = "the first output block did not come";
// Stream thread, once its stream is open: the device's minimum period then (100-ns units), which
// tells, when the device is later lost, whether it came back at another period.
void noteOpenedPeriod(bool render, REFERENCE_TIME period);
// Capture thread, after the run's first block: the run plays (its playing title, and the line
// "engine started: blocks of N frames", which a run whose streams never ran does not print).
void noteRunPlaying();

// ---- Read-outs (engine_readouts.cpp) ----

// Starter: forgets the last run's set-up texts, titles and periods and aims the wake-ups at the
// thread of the open player dialog (or the frame); `dialog` started the run (its playing title).
void aimEngineReadouts(HWND dialog);
// Audio side: each stores its values and posts the wake-up; nothing waits.
void publishBlockReadouts(double ptMs, double ltMs, int block);   // with the meters, the clips
void publishRenderReadouts(int pass, double d1Ms, int queued);
void publishSetupText(int x, int y, const char* text);
void publishErrorTitle(const char* title);
