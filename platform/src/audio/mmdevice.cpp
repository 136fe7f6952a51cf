// The device enumerator, endpoint collections, endpoints and their property stores.
#include <cstring>
#include <string>
#include <vector>

#include "audio/backend.h"
#include "audio/com_objects.h"

namespace platform::audio {
namespace {

// Implements the COM objects through which a client finds audio endpoints and opens them. The
// enumerator asks backend() for endpoints and hands out devices, directly or through a collection;
// a device then yields an audio client or a property store. Methods that hand out an object check
// their arguments and clear the output pointer, then ask injected, and only afterwards do the real
// work, so an injected failure leaves the caller a null pointer. Strings given to the caller are
// copied with CoTaskMemAlloc, and the caller frees them.
LPWSTR copyToTaskMem(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Callers return any result other than S_OK at once, so even an injected success code such as
// S_FALSE skips the real work.
HRESULT injected(AudioCall call, const std::wstring& id) { return backend().injectedFailure(call, id); }

class PropertyStore final : public ComObject<IPropertyStore> {
 public:
  explicit PropertyStore(std::wstring name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) override {
    if (!cProps) return E_POINTER;
    *cProps = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) override {
    if (!pkey) return E_POINTER;
    if (iProp != 0) return E_INVALIDARG;
    *pkey = PKEY_Device_FriendlyName;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override {
    if (!pv) return E_POINTER;
    // Emptying the result first means the returns below leave a valid PROPVARIANT, which the
    // caller can pass to PropVariantClear whatever the outcome.
    PropVariantInit(pv);
    HRESULT hr = injected(AudioCall::GetValue, id_);
    if (hr != S_OK) return hr;
    // The three name keys share one text; another key is no error and yields S_OK with VT_EMPTY.
    if (key == PKEY_Device_FriendlyName || key == PKEY_Device_DeviceDesc ||
        key == PKEY_DeviceInterface_FriendlyName) {
      pv->pwszVal = copyToTaskMem(name_);
      if (!pv->pwszVal) return E_OUTOFMEMORY;
      // The type is set only once the string exists: a failed allocation leaves VT_EMPTY rather
      // than VT_LPWSTR with a null pointer.
      pv->vt = VT_LPWSTR;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }

  // Filled in by OpenPropertyStore after construction, so a failure injected into GetValue can be
  // matched to one endpoint.
  std::wstring id_;

 protected:
  const IID& iid() const override { return IID_IPropertyStore; }

 private:
  std::wstring name_;
};

class Device final : public ComObject<IMMDevice> {
 public:
  // The id is read through endpoint_, so endpoint_ must stay declared ahead of id_: members are
  // initialised in declaration order, whatever this list says.
  explicit Device(std::shared_ptr<Endpoint> endpoint) : endpoint_(std::move(endpoint)), id_(endpoint_->id()) {}

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT*, void** ppInterface) override {
    if (!ppInterface) return E_POINTER;
    *ppInterface = nullptr;
    // One context bit out of CLSCTX_ALL is enough; a mask with none of them is refused.
    if ((dwClsCtx & CLSCTX_ALL) == 0) return E_INVALIDARG;
    HRESULT hr = injected(AudioCall::Activate, id_);
    if (hr != S_OK) return hr;
    if (!IsEqualIID(iid, IID_IAudioClient)) return E_NOINTERFACE;
    // Asked at each activation, since an endpoint can go away while a client still holds its
    // device.
    if (HRESULT why = endpoint_->availability(); why != S_OK) return why;
    *ppInterface = createAudioClient(endpoint_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) override {
    if (!ppProperties) return E_POINTER;
    *ppProperties = nullptr;
    if (stgmAccess != STGM_READ) return E_INVALIDARG;
    HRESULT hr = injected(AudioCall::OpenPropertyStore, id_);
    if (hr != S_OK) return hr;
    auto* store = new PropertyStore(endpoint_->friendlyName());
    store->id_ = id_;
    *ppProperties = store;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) override {
    if (!ppstrId) return E_POINTER;
    *ppstrId = nullptr;
    HRESULT hr = injected(AudioCall::GetId, id_);
    if (hr != S_OK) return hr;
    *ppstrId = copyToTaskMem(id_);
    return *ppstrId ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) override {
    if (!pdwState) return E_POINTER;
    *pdwState = endpoint_->state();
    return S_OK;
  }

 protected:
  const IID& iid() const override { return IID_IMMDevice; }

 private:
  std::shared_ptr<Endpoint> endpoint_;
  std::wstring id_;
};

class DeviceCollection final : public ComObject<IMMDeviceCollection> {
 public:
  // Keeps the list as it was at enumeration: the shared pointers hold the endpoints alive and the
  // indices steady even if the backend drops one later.
  explicit DeviceCollection(std::vector<std::shared_ptr<Endpoint>> endpoints) : endpoints_(std::move(endpoints)) {}

  HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) override {
    if (!pcDevices) return E_POINTER;
    HRESULT hr = injected(AudioCall::CollectionGetCount, L"");
    if (hr != S_OK) return hr;
    *pcDevices = static_cast<UINT>(endpoints_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) override {
    if (!ppDevice) return E_POINTER;
    *ppDevice = nullptr;
    if (nDevice >= endpoints_.size()) return E_INVALIDARG;
    HRESULT hr = injected(AudioCall::CollectionItem, endpoints_[nDevice]->id());
    if (hr != S_OK) return hr;
    *ppDevice = new Device(endpoints_[nDevice]);
    return S_OK;
  }

 protected:
  const IID& iid() const override { return IID_IMMDeviceCollection; }

 private:
  std::vector<std::shared_ptr<Endpoint>> endpoints_;
};

class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
 public:
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                               IMMDeviceCollection** ppDevices) override {
    if (!ppDevices) return E_POINTER;
    *ppDevices = nullptr;
    if (dataFlow < eRender || dataFlow > eAll || (dwStateMask & ~DEVICE_STATEMASK_ALL) != 0) return E_INVALIDARG;
    HRESULT hr = injected(AudioCall::EnumAudioEndpoints, L"");
    if (hr != S_OK) return hr;
    *ppDevices = new DeviceCollection(backend().endpoints(dataFlow, dwStateMask));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) override {
    if (!ppEndpoint) return E_POINTER;
    *ppEndpoint = nullptr;
    // eAll is refused because a single endpoint must be chosen. The role is checked for range and
    // then plays no part in the choice.
    if ((dataFlow != eRender && dataFlow != eCapture) || role < eConsole || role > eCommunications)
      return E_INVALIDARG;
    HRESULT hr = injected(AudioCall::GetDefaultAudioEndpoint, L"");
    if (hr != S_OK) return hr;
    auto endpoint = backend().defaultEndpoint(dataFlow);
    if (!endpoint) return E_NOTFOUND;
    *ppEndpoint = new Device(std::move(endpoint));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override {
    if (!ppDevice) return E_POINTER;
    *ppDevice = nullptr;
    // Has to come before the wstring below, whose construction from a null pointer is undefined.
    if (!pwstrId) return E_POINTER;
    std::wstring id(pwstrId);
    HRESULT hr = injected(AudioCall::GetDevice, id);
    if (hr != S_OK) return hr;
    auto endpoint = backend().find(id);
    if (!endpoint) return E_NOTFOUND;
    *ppDevice = new Device(std::move(endpoint));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) override {
    return pClient ? E_NOTIMPL : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) override {
    return pClient ? E_NOTIMPL : E_POINTER;
  }

 protected:
  const IID& iid() const override { return IID_IMMDeviceEnumerator; }
};

}  // namespace

IUnknown* createDeviceEnumerator() { return new DeviceEnumerator(); }

}  // namespace platform::audio
