// The set-up steps of an exclusive stream, shared by every audio thread, and the engine's render
// format and buffer durations.
#include "engine/exclusive_stream.h"

#include "core/preferences.h"
#include "core/shared.h"
#include "engine/endpoints.h"
#include "engine/engine.h"

namespace {

// Buffer duration in 100-ns units: N frames at the rate, raised to the next whole unit.
constexpr REFERENCE_TIME kDurations[kSampleRateCount][kBufferSizeCount] = {
    {116100, 232200, 464400, 0},
    {106667, 213334, 426667, 0},
    {0, 106667, 213334, 426667},
};
// The index order here matches the rows of kDurations. The columns there work out at 512, 1024,
// 2048 and 4096 frames, and 0 marks a pairing with no entry.
constexpr DWORD kRates[kSampleRateCount] = {44100, 48000, 96000};
constexpr WORD kRenderChannels[kOutputModeCount] = {8, 16, 10};
constexpr DWORD kRenderMasks[kOutputModeCount] = {0x63F, 0xFFFF, 0xFFFFFFFF};

// With a callback, its answer alone decides whether the set-up goes on, even against a failed hr.
// Without one, a failed HRESULT ends it.
bool report(const StreamRequest& request, const ExclusiveStream& stream, StreamStep step, HRESULT hr) {
  if (request.onStep) return request.onStep(request.context, stream, step, hr);
  return SUCCEEDED(hr);
}

}  // namespace

// s.render must be set beforehand. A false return leaves whatever was acquired so far in s, for
// releaseExclusiveStream to give back.
bool openExclusiveStream(ExclusiveStream& s, const StreamRequest& request) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, meaning COM was already initialised on this thread, counts as success and also needs
  // its CoUninitialize. Release must therefore run on the same thread.
  s.comInitialised = SUCCEEDED(hr);
  if (!report(request, s, kStepCom, hr)) return false;

  hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                        reinterpret_cast<void**>(&s.enumerator));
  if (!report(request, s, kStepEnumerator, hr)) return false;

  // A null or empty id reaches the callback as E_POINTER at the endpoint step, without a lookup.
  const wchar_t* id = request.endpointId && request.endpointId[0] ? request.endpointId : nullptr;
  hr = id ? s.enumerator->GetDevice(id, &s.device) : E_POINTER;
  if (!report(request, s, kStepEndpoint, hr)) return false;

  hr = s.device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s.client));
  if (!report(request, s, kStepActivate, hr)) return false;

  // The second argument receives the device's minimum period, which becomes the duration when the
  // request gives 0.
  hr = s.client->GetDevicePeriod(nullptr, &s.period);
  if (!report(request, s, kStepPeriod, hr)) return false;

  hr = s.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &request.format->Format, nullptr);
  if (!report(request, s, kStepFormat, hr)) return false;

  s.duration = request.duration != 0 ? request.duration : s.period;
  // An event-driven exclusive stream must have equal buffer duration and periodicity, so
  // s.duration is passed twice.
  hr = s.client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, s.duration, s.duration,
                            &request.format->Format, nullptr);
  if (!report(request, s, kStepInitialise, hr)) return false;

  s.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!report(request, s, kStepEvent, s.event ? S_OK : E_FAIL)) return false;

  hr = s.client->SetEventHandle(s.event);
  if (!report(request, s, kStepEventHandle, hr)) return false;

  hr = s.client->GetBufferSize(&s.bufferFrames);
  if (!report(request, s, kStepBufferSize, hr)) return false;
  // A thread that moves fixed blocks cannot serve a stream with any other buffer.
  if (request.expectFrames != 0 && s.bufferFrames != request.expectFrames) {
    // This reports the buffer step a second time, now as an error. The callback's answer is
    // ignored, so a mismatch cannot be waved through.
    report(request, s, kStepBufferSize, AUDCLNT_E_BUFFER_SIZE_ERROR);
    return false;
  }

  hr = s.client->GetService(s.render ? IID_IAudioRenderClient : IID_IAudioCaptureClient,
                            reinterpret_cast<void**>(&s.service));
  return report(request, s, kStepService, hr);
}

// Needs a fully opened stream, as s.client is used unchecked. Being separate from opening, it
// leaves room to fill a first render buffer.
bool startExclusiveStream(ExclusiveStream& s, const StreamRequest& request) {
  return report(request, s, kStepStart, s.client->Start());
}

// Accepts a partly opened stream. The interfaces go before CoUninitialize, and clearing the fields
// makes a repeated call do nothing.
void releaseExclusiveStream(ExclusiveStream& s) {
  if (s.event) CloseHandle(s.event);
  if (s.service) s.service->Release();
  if (s.client) s.client->Release();
  if (s.device) s.device->Release();
  if (s.enumerator) s.enumerator->Release();
  if (s.comInitialised) CoUninitialize();
  s.event = nullptr;
  s.service = nullptr;
  s.client = nullptr;
  s.device = nullptr;
  s.enumerator = nullptr;
  s.comInitialised = false;
}

// False on a time-out as well as on a signalled failure, so the thread setting up must store its
// outcome before it signals.
bool awaitSetUp(HANDLE readyEvent, const std::atomic<int>& outcome) {
  return WaitForSingleObject(readyEvent, kEngineSetUpWaitMs) == WAIT_OBJECT_0 &&
         outcome.load(std::memory_order_acquire) == kSetUpReady;
}

WAVEFORMATEXTENSIBLE renderStreamFormat() {
  WAVEFORMATEXTENSIBLE f{};
  const int mode = gOutputMode >= 0 && gOutputMode < kOutputModeCount ? gOutputMode : 0;
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = kRenderChannels[mode];
  f.Format.nSamplesPerSec = sampleRateOfProject();
  f.Format.wBitsPerSample = 32;
  // Samples occupy 4 bytes though 24 bits are valid: 8 channels give 32-byte frames, or 1,536,000
  // bytes a second at 48000 Hz.
  f.Format.nBlockAlign = static_cast<WORD>(f.Format.nChannels * 4);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * f.Format.nSamplesPerSec;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = 24;
  f.dwChannelMask = kRenderMasks[mode];
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

// For example, rate index 1 and size index 0 give 512 * 10,000,000 / 48000 = 106666.67, stored as
// 106667.
REFERENCE_TIME blockDuration(int rateIndex, int bufferSizeIndex) {
  if (rateIndex < 0 || rateIndex >= kSampleRateCount || bufferSizeIndex < 0 || bufferSizeIndex >= kBufferSizeCount)
    return 0;
  return kDurations[rateIndex][bufferSizeIndex];
}

DWORD sampleRateOfProject() {
  const int index = pr_file ? pr_file->settings.OV_Sampling : kRate48000;
  // An index outside the table falls back to 48000, whereas blockDuration answers 0 for it.
  return index >= 0 && index < kSampleRateCount ? kRates[index] : 48000;
}
