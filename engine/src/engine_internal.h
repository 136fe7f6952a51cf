// What the engine's own files share: the output hand-over between the capture and the render
// thread, the stream set-up steps both stream threads run, and thread bookkeeping.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/frame_globals.h"
#include "core/window_handles.h"
#include "engine/audio_results.h"
#include "engine/engine.h"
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
// No queue: the capture thread publishes each complete block; the render thread copies the
// newest one published. Neither ever waits for the other.
void publishOutputBlock(int bytes);
void copyNewestOutputBlock(unsigned char* to, int bytes);
// Set by the render thread as it ends: the capture thread stops appending.
extern std::atomic<int> gRenderThreadEnded;

// ---- Stream set-up (stream_setup.cpp) ----

struct StreamSide {
  bool render;
  int x;                 // debug texts: 2 capture, 300 render
  HDC dc;                // frame window's DC, or null
  HRESULT last;          // last result recorded
  HANDLE streamEvent;
  bool comInitialised;
  HANDLE mmcss;
  IMMDeviceEnumerator* enumerator;
  IMMDevice* device;
  IAudioClient* client;
  IUnknown* service;     // IAudioCaptureClient or IAudioRenderClient
  UINT32 bufferFrames;
  wchar_t endpointId[512];
};

// The buffer duration of the current rate and block size (0: the minimum device period).
REFERENCE_TIME blockDuration(int rateIndex, int bufferSizeIndex);
// Rate of `OV_Sampling` (48000 for an index out of range).
DWORD sampleRateOfProject();
// Runs the set-up steps from COM to the service; false at the first failure (recorded in
// side.last). `format` is the stream format; `expectFrames` the buffer size the stream must have.
bool openStream(StreamSide& side, const WAVEFORMATEXTENSIBLE& format, UINT32 expectFrames);
// The start step (texts at y = 230).
bool startStream(StreamSide& side);
// Ending: closes the event, reverts MMCSS, releases what was obtained, uninitialises COM,
// releases the DC, and sets the error title when the last result is a failure.
void closeStream(StreamSide& side, const char* errorTitle);
// Draws one step text in debug mode.
void drawStepText(StreamSide& side, int y, const char* text);

// ---- Threads ----

// Each engine thread counts itself in at its start (by the starter) and out as its last act.
void engineThreadEnded();
// Sends one read-out to both player dialogs (those open).
void sendReadout(int control, const char* text);
// "12.34" form of a time in ms: whole ms, a point, two truncated hundredths.
void formatMs(char* out, int size, const char* prefix, double ms, const char* suffix);
