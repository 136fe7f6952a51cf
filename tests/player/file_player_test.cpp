// The file player "WAVE_Player_OV" in the whole program, operated as a person does: "Wave Player
// Mode" after a system preset, songs added in the playlist editor, Play and STOP clicked, the
// timers run on the virtual clock and the virtual card's render endpoint ticked by hand. A
// playlist of a 16-bit and a 24-bit stereo song plays song after song, each recording equal to the
// offline convolution of the song with the solved filters; bad songs are refused with their
// messages and change nothing; STOP ends every thread; the close waits for STOP.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../core/program_fixture.h"
#include "../engine/engine_fixture.h"
#include "interface_stall.h"
#include "song_file.h"
#include "core/frame_globals.h"
#include "resources/main_menu.h"
#include "engine/engine.h"
#include "player/file_player.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/playlist.h"
#include "player/song_check.h"
#include "testkit/testkit.h"
#include "platform/kernel_automation.h"

namespace {

namespace fs = std::filesystem;
using playertest::Song;
using playertest::writeSong;
using enginetest::Complex;
using enginetest::Noise;
using platform::kVirtualRenderId;
using file_player_dialog::kCurrentSongTitle;
using namespace playlist_dialog;

const fs::path kPictureDirectory = testkit::pictureFolder();
constexpr const char* kTemplateLabels[9] = {"FL", "CC", "FR", "RL", "SB", "SB2", "RR", "SL", "SR"};

Song noiseSong(int bits, DWORD rate, int frames, std::uint64_t seed, int channels = 2) {
  Song song{bits, rate, {}};
  for (int c = 0; c < channels; ++c) {
    Noise noise(seed + c);
    std::vector<double> s(frames);
    for (double& v : s) v = bits == 16 ? std::round(noise.next() * 8192.0) * 256.0 : std::round(noise.next() * 2097152.0);
    song.channels.push_back(std::move(s));
  }
  return song;
}

// The 8N taps of output port `output` read back from its partition spectra in double precision.
std::vector<double> solvedTaps(int output) {
  const int n = gBlockSize;
  std::vector<double> taps(8 * n);
  for (int k = 0; k < 8; ++k) {
    const float* c = gFirPartitionSpectra[8 * (output - 1) + k];
    std::vector<Complex> a(2 * n);
    for (int m = 0; m < 2 * n; ++m) a[m] = Complex(c[2 * m], c[2 * m + 1]);
    enginetest::fftDouble(a, 1);
    for (int t = 0; t < n; ++t) taps[k * n + t] = a[t].real() / (2.0 * n);
  }
  return taps;
}

class FilePlayer : public programtest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
  }

  void TearDown() override {
    if (program.running()) {
      program.run([] { stopEngine(); });
      EXPECT_TRUE(waitForThreadsToEnd());
    }
    ProgramTest::TearDown();
  }

  // Starts the program, applies a system preset and opens the file player and the playlist
  // editor by "Wave Player Mode".
  void openFilePlayer(UINT preset) {
    startFresh();
    command(preset);
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdWavePlayerMode));
    dialog = onUi([] { return gWavePlayerDialog; });
    editor = onUi([] { return gPlaylistDialog; });
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(editor, nullptr);
    // Both open at the same remembered place: the editor is moved aside, right of the player.
    program.run([this] { SetWindowPos(editor, nullptr, 300, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  }

  fs::path song(const std::string& name, const Song& s) {
    const fs::path path = folder.path() / name;
    writeSong(path, s);
    return path;
  }
  // The editor's buttons lie past the right edge of the 960-pixel window the frame gives it, where
  // no click reaches them: they are pressed as a click would press them.
  void press(int id) { program.send(program.control(editor, id), BM_CLICK); }
  // "Add Song" in the editor, the file chosen in its open dialog.
  void addSong(const fs::path& path) {
    program.expectFileDialog(path.string());
    press(kAddSongCommand);
  }

  bool running() { return onUi([] { return gAudioRunning.load(); }) == 1; }
  bool anyThread() { return onUi([] { return engineThreadsAlive() + wavRenderThreadAlive(); }) != 0; }
  int selection() { return onUi([] { return gPlaylistSelection; }); }
  std::string label(int step) { return program.text(dialog, kFirstChannelLabel + step); }
  std::vector<std::string> labels() {
    std::vector<std::string> all;
    for (int step = 0; step < kChannelLabelCount; ++step) all.push_back(label(step));
    return all;
  }
  // The volume bar's trough right of the thumb, clicked (+3 positions).
  void clickVolumePageRight() {
    HWND bar = program.control(dialog, kVolumeBar);
    RECT r{};
    program.run([&] { GetClientRect(bar, &r); });
    program.click(bar, r.right - (r.bottom - r.top) - 3, (r.bottom - r.top) / 2);
  }

  // The workers and the render thread of the song that opened, after its 1000 ms start timer.
  void startSong() {
    program.advance(1000);
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  }
  // Plays the song to its end: one render period per block, and one more that plays the last.
  void playSongToTheEnd(int blocks) {
    for (int b = 0; b <= blocks; ++b) {
      const auto before = gWavBlocksDone.load();
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1) << "period " << b;
      ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before || wavRenderThreadAlive() == 0; }));
    }
    // The thread releases the workers as it ends; the clock stands still, so the next song's
    // timer stays where the thread set it.
    ASSERT_TRUE(enginetest::waitUntil([] { return wavRenderThreadAlive() == 0 && engineThreadsAlive() == 0; }));
    program.waitIdle();
  }

  // Bounded by real time, not by rounds: a thread ending on a loaded machine may need many.
  bool waitForThreadsToEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (anyThread()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      platform::tickAudioEndpoint(kVirtualRenderId);
      program.advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  HWND dialog = nullptr;
  HWND editor = nullptr;
  testkit::TempDir folder;
};

TEST_F(FilePlayer, PlaysTwoSongsOneAfterTheOtherThroughTheSolvedFilters) {
  openFilePlayer(kCmdStereo2x2Way);
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  for (int i = 0; i < 14; ++i) clickVolumePageRight();   // 9 -> 51: 0 dB
  ASSERT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 51);

  const int n = onUi([] { return gBlockSize; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  // Six and a half blocks of 16-bit stereo, then seven and a quarter of 24-bit stereo: the solved
  // filters are linear in phase, their main taps 4N into them.
  const Song songs[2] = {noiseSong(16, rate, 6 * n + n / 2, 500), noiseSong(24, rate, 7 * n + n / 4, 600)};
  const int blocks[2] = {7, 8};
  const fs::path paths[2] = {song("first.wav", songs[0]), song("second.WAV", songs[1])};
  addSong(paths[0]);
  addSong(paths[1]);
  ASSERT_EQ(onUi([] { return gPlaylist->songCount; }), 2);
  testkit::ReportCapture said(platform::ReportLevel::Verbose);

  program.clickControl(dialog, kPlayCommand);
  ASSERT_TRUE(running());
  // Play builds Front-Left and Front-Right at once and synthesises; the first song opens a second later.
  EXPECT_EQ(labels(), (std::vector<std::string>{"FL OK", "CC", "FR OK", "RL", "SB", "SB2", "RR", "SL", "SR"}));

  // What the engine was given: routing and filters of every output fed by a port.
  struct Output {
    int number;
    std::vector<int> ports;
    std::vector<double> taps;
  };
  std::vector<Output> outputs;
  int slots = 0;
  program.run([&] {
    slots = gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8;
    for (int o = 1; o <= slots; ++o) {
      Output out{o, {}, {}};
      for (int p = 1; p <= 9; ++p)
        if (gRoutingMatrix.routes[p - 1][o - 1] != 0) out.ports.push_back(p);
      if (out.ports.empty()) continue;
      out.taps = solvedTaps(o);
      outputs.push_back(std::move(out));
    }
  });
  ASSERT_FALSE(outputs.empty());

  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(testing::Message() << "song " << s + 1);
    program.advance(1000);   // the song opens
    EXPECT_EQ(program.text(dialog, kCurrentSongTitle), s == 0 ? "first.wav" : "second.WAV");
    const int dataBytes = songs[s].frames() * 2 * songs[s].bits / 8;
    EXPECT_EQ(program.text(dialog, kSongBytesReadout), std::to_string(dataBytes) + " Bytes");
    EXPECT_EQ(program.text(editor), "Playlist Editor: Songs Total = 2, Selected = " + std::to_string(s + 1));
    EXPECT_EQ(selection(), s + 1);
    EXPECT_EQ(onUi([] { return gSong24Bit; }), s == 0 ? 0 : 1);
    startSong();
    // With --verbose each song says what it is and where it plays; it says it started once its
    // stream runs, when its first block has gone to the card.
    EXPECT_EQ(said.count("song read from " + paths[s].string() + ": 2 channels, " + std::to_string(songs[s].bits) +
                         " bits, " + std::to_string(rate) + " Hz"),
              1)
        << said.text();
    EXPECT_EQ(said.countStarting("engine render: endpoint 1 \"Virtual Output\""), s + 1) << said.text();
    const std::string started = s == 0 ? "song started: first.wav" : "song started: second.WAV";
    program.waitIdle();
    EXPECT_EQ(said.count(started), 0) << said.text();
    playSongToTheEnd(blocks[s]);
    EXPECT_EQ(said.count(started), 1) << said.text();
    EXPECT_EQ(program.text(dialog, kPlayedReadout), "Played=100.0%");
    EXPECT_TRUE(running());

    // The ports of a stereo song: left into port 1, right into port 3, then whole blocks.
    const int frames = blocks[s] * n;
    std::vector<std::vector<double>> port(10, std::vector<double>(frames, 0.0));
    for (int i = 0; i < songs[s].frames(); ++i) {
      port[1][i] = songs[s].channels[0][i];
      port[3][i] = songs[s].channels[1][i];
    }
    const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
    ASSERT_EQ(record.format.Format.nChannels, slots);
    ASSERT_EQ(record.format.Format.nSamplesPerSec, rate);
    ASSERT_GE(record.frames(), static_cast<uint64_t>(frames + n));
    double loudest = 0.0;
    for (const Output& out : outputs) {
      SCOPED_TRACE(testing::Message() << "output " << out.number);
      std::vector<double> y(frames, 0.0);
      double tapSum = 0.0, inputPeak = 0.0;
      for (double t : out.taps) tapSum += std::abs(t);
      for (int p : out.ports) {
        const std::vector<double> part = enginetest::convolve(port[p], out.taps);
        for (int i = 0; i < frames; ++i) y[i] += part[i];
        for (double v : port[p]) inputPeak = std::max(inputPeak, std::abs(v));
      }
      const double tolerance = 256.0 * (2.0 + 6e-8 * tapSum * inputPeak * out.ports.size());
      double worst = 0.0;
      int worstFrame = 0;
      // One block of silence goes ahead of each song.
      for (int i = 0; i < n + frames; ++i) {
        const double expected = i < n ? 0.0 : enginetest::renderSlot(y[i - n]);
        loudest = std::max(loudest, std::abs(expected));
        const double error = std::abs(record.sample(i, out.number - 1) - expected);
        if (error > worst) {
          worst = error;
          worstFrame = i;
        }
      }
      EXPECT_LE(worst, tolerance) << "worst at frame " << worstFrame;
    }
    EXPECT_GT(loudest, 1e8) << "the filters pass the songs";
  }

  // After the last song the player stops by itself, back at the first song.
  program.advance(1000);
  EXPECT_FALSE(running());
  EXPECT_EQ(selection(), 0);
  EXPECT_EQ(program.text(dialog, kCurrentSongTitle), "first.wav");
  EXPECT_EQ(program.text(editor), "Playlist Editor: Songs Total = 2, Selected = 1 ");
  program.advance(250);
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  EXPECT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 9);
  EXPECT_EQ(selection(), 0);
  EXPECT_FALSE(anyThread());
  EXPECT_EQ(onUi([] { return gSongData.load(); }), nullptr);
  // Songs that played to their end stopped nothing by themselves; the empty playlist's STOP did.
  EXPECT_EQ(said.countStarting("song stopped"), 0) << said.text();
  EXPECT_EQ(said.count("engine stopped"), 1) << said.text();
}

TEST_F(FilePlayer, BadSongsAreRefusedWithTheirMessagesAndChangeNothing) {
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const int rateIndex = onUi([] { return pr_file->settings.OV_Sampling; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[rateIndex]));
  const DWORD otherRate = rate == 44100 ? 48000 : 44100;
  const fs::path good = song("good.wav", noiseSong(16, rate, n, 1));
  const fs::path otherRateSong = song("other.wav", noiseSong(16, otherRate, n, 2));
  const fs::path oddRate = song("odd.wav", noiseSong(24, 88200, n, 3));
  const fs::path gone = song("gone.wav", noiseSong(16, rate, n, 4));
  const fs::path badName = song("song.wav.bak", noiseSong(16, rate, n, 5));
  const fs::path emptied = song("emptied.wav", noiseSong(16, rate, n, 6));
  const fs::path truncated = song("truncated.wav", noiseSong(24, rate, 4 * n, 7));
  const auto refused = [](const fs::path& path, const std::string& reason) { return path.string() + "\n" + reason; };

  const struct {
    const char* name;
    std::function<void()> playlist;   // fills the editor; the refused song is the first
    std::string message;
    UINT icon;
  } cases[] = {
      {"a rate other than the filters'",
       [&] {
         addSong(otherRateSong);   // Add Song takes the song's rate into the project ...
         addSong(good);            // ... and the second song puts it back
       },
       refused(otherRateSong, "Sampling = " + std::to_string(otherRate) + "\nThe Filters Were Designed For " +
                                  std::to_string(rate) + " Samples/Second"),
       MB_ICONWARNING},
      {"a rate that is none of the three", [&] { addSong(oddRate); },
       refused(oddRate, "Sampling = 88200\nThe Song's Sampling Rate Must Be 44100 / 48000 / 96000 Samples/Second"),
       MB_ICONWARNING},
      {"a file deleted since it was added",
       [&] {
         addSong(gone);
         fs::remove(gone);
       },
       refused(gone, "Failed to open WAV file 2\n\nNo such file or directory"), MB_ICONWARNING},
      // A recording started again over the song: its header not yet finished, "data" says 0 bytes.
      {"a song whose data chunk became empty",
       [&] {
         addSong(emptied);
         std::vector<char> bytes = programtest::fileBytes(emptied);
         const std::uint32_t none = 0;
         std::memcpy(bytes.data() + 40, &none, sizeof none);
         programtest::writeBytes(emptied, bytes.data(), bytes.size());
       },
       refused(emptied, "The 'data' chunk holds 0 bytes: not one sample to play"), 0},
      {"a song cut short since it was added",
       [&] {
         addSong(truncated);
         fs::resize_file(truncated, 44 + 3 * n);
       },
       refused(truncated, "The 'data' chunk (" + std::to_string(4 * n * 6) + " bytes) runs past the end of the file"),
       0},
      {"a name that does not end in wav",
       [&] {
         // Only a playlist file can bring such a name: one is saved with a good song, its path
         // changed, and loaded.
         addSong(good);
         const fs::path list = folder.path() / "bad.ply";
         program.expectFileDialog(list.string());
         press(kSavePlaylistCommand);
         std::vector<char> bytes = programtest::fileBytes(list);
         Playlist* record = reinterpret_cast<Playlist*>(bytes.data());
         std::snprintf(record->songs[0].path, sizeof record->songs[0].path, "%s", badName.string().c_str());
         programtest::writeBytes(list, bytes.data(), bytes.size());
         program.expectFileDialog(list.string());
         press(kLoadPlaylistCommand);
       },
       badName.string() + " file is not a WAV file", MB_ICONWARNING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    press(kClearPlaylistCommand);
    c.playlist();
    ASSERT_EQ(onUi([] { return gPlaylist->songCount; }) >= 1, true);
    struct Project {
      int rate, inputMode, song24;
    };
    const auto project = [&] {
      return onUi([] { return Project{pr_file->settings.OV_Sampling, gInputMode, gSong24Bit}; });
    };
    const Project before = project();
    ASSERT_EQ(before.rate, rateIndex);
    program.run([] { SetDlgItemTextA(gWavePlayerDialog, kCurrentSongTitle, "unchanged"); });

    program.clickControl(dialog, kPlayCommand);
    ASSERT_TRUE(running());
    const std::size_t boxes = program.messageBoxes().size();
    program.expectMessageBox(IDOK, c.message);
    program.advance(1000);
    ASSERT_EQ(program.messageBoxes().size(), boxes + 1);
    EXPECT_EQ(program.messageBoxes().back().text, c.message);
    EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
    EXPECT_EQ(program.messageBoxes().back().flags & MB_ICONMASK, c.icon);

    // Nothing changed, nothing starts, no later song is tried: running without sound until STOP.
    program.advance(3000);
    EXPECT_TRUE(running());
    EXPECT_FALSE(anyThread());
    const Project after = project();
    EXPECT_EQ(after.rate, before.rate);
    EXPECT_EQ(after.inputMode, before.inputMode);
    EXPECT_EQ(after.song24, before.song24);
    EXPECT_EQ(selection(), 0);
    EXPECT_EQ(program.text(dialog, kCurrentSongTitle), "unchanged");
    EXPECT_EQ(onUi([] { return gSongData.load(); }), nullptr);
    program.clickControl(dialog, kStopCommand);
    program.advance(250);
    EXPECT_FALSE(running());
    EXPECT_EQ(selection(), 0);
  }

  // A song cut short as a person sees it refused: the platform's own box, answered with OK.
  press(kClearPlaylistCommand);
  const fs::path cut = song("cut short.wav", noiseSong(16, rate, 4 * n, 8));
  addSong(cut);
  fs::resize_file(cut, 44 + n);
  platform::setMessageBoxAnswerer(nullptr);
  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  const HWND box = program.findWindow("#32770", "OV Message");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(program.writePng(box, kPictureDirectory / "file_player_song_refused.png"));
  EXPECT_EQ(program.textFitProblems(box), std::vector<std::string>{});
  program.clickControl(program.findChild(box, "Button", "OK"));
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(running());
  program.clickControl(dialog, kStopCommand);
  program.advance(250);
}

TEST_F(FilePlayer, StopEndsEveryThreadAndTheNextPlayStartsThatSongAgain) {
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  addSong(song("one.wav", noiseSong(16, rate, n, 7)));
  addSong(song("two.wav", noiseSong(24, rate, 6 * n, 8)));

  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  startSong();
  playSongToTheEnd(1);
  program.advance(1000);   // song 2 opens: the selection names the song after it
  EXPECT_EQ(selection(), 2);
  startSong();
  for (int b = 0; b < 2; ++b) {
    const auto before = gWavBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before; }));
  }
  ASSERT_TRUE(anyThread());

  // The close waits for STOP: the threads use the player's buffers and send it their texts.
  program.expectMessageBox(IDOK, "Please Press STOP Before Closing The Player");
  program.post(dialog, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gWavePlayerDialog; }), dialog);

  program.clickControl(dialog, kStopCommand);
  EXPECT_FALSE(running());
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);   // STOP finish: the selection goes back to the song that was playing
  EXPECT_EQ(selection(), 1);
  EXPECT_EQ(onUi([] { return gSongData.load(); }), nullptr);
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));

  // Play again begins with song 2 from its start: no next-song timer was left from the STOP.
  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  EXPECT_EQ(program.text(dialog, kCurrentSongTitle), "two.wav");
  EXPECT_EQ(selection(), 2);
  startSong();
  {
    const auto before = gWavBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before; }));
  }
  EXPECT_TRUE(enginetest::waitUntil([&] { return program.text(dialog, kFrameReadout) == "Fr=1"; }, 5000));
  ASSERT_TRUE(program.writePng(dialog, kPictureDirectory / "file_player_playing.png"));
  // What a person sees: the yellow Play face and the cyan STOP face, and green input bars rising
  // in the input meter above the stubs of silent ports.
  auto centre = [&](int id) {
    RECT r{};
    HWND c = program.control(dialog, id);
    program.run([&] { GetClientRect(c, &r); });
    return program.pixel(c, r.right / 2, r.bottom - 8);
  };
  EXPECT_EQ(centre(kPlayCommand), 0xFFFF00u);
  EXPECT_EQ(centre(kStopCommand), 0x00FFFFu);
  {
    int width = 0, height = 0;
    const std::vector<uint32_t> meter = program.pixels(program.control(dialog, kInputMeterControl), width, height);
    int greenRows = 0;
    for (int y = 0; y < height; ++y) {
      bool green = false;
      for (int x = 0; x < width; ++x) green = green || meter[y * width + x] == 0x00A400u;
      greenRows += green ? 1 : 0;
    }
    EXPECT_GT(greenRows, height / 2) << "the left and right ports' bars";
  }
  program.clickControl(dialog, kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);

  // Stopped, the close goes ahead and takes the playlist editor with it.
  program.post(dialog, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gWavePlayerDialog; }), nullptr);
  EXPECT_EQ(onUi([] { return gPlaylistDialog; }), nullptr);
  EXPECT_EQ(onUi([] { return gOutputFrames; }), nullptr);
}

// A song whose render stream fails shows the error title; the next song that plays, whether the
// player went on to it by itself or Play was pressed again, shows the QLM title, not that error.
TEST_F(FilePlayer, AnErrorTitleLastsOnlyUntilTheNextSongPlays) {
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const int rateIndex = onUi([] { return pr_file->settings.OV_Sampling; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[rateIndex]));
  addSong(song("one.wav", noiseSong(16, rate, 6 * n, 11)));
  addSong(song("two.wav", noiseSong(16, rate, 6 * n, 12)));
  const std::string qlm = program.text(dialog);
  ASSERT_EQ(qlm.rfind("QLM ", 0), 0u) << qlm;

  // The song plays two blocks, then its render stream fails.
  const auto failAfterTwoBlocks = [&] {
    platform::failPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 2, E_FAIL);
    startSong();
    for (int b = 0; b < 4 && anyThread(); ++b) {
      platform::tickAudioEndpoint(kVirtualRenderId);
      enginetest::waitUntil([] { return wavRenderThreadAlive() == 0; }, 200);
    }
    ASSERT_TRUE(enginetest::waitUntil([] { return wavRenderThreadAlive() == 0 && engineThreadsAlive() == 0; }));
    program.waitIdle();
    EXPECT_EQ(program.text(dialog), kRenderingErrorTitle);
  };
  const auto playsWithTheQlmTitle = [&](const char* title) {
    EXPECT_EQ(program.text(dialog, kCurrentSongTitle), title);
    startSong();
    const auto before = gWavBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before; }));
    program.waitIdle();
    EXPECT_EQ(program.text(dialog), qlm);
  };

  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  failAfterTwoBlocks();
  program.advance(1000);   // the player goes on to the next song by itself
  playsWithTheQlmTitle("two.wav");
  program.clickControl(dialog, kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);

  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  failAfterTwoBlocks();
  program.clickControl(dialog, kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);
  EXPECT_EQ(program.text(dialog), kRenderingErrorTitle);
  program.clickControl(dialog, kPlayCommand);   // Play again, as the title asks
  program.advance(1000);
  playsWithTheQlmTitle("two.wav");
}

TEST_F(FilePlayer, OpensWithItsGridsAndStopsByItselfOnAnEmptyPlaylist) {
  openFilePlayer(kCmdStereo2x2Way);
  program.run([] {
    EXPECT_FLOAT_EQ(gLogFreqGrid[kLogGridStartPoint], kPlotRangeStartHz[gPlotRangeStart]);
    EXPECT_NEAR(gLogFreqGrid[2699], kPlotRangeEndHz[gPlotRangeEnd], 1e-3 * kPlotRangeEndHz[gPlotRangeEnd]);
  });
  RECT frame{};
  const WindowRect remembered = onUi([] { return gWindowRects[21]; });
  program.run([&] { GetWindowRect(program.frame(), &frame); });
  EXPECT_EQ(frame.left, remembered.x - 1000);
  EXPECT_EQ(frame.top, remembered.y - 55);
  EXPECT_EQ(frame.right - frame.left, 1300);
  EXPECT_EQ(frame.bottom - frame.top, 525);

  program.clickControl(dialog, kPlayCommand);
  EXPECT_TRUE(running());
  program.advance(1000);
  EXPECT_FALSE(running());
  EXPECT_EQ(program.text(dialog, kCurrentSongTitle), " ");
  EXPECT_EQ(program.text(editor), "Playlist Editor: Songs Total = 0, Selected = 1 ");
  program.advance(250);
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  EXPECT_FALSE(anyThread());
}

TEST_F(FilePlayer, ADigitKeyEndsTheSongAndTheProfileLoadsOnceItsThreadsHaveEnded) {
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  addSong(song("one.wav", noiseSong(16, rate, 8 * n, 9)));
  addSong(song("two.wav", noiseSong(16, rate, 8 * n, 10)));
  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  startSong();
  const auto before = gWavBlocksDone.load();
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
  ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before; }));

  // Profile 1 names no file. The key stops the song at once; the load waits for the render
  // thread, which ends when its next period comes or its wait for one runs out.
  program.run([] { std::snprintf(gPreferences->profilePaths[0], kPathSize, "%s", "missing\\profile.HIF"); });
  program.run([this] { SetFocus(program.control(dialog, kPlayCommand)); });
  program.key('1');
  EXPECT_FALSE(running());
  program.expectMessageBox(IDOK, "Requested Profile Not Found");
  program.advance(200);
  EXPECT_TRUE(anyThread());   // the thread still waits for its device
  program.advance(1000);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(100);
  program.expectScriptsUsed();
  EXPECT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 9);
  // No restart, and the selection stays after the song that played: the next Play begins with two.
  program.advance(2000);
  EXPECT_FALSE(running());
  EXPECT_FALSE(anyThread());
  EXPECT_EQ(selection(), 1);
  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  EXPECT_EQ(program.text(dialog, kCurrentSongTitle), "two.wav");
  program.clickControl(dialog, kStopCommand);
  program.advance(250);
}

TEST_F(FilePlayer, ASixChannelSongMakesTheNextPlayInTwoTwoQlmRefused) {
  openFilePlayer(kCmdStereo2x2WaySubs);
  ASSERT_EQ(onUi([] { return pr_file->settings.systemConfiguration; }), static_cast<int>(kConfigQlm22));
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  addSong(song("six.wav", noiseSong(24, rate, 2048, 11, 6)));
  EXPECT_EQ(onUi([] { return gInputMode; }), static_cast<int>(kInputs1To6));
  program.expectMessageBox(IDOK, "Unable To Process More Than 2 Inputs In Stereo Mode");
  program.clickControl(dialog, kPlayCommand);
  EXPECT_FALSE(running());
  program.advance(2000);
  EXPECT_FALSE(anyThread());
}

TEST_F(FilePlayer, AClickOnAnotherSongEndsThePlayingOneAndOpensIt) {
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) addSong(song(name, noiseSong(16, rate, 8 * n, 12)));
  program.clickControl(dialog, kPlayCommand);
  program.advance(1000);
  startSong();
  const auto before = gWavBlocksDone.load();
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
  ASSERT_TRUE(enginetest::waitUntil([&] { return gWavBlocksDone.load() > before; }));

  // The third row of the editor's list, clicked while the first song plays.
  program.send(gPlaylistView, LVM_ENSUREVISIBLE, 2, FALSE);
  RECT row{};
  row.left = LVIR_BOUNDS;
  program.send(gPlaylistView, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  program.click(gPlaylistView, row.left + 20, (row.top + row.bottom) / 2);
  EXPECT_EQ(selection(), 2);
  // The song ends at its next block; a second later the clicked one opens.
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
  ASSERT_TRUE(enginetest::waitUntil([] { return wavRenderThreadAlive() == 0 && engineThreadsAlive() == 0; }));
  EXPECT_LT(gWavBlocksDone.load(), 8u);
  EXPECT_TRUE(running());
  program.advance(1000);
  EXPECT_EQ(program.text(dialog, kCurrentSongTitle), "three.wav");
  EXPECT_EQ(program.text(editor), "Playlist Editor: Songs Total = 3, Selected = 3");
  EXPECT_EQ(selection(), 3);
  startSong();
  program.clickControl(dialog, kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);
  EXPECT_EQ(selection(), 2);
}

}  // namespace

namespace {

// The file player on the card's real-time clock while its interface thread is kept busy (see
// interface_stall.h): the render thread makes no call that can wait for that thread, the song
// plays on block after block, and its read-outs show the current block afterwards. Timing marks a
// loaded machine can leave (late blocks, underruns) are tried again, up to three times. Runs only
// with ORVANTA_STRICT_TIMING set (see interface_stall.h).
TEST_F(FilePlayer, ASongPlaysOnWhileTheInterfaceThreadIsBusy) {
  if (!realTimeSchedulingAllowed()) GTEST_SKIP() << "real-time scheduling refused here";
  if (!strictTiming()) GTEST_SKIP() << "real-time clock tests run with ORVANTA_STRICT_TIMING set";
  platform::setAudioClock(L"", {platform::AudioClockMode::RealTime});
  platform::setRenderSink(kVirtualRenderId, {false});
  platform::setPerformanceCounterSource(realCounter, 10'000'000);
  openFilePlayer(kCmdStereo2x2Way);
  const int n = onUi([] { return gBlockSize; });
  const DWORD rate = static_cast<DWORD>(std::atol(kSampleRateTexts[onUi([] { return pr_file->settings.OV_Sampling; })]));
  addSong(song("long.wav", noiseSong(16, rate, 14 * static_cast<int>(rate), 900)));
  program.clickControl(dialog, kPlayCommand);
  ASSERT_TRUE(running());
  program.advance(1000);   // the song opens
  startSong();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double periodMs = 1000.0 * n / rate;
  bool clean = false;
  for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
    const std::uint64_t blocksBefore = gWavBlocksDone.load();
    const std::uint64_t lateBefore = gLateBlocks.load();
    const std::uint64_t underrunsBefore = platform::audioStreamStatus(kVirtualRenderId).underruns;
    platform::countBlockingCalls(true);
    stallInterfaceThread(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::countBlockingCalls(false);
    const platform::BlockingCalls calls = platform::blockingCalls();
    EXPECT_EQ(calls.sends, 0u);
    EXPECT_EQ(calls.processLocks, 0u);
    ASSERT_EQ(wavRenderThreadAlive(), 1);
    EXPECT_GE(static_cast<double>(gWavBlocksDone.load() - blocksBefore), 2000.0 / periodMs);
    clean = gLateBlocks.load() == lateBefore &&
            platform::audioStreamStatus(kVirtualRenderId).underruns == underrunsBefore;
  }
  EXPECT_TRUE(clean) << "every try left late blocks or underruns";
  const std::uint64_t doneBefore = gWavBlocksDone.load();
  program.run([] {});
  const std::string frame = program.text(dialog, kFrameReadout);
  ASSERT_EQ(frame.substr(0, 3), "Fr=");
  EXPECT_GE(std::stoull(frame.substr(3)) + 5, doneBefore) << frame;
  program.clickControl(dialog, kStopCommand);
  EXPECT_TRUE(waitForThreadsToEnd());
  platform::resetPerformanceCounterSource();
}

}  // namespace
