// One exclusive, event-driven stream on an endpoint: the set-up steps every audio thread runs
// (the engine's capture and render threads, the file player's render thread and the measurement
// threads), the render format and buffer durations they share, the release at their end, and the
// hand-over between the set-ups of a capture and a render thread.
#pragma once

#include <atomic>

#include "platform/win32.h"

// The set-up steps in their order; each thread reports them its own way.
enum StreamStep : int {
  kStepCom,
  kStepEnumerator,
  kStepEndpoint,
  kStepActivate,
  kStepPeriod,
  kStepFormat,
  kStepInitialise,
  kStepEvent,
  kStepEventHandle,
  kStepBufferSize,
  kStepService,
  kStepStart,
  kStreamStepCount
};

// What a stream obtained, released by releaseExclusiveStream.
struct ExclusiveStream {
  bool render = false;
  bool comInitialised = false;
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IUnknown* service = nullptr;     // IAudioCaptureClient or IAudioRenderClient
  HANDLE event = nullptr;          // the stream's auto-reset event
  REFERENCE_TIME period = 0;       // the device's minimum period
  REFERENCE_TIME duration = 0;     // the buffer duration the stream was initialised with
  UINT32 bufferFrames = 0;
};

// Told the result of each step as it is taken (the stream holds what the step obtained); returns
// whether the set-up goes on.
using StreamStepHook = bool (*)(void* context, const ExclusiveStream& stream, StreamStep step, HRESULT hr);

struct StreamRequest {
  const wchar_t* endpointId = nullptr;  // null or empty: the endpoint step fails with E_POINTER
  const WAVEFORMATEXTENSIBLE* format = nullptr;
  REFERENCE_TIME duration = 0;          // 0: the device's minimum period
  UINT32 expectFrames = 0;              // 0: any buffer; else another size fails the buffer-size step
  StreamStepHook onStep = nullptr;      // null: a step goes on when it succeeded
  void* context = nullptr;
};

// COM, the enumerator, the endpoint, the audio client, its period, the format check, the
// initialisation in exclusive event-driven mode, the event, the buffer size and the capture or
// render service (by stream.render). False at the first step that does not go on.
bool openExclusiveStream(ExclusiveStream& stream, const StreamRequest& request);
// Starts the stream (step kStepStart).
bool startExclusiveStream(ExclusiveStream& stream, const StreamRequest& request);
// Closes the event, releases the service, client, device and enumerator and uninitialises COM;
// each only when it was obtained.
void releaseExclusiveStream(ExclusiveStream& stream);

// ---- Set-up hand-over between the two stream threads of a pair ----

// How a stream thread's set-up ended, published before its ready event is set: each stream thread
// sets its event when its stream is ready, and also when it ends without getting there (after it
// has said why), so the other side's wait ends at once either way. The starter clears both.
enum SetUpOutcome : int { kSetUpPending = 0, kSetUpReady = 1, kSetUpFailed = 2 };
// Waits for the other side's event (kEngineSetUpWaitMs at most: the sound server's answers to a
// new connection and its ports, not a period); true when it got ready.
bool awaitSetUp(HANDLE readyEvent, const std::atomic<int>& outcome);

// ---- The engine's stream parameters (the file player renders with the same) ----

// The render format of `gOutputMode` at the project's rate: 8, 16 or 10 channels of 24 valid bits
// in 32, with their channel masks.
WAVEFORMATEXTENSIBLE renderStreamFormat();
// The buffer duration of a rate and block-size index (0: the minimum device period, also for an
// index out of range).
REFERENCE_TIME blockDuration(int rateIndex, int bufferSizeIndex);
// Rate of `OV_Sampling` (48000 for an index out of range).
DWORD sampleRateOfProject();
