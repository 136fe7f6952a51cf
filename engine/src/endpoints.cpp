// The endpoint lists.
#include <cstring>
#include <cwchar>

#include "core/preferences.h"
#include "core/window_handles.h"
#include "engine/endpoints.h"

// Lists the active audio endpoints of each flow into global tables and publishes the id of the
// selected one for other threads. One shared routine serves both flows; two thin entry points bind
// it to their own globals. The count is stored first, then each endpoint fills its name row and,
// when the preferences window is open, its list box row. COM must already be initialised on the
// calling thread.
int gCaptureEndpointCount = 0;
int gRenderEndpointCount = 0;
char gCaptureEndpointNames[kMaxEndpoints][kEndpointNameBytes] = {};
char gRenderEndpointNames[kMaxEndpoints][kEndpointNameBytes] = {};
std::atomic<const wchar_t*> gCaptureEndpointId{nullptr};
std::atomic<const wchar_t*> gRenderEndpointId{nullptr};
HWND gCaptureDeviceList = nullptr;
HWND gRenderDeviceList = nullptr;

namespace {

constexpr int kIdChars = 512;
constexpr int kIdBuffers = 8;

// Identifier buffers of one flow, used in turn, so the one last published stays intact while
// later listings write the others.
struct IdBuffers {
  wchar_t text[kIdBuffers][kIdChars];
  int next;
};
IdBuffers sCaptureIds{};
IdBuffers sRenderIds{};

// The text is complete before the release store, so a thread that loads the pointer with acquire
// reads a whole id. That text survives the next seven publications of its flow; the eighth reuses
// the buffer. `next` is a plain int, so one flow must not be listed from two threads at once.
void publishId(IdBuffers& buffers, std::atomic<const wchar_t*>& target, const wchar_t* id) {
  wchar_t* into = buffers.text[buffers.next];
  buffers.next = (buffers.next + 1) % kIdBuffers;
  // wcsncpy writes no terminator when the id fills all 511 characters, hence the explicit one.
  std::wcsncpy(into, id, kIdChars - 1);
  into[kIdChars - 1] = L'\0';
  target.store(into, std::memory_order_release);
}

// Wide to narrow, at most 511 bytes (characters beyond 7 bits become '?').
void narrowName(const wchar_t* wide, char* out) {
  int i = 0;
  for (; wide && wide[i] && i < kEndpointNameBytes - 1; ++i) out[i] = wide[i] < 128 ? static_cast<char>(wide[i]) : '?';
  out[i] = '\0';
}

void enumerateEndpoints(EDataFlow flow, int index, int& count, char (*names)[kEndpointNameBytes], IdBuffers& ids,
                        std::atomic<const wchar_t*>& id, HWND list) {
  IMMDeviceEnumerator* enumerator = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&enumerator))))
    return;
  IMMDeviceCollection* collection = nullptr;
  UINT total = 0;
  if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection)) ||
      FAILED(collection->GetCount(&total))) {
    if (collection) collection->Release();
    enumerator->Release();
    return;
  }
  // Stays the full total even if the loop stops early: with 103 endpoints it is 103 while only
  // rows 0 to 99 are filled, so readers must bound their index.
  count = static_cast<int>(total);
  const bool listBox = gPreferencesWindow != nullptr && list != nullptr;
  bool complete = true;
  // The tables hold 100 names: later endpoints are counted but neither named nor selectable.
  const UINT listed = total < static_cast<UINT>(kMaxEndpoints) ? total : static_cast<UINT>(kMaxEndpoints);
  for (UINT i = 0; i < listed; ++i) {
    IMMDevice* device = nullptr;
    if (FAILED(collection->Item(i, &device))) {
      complete = false;
      break;
    }
    LPWSTR deviceId = nullptr;
    // An index outside the listed rows matches nothing, and the id published earlier stays.
    if (static_cast<int>(i) == index) {
      if (FAILED(device->GetId(&deviceId))) {
        device->Release();
        complete = false;
        break;
      }
      publishId(ids, id, deviceId);
      CoTaskMemFree(deviceId);
      // Nulled so that the shared cleanup cannot free the string twice if the next GetId fails.
      deviceId = nullptr;
    }
    IPropertyStore* store = nullptr;
    PROPVARIANT name;
    PropVariantInit(&name);
    bool ok = SUCCEEDED(device->GetId(&deviceId)) && SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store)) &&
              SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name));
    if (ok) {
      // Delete then insert replaces row i in place, keeping row numbers equal to endpoint indices;
      // on an empty list the delete merely fails.
      if (listBox) SendMessageA(list, LB_DELETESTRING, i, 0);
      narrowName(name.vt == VT_LPWSTR ? name.pwszVal : nullptr, names[i]);
      if (listBox) SendMessageA(list, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(names[i]));
    }
    CoTaskMemFree(deviceId);
    PropVariantClear(&name);
    if (store) store->Release();
    device->Release();
    if (!ok) {
      complete = false;
      break;
    }
  }
  collection->Release();
  enumerator->Release();
  // Deleting the selected row drops the selection, so it is set again once all rows are in.
  if (complete && listBox) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace

void enumerateCaptureEndpoints() {
  enumerateEndpoints(eCapture, gCaptureEndpointIndex, gCaptureEndpointCount, gCaptureEndpointNames, sCaptureIds,
                     gCaptureEndpointId, gCaptureDeviceList);
}

void enumerateRenderEndpoints() {
  enumerateEndpoints(eRender, gRenderEndpointIndex, gRenderEndpointCount, gRenderEndpointNames, sRenderIds,
                     gRenderEndpointId, gRenderDeviceList);
}
