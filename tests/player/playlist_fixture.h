// Fixture of the playlist editor suites: the playlist and project records, a frame-like host
// window on a UI thread of its own, the editor opened over it as the frame opens it, a temporary
// folder of WAV files written with the multimedia file functions, and readers of what the editor
// shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frame_globals.h"
#include "core/record_defaults.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "platform/win32.h"
#include "player/playlist.h"
#include "player/song_check.h"
#include "testkit/testkit.h"

namespace playlisttest {

namespace fs = std::filesystem;
using namespace playlist_dialog;

// What a WAV file says about itself; `fmtBytes` below 16 writes a cut "fmt " chunk.
struct WavLayout {
  WORD formatTag = WAVE_FORMAT_PCM;
  int channels = 2;
  DWORD rate = 48000;
  int bits = 16;
  // At most 16, the size of the PCMWAVEFORMAT that writeWav copies from; the chunk's size field
  // follows this value, so a cut header declares itself as short.
  DWORD fmtBytes = 16;
  // Need not be whole frames. The default is 1000 frames of 4 bytes, about 21 ms at 48 kHz.
  DWORD dataBytes = 4000;
};

// Writes a RIFF "WAVE" file with a "fmt " chunk and a zeroed "data" chunk.
inline void writeWav(const fs::path& path, const WavLayout& layout) {
  // mmioOpenA takes a writable char pointer, hence the local copy. A failed ASSERT leaves only
  // writeWav, so wav() still hands back its path.
  std::string name = path.string();
  HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(file, nullptr) << name;
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioCreateChunk(file, &fmt, 0), MMSYSERR_NOERROR);
  PCMWAVEFORMAT format{};
  format.wf.wFormatTag = layout.formatTag;
  format.wf.nChannels = static_cast<WORD>(layout.channels);
  format.wf.nSamplesPerSec = layout.rate;
  // Multiplied before dividing, so 2 channels of 20 bits give 40 / 8 = 5 bytes; 6 channels of 24
  // bits give 18.
  format.wf.nBlockAlign = static_cast<WORD>(layout.channels * layout.bits / 8);
  format.wf.nAvgBytesPerSec = layout.rate * format.wf.nBlockAlign;
  format.wBitsPerSample = static_cast<WORD>(layout.bits);
  const LONG fmtBytes = static_cast<LONG>(layout.fmtBytes);
  ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char*>(&format), fmtBytes), fmtBytes);
  // Ascending completes the chunk's size field, so each chunk is closed before the next begins and
  // RIFF, which encloses them, comes last. With a 16-byte format the "data" id lands at byte 36,
  // its size at 40 and the samples at 44, the offsets at which tests patch the file.
  ASSERT_EQ(mmioAscend(file, &fmt, 0), MMSYSERR_NOERROR);
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioCreateChunk(file, &data, 0), MMSYSERR_NOERROR);
  std::vector<char> silence(layout.dataBytes, 0);
  const LONG dataBytes = static_cast<LONG>(silence.size());
  ASSERT_EQ(mmioWrite(file, silence.data(), dataBytes), dataBytes);
  ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(file, &riff, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
}

// A file that cannot be opened gives an empty vector, not a failure.
inline std::vector<char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class PlaylistEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Zeroed, because tests compare the record as raw bytes. It lives for the whole suite, so
    // SetUp has to blank it for each test.
    gPlaylist = static_cast<Playlist*>(std::calloc(1, sizeof(Playlist)));
    pr_file = static_cast<ProjectRecord*>(std::calloc(1, sizeof(ProjectRecord)));
  }
  static void TearDownTestSuite() {
    std::free(gPlaylist);
    std::free(pr_file);
    gPlaylist = nullptr;
    pr_file = nullptr;
  }

  void SetUp() override {
    clearPlaylist(gPlaylist);
    // Adding a song overwrites the project's rate, the input mode and the 24-bit flag, so all
    // three start from known values here.
    pr_file->settings.OV_Sampling = kRate48000;
    gInputMode = kInputs1To2;
    gSong24Bit = 0;
    gAudioRunning = 0;
    gModalDialogOpen = 0;
    gNewSongRequest = 0;
    gPlaylistSelection = 0;
    ui.start();
    ui.run([] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "PlaylistHost";
      // An earlier test may have registered the class already; the result is ignored because the
      // window procedure is the same.
      RegisterClassA(&wc);
      gFrameWindow = CreateWindowExA(0, "PlaylistHost", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    });
  }

  void TearDown() override {
    ui.expectScriptsUsed();
    // A test left early by a failed ASSERT may not have reset this.
    gAudioRunning = 0;
    ui.run([] {
      // The editor may already be gone, closed by its own button, which leaves the handle null. It
      // goes before the frame that owns it.
      if (gPlaylistDialog != nullptr) DestroyWindow(gPlaylistDialog);
      gPlaylistDialog = nullptr;
      DestroyWindow(gFrameWindow);
      gFrameWindow = nullptr;
    });
    ui.stop();
  }

  // Opens the editor over the frame, as the frame's "Wave Player Mode" command does.
  void openEditor() {
    ui.run([] {
      // WM_INITDIALOG is handled inside this call, before the assignment here takes place.
      gPlaylistDialog = CreateDialogParamA(GetModuleHandleA(nullptr), "Play_List", gFrameWindow,
                                           playlistDlgProc, 0);
      ShowWindow(gPlaylistDialog, SW_SHOW);
    });
    ui.waitIdle();
    ASSERT_NE(gPlaylistDialog, nullptr);
    ASSERT_NE(gPlaylistView, nullptr);
  }

  HWND editor() const { return gPlaylistDialog; }
  HWND view() const { return gPlaylistView; }
  void press(int id) { ui.clickControl(editor(), id); }

  fs::path wav(const std::string& name, const WavLayout& layout) {
    fs::path path = folder.path() / name;
    writeWav(path, layout);
    return path;
  }

  // Chooses `path` in Add Song's open dialog.
  void addSong(const fs::path& path) {
    // The answer is queued first because the dialog opens during the click; a message box the song
    // will cause must be scripted before addSong too.
    ui.expectFileDialog(path.string());
    press(kAddSongCommand);
  }

  std::string cell(int row, int column) {
    // Zeroed, so a row without an item reads as "", while a blank playlist row reads as " ".
    char buffer[2100] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    ui.send(view(), LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }

  std::vector<std::string> row(int index) {
    std::vector<std::string> texts;
    // Title, length, size, type, bit rate and path, in that order.
    for (int c = 0; c < 6; ++c) texts.push_back(cell(index, c));
    return texts;
  }

  int itemCount() { return static_cast<int>(ui.send(view(), LVM_GETITEMCOUNT)); }

  int selectedRow() {
    // Starting at -1 includes row 0 in the search; the result is -1 when no row is selected.
    return static_cast<int>(ui.send(view(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
  }

  // A click on row `index` of the list, as a person makes it.
  void clickRow(int index) {
    // A row scrolled out of view has a rectangle outside the visible list, where a click would
    // miss it.
    ui.send(view(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT rect{};
    // The message reads from `left` which part of the row is wanted, then overwrites it with the
    // coordinate.
    rect.left = LVIR_BOUNDS;
    ui.send(view(), LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
    ui.click(view(), rect.left + 20, (rect.top + rect.bottom) / 2);
  }

  std::string caption() { return ui.text(editor()); }

  testkit::UiThread ui;
  // GoogleTest builds a fixture object per test, so every test gets its own folder and may reuse
  // names like "a.wav".
  testkit::TempDir folder;
};

}  // namespace playlisttest
