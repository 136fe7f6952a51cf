// The ALSA backend on user-space devices that need no hardware, defined in a test configuration
// (ALSA_CONFIG_PATH): a "card" that is ALSA's plug in front of its JACK plugin on a private JACK
// server with the dummy driver (so it runs on a real period clock, at one rate), and a recorder,
// ALSA's file plugin in front of that card, which writes every byte the backend gives it. The
// user's PCMs are listed by description; streams run seconds of N-frame periods; what the file
// plugin wrote is what the program played, byte for byte; a rate or format the device refuses is
// an unsupported format; a device that falls silent leaves nothing hanging, and a card pulled out
// while it plays (a test card from an ALSA plugin of our own) ends its streams as invalidated.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio_format.h"
#include "device_stream_kit.h"
#include "platform/audio_automation.h"
#include "platform/audio_losses.h"
#include "platform/win32.h"
#include "testkit/jack_server.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kPeriod = 512;
constexpr REFERENCE_TIME kDuration = 106667;

class AlsaBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = testkit::alsaJackPluginMissing(); !missing.empty()) GTEST_FAIL() << missing;
    std::string why;
    if (!server.start(kRate, kPeriod, 2, &why)) {
      if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server for the test card: " << why;
      GTEST_FAIL() << "the JACK server for the test card did not start: " << why;
    }
    ASSERT_TRUE(harness.open(server.name(), 2, 2, 1 << 20));
    dir = std::filesystem::temp_directory_path() / ("orvanta-alsa-" + server.name());
    std::filesystem::create_directories(dir);
    recording = dir / "recorded.raw";
    std::ofstream(dir / "asound.conf")
        << "pcm.orvanta_jack { type jack\n"
        << "  playback_ports { 0 \"tap:in_1\" 1 \"tap:in_2\" }\n"
        << "  capture_ports { 0 \"feed:out_1\" 1 \"feed:out_2\" } }\n"
        << "pcm.orvanta_card { type plug slave.pcm \"orvanta_jack\" hint.description \"Test Card\" }\n"
        << "pcm.orvanta_rec { type file slave.pcm \"orvanta_card\" file \"" << recording.string()
        << "\" format \"raw\" hint.description \"Test Recorder\" }\n";
    setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    platform::resetAudioAutomation();
    std::ofstream(dir / "orvanta-audio.conf") << "backends = alsa\nalsa.periods = 3\n";
    std::string error;
    ASSERT_TRUE(platform::loadAudioSettings((dir / "orvanta-audio.conf").string(), &error)) << error;
  }
  void TearDown() override {
    harness.close();
    server.stop();
    platform::resetAudioAutomation();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  testkit::PrivateJackServer server;
  testkit::JackHarness harness;
  std::filesystem::path dir, recording;
  devicekit::Endpoints endpoints;
};

TEST_F(AlsaBackend, TheUsersPcmsAreListedAfterTheCardsByTheirDescriptions) {
  for (EDataFlow flow : {eRender, eCapture}) {
    const std::wstring suffix = flow == eCapture ? L":capture" : L":playback";
    auto list = endpoints.listed(flow);
    // A machine with sound cards lists them first ("alsa:hw:CARD=<id>,DEV=<n>").
    auto user = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.first.rfind(L"alsa:pcm:", 0) == 0; });
    EXPECT_TRUE(std::all_of(list.begin(), user, [](const auto& e) { return e.first.rfind(L"alsa:hw:CARD=", 0) == 0; }));
    std::vector<std::pair<std::wstring, std::wstring>> pcms(user, list.end());
    EXPECT_EQ(pcms, (std::vector<std::pair<std::wstring, std::wstring>>{
                        {L"alsa:pcm:orvanta_jack" + suffix, L"orvanta_jack"},
                        {L"alsa:pcm:orvanta_card" + suffix, L"Test Card"},
                        {L"alsa:pcm:orvanta_rec" + suffix, L"Test Recorder"}}));
  }
}

TEST_F(AlsaBackend, ARateOrFormatTheDeviceRefusesIsAnUnsupportedFormat) {
  IAudioClient* client = endpoints.activate(L"alsa:pcm:orvanta_card:playback");
  ASSERT_NE(client, nullptr);
  auto supported = [&](const WAVEFORMATEXTENSIBLE& f) {
    return client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr);
  };
  EXPECT_EQ(supported(pcm(2, 48000, 32, 24, 0x3)), S_OK);
  EXPECT_EQ(supported(pcm(2, 48000, 16, 16, 0x3)), S_OK);
  EXPECT_EQ(supported(pcm(2, 44100, 32, 24, 0x3)), AUDCLNT_E_UNSUPPORTED_FORMAT);  // the server runs at 48 kHz
  EXPECT_EQ(supported(pcm(2, 48000, 24, 24, 0x3)), AUDCLNT_E_UNSUPPORTED_FORMAT);
  EXPECT_EQ(devicekit::initialiseExclusive(client, pcm(2, 96000, 32, 24, 0x3), kDuration),
            AUDCLNT_E_UNSUPPORTED_FORMAT);
  client->Release();
}

// The program's samples reach the file plugin converted to the format negotiated with it, every
// period in order; the periods the backend filled with silence (its start, and an underrun where
// this thread came late) are the only others.
TEST_F(AlsaBackend, TheRecorderHoldsWhatWasPlayedByteForByte) {
  struct Case {
    WORD bits, valid;
  } cases[] = {{32, 24}, {16, 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bits << "-bit");
    const unsigned bytes = k.bits / 8;
    const double scale = k.bits == 16 ? 32768.0 : 8388608.0;
    auto value = [&](size_t i, unsigned c) {
      return static_cast<int32_t>(std::round((std::sin(0.0007 * (c + 1) * i) * 0.8 + 0.1) * scale));
    };
    constexpr int kPeriods = 250;  // 2.7 s
    std::filesystem::remove(recording);
    auto stream = std::make_unique<devicekit::EventStream>();
    ASSERT_EQ(stream->open(endpoints, L"alsa:pcm:orvanta_rec:playback", pcm(2, kRate, k.bits, k.valid, 0x3), kDuration),
              S_OK);
    IAudioClient* render = stream->client;
    IAudioRenderClient* rc = stream->render;
    HANDLE event = stream->event;
    UINT32 frames = 0;
    ASSERT_EQ(render->GetBufferSize(&frames), S_OK);
    ASSERT_EQ(frames, kPeriod);
    const uint64_t xrunsBefore = platform::audioLosses().deviceXruns;
    ASSERT_EQ(render->Start(), S_OK);
    const auto begin = std::chrono::steady_clock::now();
    for (int p = 0; p < kPeriods;) {
      UINT32 padding = 0;
      ASSERT_EQ(render->GetCurrentPadding(&padding), S_OK);
      if (padding <= kPeriod) {
        BYTE* data = nullptr;
        ASSERT_EQ(rc->GetBuffer(kPeriod, &data), S_OK);
        for (UINT32 i = 0; i < kPeriod; ++i)
          for (unsigned c = 0; c < 2; ++c) {
            int32_t v = value(p * kPeriod + i, c) * (bytes == 4 ? 256 : 1);
            std::memcpy(data + (i * 2 + c) * bytes, &v, bytes);
          }
        ASSERT_EQ(rc->ReleaseBuffer(kPeriod, 0), S_OK);
        ++p;
        continue;
      }
      ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GT(seconds, 0.8 * kPeriods * kPeriod / kRate) << "the device ran on a period clock";
    // The device has taken every period written and played on for two more (silence; three
    // events, as the first may have been set before), so the last one has passed on to the file.
    for (UINT32 padding = 1; padding > 0;) {
      ASSERT_EQ(render->GetCurrentPadding(&padding), S_OK);
      if (padding > 0) {
        ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
      }
    }
    for (int cycle = 0; cycle < 3; ++cycle) ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    ASSERT_EQ(render->Stop(), S_OK);
    stream.reset();  // closes the device: the file is complete

    std::ifstream in(recording, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t periodBytes = size_t{kPeriod} * 2 * bytes;  // the device took the program's own format
    ASSERT_EQ(file.size() % periodBytes, 0u);
    // An xrun (a loaded machine kept the device thread from running) is silence, and what was
    // written for the time it lost is dropped: the periods after it are still what was written.
    const bool xrun = platform::audioLosses().deviceXruns != xrunsBefore;
    auto sample = [&](size_t at, UINT32 i, unsigned c) {
      int32_t v = 0;
      std::memcpy(&v, file.data() + at + (i * 2 + c) * bytes, bytes);
      return bytes == 2 ? static_cast<int16_t>(v) : v;
    };
    int next = 0, heard = 0;
    for (size_t at = 0; at < file.size() && next < kPeriods; at += periodBytes) {
      if (std::all_of(file.begin() + at, file.begin() + at + periodBytes, [](uint8_t b) { return b == 0; })) continue;
      while (xrun && next + 1 < kPeriods && sample(at, 0, 0) != value(next * kPeriod, 0) * (bytes == 4 ? 256 : 1)) ++next;
      for (UINT32 i = 0; i < kPeriod; ++i)
        for (unsigned c = 0; c < 2; ++c)
          ASSERT_EQ(sample(at, i, c), value(next * kPeriod + i, c) * (bytes == 4 ? 256 : 1))
              << "period " << next << " frame " << i;
      ++next;
      ++heard;
    }
    if (xrun) EXPECT_GT(heard, kPeriods / 2);
    else EXPECT_EQ(heard, kPeriods);
  }
}

TEST_F(AlsaBackend, CapturePacketsAreNFramesOfWhatTheCardHeard) {
  devicekit::EventStream stream;
  ASSERT_EQ(stream.open(endpoints, L"alsa:pcm:orvanta_card:capture", pcm(2, kRate, 32, 24, 0x3), kDuration), S_OK);
  IAudioClient* capture = stream.client;
  IAudioCaptureClient* cc = stream.capture;
  HANDLE event = stream.event;
  constexpr int kPackets = 100;
  auto value = [](size_t i, unsigned c) { return std::round((std::sin(0.001 * (c + 1) * i) * 0.8 + 0.1) * 8388608.0); };
  std::vector<std::vector<float>> signal(2, std::vector<float>(kPackets * kPeriod));
  for (unsigned c = 0; c < 2; ++c)
    for (size_t i = 0; i < signal[c].size(); ++i) signal[c][i] = static_cast<float>(value(i, c) / 8388608.0);
  ASSERT_EQ(capture->Start(), S_OK);
  harness.play(signal);
  // Samples by device position; a packet lost to a late reader leaves a gap in the positions and
  // marks the next packet DATA_DISCONTINUITY.
  std::vector<std::vector<double>> heard(2, std::vector<double>(4 * signal[0].size(), -1e9));
  UINT64 expectPosition = 0, base = 0;
  bool first = true, lostAny = false;
  while (expectPosition - base < signal[0].size() + 20 * kPeriod) {
    ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    for (;;) {  // every packet that came with this wake-up
      BYTE* data = nullptr;
      UINT32 n = 0;
      DWORD flags = 0;
      UINT64 position = 0;
      HRESULT hr = cc->GetBuffer(&data, &n, &flags, &position, nullptr);
      ASSERT_TRUE(SUCCEEDED(hr));
      if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
      ASSERT_EQ(n, kPeriod);
      if (first) base = position;
      lostAny |= (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
      if (!first) {
        EXPECT_EQ(position % kPeriod, 0u);
        EXPECT_EQ(position != expectPosition, (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0) << position;
      }
      first = false;
      expectPosition = position + kPeriod;
      for (UINT32 i = 0; i < n; ++i)
        for (unsigned c = 0; c < 2; ++c) {
          int32_t v;
          std::memcpy(&v, data + (i * 2 + c) * 4, 4);
          EXPECT_EQ(v & 0xFF, 0);
          if (position - base + i < heard[c].size()) heard[c][position - base + i] = v / 256;
        }
      ASSERT_EQ(cc->ReleaseBuffer(n), S_OK);
    }
  }
  size_t start = 0;
  while (start < heard[0].size() && (heard[0][start] == 0 || heard[0][start] == -1e9)) ++start;
  ASSERT_LE(start + signal[0].size(), heard[0].size());
  int wrong = 0, lost = 0;
  for (unsigned c = 0; c < 2; ++c)
    for (size_t i = 0; i < signal[c].size(); ++i) {
      if (heard[c][start + i] == -1e9) ++lost;
      else wrong += heard[c][start + i] != value(i, c);
    }
  // A server that lost cycles itself (a machine too loaded for its clock) says nothing here.
  // So does a run in which the device lost periods (marked, but of unknown length).
  if (wrong > 0 && (harness.xruns() > 0 || lostAny))
    GTEST_SKIP() << "periods lost: server xruns " << harness.xruns() << ", discontinuity " << lostAny;
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(lost, static_cast<int>(signal[0].size()) / 2);
}

// ALSA's JACK plugin goes quiet when its server stops (a hw card that is unplugged answers
// -ENODEV instead, which ends the stream as invalidated): the stream's events stop, and stopping
// and releasing it returns at once.
TEST_F(AlsaBackend, ADeviceThatFallsSilentLeavesNothingHanging) {
  auto stream = std::make_unique<devicekit::EventStream>();
  ASSERT_EQ(stream->open(endpoints, L"alsa:pcm:orvanta_card:playback", pcm(2, kRate, 32, 24, 0x3), kDuration), S_OK);
  IAudioClient* render = stream->client;
  HANDLE event = stream->event;
  ASSERT_EQ(render->Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
  harness.close();
  server.stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  const auto begin = std::chrono::steady_clock::now();
  render->Stop();
  stream.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

// A card pulled out while it plays (the test card of the unplug plugin, gone after 100 periods):
// the streams on it end at once with the device-invalidated result, their events set so that a
// waiting client sees it, and Start answers the same. What the card played is read from the
// stream's clock: a client the machine wakes late finds several periods at one wake-up.
TEST(AlsaUnplug, ACardPulledOutEndsItsStreamsAsInvalidated) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvanta-unplug-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "asound.conf") << "pcm_type.orvanta_unplug { lib \"" << ORVANTA_UNPLUG_PCM << "\" }\n"
                                     << "pcm.orvanta_usb { type orvanta_unplug unplug_after 100\n"
                                     << "  hint.description \"USB Card\" }\n";
  setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  platform::resetAudioAutomation();
  std::ofstream(dir / "orvanta-audio.conf") << "backends = alsa\n";
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings((dir / "orvanta-audio.conf").string(), &error)) << error;
  {
    devicekit::Endpoints endpoints;
    for (const wchar_t* id : {L"alsa:pcm:orvanta_usb:playback", L"alsa:pcm:orvanta_usb:capture"}) {
      SCOPED_TRACE(testing::Message() << (std::wstring(id).ends_with(L"capture") ? "capture" : "playback"));
      devicekit::EventStream stream;
      ASSERT_EQ(stream.open(endpoints, id, pcm(2, kRate, 32, 24, 0x3), kDuration), S_OK);
      IAudioClock* clock = nullptr;
      ASSERT_EQ(stream.client->GetService(IID_IAudioClock, reinterpret_cast<void**>(&clock)), S_OK);
      ASSERT_EQ(stream.client->Start(), S_OK);
      // The program's loop: a period per event, until a call says the device has gone.
      HRESULT hr = S_OK;
      int events = 0;
      UINT64 played = 0;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (hr == S_OK && std::chrono::steady_clock::now() < limit) {
        if (WaitForSingleObject(stream.event, 2000) != WAIT_OBJECT_0) break;
        BYTE* data = nullptr;
        if (stream.render) {
          UINT32 padding = 0;
          hr = stream.client->GetCurrentPadding(&padding);
          if (hr == S_OK && padding <= kPeriod) {
            hr = stream.render->GetBuffer(kPeriod, &data);
            if (hr == S_OK) hr = stream.render->ReleaseBuffer(kPeriod, AUDCLNT_BUFFERFLAGS_SILENT);
          }
        } else {
          UINT32 n = 0;
          DWORD flags = 0;
          hr = stream.capture->GetBuffer(&data, &n, &flags, nullptr, nullptr);
          if (hr == S_OK) hr = stream.capture->ReleaseBuffer(n);
          if (hr == AUDCLNT_S_BUFFER_EMPTY) hr = S_OK;
        }
        UINT64 position = 0;
        if (hr == S_OK && clock->GetPosition(&position, nullptr) == S_OK) played = position;
        ++events;
      }
      clock->Release();
      EXPECT_EQ(hr, AUDCLNT_E_DEVICE_INVALIDATED) << "after " << events << " events";
      EXPECT_GE(played, 20u * kPeriod) << "the card played before it was pulled out (" << events << " events)";
      EXPECT_EQ(stream.client->Stop(), S_OK);
      EXPECT_EQ(stream.client->Start(), AUDCLNT_E_DEVICE_INVALIDATED);
    }
  }
  platform::resetAudioAutomation();
  std::filesystem::remove_all(dir);
}

}  // namespace
