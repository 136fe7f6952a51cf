// Streams on the real-device backends opened as the program opens them: the enumerator's
// endpoints by id, exclusive event-driven streams of one device period, and the endpoint lists.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace devicekit
