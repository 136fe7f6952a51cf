// Streams on the real-device backends opened as the program opens them: the enumerator's
// endpoints by id, exclusive event-driven streams of one device period, and the endpoint lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

namespace devicekit {

// COM and the device enumerator for one test.
class Endpoints {
 public:
  Endpoints() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&enumerator_)),
              S_OK);
  }
  ~Endpoints() {
    if (enumerator_) enumerator_->Release();
    CoUninitialize();
  }
  Endpoints(const Endpoints&) = delete;
  Endpoints& operator=(const Endpoints&) = delete;

  IMMDeviceEnumerator* enumerator() const { return enumerator_; }

  IAudioClient* activate(const wchar_t* id) const {
    IMMDevice* d = nullptr;
    EXPECT_EQ(enumerator_->GetDevice(id, &d), S_OK);
    if (!d) return nullptr;
    IAudioClient* client = nullptr;
    EXPECT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    d->Release();
    return client;
  }

  // The active endpoints of a flow in the enumerator's order: id and friendly name.
  std::vector<std::pair<std::wstring, std::wstring>> listed(EDataFlow flow) const {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    IMMDeviceCollection* c = nullptr;
    EXPECT_EQ(enumerator_->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &c), S_OK);
    if (!c) return out;
    UINT n = 0;
    c->GetCount(&n);
    for (UINT i = 0; i < n; ++i) {
      IMMDevice* d = nullptr;
      c->Item(i, &d);
      LPWSTR id = nullptr;
      d->GetId(&id);
      IPropertyStore* store = nullptr;
      d->OpenPropertyStore(STGM_READ, &store);
      PROPVARIANT v;
      PropVariantInit(&v);
      store->GetValue(PKEY_Device_FriendlyName, &v);
      out.emplace_back(id, v.pwszVal);
      CoTaskMemFree(id);
      PropVariantClear(&v);
      store->Release();
      d->Release();
    }
    c->Release();
    return out;
  }

  std::vector<std::wstring> names(EDataFlow flow) const {
    std::vector<std::wstring> out;
    for (auto& [id, name] : listed(flow)) out.push_back(name);
    return out;
  }

 private:
  IMMDeviceEnumerator* enumerator_ = nullptr;
};

inline HRESULT initialiseExclusive(IAudioClient* client, const WAVEFORMATEXTENSIBLE& f, REFERENCE_TIME duration) {
  return client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                            &f.Format, nullptr);
}

// An exclusive, event-driven stream on one endpoint with its capture or render service, not yet
// started; everything it holds is released with it.
struct EventStream {
  IAudioClient* client = nullptr;
  HANDLE event = nullptr;
  IAudioCaptureClient* capture = nullptr;
  IAudioRenderClient* render = nullptr;

  EventStream() = default;
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;
  ~EventStream() {
    if (capture) capture->Release();
    if (render) render->Release();
    if (client) client->Release();
    if (event) CloseHandle(event);
  }

  // Activate, Initialize, the event, the service; the first failing result, else S_OK.
  HRESULT open(const Endpoints& endpoints, const wchar_t* id, const WAVEFORMATEXTENSIBLE& f, REFERENCE_TIME duration) {
    client = endpoints.activate(id);
    if (!client) return E_FAIL;
    if (HRESULT hr = initialiseExclusive(client, f, duration); FAILED(hr)) return hr;
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (HRESULT hr = client->SetEventHandle(event); FAILED(hr)) return hr;
    const bool isCapture = std::wstring(id).ends_with(L":capture");  // the backends' ids end in the flow
    return isCapture ? client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&capture))
                     : client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render));
  }
};

// A result as the tests print it: 0x88890010.
inline std::string resultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The result of activating endpoint `id`, asking its period and the format, and initialising an
// exclusive stream on it, as the engine does at PLAY: S_OK, or the first failure.
inline HRESULT openResult(const Endpoints& endpoints, const wchar_t* id, const WAVEFORMATEXTENSIBLE& f,
                          REFERENCE_TIME duration) {
  IMMDevice* device = nullptr;
  HRESULT hr = endpoints.enumerator()->GetDevice(id, &device);
  if (FAILED(hr)) return hr;
  IAudioClient* client = nullptr;
  hr = device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
  device->Release();
  if (FAILED(hr)) return hr;
  REFERENCE_TIME minimumPeriod = 0;
  hr = client->GetDevicePeriod(nullptr, &minimumPeriod);
  if (SUCCEEDED(hr)) hr = client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr);
  if (SUCCEEDED(hr)) hr = initialiseExclusive(client, f, duration);
  client->Release();
  return hr;
}

// A capture and a render stream of the same format, opened and started as the engine's threads
// open and start theirs at PLAY; released with it.
class PlayingStreams {
 public:
  // "" when both streams opened and started; else which step failed, with its result.
  std::string open(const Endpoints& endpoints, const wchar_t* captureId, const wchar_t* renderId,
                   const WAVEFORMATEXTENSIBLE& f, REFERENCE_TIME duration) {
    if (HRESULT hr = in_.open(endpoints, captureId, f, duration); FAILED(hr)) return "capture open: " + resultText(hr);
    if (HRESULT hr = out_.open(endpoints, renderId, f, duration); FAILED(hr)) return "render open: " + resultText(hr);
    if (HRESULT hr = in_.client->GetBufferSize(&frames_); FAILED(hr)) return "GetBufferSize: " + resultText(hr);
    if (HRESULT hr = in_.client->Start(); FAILED(hr)) return "capture Start: " + resultText(hr);
    if (HRESULT hr = out_.client->Start(); FAILED(hr)) return "render Start: " + resultText(hr);
    return "";
  }
  // Moves `periods` capture packets through, the render side fed silence meanwhile: "" when they
  // came one period apart, each within two seconds; else what went wrong.
  std::string run(int periods) {
    UINT64 last = 0;
    for (int heard = 0; heard < periods;) {
      if (WaitForSingleObject(in_.event, 2000) != WAIT_OBJECT_0)
        return "no capture event for 2 s after " + std::to_string(heard) + " packets";
      for (;;) {
        BYTE* data = nullptr;
        UINT32 n = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        HRESULT hr = in_.capture->GetBuffer(&data, &n, &flags, &position, nullptr);
        if (FAILED(hr)) return "capture GetBuffer: " + resultText(hr);
        if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
        // A packet after a gap (this thread came late on a loaded machine) may skip positions.
        if (heard > 0 && position != last + frames_ && flags != AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY)
          return "capture packet at " + std::to_string(position) + " after " + std::to_string(last);
        last = position;
        ++heard;
        if (HRESULT r = in_.capture->ReleaseBuffer(n); FAILED(r)) return "capture ReleaseBuffer: " + resultText(r);
      }
      UINT32 padding = 0;
      if (HRESULT hr = out_.client->GetCurrentPadding(&padding); FAILED(hr)) return "render padding: " + resultText(hr);
      if (padding == 0) {
        BYTE* data = nullptr;
        if (HRESULT hr = out_.render->GetBuffer(frames_, &data); FAILED(hr))
          return "render GetBuffer: " + resultText(hr);
        if (HRESULT hr = out_.render->ReleaseBuffer(frames_, AUDCLNT_BUFFERFLAGS_SILENT); FAILED(hr))
          return "render ReleaseBuffer: " + resultText(hr);
      }
    }
    return "";
  }

 private:
  EventStream in_, out_;
  UINT32 frames_ = 0;
};

}  // namespace devicekit
