// Capture and render threads streaming on the virtual card, as the engine's stream threads do:
// each opens its endpoint, waits on its event and moves one packet per wake. Runs under TSan.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_format.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/kernel_automation.h"
#include "platform/win32.h"

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

const WAVEFORMATEXTENSIBLE kCapture = pcm(2, 48000, 32, 24, 0x3);
const WAVEFORMATEXTENSIBLE kRender = pcm(8, 48000, 32, 24, 0x63F);
constexpr REFERENCE_TIME k512 = 106667;

struct Packet {
  UINT64 position;
  DWORD flags;
  int32_t first, last;  // channel 0 of the first and last frame
};

struct ThreadResult {
  HRESULT hr = S_OK;
  int packets = 0;
  std::vector<Packet> seen;
  std::vector<int32_t> right;  // capture channel 1, every frame
};

// The stream thread's set-up and loop: `packets` wakes, each moving one packet (none on a render
// wake that finds its last write still queued). `started` is
// called once the stream runs.
void streamThread(const std::wstring& id, bool capture, int packets, ThreadResult* out,
                  std::function<void()> started = {}, const std::atomic<bool>* until = nullptr) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IMMDeviceEnumerator* e = nullptr;
  IMMDevice* d = nullptr;
  IAudioClient* c = nullptr;
  IAudioCaptureClient* cc = nullptr;
  IAudioRenderClient* rc = nullptr;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&e));
  if (SUCCEEDED(hr)) hr = e->GetDevice(id.c_str(), &d);
  if (SUCCEEDED(hr)) hr = d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&c));
  const WAVEFORMATEXTENSIBLE& f = capture ? kCapture : kRender;
  if (SUCCEEDED(hr))
    hr = c->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, k512, k512, &f.Format, nullptr);
  if (SUCCEEDED(hr)) hr = c->SetEventHandle(event);
  UINT32 frames = 0;
  if (SUCCEEDED(hr)) hr = c->GetBufferSize(&frames);
  if (SUCCEEDED(hr))
    hr = capture ? c->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&cc))
                 : c->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&rc));
  if (SUCCEEDED(hr)) hr = c->Start();
  if (SUCCEEDED(hr) && started) started();
  int32_t counter = 0;
  for (int p = 0; SUCCEEDED(hr) && (until ? !until->load() : p < packets); ++p) {
    UINT32 queued = 0;
    if (!capture) hr = c->GetCurrentPadding(&queued);
    if (FAILED(hr)) break;
    // A thread that came late can be woken for a period the device ended before its last write:
    // that write is still queued and there is nothing to write until the next wake, as for the
    // engine's render thread. Otherwise there is room for a whole buffer.
    if (!capture && queued < frames) {
      BYTE* data = nullptr;
      hr = rc->GetBuffer(frames, &data);
      if (FAILED(hr)) break;
      for (UINT32 i = 0; i < frames; ++i)
        for (unsigned ch = 0; ch < 8; ++ch) {
          int32_t v = ch == 0 ? (++counter) * 256 : 0;
          std::memcpy(data + (i * 8 + ch) * 4, &v, 4);
        }
      hr = rc->ReleaseBuffer(frames, 0);
      if (FAILED(hr)) break;
    }
    if (WaitForSingleObject(event, 2000) != WAIT_OBJECT_0) {
      hr = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
      break;
    }
    if (capture) {
      BYTE* data = nullptr;
      UINT32 n = 0;
      DWORD flags = 0;
      UINT64 position = 0;
      hr = cc->GetBuffer(&data, &n, &flags, &position, nullptr);
      if (hr == AUDCLNT_S_BUFFER_EMPTY) continue;
      if (FAILED(hr)) break;
      Packet packet{position, flags, 0, 0};
      std::memcpy(&packet.first, data, 4);
      std::memcpy(&packet.last, data + (n - 1) * 8, 4);
      out->seen.push_back(packet);
      for (UINT32 i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, data + i * 8 + 4, 4);
        out->right.push_back(v);
      }
      hr = cc->ReleaseBuffer(n);
    }
    ++out->packets;
  }
  out->hr = hr;
  if (c) c->Stop();
  if (cc) cc->Release();
  if (rc) rc->Release();
  if (c) c->Release();
  if (d) d->Release();
  if (e) e->Release();
  CloseHandle(event);
  CoUninitialize();
}

class AudioThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useRealClock();
    platform::resetAudioAutomation();
    platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t n) { return static_cast<double>(n) / 8388608.0; });
  }
  void TearDown() override { platform::resetAudioAutomation(); }
};

// Capture packets follow each other, or say that packets were lost in between.
void expectContinuous(const std::vector<Packet>& seen, bool lossAllowed) {
  for (size_t i = 0; i < seen.size(); ++i) {
    const Packet& p = seen[i];
    ASSERT_EQ(p.first, static_cast<int32_t>(p.position * 256)) << i;
    ASSERT_EQ(p.last, static_cast<int32_t>((p.position + 511) * 256)) << i;
    if (i == 0) continue;
    bool next = p.position == seen[i - 1].position + 512;
    bool flagged = (p.flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
    if (!lossAllowed) ASSERT_TRUE(next && !flagged) << i;
    else ASSERT_EQ(next, !flagged) << i;
  }
}

TEST_F(AudioThreads, FreeRunningStreamsGoAsFastAsTheirThreads) {
  platform::setAudioClock(L"", {platform::AudioClockMode::FreeRunning});
  ThreadResult capture, render;
  std::thread ct([&] { streamThread(kVirtualCaptureId, true, 300, &capture); });
  std::thread rt([&] { streamThread(kVirtualRenderId, false, 300, &render); });
  ct.join();
  rt.join();
  EXPECT_EQ(capture.hr, S_OK);
  EXPECT_EQ(render.hr, S_OK);
  ASSERT_EQ(capture.seen.size(), 300u);
  expectContinuous(capture.seen, false);  // the clock waits for every release: nothing is lost
  EXPECT_EQ(capture.seen.back().position, 299 * 512u);

  platform::RenderRecord r = platform::renderRecord(kVirtualRenderId);
  EXPECT_EQ(r.underruns, 0u);  // a render tick waits for the client's buffer
  ASSERT_GE(r.periods.size(), 300u);
  for (uint64_t f = 0; f < 300 * 512; ++f) ASSERT_EQ(r.sample(f, 0), static_cast<int32_t>((f + 1) * 256)) << f;
}

TEST_F(AudioThreads, RealTimeClockDrivesBothThreadsWithDrift) {
  platform::setAudioClock(L"", {platform::AudioClockMode::RealTime});
  platform::setAudioClock(kVirtualRenderId, {platform::AudioClockMode::RealTime, 1.05, 3000000});
  ThreadResult capture, render;
  std::thread ct([&] { streamThread(kVirtualCaptureId, true, 25, &capture); });
  std::thread rt([&] { streamThread(kVirtualRenderId, false, 25, &render); });
  ct.join();
  rt.join();
  EXPECT_EQ(capture.hr, S_OK);
  EXPECT_EQ(render.hr, S_OK);
  ASSERT_FALSE(capture.seen.empty());
  expectContinuous(capture.seen, true);
  platform::RenderRecord r = platform::renderRecord(kVirtualRenderId);
  EXPECT_GE(r.ticks, 20u);
  // Whatever was committed plays in order, period after period.
  int32_t expect = 1;
  for (const platform::RenderedPeriod& p : r.periods)
    for (UINT32 i = 0; i < p.frames; ++i) ASSERT_EQ(r.sample(p.firstFrame + i, 0), (expect++) * 256);
}

TEST_F(AudioThreads, FreeRunningLoopbackHearsTheRenderWithoutGaps) {
  // As a measurement: the render stream starts first, the capture joins it, both free-running.
  platform::setAudioClock(L"", {platform::AudioClockMode::FreeRunning});
  platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 0, 5});
  ThreadResult capture, render;
  std::atomic<bool> renderRunning{false}, captureDone{false};
  std::thread rt([&] { streamThread(kVirtualRenderId, false, 0, &render, [&] { renderRunning = true; },
                 &captureDone); });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!renderRunning && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  std::thread ct([&] { streamThread(kVirtualCaptureId, true, 200, &capture); });
  ct.join();
  captureDone = true;
  rt.join();
  EXPECT_EQ(capture.hr, S_OK);
  EXPECT_EQ(render.hr, S_OK);
  // The render's counter comes back as one unbroken run: the capture never got ahead of it.
  const auto& heard = capture.right;
  ASSERT_EQ(heard.size(), 200 * 512u);
  // Capture frame 0 is the render frame played when the capture started (a period boundary),
  // 5 frames earlier: render frame w0 - 5 carries the counter value w0 - 4.
  size_t first = heard[0] == 0 ? 5 : 0;
  for (size_t i = 0; i < first; ++i) ASSERT_EQ(heard[i], 0) << i;
  int64_t counter = heard[first] / 256;
  EXPECT_EQ((counter + 4) % 512, first == 0 ? 0 : 5) << counter;
  for (size_t i = first + 1; i < heard.size(); ++i) ASSERT_EQ(heard[i], heard[i - 1] + 256) << i;
}

TEST_F(AudioThreads, ManualTicksFromTheTestThreadAndInvalidationMidStream) {
  platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
  platform::invalidateAudioAtTick(kVirtualCaptureId, 40);
  ThreadResult capture;
  std::atomic<bool> running{false};
  std::thread ct([&] { streamThread(kVirtualCaptureId, true, 1000, &capture, [&] { running = true; }); });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!running && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(running);
  // Ticks in bursts of three, each burst once the client waits on its event again (it reads one
  // packet per wake): the client keeps up or loses packets, never anything else.
  HANDLE event = platform::audioStreamStatus(kVirtualCaptureId).event;
  for (int k = 0; platform::audioStreamStatus(kVirtualCaptureId).open && std::chrono::steady_clock::now() < limit;
       ++k) {
    platform::tickAudioEndpoint(kVirtualCaptureId);
    if (k % 3 != 2) continue;
    while (platform::threadsWaitingOn(event) < 1 && platform::audioStreamStatus(kVirtualCaptureId).open &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
  }
  ct.join();
  EXPECT_EQ(capture.hr, AUDCLNT_E_DEVICE_INVALIDATED);
  ASSERT_FALSE(capture.seen.empty());
  expectContinuous(capture.seen, true);
  EXPECT_LE(capture.seen.back().position, 39 * 512u);
}

TEST_F(AudioThreads, StreamsReleasedWhileTheirClocksRun) {
  // The client ends without waiting for the device: release races the clock thread's tick.
  for (auto mode : {platform::AudioClockMode::RealTime, platform::AudioClockMode::FreeRunning}) {
    platform::setAudioClock(L"", {mode, 1.0, 0});
    for (int i = 0; i < 5; ++i) {
      ThreadResult capture, render;
      std::thread ct([&] { streamThread(kVirtualCaptureId, true, 2, &capture); });
      std::thread rt([&] { streamThread(kVirtualRenderId, false, 2, &render); });
      ct.join();
      rt.join();
      EXPECT_EQ(capture.hr, S_OK);
      EXPECT_EQ(render.hr, S_OK);
    }
    EXPECT_FALSE(platform::audioStreamStatus(kVirtualCaptureId).open);
  }
}

}  // namespace
