// COM library basics: per-thread initialisation, class creation, task memory, property values.
#include <cstdlib>
#include <cstring>

#include "audio/backend.h"
#include "audio/com_objects.h"
#include "platform/win_audio.h"

namespace {

// Per thread: the model chosen by the first successful CoInitializeEx and the open count.
struct ComThreadState {
  int count = 0;
  DWORD model = 0;
};
// COM initialisation is counted per thread, so no locking is needed.
thread_local ComThreadState tCom;

// Keeps only the apartment bit, so a nested call that differs in other flags is not taken for a
// change of model.
DWORD modelOf(DWORD coInit) { return coInit & COINIT_APARTMENTTHREADED; }

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  DWORD model = modelOf(coInit);
  if (tCom.count > 0) {
    // A refused change of model is not counted and needs no CoUninitialize, whereas the S_FALSE
    // case below does.
    if (tCom.model != model) return RPC_E_CHANGED_MODE;
    ++tCom.count;
    return S_FALSE;
  }
  tCom.model = model;
  tCom.count = 1;
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Surplus calls are ignored. The old model may stay behind, as the next first initialisation
  // overwrites it.
  if (tCom.count > 0) --tCom.count;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_MMDeviceEnumerator)) return REGDB_E_CLASSNOTREG;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  HRESULT injected = platform::audio::backend().injectedFailure(platform::AudioCall::CoCreateInstance, L"");
  if (injected != S_OK) return injected;
  IUnknown* enumerator = platform::audio::createDeviceEnumerator();
  // On success the query adds the caller's reference and the Release below drops the creation one.
  // On failure that Release destroys the object.
  HRESULT hr = enumerator->QueryInterface(riid, ppv);
  enumerator->Release();
  return hr;
}

// A request for 0 bytes becomes 1, so null means only that memory ran out.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

// With a size of 0, realloc might free the block; 1 keeps it allocated.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT PropVariantClear(PROPVARIANT* pvar) {
  if (!pvar) return S_OK;
  switch (pvar->vt) {
    case VT_LPWSTR:
      CoTaskMemFree(pvar->pwszVal);
      break;
    case VT_LPSTR:
      CoTaskMemFree(pvar->pszVal);
      break;
    case VT_CLSID:
      CoTaskMemFree(pvar->puuid);
      break;
    case VT_BLOB:
      CoTaskMemFree(pvar->blob.pBlobData);
      break;
    // Other types have nothing freed here and are only reset.
    default:
      break;
  }
  // Resetting the type means a second clear does not free the same pointer again.
  PropVariantInit(pvar);
  return S_OK;
}
