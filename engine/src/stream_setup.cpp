// The set-up steps both stream threads run, with their debug texts, and the ending.
#include <cstdio>
#include <cstring>

#include "engine/endpoints.h"
#include "engine_internal.h"

namespace {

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

// Buffer duration in 100-ns units: N frames at the rate, raised to the next whole unit.
constexpr REFERENCE_TIME kDurations[kSampleRateCount][kBufferSizeCount] = {
    {116100, 232200, 464400, 0},
    {106667, 213334, 426667, 0},
    {0, 106667, 213334, 426667},
};
constexpr DWORD kRates[kSampleRateCount] = {44100, 48000, 96000};

// Records the result; in debug mode draws "<word> OK" or "<word> <name>" (or `okText` when given).
bool step(StreamSide& side, int y, HRESULT hr, const char* word, const char* okText = nullptr) {
  side.last = hr;
  char text[128];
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

}  // namespace

const char* resultName(HRESULT hr) {
  for (const NamedResult& r : kResultNames)
    if (r.hr == hr) return r.name;
  return nullptr;
}

REFERENCE_TIME blockDuration(int rateIndex, int bufferSizeIndex) {
  if (rateIndex < 0 || rateIndex >= kSampleRateCount || bufferSizeIndex < 0 || bufferSizeIndex >= kBufferSizeCount)
    return 0;
  return kDurations[rateIndex][bufferSizeIndex];
}

DWORD sampleRateOfProject() {
  const int index = pr_file ? pr_file->settings.OV_Sampling : kRate48000;
  return index >= 0 && index < kSampleRateCount ? kRates[index] : 48000;
}

void drawStepText(StreamSide& side, int y, const char* text) {
  if (gWasapiDebugMode == 1) publishSetupText(side.x, y, text);
}

bool openStream(StreamSide& side, const WAVEFORMATEXTENSIBLE& format, UINT32 expectFrames) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  side.comInitialised = SUCCEEDED(hr);
  if (!step(side, 10, hr, "CoInitializeEx")) return false;
  // CoInitializeEx S_FALSE is a success; the step records S_OK so the ending sees no failure.
  side.last = S_OK;

  hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                        reinterpret_cast<void**>(&side.enumerator));
  if (!step(side, 30, hr, "CoCreateInstance")) return false;

  const wchar_t* id = side.endpointId[0] ? side.endpointId : nullptr;
  hr = id ? side.enumerator->GetDevice(id, &side.device) : E_POINTER;
  if (!step(side, 50, hr, side.render ? "GetDevice" : "GetDefaultAudioEndpoint")) return false;

  hr = side.device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&side.client));
  if (!step(side, 70, hr, "Activate")) return false;

  REFERENCE_TIME minimumPeriod = 0;
  hr = side.client->GetDevicePeriod(nullptr, &minimumPeriod);
  side.last = hr;
  if (FAILED(hr)) return false;
  char text[128];
  std::snprintf(text, sizeof text, "GetDevicePeriod OK, %d ms Period", static_cast<int>(minimumPeriod / 10000));
  drawStepText(side, 90, text);

  const char* formatWord = side.render ? "Rendering" : "Capturing";
  char formatOk[64];
  std::snprintf(formatOk, sizeof formatOk, "%s IsFormatSupported OK", formatWord);
  hr = side.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &format.Format, nullptr);
  if (!step(side, 110, hr, formatWord, formatOk)) return false;

  REFERENCE_TIME d = blockDuration(pr_file ? pr_file->settings.OV_Sampling : kRate48000, OV_Buffer_Size);
  if (d == 0) d = minimumPeriod;
  std::snprintf(text, sizeof text, "Initialize OK, %d Duration", static_cast<int>(d));
  hr = side.client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, d, d, &format.Format,
                               nullptr);
  if (!step(side, 130, hr, "Initialize", text)) return false;

  side.streamEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!step(side, 150, side.streamEvent ? S_OK : E_FAIL, "CreateEvent")) return false;

  hr = side.client->SetEventHandle(side.streamEvent);
  if (!step(side, 170, hr, "SetEventHandle")) return false;

  hr = side.client->GetBufferSize(&side.bufferFrames);
  std::snprintf(text, sizeof text, "GetBufferSize OK, %d Frames", static_cast<int>(side.bufferFrames));
  if (!step(side, 190, hr, "GetBufferSize", text)) return false;
  // The blocks are N frames: a stream with any other buffer cannot be served.
  if (side.bufferFrames != expectFrames) {
    step(side, 190, AUDCLNT_E_BUFFER_SIZE_ERROR, "GetBufferSize");
    return false;
  }

  hr = side.client->GetService(side.render ? IID_IAudioRenderClient : IID_IAudioCaptureClient,
                               reinterpret_cast<void**>(&side.service));
  return step(side, 210, hr, "GetService");
}

bool startStream(StreamSide& side) { return step(side, 230, side.client->Start(), "Start"); }

void closeStream(StreamSide& side, const char* errorTitle) {
  if (side.streamEvent) CloseHandle(side.streamEvent);
  if (side.mmcss) AvRevertMmThreadCharacteristics(side.mmcss);
  if (side.service) side.service->Release();
  if (side.client) side.client->Release();
  if (side.device) side.device->Release();
  if (side.enumerator) side.enumerator->Release();
  if (side.comInitialised) CoUninitialize();
  if (FAILED(side.last)) publishErrorTitle(errorTitle);
}
