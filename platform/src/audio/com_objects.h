// The Core Audio COM objects: reference counting and the factories the COM layer uses.
#pragma once

#include <atomic>
#include <memory>

#include "audio/backend.h"
#include "platform/win_audio.h"

namespace platform::audio {

// Reference counting for one interface I; `Self` is deleted by the last Release.
template <typename I>
class ComObject : public I {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid())) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  virtual ~ComObject() = default;
  virtual const IID& iid() const = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

// A new enumerator with one reference.
IUnknown* createDeviceEnumerator();
// A new audio client of that endpoint with one reference.
IAudioClient* createAudioClient(std::shared_ptr<Endpoint> endpoint);

}  // namespace platform::audio
