// Calibration (target) files and the number scanner of the text readers.
#include "files/calibration_files.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/shared.h"
#include "file_dialogs.h"
#include "platform/regular_file.h"

namespace {

// Turns a text file of frequency, level and phase triples into a calibration curve. The open
// dialogs, once initialised, pass the chosen path and the microphone or preamplifier curve to
// readTargetFile. It loads the whole file, takes its numbers one by one through NumberScanner,
// limits the phases, shifts the levels to 0 dB just above 1 kHz and only then replaces the live
// curve. Reading failures travel as errno to the warning box.
constexpr char kTargetFilter[] =
    "Target Files (*.TRG)\0*.trg\0"
    "Text Files (*.TXT)\0*.txt\0"
    "All Files (*.*)\0*.*\0";

// One open dialog description each for the microphone and the preamplifier file.
OPENFILENAMEA sTarget1Dialog{};
OPENFILENAMEA sTarget2Dialog{};

constexpr float kPhaseLimitDeg = 180.0f;
constexpr float kPhaseClippedDeg = 179.9f;
constexpr float kNormaliseAboveHz = 1000.0f;

// A lower-case e splits a number under CapitalOnly: "1e3" is read as 1 and then 3, while Both
// gives 1000.
bool isNumberCharacter(char c, ExponentLetters letters) {
  if (c >= '0' && c <= '9') return true;
  if (c == '+' || c == '-' || c == '.' || c == 'E') return true;
  return c == 'e' && letters == ExponentLetters::Both;
}

}  // namespace

namespace {

// The reading itself; false with errno set as readWholeFile says.
bool readOpenFile(std::FILE* file, std::vector<char>& bytes) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  if (size < 0) return false;
  // Checked before the buffer is sized, so an oversized file allocates nothing; errno is set here
  // because no call failed.
  if (static_cast<unsigned long>(size) > kMaxTextFileBytes) {
    errno = EFBIG;
    return false;
  }
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    if (!std::ferror(file)) errno = 0;  // it shrank while it was read: no error of its own
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace

bool readWholeFile(const char* path, std::vector<char>& bytes) {
  bytes.clear();
  std::FILE* file = platform::openRegularFileForReading(path);
  if (file == nullptr) return false;
  const bool read = readOpenFile(file, bytes);
  const int error = errno;  // the close must not change the reason
  std::fclose(file);
  errno = error;
  return read;
}

// Leaves position just after the run it read, so repeated calls walk through the text. A run that
// holds no valid number, such as a lone "-", still counts and gives 0; false means the text has
// ended, with value unchanged.
bool NumberScanner::next(float& value) {
  const std::size_t size = text.size();
  while (position < size && !isNumberCharacter(text[position], letters)) ++position;
  if (position >= size) return false;
  // The run is copied into a bounded, terminated slot; strtod then takes its longest valid prefix.
  char run[kMaxNumberRun + 1];
  int length = 0;
  while (position < size && isNumberCharacter(text[position], letters)) {
    // Characters past the limit are dropped but still consumed, so an overlong run stays one
    // number.
    if (length < kMaxNumberRun) run[length++] = text[position];
    ++position;
  }
  run[length] = '\0';
  const double converted = std::strtod(run, nullptr);
  // 1E39 is finite as a double but exceeds FLT_MAX, so it becomes 0.
  value = std::isfinite(converted) && std::fabs(converted) <= FLT_MAX ? static_cast<float>(converted) : 0.0f;
  return true;
}

// ---- Dialogs -------------------------------------------------------------------------------------

void initTarget1Dialog(HWND owner) { initFileDialog(sTarget1Dialog, owner, kTargetFilter, "*.*"); }
void initTarget2Dialog(HWND owner) { initFileDialog(sTarget2Dialog, owner, kTargetFilter, "*.*"); }

void openTarget1File(HWND owner, char* path, char* title) {
  if (runFileDialog(sTarget1Dialog, FileDialogKind::Open, owner, path, title))
    readTargetFile(owner, path, gMikeCalibration);
}

void openTarget2File(HWND owner, char* path, char* title) {
  if (runFileDialog(sTarget2Dialog, FileDialogKind::Open, owner, path, title))
    readTargetFile(owner, path, gPreampCalibration);
}

// ---- Reading -------------------------------------------------------------------------------------

int readTargetFile(HWND owner, const char* path, CalibrationCurve* target) {
  std::vector<char> text;
  if (!readWholeFile(path, text)) {
    warnFileProblem(owner, path, errno);
    return 0;
  }
  // Filled aside and copied whole, so the live curve never holds half a file.
  std::unique_ptr<CalibrationCurve> curve(new (std::nothrow) CalibrationCurve{});
  if (curve == nullptr || target == nullptr) {
    warnFileProblem(owner, path);
    return 0;
  }
  NumberScanner scanner{text, ExponentLetters::CapitalOnly};
  for (CalibrationPoint& point : curve->points) {
    float frequency = 0.0f, level = 0.0f, phase = 0.0f;
    // An incomplete last triple is discarded, and points the file does not reach stay at zero
    // until the normalising below.
    if (!scanner.next(frequency) || !scanner.next(level) || !scanner.next(phase)) break;
    if (phase < -kPhaseLimitDeg) phase = -kPhaseClippedDeg;
    // 180.0 is kept, while 180.1 becomes 179.9.
    if (phase > kPhaseLimitDeg) phase = kPhaseClippedDeg;
    // The frequency is read only to step past it: the nth triple fills the nth point, whatever
    // frequency it names.
    point = {level, phase};
  }
  // The last point repeats its neighbour, even when the file supplied a value for it.
  curve->points[kCalibrationPoints - 1] = curve->points[kCalibrationPoints - 2];

  const float* reference = std::find_if(gLinearFreqGrid, gLinearFreqGrid + kCalibrationPoints,
                                        [](float hz) { return hz > kNormaliseAboveHz; });
  if (reference != gLinearFreqGrid + kCalibrationPoints) {
    // With 87.5 dB at the reference, a point at 90.0 dB becomes 2.5 dB.
    const float referenceDb = curve->points[reference - gLinearFreqGrid].db;
    for (CalibrationPoint& point : curve->points) point.db -= referenceDb;
  }
  std::memcpy(target, curve.get(), sizeof(CalibrationCurve));
  return 1;
}
