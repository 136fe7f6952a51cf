// MLS impulse files (".res") and the text and WAV impulse imports.
#include "measure/impulse_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/curve_buffer.h"
#include "core/file_problem.h"
#include "core/file_image.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "files/calibration_files.h"
#include "measure/frequency_response.h"
#include "measure/level_meter.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "platform/regular_file.h"
#include "platform/win32.h"

// Moves impulse data between disk and the shared measurement buffers. readImpulseFile picks a
// reader by the last three characters of the path. A "res" file goes as raw samples into
// gRawCapture and sets the MLS rate, length and order, while text and WAV files write gInImpulse
// directly, put one reference spike in gRefImpulse and end in finishImport. The returned load
// value tells the caller which of these happened, or that the load ended after a message. Saving
// runs the other way: saveImpulseFile writes gSavedCapture with its rate and length fields in the
// layout readRes recognises by size.
unsigned char* gSavedCapture = nullptr;
int gMlsCaptureValid = 0;
// Describes gSavedCapture itself, apart from gCapture24Bit, which can change after the capture was
// kept. 0 selects the 16-bit block size on saving, anything else the 32-bit one.
int gSavedCapture24Bit = 1;
OPENFILENAMEA gImpulseFileDialog{};
// Shared by the save and load dialogs, so the name left by one is the starting name of the next.
char gImpulseFilePath[2048];
char gImpulseFileTitle[2048];

namespace {

constexpr const char* kCaption = "OV Message";
// Both end orders count, hence the + 1: index 0 is kMlsMinOrder and the last index is
// kMlsMaxOrder.
constexpr int kMlsLengthIndexCount = kMlsMaxOrder - kMlsMinOrder + 1;
constexpr int kImpulsePlotSlotRef = 20;
constexpr int kImpulsePlotSlotIn = 21;
constexpr int kImpulsePlotPenRef = 18;
constexpr int kImpulsePlotPenIn = 17;
constexpr float kImpulsePlotScale = 0.01f;
constexpr int kWavPackedBytes = 3;   // the program's own exports: packed 24-bit samples
constexpr WORD kWavFormatPcm = 1;
constexpr WORD kWavFormatFloat = 3;
constexpr WORD kWavFormatExtensible = 0xFFFE;

void warn(HWND owner, const char* text, const char* caption = kCaption) {
  MessageBoxA(owner, text, caption, MB_ICONWARNING | MB_OK);
}

// A file that could not be opened or saved: `text` with the system's reason for `error` below it.
void warnFailure(HWND owner, const char* text, int error, const char* caption = kCaption) {
  showFileProblem(owner, text, error, caption, MB_ICONWARNING | MB_OK);
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+' || c == 'E' || c == 'e';
}

// A run of number characters as a decimal number; 0 when it is none or out of float range.
double runValue(const char* first, const char* last) {
  // from_chars takes a leading minus but no plus, so the plus is stepped over here. Without the
  // second test "+-5" would then read as -5.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) return 0;   // one sign only
  }
  double v = 0;
  // Parsing stops at the first character that does not fit and ptr is not examined, so a run such
  // as "1.5-2" gives 1.5.
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc{} || !std::isfinite(v)) return 0;
  return v;
}

// The last three characters of a path, lower case; empty when shorter.
bool endsWith(const char* path, const char* ending) {
  // Only the path is folded to lower case, so `ending` must be three lower-case characters. The
  // dot is not part of the comparison.
  const std::size_t n = std::strlen(path);
  if (n < 3) return false;
  for (int i = 0; i < 3; ++i) {
    char c = path[n - 3 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

float peakOf(const float* values, long count) {
  // The clamp lets callers pass a generous count, such as the byte-based one from readWav, without
  // reading past the impulse buffer. A negative count gives a peak of 0.
  count = std::clamp<long>(count, 0, kImpulseFloats);
  float peak = 0;
  for (long i = 0; i < count; ++i) peak = std::max(peak, std::abs(values[i]));
  return peak;
}

// Step 5 of an import: the level peaks, the two impulse curves, the cleared show flags.
ImpulseFileResult finishImport(long peakCount) {
  gRefPeakIndex = 1;
  gInPeakIndex = 1;
  ImpulseFileResult result;
  result.load = ImpulseFileLoad::Impulse;
  result.refPeak = peakOf(gRefImpulse, peakCount);
  result.inPeak = peakOf(gInImpulse, peakCount);
  const struct {
    int slot, pen;
    const float* from;
  } curves[2] = {{kImpulsePlotSlotRef, kImpulsePlotPenRef, gRefImpulse}, {kImpulsePlotSlotIn, kImpulsePlotPenIn, gInImpulse}};
  for (const auto& c : curves) {
    float* slot = gMlsCurves[c.slot];
    // A curve slot that is not allocated is skipped; the peaks in the result are still valid.
    if (!slot) continue;
    for (int i = 0; i < kImpulseCurvePoints; ++i) slot[i] = c.from[i] * kImpulsePlotScale;
    writeCurveTrailer({slot, kCurveSlotFloats}, kImpulseCurvePoints, gPenTable[c.pen], 1.0f);
  }
  // The trailer begins right after the last curve point, so this index is the visible flag.
  // Clearing it hides the curve and leaves its points alone.
  for (int slot : {23, 24})
    if (gMlsCurves[slot]) gMlsCurves[slot][kImpulseCurvePoints + kCurveVisible] = 0.0f;
  return result;
}

// A field as a person can read it in a box: its bytes up to the NUL, others shown as '?'.
struct FieldText {
  // One byte more than the field, because a damaged field may fill all its bytes with no NUL. The
  // zeroed struct then supplies the terminator.
  char text[kResFieldBytes + 1];
};
FieldText printableField(const unsigned char* field) {
  FieldText shown{};
  for (int i = 0; i < kResFieldBytes && field[i] != '\0'; ++i)
    shown.text[i] = field[i] >= 0x20 && field[i] < 0x7F ? static_cast<char>(field[i]) : '?';
  return shown;
}

// Both pointers must be non-null, which readImpulseFile checks before it calls a reader.
void clearImpulses() {
  std::memset(gRefImpulse, 0, sizeof(float) * kImpulseFloats);
  std::memset(gInImpulse, 0, sizeof(float) * kImpulseFloats);
}

// Checks go from cheap to costly: file size, sample format, fields, then the samples. The rate,
// length and order globals are assigned only after everything has been read, so a refused file
// leaves the current settings in place.
ImpulseFileResult readRes(const char* path) {
  HWND owner = gFrameWindow;
  ImpulseFileResult result;
  std::FILE* file = platform::openRegularFileForReading(path);
  if (!file) {
    warnFailure(owner, path, errno, "Unable To Open");
    return result;
  }
  // The size alone identifies the layout: 16- or 32-bit samples, each with or without a third
  // field. If seeking fails the size stays -1, matches no layout and the default result is
  // returned.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  const bool sixteen = size == kResSize16 || size == kResSize16Flagged;
  const bool thirtyTwo = size == kResSize32 || size == kResSize32Flagged;
  const bool flagged = size == kResSize16Flagged || size == kResSize32Flagged;
  if (!sixteen && !thirtyTwo) {
    std::fclose(file);
    return result;
  }
  // The samples are not converted between formats, so a file that disagrees with the current
  // setting is refused with a message. Ended marks that the user has already been told.
  if (sixteen && gCapture24Bit == 1) {
    std::fclose(file);
    warn(owner, size == kResSize16 ? "MLS  Is Set To 24bit" : "MLS Is Set To 24bit");
    result.load = ImpulseFileLoad::Ended;
    return result;
  }
  if (thirtyTwo && gCapture24Bit == 0) {
    std::fclose(file);
    warn(owner, "MLS  Is Set To 16bit");
    result.load = ImpulseFileLoad::Ended;
    return result;
  }
  // The fields first: a file whose fields make no sense changes nothing and is named.
  const int dataBytes = sixteen ? kResData16Bytes : kResData32Bytes;
  // The fields follow the sample block in the order rate, length, sample format. The third is read
  // only from a flagged layout.
  unsigned char fields[3 * kResFieldBytes] = {};
  const std::size_t fieldBytes = static_cast<std::size_t>((flagged ? 3 : 2) * kResFieldBytes);
  if (std::fseek(file, dataBytes, SEEK_SET) != 0 || std::fread(fields, 1, fieldBytes, file) != fieldBytes || !gRawCapture) {
    std::fclose(file);
    return result;
  }
  // A stored rate of 4 to 6 stands for 0 to 2, except in the one layout that takes it as stored.
  const int highestRate = size == kResSize32Flagged ? kSampleRateCount - 1 : kSampleRateCount + 3;
  int rate = 0, length = 0, flag = thirtyTwo ? 1 : 0;
  int damaged = -1;   // the field that is not a number in range
  char expected[48] = {};
  // With three rates, 0 to 2 and 4 to 6 are accepted and 3, the gap between them, is refused. The
  // flagged 32-bit layout stops at 2. The chain ends at the first bad field, so `damaged` is also
  // its position in `fields`.
  if (!resFieldNumber(fields, &rate) || rate < 0 || rate > highestRate || rate == kSampleRateCount) {
    damaged = 0;
    std::snprintf(expected, sizeof expected, "a rate index from 0 to %d", kSampleRateCount - 1);
  } else if (!resFieldNumber(fields + kResFieldBytes, &length) || length < 0 || length >= kMlsLengthIndexCount) {
    damaged = 1;
    std::snprintf(expected, sizeof expected, "a length index from 0 to %d", kMlsLengthIndexCount - 1);
  } else if (flagged && (!resFieldNumber(fields + 2 * kResFieldBytes, &flag) || flag != (thirtyTwo ? 1 : 0))) {
    // The stored format must agree with the one implied by the file size: 1 for 32-bit samples, 0
    // for 16-bit.
    damaged = 2;
    std::snprintf(expected, sizeof expected, "%d for its %d-bit samples", thirtyTwo ? 1 : 0, thirtyTwo ? 32 : 16);
  }
  if (damaged >= 0) {
    std::fclose(file);
    static constexpr const char* kFieldNames[3] = {"sampling-rate", "MLS length", "sample format"};
    char box[2048 + 160];
    std::snprintf(box, sizeof box, "The IR file %s is damaged: its %s field reads \"%s\", not %s", path,
                  kFieldNames[damaged], printableField(fields + damaged * kResFieldBytes).text, expected);
    warn(owner, box);
    result.load = ImpulseFileLoad::Ended;
    return result;
  }
  // Folds the second range onto the first: 4, 5 and 6 become 0, 1 and 2.
  if (rate >= 4) rate -= 4;
  // The fields were read from the end of the file, so the position has to return to the start
  // before the sample block is read.
  if (std::fseek(file, 0, SEEK_SET) != 0 ||
      std::fread(gRawCapture, 1, static_cast<std::size_t>(dataBytes), file) != static_cast<std::size_t>(dataBytes)) {
    std::fclose(file);
    return result;
  }
  std::fclose(file);
  gMlsRateIndex = rate;
  gMlsLengthIndex = length;
  // The checks above already refused a 0 or 1 that disagrees with the file, so this changes the
  // setting only when it held some other value.
  if (flagged) gCapture24Bit = flag;
  // The order must be set before the sequence is prepared, since the sequence is built for it.
  gMlsOrder = length + kMlsMinOrder;
  prepareMlsSequence(gMlsOrder);
  result.load = ImpulseFileLoad::Capture;
  return result;
}

ImpulseFileResult readText(const char* path) {
  HWND owner = gFrameWindow;
  ImpulseFileResult result;
  std::vector<char> text;
  if (!readWholeFile(path, text)) {
    warnFailure(owner, path, errno, "Unable To Open");
    return result;
  }
  // Clearing waits until the file has been read, so a failed open keeps the impulses already in
  // memory.
  clearImpulses();
  const int n = parseTextImpulse(text, gInImpulse);
  gRefImpulse[52] = kTextReferencePeak;
  char box[96];
  // The parser stores at least one value, so the count shown cannot fall below 0.
  std::snprintf(box, sizeof box, "File=%d bytes, Data=%d points", static_cast<int>(text.size()), n - 1);
  warn(owner, box, "Warning !! Importing Impulse Response TXT File");
  return finishImport(kTextPeakScanValues);
}

ImpulseFileResult readWav(const char* path) {
  HWND owner = gFrameWindow;
  ImpulseFileResult result;
  // Set at the start so that every early return below reports Ended; only finishImport replaces it
  // with Impulse.
  result.load = ImpulseFileLoad::Ended;
  // mmioOpenA takes a writable string, hence the local copy.
  char name[2048];
  std::snprintf(name, sizeof name, "%s", path);
  errno = 0;  // the open leaves the system's reason where it had one
  HMMIO h = mmioOpenA(name, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!h) {
    warnFailure(owner, "Failed to open WAV file 3", errno);
    return result;
  }
  // Closes the handle itself, so it may be used only while `h` is still open.
  auto fail = [&](const char* text) {
    mmioClose(h, 0);
    MessageBoxA(owner, text, kCaption, MB_OK);
    return result;
  };
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail("Not a WAV-audio file");
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail("Unable to locate 'fmt' chunk");
  // The plain format and, for an extensible one, its sub-format; a longer chunk is read no further.
  unsigned char fmtBytes[40] = {};
  // 40 bytes cover an extensible format in full. The plain PCM header needs 16, so a shorter chunk
  // is refused below.
  const LONG want = static_cast<LONG>(std::min<DWORD>(fmt.cksize, sizeof fmtBytes));
  if (fmt.cksize < 16 || mmioRead(h, reinterpret_cast<HPSTR>(fmtBytes), want) != want)
    return fail("Error reading 'fmt' chunk");
  WAVEFORMATEX format{};
  // A 16-byte chunk is shorter than WAVEFORMATEX; the members it does not reach keep their zeros.
  std::memcpy(&format, fmtBytes, std::min<std::size_t>(static_cast<std::size_t>(want), sizeof format));
  char refusal[160];
  if (!wavSampleFormatAccepted(fmtBytes, static_cast<int>(want), refusal, sizeof refusal)) {
    mmioClose(h, 0);
    warn(owner, refusal);
    return result;
  }
  // Leaves the 'fmt' chunk so that the next search starts at the chunk after it and not inside its
  // body.
  mmioAscend(h, &fmt, 0);
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail("Unable to locate 'data' chunk");
  // Samples by the header's bits (16, 24 or 32); one or two channels are converted, others not.
  const int sampleBytes = format.wBitsPerSample / 8;
  // 24-bit stereo gives 2 * 3 = 6 bytes a frame. Any other channel count gives 0, which skips the
  // conversion below and also keeps the division from dividing by zero.
  const int frameBytes = format.nChannels == 1 || format.nChannels == 2 ? format.nChannels * sampleBytes : 0;
  // Room for the maximum number of frames at 6 bytes or more each; 32-bit stereo raises that to 8.
  // Data beyond the limit is not read.
  const long dataLimit = static_cast<long>(kWavImpulseMaxValues) * std::max(frameBytes, 2 * kWavPackedBytes);
  const long wanted = std::min<long>(static_cast<long>(data.cksize), dataLimit);
  unsigned char* bytes = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(wanted) + 8, 1));
  if (!bytes) return fail("Unable to Allocate 'data' chunk");
  const LONG got = wanted > 0 ? mmioRead(h, reinterpret_cast<HPSTR>(bytes), static_cast<LONG>(wanted)) : 0;
  mmioClose(h, 0);
  // mmioRead returns -1 on failure, which becomes 0 bytes here. After a short read, only the bytes
  // that arrived are converted.
  const long count = std::max<LONG>(got, 0);

  char box[160];
  std::snprintf(box, sizeof box, "WAV File %ld Bytes, Channels = %d, Bits Per Channel = %d, Sampling = %d ", count,
                format.nChannels, format.wBitsPerSample, static_cast<int>(format.nSamplesPerSec));
  MessageBoxA(owner, box, kCaption, MB_OK);
  int offset = 0;
  long frames = 0;
  if (format.nChannels == 2) {
    const int answer = MessageBoxA(owner, "Importing LEFT Channel? [Press YES]\nImporting RIGHT Channel [Press NO]",
                                   kCaption, MB_YESNO | MB_ICONWARNING);
    // Stereo samples alternate left then right, so the right channel starts one sample into each
    // frame.
    offset = answer == IDYES ? 0 : sampleBytes;
  }
  clearImpulses();
  if (frameBytes > 0) {
    // The division drops an incomplete last frame: 1003 bytes at 4 bytes a frame give 250 frames.
    frames = std::min<long>(count / frameBytes, kWavImpulseMaxValues);
    for (long n = 0; n < frames; ++n)
      gInImpulse[kWavImpulseFirst + n] = wavSampleValue(bytes + n * frameBytes + offset, sampleBytes);
  }
  std::free(bytes);
  gRefImpulse[51] = kWavReferencePeak;
  // The peaks cover the data size + 8 values, and at least every sample stored.
  return finishImport(std::max(count + 8, kWavImpulseFirst + frames));
}

}  // namespace

bool wavSampleFormatAccepted(const unsigned char* fmt, int fmtBytes, char* refusal, std::size_t size) {
  // Reads a little-endian word and gives 0 when it lies beyond the bytes supplied, so a short
  // header is refused rather than overread.
  auto word = [&](int at) { return at + 2 <= fmtBytes ? static_cast<WORD>(fmt[at] | fmt[at + 1] << 8) : WORD{0}; };
  WORD tag = word(0);
  const int bits = word(14);
  // An extensible format names its coding by the first word of its sub-format.
  if (tag == kWavFormatExtensible && fmtBytes >= 26) tag = word(24);
  if (tag == kWavFormatPcm && (bits == 16 || bits == 24 || bits == 32)) return true;
  char kind[48];
  if (tag == kWavFormatPcm)
    std::snprintf(kind, sizeof kind, "%d-bit integer", bits);
  else if (tag == kWavFormatFloat)
    std::snprintf(kind, sizeof kind, "%d-bit floating-point", bits);
  else
    std::snprintf(kind, sizeof kind, "%d-bit (format 0x%04X)", bits, static_cast<unsigned>(tag));
  // `refusal` is written only on this path; after a true return its contents are whatever the
  // caller left there.
  std::snprintf(refusal, size,
                "This WAV file holds %s samples: an impulse is read from 16-, 24- or 32-bit integer samples only", kind);
  return false;
}

// Brings every width to the 16-bit scale, so full scale is about 32768 whatever the file holds.
// `s` must have sampleBytes readable bytes; an unsupported width gives 0.
float wavSampleValue(const unsigned char* s, int sampleBytes) {
  switch (sampleBytes) {
    case 2: return static_cast<float>(static_cast<std::int16_t>(s[0] | s[1] << 8));
    case 3: {
      // The three bytes go into the top of a 32-bit word so that the shift back down extends the
      // sign. Bytes 00 00 80 become -8388608, and dividing by 256 gives -32768.
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 | static_cast<std::uint32_t>(s[1]) << 16 |
                                               static_cast<std::uint32_t>(s[2]) << 24) >> 8;
      return static_cast<float>(v) / 256.0f;
    }
    case 4: {
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
                                               static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24);
      return static_cast<float>(static_cast<double>(v) / 65536.0);
    }
    default: return 0.0f;
  }
}

// Accepts an optional sign and at least one digit, ending at a NUL or at the end of the field.
// "12" followed by a NUL gives 12, while "+" alone or "12x" is refused. Bytes after the NUL are
// not looked at, and `value` is untouched on failure.
bool resFieldNumber(const unsigned char* field, int* value) {
  int i = field[0] == '-' || field[0] == '+' ? 1 : 0;
  const bool negative = field[0] == '-';
  const int firstDigit = i;
  int v = 0;
  for (; i < kResFieldBytes && field[i] >= '0' && field[i] <= '9'; ++i) v = v * 10 + (field[i] - '0');
  if (i == firstDigit || (i < kResFieldBytes && field[i] != '\0')) return false;
  *value = negative ? -v : v;
  return true;
}

// Writes the layout without the third field. `capture` must hold dataBytes bytes. On false, the
// caller takes the reason from errno, which is why the negative size sets it too.
bool writeResFile(const char* path, const unsigned char* capture, int dataBytes, int rateIndex, int lengthIndex) {
  if (dataBytes < 0) {
    errno = EINVAL;
    return false;
  }
  // The image whole, saved whole or not at all: a save that fails keeps the capture it would replace.
  std::vector<unsigned char> image(static_cast<std::size_t>(dataBytes) + 2 * kResFieldBytes, 0);
  std::memcpy(image.data(), capture, static_cast<std::size_t>(dataBytes));
  char* fields = reinterpret_cast<char*>(image.data() + dataBytes);
  std::snprintf(fields, kResFieldBytes, "%d", rateIndex);
  std::snprintf(fields + kResFieldBytes, kResFieldBytes, "%d", lengthIndex);
  return writeFileImageAtomically(path, std::as_bytes(std::span<const unsigned char>(image)));
}

// Takes every run of number characters as one value, with anything else as a separator: "1.0, 2.5"
// holds two. A lone 'e' inside a word is also such a run and stores 0. `impulse` needs room for
// kTextImpulseMaxValues values, and the returned count includes a closing 0 when no number was
// left.
int parseTextImpulse(std::span<const char> text, float* impulse) {
  const long size = static_cast<long>(text.size());
  const char* s = text.data();
  long pos = 0;
  int n = 0;
  for (;;) {
    long start = pos;
    while (start < size && !isNumberChar(s[start])) ++start;
    if (start >= size) {
      // No number left: this pass reads 0 and the scan ends (scanning the same tail again would
      // only repeat that 0 up to the limit).
      impulse[n++] = 0.0f;
      break;
    }
    long end = start;
    while (end < size && isNumberChar(s[end])) ++end;
    const double value = runValue(s + start, s + end);
    const float stored = static_cast<float>(value * kTextImpulseScale);
    // A product too large for a float is stored as 0, so no infinity reaches the peaks or curves.
    impulse[n++] = std::isfinite(stored) ? stored : 0.0f;
    pos = end;
    // A number ending within the last kTextImpulseTailBytes bytes closes the scan. In a text no
    // longer than that, the first number is therefore the last one taken.
    if (end >= size - kTextImpulseTailBytes || n >= kTextImpulseMaxValues) break;
  }
  return n;
}

// Replaces everything from the last dot: "take1.res" at rate index 1 becomes "take1_48k.res". With
// no dot the suffix is written at the start and becomes the whole name. An index out of range uses
// 48.
void suggestImpulseName(char* name, std::size_t size, int rateIndex) {
  static constexpr const char* kDigits[kSampleRateCount] = {"44", "48", "96"};
  constexpr std::size_t kSuffixBytes = 9;   // "_48k.res" and its NUL
  const char* digits = rateIndex >= 0 && rateIndex < kSampleRateCount ? kDigits[rateIndex] : "48";
  if (size < kSuffixBytes) {
    if (size > 0) name[0] = '\0';
    return;
  }
  // strrchr needs a terminated string, so the end is forced before the search.
  name[size - 1] = '\0';
  char* dot = std::strrchr(name, '.');
  char* at = dot ? dot : name;
  const std::size_t room = size - static_cast<std::size_t>(at - name);
  // In a 2048-byte buffer with the dot at 2042 only 6 bytes remain, so the suffix starts at 2039
  // instead.
  if (room < kSuffixBytes) at = name + size - kSuffixBytes;   // never past the buffer: the last characters give way
  std::snprintf(at, kSuffixBytes, "_%sk.res", digits);
}

// Returns 1 only once the file has been written. Running audio, no valid capture, a cancelled
// dialog and a failed write all return 0, and only the failed write shows a message here.
int saveImpulseFile() {
  if (gAudioRunning.load() != 0 || gMlsCaptureValid != 1 || !gSavedCapture) return 0;
  suggestImpulseName(gImpulseFileTitle, sizeof gImpulseFileTitle, gMlsRateIndex);
  suggestImpulseName(gImpulseFilePath, sizeof gImpulseFilePath, gMlsRateIndex);
  setupImpulseFileDialog(gFrameWindow);
  // These assignments follow the setup call so that the shared buffers and this dialog's own flags
  // are the ones in force.
  gImpulseFileDialog.hwndOwner = gFrameWindow;
  gImpulseFileDialog.lpstrFile = gImpulseFilePath;
  gImpulseFileDialog.nMaxFile = sizeof gImpulseFilePath;
  gImpulseFileDialog.lpstrFileTitle = gImpulseFileTitle;
  gImpulseFileDialog.nMaxFileTitle = sizeof gImpulseFileTitle;
  gImpulseFileDialog.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&gImpulseFileDialog)) return 0;
  // The capture's own sample format decides the size, not the format set since.
  const int dataBytes = gSavedCapture24Bit == 0 ? kResData16Bytes : kResData32Bytes;
  // Clamping keeps both stored fields within the ranges readRes accepts.
  const int rate = std::clamp(gMlsRateIndex, 0, kSampleRateCount - 1);
  const int length = std::clamp(gMlsLengthIndex, 0, kMlsLengthIndexCount - 1);
  if (!writeResFile(gImpulseFilePath, gSavedCapture, dataBytes, rate, length)) {
    warnFailure(gFrameWindow, gImpulseFilePath, errno);
    return 0;
  }
  return 1;
}

ImpulseFileResult loadImpulseFile() {
  setupImpulseFileDialog(gFrameWindow);
  gImpulseFileDialog.hwndOwner = gFrameWindow;
  gImpulseFileDialog.lpstrFile = gImpulseFilePath;
  gImpulseFileDialog.nMaxFile = sizeof gImpulseFilePath;
  gImpulseFileDialog.lpstrFileTitle = gImpulseFileTitle;
  gImpulseFileDialog.nMaxFileTitle = sizeof gImpulseFileTitle;
  gImpulseFileDialog.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  // The dialog reads this buffer as its initial name, so it must be terminated first.
  gImpulseFilePath[sizeof gImpulseFilePath - 1] = '\0';
  if (!GetOpenFileNameA(&gImpulseFileDialog)) {
    ImpulseFileResult result;
    // Reached when the dialog is cancelled or fails. If the path buffer still names a known type,
    // the audio flag is cleared and the load counts as Ended; otherwise the default result is
    // returned.
    if (endsWith(gImpulseFilePath, "wav") || endsWith(gImpulseFilePath, "res") || endsWith(gImpulseFilePath, "txt")) {
      gAudioRunning.store(0);
      result.load = ImpulseFileLoad::Ended;
    }
    return result;
  }
  return readImpulseFile(gImpulseFilePath);
}

ImpulseFileResult readImpulseFile(const char* path) {
  // The text and WAV readers write to both buffers without checking them, so a missing one stops
  // the load here. An unknown ending gives the same default result, with no message.
  if (!gRefImpulse || !gInImpulse) return {};
  if (endsWith(path, "res")) return readRes(path);
  if (endsWith(path, "txt")) return readText(path);
  if (endsWith(path, "wav")) return readWav(path);
  return {};
}
