// Impulse-response file writer: the save dialog, the text formats and the 24-bit WAV file.
//
// Both kinds are built whole in memory and saved through the one save helper (core/file_image.h),
// so a write that fails is reported with its reason and a killed export leaves nothing behind.
#include "files/ir_file_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/file_image.h"
#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "file_dialogs.h"

OPENFILENAMEA gIrSaveDialog{};
char gIrSavePath[kPathSize] = {};
char gIrSaveFileTitle[kIrSaveFileTitleSize] = {};
int gIrSelectedOutput = 0;
int gIrSecondOutput = 0;
int gIrExportFormat = kIrExportRawText;

namespace {

constexpr const char* kIrFilter = "Text Files (*.txt)\0*.txt\0WAV Files (*.wav)\0*.wav\0All Files (*.*)\0*.*\0";

// Full scale of the WAV samples: 1.0 is written as 8,388,000, a little below the 24-bit limit,
// and a scaled value beyond ±8,388,500 refuses the whole file.
constexpr double kWavFullScale = 8388000.0;
constexpr std::int32_t kWavLimit = 8388500;
constexpr int kWavBytesPerSample = 3;
constexpr DWORD kWavFormatBytes = 18;  // WAVEFORMATEX with cbSize 0

enum class IrFileKind { None, Text, Wav };

IrFileKind fileKindOf(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < 3) return IrFileKind::None;
  char ending[4] = {};
  for (int i = 0; i < 3; ++i) ending[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[length - 3 + i])));
  if (std::strcmp(ending, "wav") == 0) return IrFileKind::Wav;
  if (std::strcmp(ending, "txt") == 0) return IrFileKind::Text;
  return IrFileKind::None;
}

void warn(HWND owner, const char* text) { MessageBoxA(owner, text, kMessageCaption, MB_OK | MB_ICONWARNING); }

// A file that could not be written: `text` with the system's reason for `error` below it.
void warnFailure(HWND owner, const char* text, int error) {
  showFileProblem(owner, text, error, kMessageCaption, MB_OK | MB_ICONWARNING);
}

// Sample k of an impulse-response buffer is the real slot of complex point k.
float sampleAt(const float* buffer, int k) { return buffer[2 * k]; }

// v = x * 8,388,000 truncated toward zero. A float times 8,388,000 needs at most 47 significant
// bits, so the double product is exact, as an extended-precision one would be. False when the
// value is beyond the limit (NaN and infinities included).
bool scaleSample(float x, std::int32_t& v) {
  const double product = static_cast<double>(x) * kWavFullScale;
  // |trunc(p)| > 8,388,500 exactly when |p| >= 8,388,501.
  if (!(std::fabs(product) < kWavLimit + 1.0)) return false;
  v = static_cast<std::int32_t>(product);
  return true;
}

// ---- Text ------------------------------------------------------------------------------------

std::string impulseText(const float* samples, int count, int format) {
  std::string text;
  if (format != kIrExportRawText && format != kIrExportMiniDsp) return text;
  text.reserve(static_cast<std::size_t>(count) * 28);
  char line[64];
  for (int k = 0; k < count; ++k) {
    const double value = sampleAt(samples, k);
    const int length = format == kIrExportRawText ? std::snprintf(line, sizeof line, "%.12e\r\n", value)
                                                  : std::snprintf(line, sizeof line, "b%d = %1.10e,\r\n", k, value);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

int writeTextFile(HWND owner, const char* path, const float* samples, int count, int format) {
  const std::string text = impulseText(samples, count, format);
  if (!writeFileImageAtomically(path, std::as_bytes(std::span<const char>(text)))) {
    warnFailure(owner, path, errno);
    return 0;
  }
  return 1;
}

// ---- WAV -------------------------------------------------------------------------------------

void putSample(std::uint8_t* at, std::int32_t v) {
  const auto bits = static_cast<std::uint32_t>(v);
  at[0] = static_cast<std::uint8_t>(bits);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
  at[2] = static_cast<std::uint8_t>(bits >> 16);
}

// Packs `frames` frames of the left (and right) impulse response; false at the first sample out
// of range.
bool packFrames(std::span<std::uint8_t> out, const float* left, const float* right, int frames) {
  const int channels = right != nullptr ? 2 : 1;
  for (int k = 0; k < frames; ++k) {
    for (int c = 0; c < channels; ++c) {
      std::int32_t v = 0;
      if (!scaleSample(sampleAt(c == 0 ? left : right, k), v)) return false;
      putSample(&out[static_cast<std::size_t>((k * channels + c) * kWavBytesPerSample)], v);
    }
  }
  return true;
}

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putChunkHeader(std::vector<std::uint8_t>& out, const char (&id)[5], std::uint32_t size) {
  out.insert(out.end(), id, id + 4);
  putLittleEndian(out, size, 4);
}

// The whole WAV file: RIFF "WAVE" with an 18-byte "fmt " chunk (WAVEFORMATEX, cbSize 0) and the
// "data" chunk, its sizes little-endian, a chunk of odd length padded with one zero byte.
std::vector<std::uint8_t> wavImage(std::span<const std::uint8_t> data, int channels, DWORD sampleRate) {
  const std::size_t padding = data.size() % 2;
  const auto riffBytes = static_cast<std::uint32_t>(4 + 8 + kWavFormatBytes + 8 + data.size() + padding);
  std::vector<std::uint8_t> out;
  out.reserve(8 + riffBytes);
  putChunkHeader(out, "RIFF", riffBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  putChunkHeader(out, "fmt ", kWavFormatBytes);
  putLittleEndian(out, WAVE_FORMAT_PCM, 2);
  putLittleEndian(out, static_cast<std::uint32_t>(channels), 2);
  putLittleEndian(out, sampleRate, 4);
  putLittleEndian(out, sampleRate * kWavBytesPerSample * static_cast<DWORD>(channels), 4);
  putLittleEndian(out, static_cast<std::uint32_t>(kWavBytesPerSample * channels), 2);
  putLittleEndian(out, 24, 2);  // bits per sample
  putLittleEndian(out, 0, 2);   // cbSize: no extra format bytes
  putChunkHeader(out, "data", static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (padding != 0) out.push_back(0);
  return out;
}

// The file is built whole in memory and saved as every file is (core/file_image.h).
int writeWavFile(HWND owner, const char* path, const float* left, const float* right, int frames, DWORD sampleRate) {
  const int channels = right != nullptr ? 2 : 1;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(frames) * channels * kWavBytesPerSample);
  if (!packFrames(data, left, right, frames)) {
    warn(owner, "Impulse Response exceeds 24bit Dynamic Range of WAV File");
    return 0;
  }
  const std::vector<std::uint8_t> image = wavImage(data, channels, sampleRate);
  if (!writeFileImageAtomically(path, std::as_bytes(std::span(image)))) {
    showFileProblem(owner, "Failed To Open WAV File", path, errno, kMessageCaption, MB_OK | MB_ICONWARNING);
    return 0;
  }
  return 1;
}

bool isWavFormat(int format) { return format >= kIrExportWavMono && format <= kIrExportWavStereoDifferent; }

const float* outputBuffer(int output) {
  return output >= 0 && output < kOutputPorts ? gIrBuffers[output] : nullptr;
}

DWORD projectSampleRate() {
  const int index = std::clamp(pr_file->settings.OV_Sampling, 0, kSampleRateCount - 1);
  return static_cast<DWORD>(std::strtoul(kSampleRateTexts[index], nullptr, 10));
}

}  // namespace

void initIrSaveDialog(HWND owner) {
  // The format decides the kind of file: its filter is chosen and its extension is added to a name
  // typed without one.
  const bool wav = isWavFormat(gIrExportFormat);
  initFileDialog(gIrSaveDialog, owner, kIrFilter, wav ? "wav" : "txt");
  gIrSaveDialog.nFilterIndex = wav ? 2 : 1;
}

int chooseIrSaveFile(HWND owner, char* path, char* title) {
  gIrSaveDialog.hwndOwner = owner;
  gIrSaveDialog.lpstrFile = path;
  gIrSaveDialog.nMaxFile = kPathSize;
  gIrSaveDialog.lpstrFileTitle = title;
  gIrSaveDialog.nMaxFileTitle = kIrSaveFileTitleSize;
  gIrSaveDialog.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&gIrSaveDialog)) return 0;
  return writeImpulseResponseFile(owner, path);
}

int writeImpulseResponseFile(HWND owner, const char* path) {
  const IrFileKind kind = fileKindOf(path);
  const int format = gIrExportFormat;
  const int frames = 8 * gBlockSize;
  const bool wav = isWavFormat(format);
  if (format < kIrExportRawText || format >= kIrExportFormatCount || kind != (wav ? IrFileKind::Wav : IrFileKind::Text)) {
    warn(owner, wav ? kIrWavNameRefusal : kIrTextNameRefusal);
    return 0;
  }
  const float* selected = outputBuffer(gIrSelectedOutput);
  const float* right = format == kIrExportWavStereoSame ? selected
                       : format == kIrExportWavStereoDifferent ? outputBuffer(gIrSecondOutput)
                                                               : nullptr;
  if (selected == nullptr || (format == kIrExportWavStereoDifferent && right == nullptr) || frames <= 0) {
    warn(owner, kIrNoOutputRefusal);
    return 0;
  }
  if (!wav) {
    // SPL-only mode writes the first half of the impulse response.
    const int lines = pr_file->settings.splOnlyEq != 0 ? frames / 2 : frames;
    return writeTextFile(owner, path, selected, lines, format);
  }
  return writeWavFile(owner, path, selected, right, frames, projectSampleRate());
}
