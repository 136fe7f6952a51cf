// Songs for the file player's tests: channels in 24-bit units written as a PCM WAV file with the
// multimedia file functions, as a song from any other program would come.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace playertest {

// A song: its channels in 24-bit units (16-bit songs hold whole multiples of 256).
struct Song {
  int bits = 16;
  DWORD rate = 48000;
  std::vector<std::vector<double>> channels;
  int frames() const { return static_cast<int>(channels[0].size()); }
};

// Writes a PCM WAV file of the song with the multimedia file functions.
inline void writeSong(const std::filesystem::path& path, const Song& song) {
  std::string name = path.string();
  HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(file, nullptr) << name;
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioCreateChunk(file, &fmt, 0), MMSYSERR_NOERROR);
  const int channels = static_cast<int>(song.channels.size());
  const int bytes = song.bits / 8;
  PCMWAVEFORMAT format{};
  format.wf.wFormatTag = WAVE_FORMAT_PCM;
  format.wf.nChannels = static_cast<WORD>(channels);
  format.wf.nSamplesPerSec = song.rate;
  format.wf.nBlockAlign = static_cast<WORD>(channels * bytes);
  format.wf.nAvgBytesPerSec = song.rate * format.wf.nBlockAlign;
  format.wBitsPerSample = static_cast<WORD>(song.bits);
  ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char*>(&format), sizeof format), static_cast<LONG>(sizeof format));
  ASSERT_EQ(mmioAscend(file, &fmt, 0), MMSYSERR_NOERROR);
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioCreateChunk(file, &data, 0), MMSYSERR_NOERROR);
  std::vector<char> samples;
  for (int i = 0; i < song.frames(); ++i)
    for (int c = 0; c < channels; ++c) {
      const auto v = static_cast<std::int32_t>(song.channels[c][i]) >> (song.bits == 16 ? 8 : 0);
      for (int b = 0; b < bytes; ++b) samples.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
  ASSERT_EQ(mmioWrite(file, samples.data(), static_cast<LONG>(samples.size())), static_cast<LONG>(samples.size()));
  ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(file, &riff, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
}

// A PCM WAV file of `fileBytes` bytes whose "data" chunk fills all but its 44-byte header, made
// sparse (the samples are zero unless the caller writes some), so files of gigabytes cost no disk.
// Sizes a RIFF header cannot hold are written as 0xFFFFFFFF.
inline void writeSparseSong(const std::filesystem::path& path, int channels, DWORD rate, int bits,
                            std::uint64_t fileBytes) {
  const auto field = [](std::uint64_t value) { return static_cast<DWORD>(std::min<std::uint64_t>(value, 0xFFFFFFFFu)); };
  const WORD blockAlign = static_cast<WORD>(channels * bits / 8);
  const DWORD header[11] = {mmioFOURCC('R', 'I', 'F', 'F'), field(fileBytes - 8), mmioFOURCC('W', 'A', 'V', 'E'),
                            mmioFOURCC('f', 'm', 't', ' '), 16,
                            static_cast<DWORD>(WAVE_FORMAT_PCM | channels << 16), rate, rate * blockAlign,
                            static_cast<DWORD>(blockAlign | bits << 16), mmioFOURCC('d', 'a', 't', 'a'),
                            field(fileBytes - 44)};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.close();
  std::filesystem::resize_file(path, fileBytes);
}

}  // namespace playertest
