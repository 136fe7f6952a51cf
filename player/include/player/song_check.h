// The check a WAV song passes before it joins the playlist or plays: a RIFF "WAVE" file with a
// "fmt " chunk of one of the three layouts the players stream (16-bit stereo, 24-bit stereo,
// 24-bit 6-channel PCM at 44.1 to 96 kHz) and a "data" chunk that lies within the file and holds
// at least one sample frame.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// 1 = the current song has 24-bit samples, 0 = 16-bit.
extern int gSong24Bit;

struct SongFormat {
  int channels = 0;
  std::uint32_t sampleRate = 0;
  int bitsPerSample = 0;
  std::uint32_t dataBytes = 0;  // size of the "data" chunk
  std::uint64_t fileBytes = 0;  // size of the whole file
};

// The largest file a RIFF header can describe: its 8 bytes and a chunk of 4 GiB less one byte.
inline constexpr std::uint64_t kLargestWavFileBytes = 8 + 0xFFFFFFFFull;

// Checks the WAV file at `path`. On a failure it shows its message under the file's path (see
// refuseSong) and returns false; `openFailureText` is the message, with a warning icon and the
// system's reason below it, when the file cannot be opened. A file larger than kLargestWavFileBytes is refused with its path and
// size. Nothing global changes here.
bool checkSong(const char* path, const char* openFailureText, SongFormat* format);

// The box that refuses a song: the song's path on the first line, `reason` below it (caption
// "OV Message", owner the frame window), so that a song refused while a playlist plays or loads
// is known by name.
void refuseSong(const char* path, const char* reason, UINT icon);
// The same for a song that could not be opened: after an empty line, the system's reason for
// `error` (the errno of the open), as every other file box says it; standard error gets
// "<path>: <text>: <reason>".
void refuseSongOpen(const char* path, const char* openFailureText, int error);

// Sets the project's sample-rate index, gInputMode and gSong24Bit from a checked song.
void applySongFormat(const SongFormat& format);
