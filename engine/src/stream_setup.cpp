// The set-up steps both stream threads run, with their debug texts, and the ending.
#include <cstdio>
#include <cstring>

#include "engine/endpoints.h"
#include "engine_internal.h"

namespace {

// Carries a stream through its set-up by handing `engineStep` and the `StreamSide` to the shared
// open and start calls, which report the HRESULT of each step back through that callback. Each
// report lands in `side.last` and, in debug mode, becomes a line of text; the bool returned tells
// the caller whether the step succeeded. `closeStream` later reads `side.last` to decide whether
// an error title is shown, so whatever was stored there last governs the ending.
struct NamedResult {
  HRESULT hr;
  const char* name;
};

constexpr NamedResult kResultNames[] = {
    {S_FALSE, "S_FALSE"},
    {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOTFOUND, "E_NOTFOUND"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_FAIL, "E_FAIL"},
    {AUDCLNT_E_DEVICE_INVALIDATED, "AUDCLNT_E_DEVICE_INVALIDATED"},
    {AUDCLNT_E_RESOURCES_INVALIDATED, "AUDCLNT_E_RESOURCES_INVALIDATED"},
    {AUDCLNT_E_UNSUPPORTED_FORMAT, "AUDCLNT_E_UNSUPPORTED_FORMAT"},
    {AUDCLNT_E_SERVICE_NOT_RUNNING, "AUDCLNT_E_SERVICE_NOT_RUNNING"},
    {AUDCLNT_E_ALREADY_INITIALIZED, "AUDCLNT_E_ALREADY_INITIALIZED"},
    {AUDCLNT_E_WRONG_ENDPOINT_TYPE, "AUDCLNT_E_WRONG_ENDPOINT_TYPE"},
    {AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED, "AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED"},
    {AUDCLNT_E_BUFFER_SIZE_ERROR, "AUDCLNT_E_BUFFER_SIZE_ERROR"},
    {AUDCLNT_E_CPUUSAGE_EXCEEDED, "AUDCLNT_E_CPUUSAGE_EXCEEDED"},
    {AUDCLNT_E_DEVICE_IN_USE, "AUDCLNT_E_DEVICE_IN_USE"},
    {AUDCLNT_E_ENDPOINT_CREATE_FAILED, "AUDCLNT_E_ENDPOINT_CREATE_FAILED"},
    {AUDCLNT_E_INVALID_DEVICE_PERIOD, "AUDCLNT_E_INVALID_DEVICE_PERIOD"},
    {AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED, "AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED"},
    {AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL, "AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL"},
    {AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED, "AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED"},
    {AUDCLNT_E_NOT_INITIALIZED, "AUDCLNT_E_NOT_INITIALIZED"},
};

// Records the result; in debug mode draws "<word> OK" or "<word> <name>" (or `okText` when given).
bool step(StreamSide& side, int y, HRESULT hr, const char* word, const char* okText = nullptr) {
  // Stored whether or not debug text is drawn, because the failure texts and the ending are chosen
  // from it.
  side.last = hr;
  char text[128];
  // S_FALSE is kept out of this branch although it is a success code: it is drawn by name, as in
  // "Start S_FALSE", and the step still returns true.
  if (SUCCEEDED(hr) && hr != S_FALSE && okText) {
    std::snprintf(text, sizeof text, "%s", okText);
  } else if (hr == S_OK) {
    std::snprintf(text, sizeof text, "%s OK", word);
  } else {
    const char* name = resultName(hr);
    if (name)
      std::snprintf(text, sizeof text, "%s %s", word, name);
    else
      std::snprintf(text, sizeof text, "%s 0x%08X", word, static_cast<unsigned>(hr));
  }
  drawStepText(side, y, text);
  return SUCCEEDED(hr);
}

// The engine's texts for each set-up step, at y = 10 + 20 step.
bool engineStep(void* context, const ExclusiveStream& stream, StreamStep s, HRESULT hr) {
  // `context` is the `&side` that `openStream` and `startStream` put into the request.
  StreamSide& side = *static_cast<StreamSide*>(context);
  const int y = 10 + 20 * s;
  char text[128];
  switch (s) {
    case kStepCom:
      if (!step(side, y, hr, "CoInitializeEx")) return false;
      // CoInitializeEx S_FALSE is a success; the step records S_OK so the ending sees no failure.
      side.last = S_OK;
      return true;
    case kStepEnumerator: return step(side, y, hr, "CoCreateInstance");
    case kStepEndpoint: return step(side, y, hr, side.render ? "GetDevice" : "GetDefaultAudioEndpoint");
    case kStepActivate: return step(side, y, hr, "Activate");
    // Bypasses `step`, so a failure here is recorded but draws no line. The period counts 100 ns
    // units and the division drops the fraction: 100000 shows as 10 ms, 26667 as 2 ms.
    case kStepPeriod:
      side.last = hr;
      if (FAILED(hr)) return false;
      std::snprintf(text, sizeof text, "GetDevicePeriod OK, %d ms Period", static_cast<int>(stream.period / 10000));
      drawStepText(side, y, text);
      return true;
    // The OK text is built before the result is looked at; a failure ignores it and draws the
    // short word with the error name, such as "Rendering AUDCLNT_E_UNSUPPORTED_FORMAT".
    case kStepFormat: {
      const char* formatWord = side.render ? "Rendering" : "Capturing";
      std::snprintf(text, sizeof text, "%s IsFormatSupported OK", formatWord);
      return step(side, y, hr, formatWord, text);
    }
    case kStepInitialise:
      std::snprintf(text, sizeof text, "Initialize OK, %d Duration", static_cast<int>(stream.duration));
      return step(side, y, hr, "Initialize", text);
    case kStepEvent: return step(side, y, hr, "CreateEvent");
    case kStepEventHandle: return step(side, y, hr, "SetEventHandle");
    case kStepBufferSize:
      std::snprintf(text, sizeof text, "GetBufferSize OK, %d Frames", static_cast<int>(stream.bufferFrames));
      return step(side, y, hr, "GetBufferSize", text);
    case kStepService: return step(side, y, hr, "GetService");
    case kStepStart: return step(side, y, hr, "Start");
    case kStreamStepCount: break;
  }
  return SUCCEEDED(hr);
}

}  // namespace

// Null for a code outside the table, S_OK included, so callers need a fallback; `step` prints such
// a code in hex.
const char* resultName(HRESULT hr) {
  for (const NamedResult& r : kResultNames)
    if (r.hr == hr) return r.name;
  return nullptr;
}

void drawStepText(StreamSide& side, int y, const char* text) {
  if (gWasapiDebugMode == 1) publishSetupText(side.x, y, text);
}

bool openStream(StreamSide& side, const WAVEFORMATEXTENSIBLE& format, UINT32 expectFrames) {
  StreamRequest request;
  request.endpointId = side.endpointId;
  request.format = &format;
  // Without a project record the duration is worked out for 48 kHz.
  request.duration = blockDuration(pr_file ? pr_file->settings.OV_Sampling : kRate48000, OV_Buffer_Size);
  request.expectFrames = expectFrames;
  request.onStep = engineStep;
  request.context = &side;
  return openExclusiveStream(side, request);
}

// Kept apart from `openStream` so that a thread can wait in between: with render timing 1 the
// render thread holds the start back until the first output block is ready.
bool startStream(StreamSide& side) {
  StreamRequest request;
  request.onStep = engineStep;
  request.context = &side;
  return startExclusiveStream(side, request);
}

// Belongs on the thread that joined the MMCSS task, since the revert acts on the calling thread. A
// side that never joined has a null handle and skips it.
void closeStream(StreamSide& side, const char* errorTitle) {
  if (side.mmcss) AvRevertMmThreadCharacteristics(side.mmcss);
  releaseExclusiveStream(side);
  if (FAILED(side.last)) publishErrorTitle(errorTitle);
}
