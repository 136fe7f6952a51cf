// The file player "WAVE_Player_OV": plays the songs of the playlist one after the other through
// the channel filters, with its own render thread as the block clock.
//
// Play builds the channels and synthesises once; timer 2005 opens the selected song (check, read
// its "data" chunk); timer 5040 a second later starts the four workers and wavRenderThread; the
// thread's end sets 2005 again for the next song; after the last song the dialog sends itself
// STOP. User-interface thread only, except wavRenderThread (wav_render_thread.cpp).
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "analysis/fir_synthesis.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/engine.h"
#include "platform/run_mode.h"
#include "player/file_player.h"
#include "player/live_controls.h"
#include "player/meters.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"
#include "player/playlist.h"
#include "player/song_check.h"

using file_player_dialog::kCurrentSongTitle;

namespace {

constexpr int kFilePlayerRect = 21;                 // gWindowRects entry
constexpr const char* kSongOpenFailureText = "Failed to open WAV file 2";
constexpr const char* kNotWavText = "%s file is not a WAV file";
constexpr const char* kNoSongMemoryText = "Unable to Allocate 'data' chunk";
constexpr std::int64_t kSongReadPieceBytes = 1 << 30;  // one read of a song's "data" chunk at most
constexpr const char* kCloseWhilePlayingText = "Please Press STOP Before Closing The Player";
constexpr UINT kStartRetryMs = 50;                  // the last song's threads are still ending
constexpr int kDestroyWaitMs = 3000;                // real time a forced close waits for the threads

// The selection has been moved past the song that is (or was last) opened in this run; the STOP
// finish takes it back so that the next Play begins with that song again.
bool sSelectionAdvanced = false;
char sSongTitle[256] = "";  // the song the start timer will play, for its started line

void warn(const char* text, UINT icon) { MessageBoxA(gFrameWindow, text, kMessageCaption, icon); }

bool anyThreadAlive() { return engineThreadsAlive() != 0 || wavRenderThreadAlive() != 0; }

bool endsInWav(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n < 3) return false;
  const char* end = path + n - 3;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(end[0]) == 'w' && lower(end[1]) == 'a' && lower(end[2]) == 'v';
}

// The editor's row `row` becomes the only selected one, and its caption shows the selection.
void showSelectionInEditor(int row, int shownSelection, bool trailingBlank) {
  if (gPlaylistView != nullptr) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED;
    SendMessageA(gPlaylistView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    SendMessageA(gPlaylistView, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }
  if (gPlaylistDialog != nullptr) {
    char caption[96];
    std::snprintf(caption, sizeof caption, "Playlist Editor: Songs Total = %d, Selected = %d%s", gPlaylist->songCount,
                  shownSelection, trailingBlank ? " " : "");
    SetWindowTextA(gPlaylistDialog, caption);
  }
}

int songCount() {
  const int count = gPlaylist->songCount;
  return count < 0 ? 0 : count > kPlaylistSongs ? kPlaylistSongs : count;
}

// The song's title and path, terminated within their fields whatever a playlist file held.
void songTexts(int index, char (&title)[256], char (&path)[2048]) {
  const SongRecord& song = gPlaylist->songs[index];
  std::memcpy(title, song.title, sizeof title);
  std::memcpy(path, song.path, sizeof path);
  title[sizeof title - 1] = '\0';
  path[sizeof path - 1] = '\0';
}

// The tests a song's rate must pass before it plays: one of the three rates, the rate the channels
// were solved for, and the block sizes the Play check allows at that rate. Null when it passes.
const char* songRateFailure(std::uint32_t rate, char* text, std::size_t size) {
  int index = -1;
  for (int i = 0; i < kSampleRateCount; ++i)
    if (rate == static_cast<std::uint32_t>(std::atol(kSampleRateTexts[i]))) index = i;
  if (index < 0) {
    std::snprintf(text, size, "Sampling = %u\nThe Song's Sampling Rate Must Be 44100 / 48000 / 96000 Samples/Second",
                  rate);
    return text;
  }
  if (index != gSolvedSampleRateIndex) {
    const int solved = gSolvedSampleRateIndex >= 0 && gSolvedSampleRateIndex < kSampleRateCount
                           ? std::atoi(kSampleRateTexts[gSolvedSampleRateIndex])
                           : 0;
    std::snprintf(text, size, "Sampling = %u\nThe Filters Were Designed For %d Samples/Second", rate, solved);
    return text;
  }
  if (rate == 96000 && OV_Buffer_Size == kBlock512)
    return "For 96kHz Sampling Rate, Please select 1024 OR 2048 OR 4096 buffer Size\n";
  if (rate == 48000 && OV_Buffer_Size == kBlock4096)
    return "For 48kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
  if (rate == 44100 && OV_Buffer_Size == kBlock4096)
    return "For 44.1kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
  return nullptr;
}

// Reads the "data" chunk of a checked song into gSongData; false (with its message) when the
// block cannot be had or the file no longer opens.
bool readSongData(HWND dialog, const char* path) {
  char name[2048];
  std::snprintf(name, sizeof name, "%s", path);
  HMMIO file = mmioOpenA(name, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (file == nullptr) {
    refuseSongOpen(path, kSongOpenFailureText, errno);
    return false;
  }
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioSeek(file, 0, SEEK_SET) != 0 || mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR ||
      mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    mmioClose(file, 0);
    refuseSong(path, "Unable to locate 'data' chunk", 0);
    return false;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(data.cksize) + 2));
  if (block == nullptr) {
    refuseSong(path, kNoSongMemoryText, 0);
    mmioClose(file, 0);
    return false;
  }
  // A chunk may hold up to 4 GiB, more than one read can take; only what the reads deliver plays.
  std::int64_t read = 0;
  while (read < data.cksize) {
    const auto piece = static_cast<LONG>(std::min<std::int64_t>(data.cksize - read, kSongReadPieceBytes));
    const LONG got = mmioRead(file, reinterpret_cast<HPSTR>(block + read), piece);
    if (got <= 0) break;
    read += got;
  }
  mmioClose(file, 0);
  if (read == 0) {   // the file was cut short since its check
    std::free(block);
    refuseSong(path, "The 'data' chunk could not be read: not one sample to play", 0);
    return false;
  }
  gSongDataSize = read;
  std::free(gSongData.exchange(block, std::memory_order_acq_rel));
  char text[32];
  std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(gSongDataSize));
  SetDlgItemTextA(dialog, kSongBytesReadout, text);
  return true;
}

void setOwnLabels(HWND dialog) { resetChannelLabels(dialog); }

void onInit(HWND dialog) {
  if (!startPlayerFrame(dialog, PlayerKind::FilePlayer, setOwnLabels)) {
    DestroyWindow(dialog);
    return;
  }
  updateProfileName(gPreferences->lastProjectPath);
  SetDlgItemTextA(dialog, kProfileNameStatic, gProfileName);
  const WindowRect& rect = gWindowRects[kFilePlayerRect];
  MoveWindow(gFrameWindow, rect.x - 1000, rect.y - 55, 1300, 525, TRUE);
  ShowWindow(gFrameWindow, SW_SHOW);
}

void onPlay(HWND dialog) {
  // Also while the threads of the last run are still ending: they would see the flag set again.
  if (gAudioRunning.load() == 1 || anyThreadAlive()) return;
  if (!passPlayCheck(kFilePlayerPlayCheck)) return;
  if (!buildConfigurationChannels(dialog)) return;
  synthesizeOutputFirPartitions();
  gSolvedSampleRateIndex = pr_file->settings.OV_Sampling;
  sSelectionAdvanced = false;
  gNewSongRequest = 0;
  gAudioRunning.store(1);
  SetTimer(dialog, kNextSongTimer, kNextSongDelayMs, nullptr);
}

void onStop(HWND dialog) {
  if (gAudioRunning.load() == 0) return;
  // A song that was about to open or start stays unopened: the selection then still names it.
  KillTimer(dialog, kNextSongTimer);
  KillTimer(dialog, kSongStartTimer);
  stopPlaying(dialog, kFilePlayerStopFinishTimer);
}

void onNextSong(HWND dialog) {
  KillTimer(dialog, kNextSongTimer);
  // A render thread that ended as STOP or a digit key came may still have set this timer.
  if (gAudioRunning.load() != 1) return;
  clearEngineDspState();
  std::free(gSongData.exchange(nullptr, std::memory_order_acq_rel));
  gSongDataSize = 0;
  gNewSongRequest = 0;
  sSelectionAdvanced = false;

  char title[256];
  char path[2048];
  const int count = songCount();
  if (gPlaylistSelection < 0 || gPlaylistSelection + 1 > count) {
    SendMessageA(dialog, WM_COMMAND, kStopCommand, 0);
    gPlaylistSelection = 0;
    songTexts(0, title, path);
    SetDlgItemTextA(dialog, kCurrentSongTitle, title);
    showSelectionInEditor(0, 1, true);
    return;
  }
  const int selection = gPlaylistSelection;
  songTexts(selection, title, path);
  char text[2200];
  if (!endsInWav(path)) {
    std::snprintf(text, sizeof text, kNotWavText, path);
    warn(text, MB_ICONWARNING);
    return;
  }
  SongFormat format;
  if (!checkSong(path, kSongOpenFailureText, &format)) return;
  if (const char* failure = songRateFailure(format.sampleRate, text, sizeof text)) {
    refuseSong(path, failure, MB_ICONWARNING);
    return;
  }
  if (!readSongData(dialog, path)) return;
  platform::report(platform::ReportLevel::Verbose, "song read from %s: %d channels, %d bits, %u Hz", path,
                   format.channels, format.bitsPerSample, static_cast<unsigned>(format.sampleRate));
  // Every test passed: the song's format becomes the project's.
  applySongFormat(format);
  SetDlgItemTextA(dialog, kCurrentSongTitle, title);
  std::snprintf(sSongTitle, sizeof sSongTitle, "%s", title);
  showSelectionInEditor(selection, selection + 1, false);
  gPlaylistSelection = selection + 1;
  sSelectionAdvanced = true;
  SetTimer(dialog, kSongStartTimer, kSongStartDelayMs, nullptr);
}

void onSongStart(HWND dialog) {
  KillTimer(dialog, kSongStartTimer);
  if (gAudioRunning.load() != 1) return;
  // The last song's workers end as its render thread ends; the new ones wait for that.
  if (anyThreadAlive()) {
    SetTimer(dialog, kSongStartTimer, kStartRetryMs, nullptr);
    return;
  }
  // The workers' starter sets the running flag itself and refuses while it is set.
  gAudioRunning.store(0);
  if (!startEngineWorkers(dialog)) {
    gAudioRunning.store(1);
    SetWindowTextA(dialog, kRenderingErrorTitle);
    return;
  }
  // An error title of an earlier song (or run) says nothing of this one; its own failure sets it again.
  setQlmTitle(dialog);
  reportEngineStreams(false);   // what the render stream asks for; "song started" once it runs
  if (!startWavRenderThread(dialog, sSongTitle)) {
    releaseEngineWorkers();
    SetWindowTextA(dialog, kRenderingErrorTitle);
    return;
  }
}

void onStopFinish(HWND dialog) {
  KillTimer(dialog, kFilePlayerStopFinishTimer);
  resetVolumeToStopPosition(dialog);
  resetChannelLabels(dialog);
  if (sSelectionAdvanced && gPlaylistSelection > 0) --gPlaylistSelection;
  sSelectionAdvanced = false;
  clearLevelMeters();
}

void onProfileTimer(HWND dialog) {
  KillTimer(dialog, kFilePlayerProfileTimer);
  // The load changes N, the routing and the endpoints: the render thread must have ended.
  if (wavRenderThreadAlive() != 0) {
    stopEngine();
    SetTimer(dialog, kFilePlayerProfileTimer, kStartRetryMs, nullptr);
    return;
  }
  KillTimer(dialog, kNextSongTimer);
  KillTimer(dialog, kSongStartTimer);
  ProfileLoadSteps steps;
  steps.beforeRead = resetChannelLabels;
  handleProfileTimer(dialog, PlayerKind::FilePlayer, steps);
  // No restart: the listener presses Play, which begins with the song after the one that played.
  sSelectionAdvanced = false;
}

// Close refused while anything plays; the playlist editor closes with the player.
void onClose(HWND dialog) {
  if (gAudioRunning.load() == 0 && wavRenderThreadAlive() != 0) {
    warn(kCloseWhilePlayingText, MB_ICONWARNING);
    return;
  }
  if (gAudioRunning.load() == 0 && engineThreadsAlive() == 0) destroyDialog(gPlaylistDialog);
  requestPlayerClose(dialog, PlayerKind::FilePlayer);
}

// Destroyed by others (the frame's close groups, the program's exit): the threads are told to end
// and given time to, the user-interface thread answering their sends meanwhile. The song and the
// engine buffers are freed only once nothing uses them.
void onDestroy(HWND dialog) {
  destroyDialog(gPlaylistDialog);
  if (anyThreadAlive()) {
    stopEngine();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDestroyWaitMs);
    while (anyThreadAlive() && std::chrono::steady_clock::now() < limit) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (wavRenderThreadAlive() != 0) {
    removePlayerKeyHook();
    gWavePlayerDialog = nullptr;
    gInputMeterWindow = nullptr;
    gOutputMeterWindow = nullptr;
    return;
  }
  std::free(gSongData.exchange(nullptr, std::memory_order_acq_rel));
  gSongDataSize = 0;
  closePlayerFrame(dialog, PlayerKind::FilePlayer);
}

}  // namespace

INT_PTR CALLBACK wavePlayerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      onInit(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kPlayCommand: onPlay(dialog); return TRUE;
        case kStopCommand: onStop(dialog); return TRUE;
        default: return FALSE;
      }
    case WM_TIMER:
      switch (wParam) {
        case kNextSongTimer: onNextSong(dialog); return TRUE;
        case kSongStartTimer: onSongStart(dialog); return TRUE;
        case kFilePlayerStopFinishTimer: onStopFinish(dialog); return TRUE;
        case kFilePlayerProfileTimer: onProfileTimer(dialog); return TRUE;
        default: return FALSE;
      }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kVolumeBar)) return handleVolumeBar(dialog, wParam);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      return drawGainReadout(dialog, PlayerKind::FilePlayer, reinterpret_cast<HDC>(wParam),
                             reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM:
      return drawPlayStopFace(PlayerKind::FilePlayer, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_PAINT:
      clearLevelMeters();
      SetDlgItemTextA(dialog, kProfileNameStatic, gProfileName);
      return FALSE;
    case WM_MOVE:
      rememberPlayerPosition(PlayerKind::FilePlayer, lParam);
      return FALSE;
    case WM_CLOSE:
      onClose(dialog);
      return TRUE;
    case WM_DESTROY:
      onDestroy(dialog);
      return FALSE;
    default: return FALSE;
  }
}
