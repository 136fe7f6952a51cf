// COM basics, endpoint enumeration and audio client set-up on the virtual sound card.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/backends.h"
#include "audio_format.h"
#include "platform/audio_automation.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

// Holds one COM reference and gives it back on destruction, so an early return from a failed
// assertion leaks nothing. Copying construction is deleted because two holders of the same pointer
// would each call Release for a single reference.
template <typename T>
struct Com {
  // Public so that a reference handed over by newEnumerator() or activate() can be taken as it is,
  // without an extra AddRef. Writing here does not release what was held before, so the holder has
  // to be empty first.
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  ~Com() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // For out parameters. The old reference is released before the call is made, so an object can be
  // reused for several lookups, and p is null afterwards unless the callee stores something.
  T** out() {
    reset();
    return &p;
  }
  T* operator->() const { return p; }
};

// The caller takes over the one reference returned. A failure is recorded without ending the test,
// and the pointer then stays null unless the call wrote to it.
IMMDeviceEnumerator* newEnumerator() {
  IMMDeviceEnumerator* e = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                             reinterpret_cast<void**>(&e)),
            S_OK);
  return e;
}

std::wstring idOf(IMMDevice* d) {
  LPWSTR id = nullptr;
  EXPECT_EQ(d->GetId(&id), S_OK);
  std::wstring out = id ? id : L"";
  // GetId allocates the string with the COM task allocator and leaves it to the caller, so the
  // text is copied first and then freed here. CoTaskMemFree accepts null.
  CoTaskMemFree(id);
  return out;
}

std::wstring nameOf(IMMDevice* d) {
  Com<IPropertyStore> store;
  EXPECT_EQ(d->OpenPropertyStore(STGM_READ, store.out()), S_OK);
  PROPVARIANT v;
  PropVariantInit(&v);
  EXPECT_EQ(store->GetValue(PKEY_Device_FriendlyName, &v), S_OK);
  EXPECT_EQ(v.vt, VT_LPWSTR);
  // The string belongs to the variant, so it has to be copied before PropVariantClear frees it.
  // The type is tested again because EXPECT_EQ does not stop the function, and pwszVal means
  // nothing for another type.
  std::wstring out = v.vt == VT_LPWSTR ? v.pwszVal : L"";
  PropVariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  return out;
}

// The defaulted comparison lets a test compare a whole vector in one EXPECT_EQ, which checks ids,
// names, count and order together.
struct Listed {
  std::wstring id, name;
  bool operator==(const Listed&) const = default;
};

// Walks the collection by index and keeps its order. Only active endpoints are asked for, so a
// disabled one is missing from the result even though it still exists.
std::vector<Listed> list(EDataFlow flow) {
  Com<IMMDeviceEnumerator> e;
  e.p = newEnumerator();
  Com<IMMDeviceCollection> c;
  EXPECT_EQ(e->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, c.out()), S_OK);
  UINT n = 0;
  EXPECT_EQ(c->GetCount(&n), S_OK);
  std::vector<Listed> out;
  for (UINT i = 0; i < n; ++i) {
    // Declared inside the loop so that each device is released before the next one is fetched.
    Com<IMMDevice> d;
    EXPECT_EQ(c->Item(i, d.out()), S_OK);
    out.push_back({idOf(d.p), nameOf(d.p)});
  }
  return out;
}

// Returns a new client on each call, with its reference owned by the caller. The enumerator and
// the device are released on return, so the client has to work without them. If the id is not
// found the result is null, after a recorded failure.
IAudioClient* activate(const std::wstring& id) {
  Com<IMMDeviceEnumerator> e;
  e.p = newEnumerator();
  Com<IMMDevice> d;
  EXPECT_EQ(e->GetDevice(id.c_str(), d.out()), S_OK);
  IAudioClient* client = nullptr;
  if (d.p) {
    EXPECT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
  }
  return client;
}

// Passes d, in 100 ns units, as both buffer duration and period, because an event-driven exclusive
// stream requires the two to be equal. Tests that need them to differ, or need other flags, call
// Initialize directly.
HRESULT initExclusive(IAudioClient* c, const WAVEFORMATEXTENSIBLE& f, REFERENCE_TIME d) {
  return c->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, d, d, &f.Format, nullptr);
}

// The arguments are channels, sample rate, container bits, valid bits and channel mask. Here a
// frame is 2 channels of 4 bytes, 8 bytes in all.
const WAVEFORMATEXTENSIBLE kCapture48 = pcm(2, 48000, 32, 24, 0x3);
// The mask 0x63F has eight bits set, one for each channel. A frame takes 8 * 4 = 32 bytes, the
// size the loopback test relies on when it fills a buffer.
const WAVEFORMATEXTENSIBLE kRender48 = pcm(8, 48000, 32, 24, 0x63F);

// Endpoints and injected failures are process-wide, so they are reset on both sides of each test.
// The reset beforehand guarantees the starting set of one capture and one render endpoint; the one
// afterwards keeps changes away from tests that do not use this fixture.
class AudioCom : public ::testing::Test {
 protected:
  void SetUp() override { platform::resetAudioAutomation(); }
  void TearDown() override { platform::resetAudioAutomation(); }
};

TEST(AudioComLibrary, InitialisationIsCountedPerThreadAndModel) {
  // COM initialisation is counted per thread, so each scenario runs on a new thread where the
  // count is known to start at zero, whatever the test runner's own thread has done.
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is still a success and counts, which is why two CoUninitialize calls follow. The
    // refused call for the other model does not count: the count goes 1, 2, 2, 1, 0.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    // Fully uninitialised: the other model is free again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  std::thread([] {
    // Another thread starts fresh; the enumerator needs no initialisation at all.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    Com<IMMDeviceEnumerator> e;
    e.p = newEnumerator();
    EXPECT_NE(e.p, nullptr);
  }).join();
}

TEST(AudioComLibrary, CreateInstanceResultsAndReferenceCounting) {
  // Starts as a non-null value, so the null check after the failed creation proves that the call
  // itself cleared the pointer.
  void* p = &p;
  const CLSID other = IID_IAudioClient;
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // Not a real COM object, only a non-null address. The request has to be refused because an outer
  // object was given at all, without calling through it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&p);
  EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, outer, CLSCTX_ALL, IID_IMMDeviceEnumerator, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IAudioClient, &p), E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, nullptr),
            E_POINTER);

  // Raw pointers are used from here on because the exact counts matter and Com would add releases
  // of its own.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            S_OK);
  IMMDeviceEnumerator* e = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e)), S_OK);
  // Creation leaves the count at 1, QueryInterface makes it 2 and this call 3. Both interface
  // pointers share one count, so the releases through either of them go 2, 1, 0, and neither may
  // be used after the last.
  EXPECT_EQ(e->AddRef(), 3u);
  EXPECT_EQ(e->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(e->Release(), 0u);

  // Pins the numeric values, since the names alone would still match if a constant were defined
  // wrongly. The last one has its top bit clear, so it is a success code and FAILED() is false for
  // it.
  EXPECT_EQ(E_NOTFOUND, static_cast<HRESULT>(0x80070490));
  EXPECT_EQ(AUDCLNT_E_DEVICE_IN_USE, static_cast<HRESULT>(0x8889000A));
  EXPECT_EQ(AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL, static_cast<HRESULT>(0x88890013));
  EXPECT_EQ(AUDCLNT_E_INVALID_DEVICE_PERIOD, static_cast<HRESULT>(0x88890020));
  EXPECT_EQ(AUDCLNT_S_BUFFER_EMPTY, static_cast<HRESULT>(0x08890001));
}

TEST_F(AudioCom, EndpointsAreListedInOrderAndFoundById) {
  EXPECT_EQ(list(eCapture), (std::vector<Listed>{{kVirtualCaptureId, L"Virtual Capture"}}));
  EXPECT_EQ(list(eRender), (std::vector<Listed>{{kVirtualRenderId, L"Virtual Output"}}));

  platform::setAudioEndpoints({
      platform::virtualEndpoint(eCapture, L"cap-a", L"Line In"),
      platform::virtualEndpoint(eRender, L"ren-a", L"Speakers"),
      platform::virtualEndpoint(eCapture, L"cap-b", L"Microphone"),
      platform::virtualEndpoint(eCapture, L"cap-c", L"Disabled In"),
  });
  // Disabling keeps the endpoint in the set. It only drops out of listings that ask for active
  // endpoints, and it turns up again below when all states are requested.
  platform::setAudioEndpointState(L"cap-c", DEVICE_STATE_DISABLED);
  EXPECT_EQ(list(eCapture), (std::vector<Listed>{{L"cap-a", L"Line In"}, {L"cap-b", L"Microphone"}}));

  // Removing an endpoint shifts the positions after it.
  ASSERT_TRUE(platform::removeAudioEndpoint(L"cap-a"));
  EXPECT_EQ(list(eCapture), (std::vector<Listed>{{L"cap-b", L"Microphone"}}));

  Com<IMMDeviceEnumerator> e;
  e.p = newEnumerator();
  Com<IMMDevice> d;
  ASSERT_EQ(e->GetDevice(L"cap-b", d.out()), S_OK);
  EXPECT_EQ(nameOf(d.p), L"Microphone");
  DWORD state = 0;
  EXPECT_EQ(d->GetState(&state), S_OK);
  EXPECT_EQ(state, DEVICE_STATE_ACTIVE);
  // The same holder still had the device for cap-b; out() releases that first. The null check
  // after it shows that a failed lookup leaves no stale pointer behind.
  EXPECT_EQ(e->GetDevice(L"cap-a", d.out()), E_NOTFOUND);
  EXPECT_EQ(d.p, nullptr);
  EXPECT_EQ(e->GetDevice(L"", d.out()), E_NOTFOUND);
  // A null id is an argument error and is told apart from an id that matches nothing.
  EXPECT_EQ(e->GetDevice(nullptr, d.out()), E_POINTER);

  // All states, and both flows: render first.
  Com<IMMDeviceCollection> all;
  ASSERT_EQ(e->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, all.out()), S_OK);
  UINT n = 0;
  all->GetCount(&n);
  // The three are ren-a, cap-b and the disabled cap-c; cap-a has been removed. The valid indexes
  // are therefore 0 to 2, and Item(3) below is the first one out of range.
  ASSERT_EQ(n, 3u);
  Com<IMMDevice> first;
  ASSERT_EQ(all->Item(0, first.out()), S_OK);
  EXPECT_EQ(idOf(first.p), L"ren-a");
  EXPECT_EQ(all->Item(3, first.out()), E_INVALIDARG);

  // No default has been chosen yet, so the first active capture endpoint is expected. Adding cap-d
  // alone is not meant to change that; the explicit call below does, and it is then checked with a
  // different role.
  ASSERT_EQ(e->GetDefaultAudioEndpoint(eCapture, eConsole, d.out()), S_OK);
  EXPECT_EQ(idOf(d.p), L"cap-b");
  platform::addAudioEndpoint(platform::virtualEndpoint(eCapture, L"cap-d", L"Second"));
  platform::setDefaultAudioEndpoint(eCapture, L"cap-d");
  ASSERT_EQ(e->GetDefaultAudioEndpoint(eCapture, eMultimedia, d.out()), S_OK);
  EXPECT_EQ(idOf(d.p), L"cap-d");
  // A default exists for one direction at a time, so asking for both is an argument error, not a
  // failed search.
  EXPECT_EQ(e->GetDefaultAudioEndpoint(eAll, eConsole, d.out()), E_INVALIDARG);
  // The enumerator was created before this change, and it still has to answer from the current
  // set, which is now empty.
  platform::setAudioEndpoints({});
  EXPECT_EQ(e->GetDefaultAudioEndpoint(eRender, eConsole, d.out()), E_NOTFOUND);
}

TEST_F(AudioCom, ManyEndpointsAndLongNamesComeThroughWhole) {
  std::vector<platform::VirtualEndpoint> many;
  // One name of 600 characters and 101 endpoints would show up any fixed-size buffer or table that
  // cuts text or entries short.
  std::wstring longName(600, L'x');
  for (int i = 0; i < 101; ++i)
    many.push_back(platform::virtualEndpoint(eCapture, L"id" + std::to_wstring(i), i == 7 ? longName : L"n"));
  platform::setAudioEndpoints(many);
  auto listed = list(eCapture);
  ASSERT_EQ(listed.size(), 101u);
  // Checks the last entry, and with it that the order is that of insertion: sorted as text, id100
  // would come right after id10.
  EXPECT_EQ(listed[100].id, L"id100");
  EXPECT_EQ(listed[7].name, longName);
}

// One row of the acceptance table. The flag capture picks the endpoint that is asked, and what is
// printed on failure to identify the row.
struct FormatCase {
  const char* what;
  WAVEFORMATEXTENSIBLE format;
  bool capture;
  bool accepted;
};

// Takes the format by value and changes one field, so that a rejected row differs from a
// well-formed format in a single respect. The same holds for the two helpers below.
WAVEFORMATEXTENSIBLE withTag(WAVEFORMATEXTENSIBLE f, WORD tag) {
  f.Format.wFormatTag = tag;
  return f;
}
WAVEFORMATEXTENSIBLE withSub(WAVEFORMATEXTENSIBLE f, GUID g) {
  f.SubFormat = g;
  return f;
}
WAVEFORMATEXTENSIBLE badAlign(WAVEFORMATEXTENSIBLE f) {
  // For stereo in 32-bit containers the right value is 2 * 4 = 8 bytes; this makes it 9, which no
  // longer agrees with the channels and bits.
  f.Format.nBlockAlign += 1;
  return f;
}

TEST_F(AudioCom, FormatAcceptanceTable) {
  // The rows come in pairs that separate the rules: 16-bit render is accepted for stereo but not
  // for 8 channels, and the masks 0x3 and 0x63F are each refused on render when combined with the
  // other's channel count.
  const FormatCase cases[] = {
      {"capture stereo 24-in-32", pcm(2, 48000, 32, 24, 0x3), true, true},
      {"capture stereo 16", pcm(2, 44100, 16, 16, 0x3), true, true},
      {"capture 12ch 24-in-32 all", pcm(12, 96000, 32, 24, 0xFFFFFFFF), true, true},
      {"capture 8ch 0x63F", pcm(8, 48000, 32, 24, 0x63F), true, true},
      {"capture 12ch 16-bit mask 3", pcm(12, 48000, 16, 16, 0x3), true, true},
      {"capture 6 channels", pcm(6, 48000, 32, 24, 0x3F), true, false},
      {"capture 88.2 kHz", pcm(2, 88200, 32, 24, 0x3), true, false},
      {"capture 32 valid bits", pcm(2, 48000, 32, 32, 0x3), true, false},
      {"capture 24-bit packed", pcm(2, 48000, 24, 24, 0x3), true, false},
      {"capture float", withSub(pcm(2, 48000, 32, 32, 0x3), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), true, false},
      {"capture plain PCM tag", withTag(pcm(2, 48000, 16, 16, 0x3), WAVE_FORMAT_PCM), true, false},
      {"capture inconsistent align", badAlign(pcm(2, 48000, 32, 24, 0x3)), true, false},
      {"render 8ch", pcm(8, 48000, 32, 24, 0x63F), false, true},
      {"render 16ch", pcm(16, 44100, 32, 24, 0xFFFF), false, true},
      {"render 10ch", pcm(10, 96000, 32, 24, 0xFFFFFFFF), false, true},
      {"render 16-bit", pcm(8, 48000, 16, 16, 0x63F), false, false},
      {"render stereo (measurement)", pcm(2, 48000, 32, 24, 0x3), false, true},
      {"render stereo 16-bit", pcm(2, 96000, 16, 16, 0x3), false, true},
      {"render stereo mask 0x63F", pcm(2, 48000, 32, 24, 0x63F), false, false},
      {"render 8ch mask 0x3", pcm(8, 48000, 32, 24, 0x3), false, false},
      {"render 12ch", pcm(12, 48000, 32, 24, 0xFFFFFFFF), false, false},
  };
  // These two clients are only asked about formats and never initialised, so they do not occupy
  // their endpoints while the fresh clients below open them.
  Com<IAudioClient> capture, render;
  capture.p = activate(kVirtualCaptureId);
  render.p = activate(kVirtualRenderId);
  for (const auto& c : cases) {
    IAudioClient* client = c.capture ? capture.p : render.p;
    HRESULT expected = c.accepted ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &c.format.Format, nullptr), expected) << c.what;
    // Initialize agrees with IsFormatSupported.
    Com<IAudioClient> fresh;
    // A new client for each row, because a client can be initialised only once and an accepted
    // format takes the endpoint exclusively. It is released at the end of the loop body, which
    // frees the endpoint for the next row.
    fresh.p = activate(c.capture ? kVirtualCaptureId : kVirtualRenderId);
    HRESULT init = initExclusive(fresh.p, c.format, 200000);
    EXPECT_EQ(init, c.accepted ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT) << c.what;
  }
  EXPECT_EQ(capture->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(capture->IsFormatSupported(static_cast<AUDCLNT_SHAREMODE>(7), &kCapture48.Format, nullptr), E_INVALIDARG);

  // Per endpoint: refuse everything.
  auto refusing = platform::virtualEndpoint(eCapture, kVirtualCaptureId, L"Virtual Capture");
  refusing.formats.clear();
  platform::addAudioEndpoint(refusing);
  EXPECT_EQ(capture->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &kCapture48.Format, nullptr),
            AUDCLNT_E_UNSUPPORTED_FORMAT);
}

TEST_F(AudioCom, BufferFramesFollowTheDuration) {
  // Frames are duration * rate / 10000000, rounded down. At 48000 Hz, 106667 units give 512.0016
  // and so 512, while 106666 give 511.9968 and so 511. At 44100 Hz, 30000 units give 132.3 and so
  // 132.
  struct Case {
    DWORD rate;
    REFERENCE_TIME duration;
    UINT32 frames;
  } cases[] = {
      {44100, 116100, 512},  {44100, 232200, 1024}, {44100, 464400, 2048}, {48000, 106667, 512},
      {48000, 213334, 1024}, {48000, 426667, 2048}, {96000, 106667, 1024}, {96000, 213334, 2048},
      {96000, 426667, 4096}, {48000, 30000, 144},   {44100, 30000, 132},   {96000, 30000, 288},
      {48000, 106666, 511},  // one unit short of N frames floors to N - 1
  };
  for (const Case& c : cases) {
    // Scoped to the loop body: the render endpoint is exclusive, so the next case could not open
    // it while this client lives.
    Com<IAudioClient> client;
    client.p = activate(kVirtualRenderId);
    ASSERT_EQ(initExclusive(client.p, pcm(8, c.rate, 32, 24, 0x63F), c.duration), S_OK) << c.duration;
    UINT32 frames = 0;
    EXPECT_EQ(client->GetBufferSize(&frames), S_OK);
    EXPECT_EQ(frames, c.frames) << c.rate << " " << c.duration;
  }
  // The device period is configurable per endpoint.
  auto e = platform::virtualEndpoint(eCapture, kVirtualCaptureId, L"Virtual Capture");
  e.minimumPeriod = 53333;
  e.defaultPeriod = 106667;
  platform::addAudioEndpoint(e);
  Com<IAudioClient> client;
  client.p = activate(kVirtualCaptureId);
  REFERENCE_TIME def = 0, min = 0;
  EXPECT_EQ(client->GetDevicePeriod(&def, &min), S_OK);
  EXPECT_EQ(def, 106667);
  EXPECT_EQ(min, 53333);
  // Either result may be left out; stream set-up asks for the minimum alone in this way.
  EXPECT_EQ(client->GetDevicePeriod(nullptr, &min), S_OK);
  // The period of 30000 is below the minimum of 53333 just configured. The same duration was
  // accepted in the table above, on an endpoint with its default settings.
  EXPECT_EQ(initExclusive(client.p, kCapture48, 30000), AUDCLNT_E_INVALID_DEVICE_PERIOD);

  // An endpoint that aligns its buffers: rounded up, or refused with the aligned size to ask for.
  e.bufferAlignment = 96;
  platform::addAudioEndpoint(e);
  // Assigning to p does not release the old client, so it is let go explicitly before a new one is
  // activated under the changed settings.
  client.reset();
  client.p = activate(kVirtualCaptureId);
  ASSERT_EQ(initExclusive(client.p, kCapture48, 213334), S_OK);
  UINT32 frames = 0;
  client->GetBufferSize(&frames);
  // 213334 units at 48000 Hz are 1024 frames. That is not a multiple of 96 (10.67 blocks), so it
  // becomes 11 * 96 = 1056.
  EXPECT_EQ(frames, 1056u);
  e.refuseUnalignedBuffer = true;
  platform::addAudioEndpoint(e);
  client.reset();  // releasing the client frees the endpoint
  client.p = activate(kVirtualCaptureId);
  EXPECT_EQ(initExclusive(client.p, kCapture48, 213334), AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED);
  // After this particular refusal GetBufferSize succeeds on a client that was not initialised,
  // because the caller needs the aligned size for its second attempt.
  ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 1056u);
  // Turns frames back into a duration, rounding up so that the rounding down inside Initialize
  // cannot lose a frame. Here 1056 * 10000000 / 48000 is exactly 220000. The product is over ten
  // thousand million, hence the 64-bit type before multiplying.
  REFERENCE_TIME aligned = (REFERENCE_TIME{frames} * 10000000 + 47999) / 48000;
  client.reset();
  client.p = activate(kVirtualCaptureId);
  ASSERT_EQ(initExclusive(client.p, kCapture48, aligned), S_OK);
  client->GetBufferSize(&frames);
  EXPECT_EQ(frames, 1056u);
}

TEST_F(AudioCom, InitializeAndStateErrors) {
  Com<IAudioClient> c;
  c.p = activate(kVirtualCaptureId);
  UINT32 frames = 0;
  // An auto-reset event, initially not signalled. It is valid from the start, so the refusal
  // before Initialize can only come from the client's state.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  void* service = nullptr;
  // Before Initialize.
  EXPECT_EQ(c->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(c->SetEventHandle(event), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(c->Start(), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(c->Stop(), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(c->GetService(IID_IAudioCaptureClient, &service), AUDCLNT_E_NOT_INITIALIZED);
  // The client is uninitialised here as well, so this also fixes the order of the checks: the null
  // argument is reported first.
  EXPECT_EQ(c->GetBufferSize(nullptr), E_POINTER);
  // Argument errors leave the client uninitialised.
  EXPECT_EQ(c->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 106667, 106666,
                          &kCapture48.Format, nullptr),
            AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL);
  EXPECT_EQ(c->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 106667, 0,
                          &kCapture48.Format, nullptr),
            AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL);
  // 60000000 units are 6 seconds. Duration and period are equal, so the length is the only thing
  // wrong with the request.
  EXPECT_EQ(initExclusive(c.p, kCapture48, 60000000), AUDCLNT_E_BUFFER_SIZE_ERROR);
  EXPECT_EQ(c->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 106667, 106667, nullptr,
                          nullptr),
            E_POINTER);
  EXPECT_EQ(c->Initialize(static_cast<AUDCLNT_SHAREMODE>(2), 0, 106667, 106667, &kCapture48.Format, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(c->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);

  // The same client is used on purpose: it has to succeed now, after all the refused attempts
  // above.
  ASSERT_EQ(initExclusive(c.p, kCapture48, 106667), S_OK);
  EXPECT_EQ(initExclusive(c.p, kCapture48, 106667), AUDCLNT_E_ALREADY_INITIALIZED);
  // With the event flag the order is Initialize, SetEventHandle, Start. Starting without a handle
  // would leave nothing to signal, so it is refused.
  EXPECT_EQ(c->Start(), AUDCLNT_E_EVENTHANDLE_NOT_SET);
  EXPECT_EQ(c->SetEventHandle(nullptr), E_INVALIDARG);
  // The two refusals differ: a render service exists but does not fit a capture endpoint, while a
  // device interface is not a service of the client at all.
  EXPECT_EQ(c->GetService(IID_IAudioRenderClient, &service), AUDCLNT_E_WRONG_ENDPOINT_TYPE);
  EXPECT_EQ(c->GetService(IID_IMMDevice, &service), E_NOINTERFACE);
  ASSERT_EQ(c->SetEventHandle(event), S_OK);
  EXPECT_EQ(c->Start(), S_OK);
  EXPECT_EQ(c->Start(), AUDCLNT_E_NOT_STOPPED);
  EXPECT_EQ(c->Reset(), AUDCLNT_E_NOT_STOPPED);
  EXPECT_EQ(c->Stop(), S_OK);
  // Stopping a stopped stream is harmless and reports S_FALSE, a success code, so callers that
  // test with FAILED() may stop twice.
  EXPECT_EQ(c->Stop(), S_FALSE);
  EXPECT_EQ(c->Reset(), S_OK);

  // A push-mode stream expects no event.
  Com<IAudioClient> push;
  push.p = activate(kVirtualRenderId);
  // Without the event flag a period of 0 is accepted alongside a non-zero duration, which the
  // event-driven stream above refused.
  ASSERT_EQ(push->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, 200000, 0, &kRender48.Format, nullptr), S_OK);
  EXPECT_EQ(push->SetEventHandle(event), AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
  EXPECT_EQ(push->Start(), S_OK);
  CloseHandle(event);
}

TEST_F(AudioCom, ExclusiveOwnershipUntilTheLastRelease) {
  // Several clients may be activated for one endpoint; it is Initialize that claims it. The second
  // client stays usable through its refusals and succeeds once the endpoint is free.
  Com<IAudioClient> first, second;
  first.p = activate(kVirtualRenderId);
  second.p = activate(kVirtualRenderId);
  ASSERT_EQ(initExclusive(first.p, kRender48, 106667), S_OK);
  EXPECT_EQ(initExclusive(second.p, kRender48, 106667), AUDCLNT_E_DEVICE_IN_USE);
  // Shared mode is refused too while another client holds the endpoint exclusively.
  EXPECT_EQ(second->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, &kRender48.Format, nullptr),
            AUDCLNT_E_DEVICE_IN_USE);
  // The capture endpoint is not affected.
  Com<IAudioClient> capture;
  capture.p = activate(kVirtualCaptureId);
  EXPECT_EQ(initExclusive(capture.p, kCapture48, 106667), S_OK);

  // A service object keeps the stream open after the client's own reference is gone.
  IAudioRenderClient* service = nullptr;
  ASSERT_EQ(first->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&service)), S_OK);
  first.reset();
  EXPECT_TRUE(platform::audioStreamStatus(kVirtualRenderId).open);
  EXPECT_EQ(initExclusive(second.p, kRender48, 106667), AUDCLNT_E_DEVICE_IN_USE);
  service->Release();
  EXPECT_FALSE(platform::audioStreamStatus(kVirtualRenderId).open);
  EXPECT_EQ(initExclusive(second.p, kRender48, 106667), S_OK);
}

TEST_F(AudioCom, InjectedFailuresAtEachSetUpStep) {
  // The rows follow the order in which setUp makes the calls, so each one proves that the steps
  // before it pass and that its own result is handed back unchanged.
  struct Step {
    platform::AudioCall call;
    HRESULT result;
  } steps[] = {
      {platform::AudioCall::CoCreateInstance, REGDB_E_CLASSNOTREG},
      {platform::AudioCall::GetDevice, E_OUTOFMEMORY},
      {platform::AudioCall::Activate, AUDCLNT_E_DEVICE_INVALIDATED},
      {platform::AudioCall::GetDevicePeriod, AUDCLNT_E_SERVICE_NOT_RUNNING},
      {platform::AudioCall::IsFormatSupported, AUDCLNT_E_DEVICE_INVALIDATED},
      {platform::AudioCall::Initialize, AUDCLNT_E_CPUUSAGE_EXCEEDED},
      {platform::AudioCall::SetEventHandle, AUDCLNT_E_SERVICE_NOT_RUNNING},
      {platform::AudioCall::GetBufferSize, AUDCLNT_E_SERVICE_NOT_RUNNING},
      {platform::AudioCall::GetService, E_NOINTERFACE},
      {platform::AudioCall::Start, AUDCLNT_E_NOT_INITIALIZED},
  };
  // The set-up a stream thread does; returns the first failure.
  auto setUp = [](const std::wstring& id) -> HRESULT {
    Com<IMMDeviceEnumerator> e;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&e.p));
    if (FAILED(hr)) return hr;
    Com<IMMDevice> d;
    if (FAILED(hr = e->GetDevice(id.c_str(), d.out()))) return hr;
    Com<IAudioClient> c;
    if (FAILED(hr = d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&c.p)))) return hr;
    REFERENCE_TIME min = 0;
    if (FAILED(hr = c->GetDevicePeriod(nullptr, &min))) return hr;
    if (FAILED(hr = c->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &kRender48.Format, nullptr))) return hr;
    if (FAILED(hr = initExclusive(c.p, kRender48, 106667))) return hr;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Closes the event on each of the return paths below. It is declared after the client, so it
    // is destroyed before the client is released.
    struct Close {
      HANDLE h;
      ~Close() { CloseHandle(h); }
    } close{event};
    if (FAILED(hr = c->SetEventHandle(event))) return hr;
    UINT32 frames = 0;
    if (FAILED(hr = c->GetBufferSize(&frames))) return hr;
    Com<IAudioRenderClient> r;
    if (FAILED(hr = c->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&r.p)))) return hr;
    if (FAILED(hr = c->Start())) return hr;
    // Stopped explicitly, since a successful run should end idle before the holders release the
    // stream.
    c->Stop();
    return S_OK;
  };
  for (const Step& s : steps) {
    // Creating the enumerator does not concern any endpoint, so only the other calls are limited
    // to the render endpoint.
    bool endpointCall = s.call != platform::AudioCall::CoCreateInstance;
    platform::failAudioCall(s.call, s.result, endpointCall ? kVirtualRenderId : L"");
    EXPECT_EQ(setUp(kVirtualRenderId), s.result) << static_cast<int>(s.call);
    // One shot: the endpoint is free again and the next set-up works.
    EXPECT_EQ(setUp(kVirtualRenderId), S_OK) << static_cast<int>(s.call);
  }
  // Limited to another endpoint: no effect here.
  platform::failAudioCall(platform::AudioCall::Initialize, E_FAIL, kVirtualCaptureId, platform::kAudioFailAlways);
  EXPECT_EQ(setUp(kVirtualRenderId), S_OK);
  platform::clearAudioCallFailures();

  // Listing failures.
  platform::failAudioCall(platform::AudioCall::CollectionItem, E_OUTOFMEMORY);
  Com<IMMDeviceEnumerator> e;
  e.p = newEnumerator();
  Com<IMMDeviceCollection> c;
  ASSERT_EQ(e->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, c.out()), S_OK);
  Com<IMMDevice> d;
  // The failure is used up by the first request, so the second one for the same index succeeds and
  // fills the holder for the property test below.
  EXPECT_EQ(c->Item(0, d.out()), E_OUTOFMEMORY);
  EXPECT_EQ(c->Item(0, d.out()), S_OK);
  platform::failAudioCall(platform::AudioCall::GetValue, E_FAIL);
  Com<IPropertyStore> store;
  ASSERT_EQ(d->OpenPropertyStore(STGM_READ, store.out()), S_OK);
  // Left uninitialised on purpose. A failed GetValue still has to set the type to VT_EMPTY, or a
  // caller that clears the variant afterwards would act on leftover bytes.
  PROPVARIANT v;
  EXPECT_EQ(store->GetValue(PKEY_Device_FriendlyName, &v), E_FAIL);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST_F(AudioCom, RemovedEndpointInvalidatesItsStream) {
  Com<IAudioClient> c;
  c.p = activate(kVirtualCaptureId);
  ASSERT_EQ(initExclusive(c.p, kCapture48, 106667), S_OK);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(c->SetEventHandle(event), S_OK);
  Com<IAudioCaptureClient> cc;
  // Fetched before the removal, so that the checks below cover a service already in use as well as
  // the client itself.
  ASSERT_EQ(c->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(cc.out())), S_OK);
  ASSERT_TRUE(platform::removeAudioEndpoint(kVirtualCaptureId));
  // The timeout is 0, so the event must already be signalled when the removal returns. A thread
  // waiting for its next buffer would otherwise never learn that the endpoint is gone.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // woken to find out
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  EXPECT_EQ(cc->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(c->Start(), AUDCLNT_E_DEVICE_INVALIDATED);
  CloseHandle(event);
}

class AudioSettings : public AudioCom {
 protected:
  // Creates a uniquely named file, puts the text in it and returns its path. The temporary stream
  // is destroyed at the end of its statement, so the content is flushed before anyone opens the
  // path. The name is remembered for TearDown.
  std::string write(const std::string& text) {
    char name[] = "/tmp/orvanta-audio-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << text;
    files_.push_back(name);
    return name;
  }
  // Removes the files and then calls the base version, without which the loaded settings would
  // carry over into the next test.
  void TearDown() override {
    for (auto& f : files_) std::remove(f.c_str());
    AudioCom::TearDown();
  }
  std::vector<std::string> files_;
};

TEST_F(AudioSettings, KeysConfigureTheCard) {
  // Creates an empty file just to obtain a unique path. The recording later goes to that path, and
  // TearDown removes it with the others.
  std::string record = write("");
  std::string path = write("# virtual card\n"
                           "clock = manual\n"
                           "capture.name = Line In\n"
                           "render.name =  Monitors  \n"
                           "capture.min_period = 53333\n"
                           "capture.loopback = yes\n"
                           "capture.loopback.delay = 3\n"
                           "render.record = " + record + "\n");
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(path, &error)) << error;
  auto endpoints = platform::audioEndpoints();
  // The capture endpoint comes first and the render endpoint second. Blanks around a value are
  // dropped, as the name Monitors shows.
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_EQ(endpoints[0].name, L"Line In");
  EXPECT_EQ(endpoints[0].minimumPeriod, 53333);
  EXPECT_EQ(endpoints[1].name, L"Monitors");

  // Manual clock: nothing ticks by itself; the loopback brings the render output back 3 frames late.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  Com<IAudioClient> r, c;
  r.p = activate(kVirtualRenderId);
  c.p = activate(kVirtualCaptureId);
  ASSERT_EQ(initExclusive(r.p, kRender48, 106667), S_OK);
  ASSERT_EQ(initExclusive(c.p, kCapture48, 106667), S_OK);
  r->SetEventHandle(event);
  c->SetEventHandle(event);
  Com<IAudioRenderClient> rc;
  Com<IAudioCaptureClient> cc;
  r->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(rc.out()));
  c->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(cc.out()));
  BYTE* out = nullptr;
  // The first buffer is filled before Start, so that the single tick below already has data to
  // play. 106667 units at 48000 Hz are the 512 frames requested.
  ASSERT_EQ(rc->GetBuffer(512, &out), S_OK);
  std::memset(out, 0, 512 * 32);
  // The 24 valid bits sit at the top of the 32-bit container, so the lowest byte is left zero.
  reinterpret_cast<int32_t*>(out)[0] = 0x12345600;  // frame 0, channel 0
  ASSERT_EQ(rc->ReleaseBuffer(512, 0), S_OK);
  ASSERT_EQ(r->Start(), S_OK);
  ASSERT_EQ(c->Start(), S_OK);
  // The clock is manual, so this one call moves both streams on by a period. The result of 2
  // counts the running streams, one render and one capture.
  EXPECT_EQ(platform::tickAllAudio(), 2);
  BYTE* in = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  ASSERT_EQ(cc->GetBuffer(&in, &frames, &flags, nullptr, nullptr), S_OK);
  ASSERT_EQ(frames, 512u);
  // Capture frames have 2 samples, so index 3 * 2 = 6 is channel 0 of frame 3: the sample written
  // to render frame 0, delayed by 3 frames. Frame 0 holds the silence from before it.
  EXPECT_EQ(reinterpret_cast<int32_t*>(in)[3 * 2], 0x12345600);
  EXPECT_EQ(reinterpret_cast<int32_t*>(in)[0], 0);
  cc->ReleaseBuffer(frames);
  r->Stop();
  c->Stop();
  // The service has to go as well as the client, because either reference alone keeps the stream
  // open and the recording unfinished.
  rc.reset();
  r.reset();  // completes the recorded file
  std::ifstream f(record, std::ios::binary | std::ios::ate);
  // Opened at the end, so the position is the file size: 12 bytes of RIFF header, 8 of format
  // chunk header, 40 of extensible format, 8 of data chunk header and 512 * 32 = 16384 of samples,
  // 16452 in all.
  EXPECT_EQ(static_cast<size_t>(f.tellg()), 12u + 8u + 40u + 8u + 512u * 32u);
  CloseHandle(event);
}

// A JACK port list is split at commas only: a port's name may hold blanks (PipeWire names ports
// by their node's description), and blanks around a name are dropped. Every entry keeps its
// place (channel c goes to the c-th): an empty one stays, for a channel left unconnected, except
// at the end, where the list is as long as its last port.
TEST_F(AudioSettings, JackPortListsAreSplitAtCommasOnly) {
  using Ports = std::vector<std::string>;
  // The flag physical is set only by the word of that name, which leaves the list empty. An empty
  // list with the flag unset means no connections. Inner gaps stay as empty strings, while a
  // trailing run such as ", , ," disappears.
  const struct {
    const char* value;
    bool physical;
    Ports ports;
  } cases[] = {
      {"physical", true, {}},
      {"none", false, {}},
      {"system:capture_1", false, {"system:capture_1"}},
      {"a:out_1,a:out_2", false, {"a:out_1", "a:out_2"}},
      {"  a:out_1 ,\ta:out_2\t,  a:out_3  ", false, {"a:out_1", "a:out_2", "a:out_3"}},
      {"Test Sink Virtual:monitor_FL, Test Sink Virtual:monitor_FR", false,
       {"Test Sink Virtual:monitor_FL", "Test Sink Virtual:monitor_FR"}},
      {"my_source Audio/Source/Virtual sink:capture_FL", false, {"my_source Audio/Source/Virtual sink:capture_FL"}},
      {"a:out_1,, a:out_3,", false, {"a:out_1", "", "a:out_3"}},
      {" , a:out_2", false, {"", "a:out_2"}},
      {"a:out_1,  ,\t,a:out_4", false, {"a:out_1", "", "", "a:out_4"}},
      {"a:out_1, , ,", false, {"a:out_1"}},
      {",, ,", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (const bool capture : {true, false}) {
      const std::string key = capture ? "jack.capture.connect" : "jack.playback.connect";
      std::string error;
      // The file sets only the key under test. Settings are loaded again and again without a
      // reset, so each load has to replace the previous ports and flag.
      ASSERT_TRUE(platform::loadAudioSettings(write("backends = jack\n" + key + " = " + c.value + "\n"), &error))
          << error;
      const platform::audio::JackOptions options = platform::audio::jackOptions();
      EXPECT_EQ(capture ? options.capturePhysical : options.playbackPhysical, c.physical) << key;
      EXPECT_EQ(capture ? options.captureConnect : options.playbackConnect, c.ports) << key;
    }
  }
}

TEST_F(AudioSettings, BadFilesAreRefusedWithTheLine) {
  std::string error;
  EXPECT_FALSE(platform::loadAudioSettings("/nonexistent/orvanta-audio.conf", &error));
  EXPECT_FALSE(platform::loadAudioSettings(write("clock = sometimes\n"), &error));
  EXPECT_FALSE(platform::loadAudioSettings(write("\n\ncapture.colour = red\n"), &error));
  EXPECT_NE(error.find(":3:"), std::string::npos) << error;
  EXPECT_FALSE(platform::loadAudioSettings(write("capture.wav = /nonexistent.wav\n"), &error));
  EXPECT_FALSE(platform::loadAudioSettings(write("just words\n"), &error));
  // A directory of that name is no file of no lines.
  char folder[] = "/tmp/orvanta-audio-dir-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  EXPECT_FALSE(platform::loadAudioSettings(folder, &error));
  EXPECT_EQ(error, std::string(folder) + " is a directory, not a settings file");
  // A named pipe is refused at once, not waited on until something writes to it.
  const std::string pipe = std::string(folder) + "/orvanta-audio.conf";
  // Opening a pipe for reading normally blocks until there is a writer, so without the refusal
  // this test would hang instead of failing.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(platform::loadAudioSettings(pipe, &error));
  EXPECT_EQ(error, "cannot open " + pipe + ": Operation not supported");
  // Frees the name, because the socket is created at the same path next. These entries are not in
  // files_, and rmdir at the end works only on an empty directory.
  unlink(pipe.c_str());
  // A socket is refused with the same reason (the open's own would be "No such device or address").
  ASSERT_TRUE(testkit::makeSocket(pipe)) << std::strerror(errno);
  EXPECT_FALSE(platform::loadAudioSettings(pipe, &error));
  EXPECT_EQ(error, "cannot open " + pipe + ": Operation not supported");
  unlink(pipe.c_str());
  rmdir(folder);
}

// Numbers are checked to be finite and in range before any conversion; the message names the key,
// the value and the range, and nothing of the file is applied.
TEST_F(AudioSettings, NumbersOutsideTheirRangeAreRefusedByName) {
  // Covers values that are not finite, finite ones beyond either end, and a number with text after
  // it, which is reported with the same range message.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"capture.loopback.delay = 1e10", "capture.loopback.delay = 1e10 is outside 0..65536 frames"},
      {"capture.loopback.delay = nan", "capture.loopback.delay = nan is outside 0..65536 frames"},
      {"capture.loopback.delay = -1", "capture.loopback.delay = -1 is outside 0..65536 frames"},
      {"capture.loopback.gain = inf", "capture.loopback.gain = inf is outside -100..100"},
      {"render.rate_scale = 1e-300", "render.rate_scale = 1e-300 is outside 0.5..2"},
      {"capture.rate_scale = inf", "capture.rate_scale = inf is outside 0.5..2"},
      {"capture.rate_scale = 0", "capture.rate_scale = 0 is outside 0.5..2"},
      {"render.min_period = 1e30", "render.min_period = 1e30 is outside 1000..10000000 100-ns units"},
      {"capture.min_period = 12x", "capture.min_period = 12x is outside 1000..10000000 100-ns units"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::loadAudioSettings(write(std::string("capture.name = Changed\n") + c.line + "\n"), &error))
        << c.line;
    EXPECT_NE(error.find(":2: " + std::string(c.message)), std::string::npos) << error;
    EXPECT_EQ(platform::audioEndpoints().front().name, L"Virtual Capture") << c.line;
  }
  // The ends of each range are accepted.
  std::string error;
  // Between them these lines reach the top of the delay range, both ends of the rate scale and the
  // bottom of the period range.
  EXPECT_TRUE(platform::loadAudioSettings(write("capture.loopback = yes\ncapture.loopback.delay = 65536\n"
                                                "capture.rate_scale = 0.5\nrender.rate_scale = 2\n"
                                                "render.min_period = 1000\n"),
                                          &error))
      << error;
}

}  // namespace
