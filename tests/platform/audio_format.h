// The stream format the audio tests ask for: PCM in a WAVEFORMATEXTENSIBLE.
#pragma once

#include "platform/win32.h"

inline WAVEFORMATEXTENSIBLE pcm(WORD channels, DWORD rate, WORD bits, WORD valid, DWORD mask) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = bits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * rate;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = valid;
  f.dwChannelMask = mask;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}
