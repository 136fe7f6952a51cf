/*
 * Decides whether a WAV file can be played and reports its format to the caller. checkSong opens
 * and measures the file, lets checkOpenSong walk its RIFF chunks, and closes it again whatever the
 * outcome. A refusal is shown to the user at the point where it is found, so callers only need the
 * returned bool. applySongFormat is a separate step that copies a format into the global settings,
 * and is meant for a format that has passed the check.
 */
#include "player/song_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "core/grouped_digits.h"
#include "core/shared.h"
#include "platform/code_page.h"
#include "platform/run_mode.h"

int gSong24Bit = 0;

namespace {


// Needs at least the two tag bytes in `fmt`; checkOpenSong has refused shorter chunks by then. An
// extensible header keeps its real encoding in the SubFormat GUID, so its tag alone does not
// settle the matter. The values are copied out because the byte buffer promises no alignment for
// them.
bool isPcm(const std::vector<char>& fmt) {
  WORD tag = 0;
  std::memcpy(&tag, fmt.data(), sizeof tag);
  if (tag == WAVE_FORMAT_PCM) return true;
  if (tag != WAVE_FORMAT_EXTENSIBLE || fmt.size() < sizeof(WAVEFORMATEXTENSIBLE)) return false;
  GUID sub{};
  std::memcpy(&sub, fmt.data() + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), sizeof sub);
  return std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_PCM, sizeof sub) == 0;
}


// The checks after the file of `fileBytes` bytes is open; the caller closes it.
bool checkOpenSong(const char* path, HMMIO file, std::uint64_t fileBytes, SongFormat* format) {
  char text[160];
  const auto showSongMessage = [path](const char* reason, UINT icon) { refuseSong(path, reason, icon); };
  if (mmioSeek(file, 0, SEEK_SET) != 0) {
    showSongMessage("Not a WAV-audio file", 0);
    return false;
  }
  format->fileBytes = fileBytes;

  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
    showSongMessage("Not a WAV-audio file", 0);
    return false;
  }
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    showSongMessage("Unable to locate 'fmt' chunk", 0);
    return false;
  }
  // The fields read below lie in the first 16 bytes (40 with the extensible sub-format): a shorter
  // chunk is damaged, and one that claims more than the file holds is not read at all.
  const bool fits = static_cast<std::uint64_t>(chunk.dwDataOffset) + chunk.cksize <= format->fileBytes;
  // A longer chunk is read only up to the size of WAVEFORMATEXTENSIBLE, so the size claimed in the
  // file cannot force a large allocation.
  std::vector<char> fmt(fits ? std::min<std::size_t>(chunk.cksize, sizeof(WAVEFORMATEXTENSIBLE)) : 0, 0);
  if (!fits || chunk.cksize < sizeof(PCMWAVEFORMAT) ||
      mmioRead(file, fmt.data(), static_cast<LONG>(fmt.size())) != static_cast<LONG>(fmt.size())) {
    showSongMessage("Error reading 'fmt' chunk", 0);
    return false;
  }
  WORD channels = 0, bits = 0;
  DWORD rate = 0;
  // Within the chunk the channel count is at byte 2, the sample rate at byte 4 and the bits per
  // sample at byte 14.
  std::memcpy(&channels, fmt.data() + 2, sizeof channels);
  std::memcpy(&rate, fmt.data() + 4, sizeof rate);
  std::memcpy(&bits, fmt.data() + 14, sizeof bits);
  if (rate < 44100 || rate > 96000) {
    std::snprintf(text, sizeof text, "Sampling = %d", static_cast<int>(rate));
    showSongMessage(text, 0);
    return false;
  }
  // The range tests give a message naming the one bad value; the layout test further down is
  // narrower. Three channels at 24 bits pass here, for example, and are refused there.
  if (channels < 2 || channels > 6) {
    std::snprintf(text, sizeof text, "Channels = %d", channels);
    showSongMessage(text, 0);
    return false;
  }
  if (bits < 16 || bits > 24) {
    std::snprintf(text, sizeof text, "Bits Per Channel = %d", bits);
    showSongMessage(text, 0);
    return false;
  }
  // The players stream three layouts only; anything else would be played scrambled or never end.
  const bool layout = (bits == 16 && channels == 2) || (bits == 24 && (channels == 2 || channels == 6));
  if (!layout || !isPcm(fmt)) {
    std::snprintf(text, sizeof text,
                  "Channels = %d, Bits Per Channel = %d: only 16-bit stereo, 24-bit stereo and 24-bit 6-channel PCM "
                  "songs play",
                  channels, bits);
    showSongMessage(text, 0);
    return false;
  }
  // Moves past the 'fmt' chunk, since the next search starts at the current position and would
  // otherwise take the rest of this chunk's contents for chunk headers. A 'data' chunk is
  // therefore found only after 'fmt'.
  mmioAscend(file, &chunk, 0);
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    showSongMessage("Unable to locate 'data' chunk", 0);
    return false;
  }
  // The sum is made in 64 bits because offset and size are both 32-bit and could wrap to a small
  // number that passes.
  if (static_cast<std::uint64_t>(data.dwDataOffset) + data.cksize > format->fileBytes) {
    std::snprintf(text, sizeof text, "The 'data' chunk (%u bytes) runs past the end of the file", data.cksize);
    showSongMessage(text, 0);
    return false;
  }
  // A header that was never finished (a recording cut short) says 0 bytes: nothing would play.
  const DWORD frameBytes = static_cast<DWORD>(channels) * (bits / 8u);
  // One frame is a sample for every channel: 4 bytes for 16-bit stereo, 18 for six channels at 24
  // bits, where a chunk of 17 bytes is refused.
  if (data.cksize < frameBytes) {
    std::snprintf(text, sizeof text, "The 'data' chunk holds %u bytes: not one sample to play", data.cksize);
    showSongMessage(text, 0);
    return false;
  }
  // These fields are filled only once every check has passed; after a refusal here `format` holds
  // at most the file size.
  format->channels = channels;
  format->sampleRate = rate;
  format->bitsPerSample = bits;
  format->dataBytes = data.cksize;
  return true;
}

}  // namespace

// Clears `format` first, so nothing from an earlier song survives a failure. On false the user has
// already been told why.
bool checkSong(const char* path, const char* openFailureText, SongFormat* format) {
  *format = {};
  // mmioOpenA takes a non-const name, so it gets a writable copy, terminator included.
  std::vector<char> name(path, path + std::strlen(path) + 1);
  HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  // Kept at once, because later calls may overwrite errno.
  int error = file == nullptr ? errno : 0;
  struct stat status{};
  // The size is needed for the bounds checks, so a file that opens but cannot be measured is
  // refused like one that does not open.
  if (file != nullptr && ::stat(platform::nativePath(path).c_str(), &status) != 0) error = errno;
  if (file == nullptr || error != 0) {
    if (file != nullptr) mmioClose(file, 0);
    refuseSongOpen(path, openFailureText, error);
    return false;
  }
  const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
  if (fileBytes > kLargestWavFileBytes) {
    mmioClose(file, 0);
    const std::string text =
        std::string(path) + " is " + groupedDigits(fileBytes) + " bytes: larger than a WAV file can be (4 GiB)";
    MessageBoxA(gFrameWindow, text.c_str(), "OV Message", 0);
    return false;
  }
  const bool passed = checkOpenSong(path, file, fileBytes, format);
  mmioClose(file, 0);
  return passed;
}

void refuseSong(const char* path, const char* reason, UINT icon) {
  const std::string text = std::string(path) + "\n" + reason;
  MessageBoxA(gFrameWindow, text.c_str(), "OV Message", icon);
}

// Reports the failure on one line and also shows it in a message box. An `error` of 0 means the
// cause is unknown, and the reported line then ends without a system reason.
void refuseSongOpen(const char* path, const char* openFailureText, int error) {
  std::string line = std::string(path) + ": " + openFailureText;
  if (error != 0) line += std::string(": ") + std::strerror(error);
  platform::report(platform::ReportLevel::Normal, "%s", line.c_str());
  const std::string text = fileProblemText((std::string(path) + "\n" + openFailureText).c_str(), error);
  MessageBoxA(gFrameWindow, text.c_str(), "OV Message", MB_ICONWARNING);
}

// A value that matches none of the cases leaves its setting as it was. The sampling rate is stored
// only when pr_file is set; the input mode and sample width do not depend on it.
void applySongFormat(const SongFormat& format) {
  if (pr_file != nullptr) {
    if (format.sampleRate == 44100) pr_file->settings.OV_Sampling = kRate44100;
    if (format.sampleRate == 48000) pr_file->settings.OV_Sampling = kRate48000;
    if (format.sampleRate == 96000) pr_file->settings.OV_Sampling = kRate96000;
  }
  if (format.channels == 2) gInputMode = kInputs1To2;
  if (format.channels == 6) gInputMode = kInputs1To6;
  if (format.bitsPerSample == 16) gSong24Bit = 0;
  if (format.bitsPerSample == 24) gSong24Bit = 1;
}
