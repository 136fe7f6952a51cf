// The file player "WAVE_Player_OV" (caption "Player Control", procedure wavePlayerDlgProc in
// player_dialogs.h) and its WAV render thread.
//
// Play checks the configuration, builds every channel of it and synthesises the filters once,
// then plays the playlist from entry gPlaylistSelection: each song is checked, its whole "data"
// chunk read into gSongData, and a second later the four engine workers and wavRenderThread
// start. The render thread is the block clock: once per block it takes the next N frames of the
// song into the input ports (with the bass-management sums and the input peaks), hands the block
// to the workers, plays the output frames on the render endpoint and writes the read-outs. When
// the song ends (or another is clicked in the playlist editor) the thread ends and sets the
// dialog's next-song timer; after the last song the dialog stops by itself.
//
// Ownership between the threads: gSongData and gSongDataSize are written by the user-interface
// thread only while no render thread runs; the thread takes the block when it starts and frees it
// as it ends, before it sets the next-song timer. A song is refused (with a message, changing
// nothing) when its rate is not 44,100, 48,000 or 96,000, differs from the rate the channels were
// solved for at Play, or fails the rate and block-size tests of the Play check.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"
#include "resources/file_player_dialog.h"

// Its controls are those of resources/file_player_dialog.h; its read-outs those of
// resources/play_controls.h, with the file player's own meanings.

// ---- Timers (each is killed first thing when it fires) -----------------------------------------

inline constexpr UINT_PTR kNextSongTimer = 2005;            // open the selected song
inline constexpr UINT_PTR kSongStartTimer = 5040;           // start the workers and the render thread
inline constexpr UINT_PTR kFilePlayerStopFinishTimer = 5044;
inline constexpr UINT_PTR kFilePlayerProfileTimer = 5045;   // set by wavePlayerKeyHook
inline constexpr UINT kNextSongDelayMs = 1000;
inline constexpr UINT kSongStartDelayMs = 1000;

inline constexpr const char* kRenderingErrorTitle = "RENDERING ERROR - RESTART";

// ---- The current song ----------------------------------------------------------------------------

// The song's "data" chunk as read, null while there is none.
extern std::atomic<unsigned char*> gSongData;
// Bytes of gSongData that hold the song: the bytes actually read from the file.
extern std::int64_t gSongDataSize;
// Sample-rate index (0..2) the channels were solved for at the last Play; -1 before any.
extern int gSolvedSampleRateIndex;

// ---- The WAV render thread ----------------------------------------------------------------------

// Thread start routine; `dialog` is the file player, whose read-outs and caption it sets and on
// which it sets the next-song timer as it ends (when gAudioRunning is still 1).
DWORD WINAPI wavRenderThread(LPVOID dialog);
// Starts wavRenderThread at time-critical priority with `dialog` as its parameter; false when the
// thread cannot be made. User-interface thread, the workers already started. Once the song's first
// block has gone to the device, the read-outs print "song started: <songTitle>"; a song whose
// stream never ran prints none.
bool startWavRenderThread(HWND dialog, const char* songTitle = nullptr);
// 1 from startWavRenderThread until the thread's last act; 0 otherwise.
int wavRenderThreadAlive();
// Blocks the thread has completed since it started (for read-outs and tests).
extern std::atomic<std::uint64_t> gWavBlocksDone;

// ---- One block without the thread (the thread calls these; tests check them) --------------------

// Bytes of one block of the current song layout: 4N (16-bit stereo), 6N (24-bit stereo) or 18N
// (24-bit 6 channels), by gSong24Bit and gInputMode; 0 for any other pair.
int wavBlockBytes();
// The N frames in gCaptureBlock into the input ports (16-bit samples shifted left by 8, 24-bit
// taken as they are), the bass-management sums of gBassMode and the configuration, and the eight
// input peaks.
void wavBlockToInputPorts();
