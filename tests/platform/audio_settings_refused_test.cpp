// A settings file with an error is reported and no stream starts: the card does not quietly run
// set up otherwise than the person wrote. The card reads its file when the first device
// enumerator is created, so this program touches the card only here.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/audio_automation.h"
#include "platform/win32.h"

namespace {

TEST(AudioSettingsFile, AFileWithAnErrorStartsNoStream) {
  char name[] = "/tmp/orvanta-audio-conf-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(name) << "capture.loopback = yes\ncapture.loopback.delay = 1e10\n";
  setenv("ORVANTA_AUDIO_CONFIG", name, 1);

  testing::internal::CaptureStderr();
  IMMDeviceEnumerator* e = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                             reinterpret_cast<void**>(&e)),
            S_OK);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("capture.loopback.delay = 1e10 is outside 0..65536 frames"), std::string::npos) << printed;

  for (const wchar_t* id : {platform::kVirtualCaptureId, platform::kVirtualRenderId}) {
    IMMDevice* d = nullptr;
    ASSERT_EQ(e->GetDevice(id, &d), S_OK);
    IAudioClient* client = nullptr;
    ASSERT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = 48000;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = 8;
    format.Format.nAvgBytesPerSec = 48000 * 8;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = 24;
    format.dwChannelMask = 3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 106667, 106667,
                                 &format.Format, nullptr),
              AUDCLNT_E_ENDPOINT_CREATE_FAILED);
    client->Release();
    d->Release();
  }
  e->Release();
  unsetenv("ORVANTA_AUDIO_CONFIG");
  std::remove(name);
}

}  // namespace
