// The virtual card reads its settings file when the first device enumerator is created. This
// program touches the card only here, so that first use is this test's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/audio_automation.h"
#include "platform/win32.h"

namespace {

// Returns the name the card shows for endpoint i. The checks are EXPECT because fatal gtest
// assertions need a function that returns void. A value that is not VT_LPWSTR gives an empty
// string, so the caller's comparison fails and no wrong union member is read.
std::wstring friendlyName(IMMDeviceCollection* c, UINT i) {
  IMMDevice* d = nullptr;
  EXPECT_EQ(c->Item(i, &d), S_OK);
  IPropertyStore* store = nullptr;
  EXPECT_EQ(d->OpenPropertyStore(STGM_READ, &store), S_OK);
  PROPVARIANT v;
  PropVariantInit(&v);
  EXPECT_EQ(store->GetValue(PKEY_Device_FriendlyName, &v), S_OK);
  std::wstring name = v.vt == VT_LPWSTR ? v.pwszVal : L"";
  // This frees the string behind pwszVal, so the name has to be copied out first.
  PropVariantClear(&v);
  store->Release();
  d->Release();
  return name;
}

TEST(AudioSettingsFile, ReadFromTheEnvironmentWhenTheFirstEnumeratorIsCreated) {
  char name[] = "/tmp/orvanta-audio-conf-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary stream closes at the end of this statement, so the whole text is written before
  // the card opens the file.
  std::ofstream(name) << "# a person's settings\n"
                         "capture.name = Studio In\n"
                         "render.name = Studio Out\n"
                         "render.min_period = 20000\n";
  setenv("ORVANTA_AUDIO_CONFIG", name, 1);

  IMMDeviceEnumerator* e = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                             reinterpret_cast<void**>(&e)),
            S_OK);
  for (EDataFlow flow : {eCapture, eRender}) {
    IMMDeviceCollection* c = nullptr;
    ASSERT_EQ(e->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &c), S_OK);
    UINT n = 0;
    c->GetCount(&n);
    // Fatal, because friendlyName(c, 0) below needs an endpoint at index 0.
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(friendlyName(c, 0), flow == eCapture ? L"Studio In" : L"Studio Out");
    c->Release();
  }
  IMMDevice* d = nullptr;
  ASSERT_EQ(e->GetDevice(platform::kVirtualRenderId, &d), S_OK);
  IAudioClient* client = nullptr;
  ASSERT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
  REFERENCE_TIME def = 0, min = 0;
  EXPECT_EQ(client->GetDevicePeriod(&def, &min), S_OK);
  // Device periods count in units of 100 ns, so 20000 is 2 ms, the render.min_period written
  // above.
  EXPECT_EQ(min, 20000);
  client->Release();
  d->Release();
  e->Release();

  // Read once: a changed file is not read again.
  std::ofstream(name) << "capture.name = Other\n";
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                             reinterpret_cast<void**>(&e)),
            S_OK);
  // The file now holds just the name Other, so a second read would show up here in the capture
  // endpoint's name.
  EXPECT_EQ(platform::audioEndpoints().front().name, L"Studio In");
  e->Release();
  unsetenv("ORVANTA_AUDIO_CONFIG");
  std::remove(name);
}

}  // namespace
