// Sample encoding: normalised values in [-1, 1] to and from the stream's container.
#include <cmath>
#include <cstring>

#include "audio/backend.h"

namespace platform::audio {

// Converts between normalised doubles and little-endian sample bytes, as IEEE float or integer
// PCM. encodeSample scales by the valid bits and left-justifies the result, so decodeSample can
// divide by the full container range without looking at the valid bits.
bool isFloatFormat(const WAVEFORMATEXTENSIBLE& format) {
  return IsEqualGUID(format.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

void encodeSample(double value, const WAVEFORMATEXTENSIBLE& format, uint8_t* out) {
  unsigned bits = format.Format.wBitsPerSample;
  if (isFloatFormat(format)) {
    if (bits == 64) {
      std::memcpy(out, &value, 8);
    } else {
      float f = static_cast<float>(value);
      std::memcpy(out, &f, 4);
    }
    return;
  }
  unsigned valid = format.Samples.wValidBitsPerSample;
  if (valid == 0 || valid > bits) valid = bits;
  double scale = std::ldexp(1.0, static_cast<int>(valid) - 1);
  double r = std::isnan(value) ? 0.0 : std::round(value * scale);
  // With 16 bits, 1.0 scales to 32768 and is cut to 32767, while -1.0 fits as -32768.
  if (r > scale - 1) r = scale - 1;
  if (r < -scale) r = -scale;
  // Left-justifies the valid bits: 0.5 with 24 valid bits of 32 gives 4194304, times 256 is
  // 0x40000000.
  int64_t s = static_cast<int64_t>(r) * (int64_t{1} << (bits - valid));
  if (bits == 8) s += 128;  // 8-bit PCM is unsigned
  uint64_t u = static_cast<uint64_t>(s);
  for (unsigned b = 0; b < bits / 8; ++b) out[b] = static_cast<uint8_t>(u >> (8 * b));
}

int32_t containerValue(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in) {
  unsigned bytes = format.Format.wBitsPerSample / 8;
  if (bytes == 1) return static_cast<int32_t>(in[0]) - 128;
  uint32_t u = 0;
  for (unsigned b = 0; b < bytes && b < 4; ++b) u |= static_cast<uint32_t>(in[b]) << (8 * b);
  if (bytes < 4) {
    unsigned shift = 32 - 8 * bytes;
    // Sign extension: 24-bit FF FF FF becomes 0xFFFFFF00, and shifting back by 8 gives -1.
    return static_cast<int32_t>(u << shift) >> shift;
  }
  return static_cast<int32_t>(u);
}

double decodeSample(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in) {
  if (isFloatFormat(format)) {
    if (format.Format.wBitsPerSample == 64) {
      double d;
      std::memcpy(&d, in, 8);
      return d;
    }
    float f;
    std::memcpy(&f, in, 4);
    return f;
  }
  unsigned bits = format.Format.wBitsPerSample;
  return containerValue(format, in) / std::ldexp(1.0, static_cast<int>(bits) - 1);
}

}  // namespace platform::audio
