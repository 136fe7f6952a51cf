// The file player's render thread on the virtual card with the engine's workers: a song in memory
// in each of the three layouts, with the bass sums, comes out of the render endpoint as the offline
// convolution in double precision of the ports the layout table gives; the read-outs; and every way
// a song ends (its last block, a click on another song, STOP, a silent device, a failure, a stream
// that is not one block) with or without the next-song timer. Runs under ThreadSanitizer too.
#include <chrono>
#include <map>
#include <new>

#include "../engine/engine_fixture.h"
#include "platform/kernel_automation.h"
#include "player/file_player.h"
#include "player/playlist.h"
#include "player/song_check.h"
#include "testkit/counting_new.h"  // counts what threads other than the test's allocate
#include "testkit/testkit.h"

namespace {

using namespace enginetest;
using platform::kVirtualRenderId;

std::atomic<int> gNextSongTimers{0};

// The file player's stand-in: counts its next-song timers (each acts once, as the player's do).
LRESULT CALLBACK standInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kNextSongTimer) {
    KillTimer(hwnd, wParam);
    gNextSongTimers.fetch_add(1);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

enum class Layout { Stereo16, Stereo24, Six24 };

struct Song {
  Layout layout;
  std::vector<std::vector<double>> channels;   // 24-bit units (16-bit values already times 256)
};

int frameBytesOf(Layout l) { return l == Layout::Stereo16 ? 4 : l == Layout::Stereo24 ? 6 : 18; }

class WavRenderThread : public EngineRecords {
 protected:
  void SetUp() override {
    resetCase();
    ui.start();
    ui.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = standInProc;
      wc.lpszClassName = "WavPlayerStandIn";
      RegisterClassA(&wc);
      dialog = CreateWindowExA(0, "WavPlayerStandIn", "Player Control", WS_OVERLAPPED, 0, 0, 280, 460, nullptr,
                               nullptr, nullptr, nullptr);
      for (int id : {kPtReadout, kPlayedReadout, kFirstLtReadout, kFrameReadout, kSecondLtReadout})
        controls[id] = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, reinterpret_cast<HMENU>(id),
                                       nullptr, nullptr);
    });
  }

  void TearDown() override {
    endCase();
    EngineRecords::TearDown();
    ui.run([this] { DestroyWindow(dialog); });
    ui.stop();
  }

  // The records and the card as at the start of a test (tests with a table of cases call these
  // around each case).
  void resetCase() {
    EngineRecords::SetUp();
    platform::setMmThreadCharacteristicsFails(false);
    gNextSongTimers = 0;
    gNewSongRequest = 0;
    gAudioRunning = 0;
    gWavBlocksDone = 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    gMsPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);
    if (dialog != nullptr) ui.run([this] { SetWindowTextA(dialog, "Player Control"); });
  }
  void endCase() {
    gAudioRunning = 0;
    // The thread frees the song as it ends: a song of gigabytes takes a sanitizer a while.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; wavRenderThreadAlive() != 0 && (i < 200 || std::chrono::steady_clock::now() < limit); ++i) {
      platform::tickAudioEndpoint(kVirtualRenderId);
      platform::advanceVirtualClockMs(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(wavRenderThreadAlive(), 0);
    EXPECT_TRUE(waitForEngineEnd());
    std::free(gSongData.exchange(nullptr));
  }

  // The song's bytes into gSongData, and its layout into gSong24Bit and gInputMode.
  void load(const Song& song) {
    const int frames = static_cast<int>(song.channels[0].size());
    const int bytesPerFrame = frameBytesOf(song.layout);
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(frames) * bytesPerFrame + 2));
    for (int i = 0; i < frames; ++i)
      for (std::size_t c = 0; c < song.channels.size(); ++c) {
        const auto v = static_cast<std::int32_t>(song.channels[c][i]);
        unsigned char* at = data + static_cast<std::size_t>(i) * bytesPerFrame;
        if (song.layout == Layout::Stereo16) {
          const auto s = static_cast<std::int16_t>(v / 256);
          std::memcpy(at + 2 * c, &s, 2);
        } else {
          for (int b = 0; b < 3; ++b) at[3 * c + b] = static_cast<unsigned char>((v >> (8 * b)) & 0xFF);
        }
      }
    std::free(gSongData.exchange(data));
    gSongDataSize = frames * bytesPerFrame;
    gSong24Bit = song.layout == Layout::Stereo16 ? 0 : 1;
    gInputMode = song.layout == Layout::Six24 ? kInputs1To6 : kInputs1To2;
  }

  // Starts the workers and the thread as the file player's start timer does.
  void start() {
    clearEngineDspState();
    ASSERT_TRUE(startEngineWorkers(dialog));
    ASSERT_TRUE(startWavRenderThread(dialog, "song.wav"));
  }
  bool streamStarted() { return platform::waitForAudioStream(kVirtualRenderId, true, 10000); }

  // One render period; waits until the thread has written its next block or has ended.
  void tick() {
    const auto before = gWavBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(waitUntil([&] { return gWavBlocksDone.load() > before || wavRenderThreadAlive() == 0; }));
  }
  // The render thread releases the workers as it ends: neither needs the clock to move.
  bool threadEnded() {
    return waitUntil([] { return wavRenderThreadAlive() == 0 && engineThreadsAlive() == 0; });
  }
  std::string text(int id) { return ui.text(controls[id]); }
  bool showsText(int id, const std::string& expected) {
    return waitUntil([&] { return text(id) == expected; }, 2000) || (ADD_FAILURE() << text(id), false);
  }
  std::string title() { return ui.text(dialog); }
  // Runs due timers of the user-interface thread.
  void advance(int ms) { ui.advance(ms); }

  testkit::UiThread ui;
  HWND dialog = nullptr;
  std::map<int, HWND> controls;
};

// Whole 24-bit (or 16-bit times 256) steps, a quarter of full scale.
std::vector<double> signal(int frames, std::uint64_t seed, bool sixteen) {
  Noise noise(seed);
  std::vector<double> s(frames);
  for (double& v : s) v = sixteen ? std::round(noise.next() * 8192.0) * 256.0 : std::round(noise.next() * 2097152.0);
  return s;
}

struct LayoutCase {
  const char* name;
  Layout layout;
  int sizeIndex, rateIndex, outputMode, bassMode, configuration;
};

TEST_F(WavRenderThread, EachLayoutPlaysAsTheOfflineConvolutionOfItsPorts) {
  const LayoutCase cases[] = {
      {"16-bit stereo", Layout::Stereo16, kBlock512, kRate48000, kOutputs8, kBassStandard, kConfigStereo},
      {"24-bit stereo summed L+R", Layout::Stereo24, kBlock1024, kRate44100, kOutputs16, kBassSummedLR, kConfigQlm22},
      {"24-bit stereo QLM input at 96 kHz", Layout::Stereo24, kBlock1024, kRate96000, kOutputs8, kBassQlmInput, kConfigQlm22},
      {"6 channels 5.2 QLM input, 10 outputs", Layout::Six24, kBlock512, kRate48000, kOutputs8PlusSpdif, kBassQlmInput,
       kConfigQlm52},
      {"6 channels 7.2 QLM summed", Layout::Six24, kBlock1024, kRate48000, kOutputs16, kBassSummedLR, kConfigQlm72},
      {"6 channels Home Theatre QLM input: no sums", Layout::Six24, kBlock512, kRate48000, kOutputs16, kBassQlmInput,
       kConfigHomeTheatre},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetCase();
    setBlock(c.sizeIndex, c.rateIndex);
    const int n = gBlockSize;
    gOutputMode = c.outputMode;
    gBassMode = c.bassMode;
    pr_file->settings.systemConfiguration = c.configuration;
    const double g = 0.5;
    setLiveQlmGain(static_cast<float>(g));

    // Three and a half blocks: the last block is short and plays silence after the song.
    const int frames = 3 * n + n / 2;
    const int blocks = 4;
    Song song{c.layout, {}};
    const int channelCount = c.layout == Layout::Six24 ? 6 : 2;
    for (int ch = 0; ch < channelCount; ++ch)
      song.channels.push_back(signal(frames, 10 + ch, c.layout == Layout::Stereo16));
    load(song);

    // The ports as the layout table and the bass sums give them, over whole blocks.
    std::vector<std::vector<double>> port(10, std::vector<double>(blocks * n, 0.0));
    auto ch = [&](int k, int i) { return i < frames ? song.channels[k - 1][i] : 0.0; };
    const bool six = c.layout == Layout::Six24;
    for (int i = 0; i < blocks * n; ++i) {
      if (six) {
        port[1][i] = ch(1, i);
        port[2][i] = ch(3, i);
        port[3][i] = ch(2, i);
        port[4][i] = ch(5, i);
        port[5][i] = ch(4, i);
        port[6][i] = ch(6, i);
        port[9][i] = ch(4, i);
      } else {
        port[1][i] = ch(1, i);
        port[3][i] = ch(2, i);
      }
      const bool sums = !six || c.configuration == kConfigQlm52 || c.configuration == kConfigQlm72;
      if (sums && c.bassMode == kBassSummedLR) {
        port[5][i] = port[9][i] = g * (port[1][i] + port[3][i]);
      } else if (sums && c.bassMode == kBassQlmInput) {
        if (six) {
          port[5][i] += g * (port[1][i] + port[2][i] + port[4][i]);
          port[9][i] += g * (port[3][i] + port[2][i] + port[6][i]);
        } else {
          port[5][i] = g * port[1][i];
          port[9][i] = g * port[3][i];
        }
      }
    }
    std::vector<int> ports = six ? std::vector<int>{1, 2, 3, 4, 5, 6, 9} : std::vector<int>{1, 3};
    if (!six && c.bassMode != kBassStandard) ports = {1, 3, 5, 9};

    const int slots = c.outputMode == kOutputs16 ? 16 : c.outputMode == kOutputs8PlusSpdif ? 10 : 8;
    std::vector<std::vector<double>> taps(slots + 1);
    std::vector<int> source(slots + 1);
    for (int o = 1; o <= slots; ++o) {
      taps[o] = randomTaps(8 * n, 40 + o);
      source[o] = ports[(o - 1) % ports.size()];
      gRoutingMatrix.routes[source[o] - 1][o - 1] = 1;
      setFilterTaps(o, taps[o]);
    }
    const double master = 0.5;
    gMasterGain.store(static_cast<float>(master));

    gAudioRunning = 0;
    start();
    ASSERT_TRUE(streamStarted());
    for (int b = 0; b <= blocks; ++b) tick();   // the last tick plays the last block
    ASSERT_TRUE(threadEnded());
    EXPECT_EQ(gWavBlocksDone.load(), static_cast<std::uint64_t>(blocks));
    EXPECT_EQ(gSongData.load(), nullptr);

    const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
    ASSERT_EQ(record.format.Format.nChannels, slots);
    ASSERT_EQ(record.bufferFrames, static_cast<UINT32>(n));
    ASSERT_GE(record.frames(), static_cast<uint64_t>((blocks + 1) * n));
    // The thread played in the "Pro Audio" task, desktop composition's use of it switched off, and
    // left the task as it ended.
    EXPECT_EQ(platform::dwmMmcssEnabled(), FALSE);
    EXPECT_TRUE(platform::mmcssRegistrations().empty());
    for (int o = 1; o <= slots; ++o) {
      SCOPED_TRACE(testing::Message() << "output " << o << " from port " << source[o]);
      // One block of silence goes ahead of the song.
      for (int j = 0; j < n; ++j) ASSERT_EQ(record.sample(j, o - 1), 0) << j;
      const std::vector<double> y = convolve(port[source[o]], taps[o]);
      double tapSum = 0.0, inputPeak = 0.0;
      for (double t : taps[o]) tapSum += std::abs(t);
      for (double v : port[source[o]]) inputPeak = std::max(inputPeak, std::abs(v));
      const double tolerance = 256.0 * (2.0 + 6e-8 * tapSum * inputPeak * master);
      double worst = 0.0;
      int worstFrame = 0;
      for (int i = 0; i < blocks * n; ++i) {
        const double error = std::abs(record.sample(n + i, o - 1) - renderSlot(y[i] * master));
        if (error > worst) {
          worst = error;
          worstFrame = i;
        }
      }
      EXPECT_LE(worst, tolerance) << "worst at frame " << worstFrame;
    }
    // The song ran out while the player still runs: the next song is asked for a second later.
    EXPECT_EQ(gNextSongTimers.load(), 0);
    advance(1000);
    EXPECT_EQ(gNextSongTimers.load(), 1);
    endCase();
  }
}

TEST_F(WavRenderThread, ReadOutsOfASixteenBitSongAt44100) {
  setBlock(kBlock1024, kRate44100);
  // Two and a half blocks of 4,096 bytes (16-bit stereo, N = 1024).
  load({Layout::Stereo16, {signal(2560, 1, true), signal(2560, 2, true)}});
  EXPECT_EQ(wavBlockBytes(), 4096);
  start();
  ASSERT_TRUE(streamStarted());
  // Each block is made ready before the wait for the device, so its texts come before its wake.
  EXPECT_TRUE(showsText(kFrameReadout, "Fr=0"));
  EXPECT_EQ(text(kPlayedReadout), "Played=40.0%");
  tick();
  EXPECT_TRUE(showsText(kFrameReadout, "Fr=1"));
  EXPECT_EQ(text(kPlayedReadout), "Played=80.0%");
  EXPECT_TRUE(showsText(kPtReadout, "Pt=0.00  "));   // the clock stood still since the wake
  EXPECT_EQ(text(kFirstLtReadout).substr(0, 3), "Lt=");
  platform::advanceVirtualClock(12345678);   // 12.3457 ms to the next render wake
  tick();
  EXPECT_TRUE(showsText(kFrameReadout, "Fr=2"));
  EXPECT_EQ(text(kPlayedReadout), "Played=100.0%");
  EXPECT_EQ(text(kSecondLtReadout), "Lt=12.34");
  tick();
  EXPECT_EQ(text(kFirstLtReadout), "Lt=0.00");
  tick();
  ASSERT_TRUE(threadEnded());
  EXPECT_EQ(gWavBlocksDone.load(), 3u);
  EXPECT_EQ(title(), "Player Control");
  advance(1000);
  EXPECT_EQ(gNextSongTimers.load(), 1);
}

// A song of 3,000,000,000 bytes (past what an int counts) plays from its start block after block,
// its progress a fraction of a percent. Only its first blocks are ever touched, so the block costs
// address space, not memory.
TEST_F(WavRenderThread, ASongOverTwoGigabytesPlaysBlockAfterBlock) {
  setBlock(kBlock1024, kRate44100);
  constexpr std::int64_t kSongBytes = 3000000000;
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(kSongBytes) + 2));
  ASSERT_NE(data, nullptr);
  std::free(gSongData.exchange(data));
  gSongDataSize = kSongBytes;
  gSong24Bit = 0;
  gInputMode = kInputs1To2;
  start();
  ASSERT_TRUE(streamStarted());
  EXPECT_TRUE(showsText(kFrameReadout, "Fr=0"));
  for (int b = 1; b <= 3; ++b) {
    tick();
    EXPECT_TRUE(showsText(kFrameReadout, "Fr=" + std::to_string(b)));
    EXPECT_EQ(text(kPlayedReadout), "Played=0.0%");
  }
  EXPECT_EQ(gWavBlocksDone.load(), 3u);
  EXPECT_EQ(wavRenderThreadAlive(), 1);
}

TEST_F(WavRenderThread, EveryEndingFreesTheSongAndAsksForTheNextOneWhileRunning) {
  const struct {
    const char* name;
    std::function<void()> before;   // before the start
    bool streams;                   // the stream starts
    std::function<void()> during;   // after two blocks
    bool clockRuns;                 // the virtual clock runs on until the thread ends
    const char* title;
    int nextSongTimers;
    const char* line;               // printed once; null: the thread ended as asked, nothing printed
  } cases[] = {
      {"a click on another song", [] {}, true, [] { gNewSongRequest = 1; }, false, "Player Control", 1, nullptr},
      {"STOP", [] {}, true, [] { gAudioRunning = 0; }, false, "Player Control", 0, nullptr},
      {"the device sends no more events", [] { platform::stopAudioTicksAfter(kVirtualRenderId, 2); }, true,
       [] {}, true, "Player Control", 1, "song stopped: the render stream stopped asking for data"},
      {"a failed GetBuffer",
       [] { platform::failPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 2, E_FAIL); }, true, [] {},
       false, kRenderingErrorTitle, 1, "song stopped: the render stream failed (E_FAIL)"},
      {"a failed Initialize",
       [] { platform::failAudioCall(platform::AudioCall::Initialize, E_FAIL, kVirtualRenderId); }, false, [] {},
       false, kRenderingErrorTitle, 1, "song stopped: the render stream could not be opened (E_FAIL)"},
      {"a refused scheduler task", [] { platform::setMmThreadCharacteristicsFails(true); }, false, [] {}, false,
       kRenderingErrorTitle, 1, "song stopped: the render stream could not be opened"},
      {"a failed Start", [] { platform::failAudioCall(platform::AudioCall::Start, E_FAIL, kVirtualRenderId); }, false,
       [] {}, false, kRenderingErrorTitle, 1, "song stopped: the render stream could not be opened (E_FAIL)"},
      // 96 kHz with 512 frames has no duration: the minimum period is not one block.
      {"a stream that is not one block", [] { setBlock(kBlock512, kRate96000); }, false, [] {}, false,
       kRenderingErrorTitle, 1, "song stopped: the render stream could not be opened (AUDCLNT_E_BUFFER_SIZE_ERROR)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ReportCapture said;
    resetCase();
    load({Layout::Stereo16, {signal(8 * 512, 3, true), signal(8 * 512, 4, true)}});
    c.before();
    start();
    if (c.streams) {
      ASSERT_TRUE(streamStarted());
      tick();
      tick();
      c.during();
      for (int i = 0; i < 40 && wavRenderThreadAlive() != 0; ++i) {
        platform::tickAudioEndpoint(kVirtualRenderId);
        if (c.clockRuns) platform::advanceVirtualClockMs(100);
        waitUntil([] { return wavRenderThreadAlive() == 0; }, 100);
      }
    }
    ASSERT_TRUE(threadEnded());
    EXPECT_LT(gWavBlocksDone.load(), 8u);
    EXPECT_EQ(title(), c.title);
    EXPECT_EQ(gSongData.load(), nullptr);
    advance(1000);
    EXPECT_EQ(gNextSongTimers.load(), c.nextSongTimers);
    if (c.line) {
      EXPECT_EQ(said.count(c.line), 1) << said.text();
    }
    EXPECT_EQ(said.countStarting("song stopped"), c.line ? 1 : 0) << said.text();
    // A song says it started only once its stream ran, and before it says why it stopped.
    EXPECT_EQ(said.count("song started: song.wav"), c.streams ? 1 : 0) << said.text();
    if (c.streams && c.line) {
      EXPECT_LT(said.text().find("song started"), said.text().find(c.line)) << said.text();
    }
    endCase();
  }
}

// The thread held inside the song, as a machine that kept it from running would: each period the
// card plays meanwhile is silence inside the song, and the song's end says exactly that many
// periods lost, by kind, with its title; a song that lost nothing says nothing.
TEST_F(WavRenderThread, ASongSaysThePeriodsItLostAsSilenceInsideIt) {
  for (const int held : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << held << " periods held");
    testkit::ReportCapture said;
    resetCase();
    setBlock(kBlock512, kRate48000);
    const int n = gBlockSize;
    gRoutingMatrix.routes[0][0] = 1;
    setFilterTaps(1, {1.0});
    gMasterGain.store(0.5f);
    constexpr int kBlocks = 8;
    load({Layout::Stereo16, {signal(kBlocks * n, 5, true), signal(kBlocks * n, 6, true)}});
    if (held > 0) platform::holdPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 3);
    start();
    ASSERT_TRUE(streamStarted());
    tick();
    tick();
    if (held > 0) {
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
      ASSERT_TRUE(waitUntil([] { return platform::packetCallHeld(); }));
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId, held), held);
      const auto before = gWavBlocksDone.load();
      platform::releaseHeldPacketCall();
      ASSERT_TRUE(waitUntil([&] { return gWavBlocksDone.load() > before; }));   // its block is in before the next period
    }
    // On to the song's end, a period played only once a block waits for it: nothing more is lost.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wavRenderThreadAlive() != 0 && std::chrono::steady_clock::now() < limit) {
      if (platform::audioStreamStatus(kVirtualRenderId).queuedFrames > 0) platform::tickAudioEndpoint(kVirtualRenderId);
      else std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(threadEnded());
    EXPECT_EQ(gWavBlocksDone.load(), static_cast<std::uint64_t>(kBlocks));

    // The song in the recording: from its first sounding period to its last.
    const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
    const auto sounds = [&](std::size_t p) {
      for (UINT32 j = 0; j < record.bufferFrames; ++j)
        if (record.sample(record.periods[p].firstFrame + j, 0) != 0) return true;
      return false;
    };
    std::size_t first = record.periods.size(), last = 0;
    for (std::size_t p = 0; p < record.periods.size(); ++p)
      if (sounds(p)) first = std::min(first, p), last = p;
    ASSERT_LT(first, record.periods.size());
    int silent = 0, short_ = 0;
    for (std::size_t p = first; p <= last; ++p) {
      silent += sounds(p) ? 0 : 1;
      short_ += record.periods[p].frames < record.bufferFrames ? 1 : 0;
    }
    std::string periods;
    for (std::size_t p = 0; p < record.periods.size(); ++p)
      periods += std::to_string(record.periods[p].frames) + (sounds(p) ? "s " : " ");
    EXPECT_EQ(static_cast<int>(last - first + 1), kBlocks + held) << periods;
    EXPECT_EQ(silent, held);
    EXPECT_EQ(short_, held);

    ASSERT_TRUE(waitUntil([&] { return held == 0 || said.countStarting("song lost") == 1; }, 2000)) << said.text();
    ui.run([] {});
    if (held == 0) {
      EXPECT_EQ(said.countStarting("song lost"), 0) << said.text();
    } else {
      const std::string line = "song lost " + std::to_string(held) + (held == 1 ? " period" : " periods") +
                               " (render periods played short " + std::to_string(held) + "): song.wav";
      EXPECT_EQ(said.count(line), 1) << said.text();
      EXPECT_LT(said.text().find("song started"), said.text().find("song lost")) << said.text();
    }
    endCase();
  }
}

TEST_F(WavRenderThread, InputPeaksFollowTheLayoutTable) {
  setBlock(kBlock512, kRate48000);
  // Six channels: channel 2 (the centre, port 3) counts its magnitude, every other channel only its
  // positive samples; a channel of negative samples only shows 0.
  gSong24Bit = 1;
  gInputMode = kInputs1To6;
  gBassMode = kBassStandard;
  const double values[6] = {1000, -2000, 3000, -4000, 5000, 6000};
  for (int j = 0; j < gBlockSize; ++j)
    for (int k = 0; k < 6; ++k) {
      const auto v = static_cast<std::int32_t>(j == 7 ? values[k] : 0.0);
      for (int b = 0; b < 3; ++b) gCaptureBlock[18 * j + 3 * k + b] = static_cast<unsigned char>((v >> (8 * b)) & 0xFF);
    }
  wavBlockToInputPorts();
  const float expected[8] = {1000, 3000, 2000, 5000, 0, 6000, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(gInputPeaks[k], expected[k]) << k;
  // Port 9 is a copy of port 5 (the fourth channel); ports 7 and 8 are silent.
  EXPECT_EQ(inputPortBuffer(9)[2 * 7], -4000.0f);
  EXPECT_EQ(inputPortBuffer(7)[2 * 7], 0.0f);
  EXPECT_EQ(inputPortBuffer(2)[2 * 7], 3000.0f);

  // 16-bit stereo: left to port 1, right to port 3, both times 256; peaks [0] and [2].
  gSong24Bit = 0;
  gInputMode = kInputs1To2;
  std::memset(gCaptureBlock, 0, 4 * 512);
  const std::int16_t frame[2] = {-300, 200};
  std::memcpy(gCaptureBlock + 4 * 9, frame, 4);
  wavBlockToInputPorts();
  EXPECT_EQ(inputPortBuffer(1)[2 * 9], -300.0f * 256);
  EXPECT_EQ(inputPortBuffer(3)[2 * 9], 200.0f * 256);
  EXPECT_EQ(inputPortBuffer(9)[2 * 9], 0.0f);
  const float stereo[8] = {0, 0, 200.0f * 256, 0, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(gInputPeaks[k], stereo[k]) << k;
}

TEST_F(WavRenderThread, OnceStreamingTheThreadAndTheWorkersAllocateNothing) {
  tTestThread = true;
  setBlock(kBlock512, kRate48000);
  gOutputMode = kOutputs16;
  gBassMode = kBassQlmInput;
  pr_file->settings.systemConfiguration = kConfigQlm52;
  for (int o = 0; o < 16; ++o) {
    gRoutingMatrix.routes[o % 9][o] = 1;
    setFilterTaps(o + 1, randomTaps(8 * gBlockSize, o));
  }
  Song song{Layout::Six24, {}};
  for (int ch = 0; ch < 6; ++ch) song.channels.push_back(signal(30 * 512, 20 + ch, false));
  load(song);
  clearEngineDspState();
  ASSERT_TRUE(startEngineWorkers(nullptr));
  ASSERT_TRUE(startWavRenderThread(nullptr));   // no dialog: no texts, no timer
  ASSERT_TRUE(streamStarted());
  for (int b = 0; b < 5; ++b) tick();
  gArmed = true;
  for (int b = 0; b < 15; ++b) tick();
  gArmed = false;
  EXPECT_EQ(gForeignAllocations.load(), 0);
  gAudioRunning = 0;
  tick();
  ASSERT_TRUE(threadEnded());
  tTestThread = false;
}

}  // namespace
