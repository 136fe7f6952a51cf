#include "fuzz_readers.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>
#include <string>

#include "core/paths.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "audio/virtual_card.h"
#include "files/calibration_files.h"
#include "files/driver_file.h"
#include "files/import_converters.h"
#include "files/project_file.h"
#include "files/spl_phase_export.h"
#include "measure/impulse_files.h"
#include "platform/audio_automation.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"
#include "player/playlist.h"
#include "player/song_check.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

// ---- Readers ----

void readDriver(const char* path) { readDriverFile(nullptr, path); }
void readProject(const char* path) {
  if (readProjectFile(nullptr, path)) applyProjectFile();
}
void readPlaylist(const char* path) { readPlaylistFile(nullptr, path); }
void readPreferences(const char* path) {
  // The preferences are read from the start directory under their fixed name.
  std::error_code ignored;
  const std::string file = std::string(gBasePath) + kPreferencesFileName;
  fs::copy_file(path, file, fs::copy_options::overwrite_existing, ignored);
  loadPreferencesFile();
  // A damaged file is moved aside under a name of its own: the next input finds no earlier one.
  fs::remove(file + ".damaged", ignored);
}
void readTarget(const char* path) { readTargetFile(nullptr, path, gMikeCalibration); }
void readImp(const char* path) { importImpFile(nullptr, path); }
void readLms(const char* path) { importLmsFile(nullptr, path); }
void readClio(const char* path) { importClioFile(nullptr, path); }
// The converters' own reading, apart from their dialog: the rows after a few skipped lines, in
// every column layout, averaged onto a grid of 64 points.
void readImportRows(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> edges(65), level(64), phase(64);
  for (std::size_t k = 0; k < edges.size(); ++k) edges[k] = 10.0f * std::pow(2000.0f, k / 64.0f);
  for (int lines : {0, 1, 3}) {
    const std::size_t start = importDataStart(text, lines);
    if (start > text.size()) std::abort();  // the data cannot begin past the text
    const std::span<const char> data(text.data() + start, text.size() - start);
    for (std::int32_t count = 1; count <= 6; ++count) {
      const std::int32_t format[7] = {1, 1, count & 1, 1, 0, lines, count};
      averageImportRows(data, importColumnsFromFormat(format), edges, ImportCorrections{0.0f, 0.1f}, level, phase);
    }
  }
}
void readImpulse(const char* path) { readImpulseFile(path); }
void readSong(const char* path) {
  SongFormat format;
  if (checkSong(path, "Failed to open file", &format)) applySongFormat(format);
}
void readCaptureWav(const char* path) {
  std::string error;
  platform::audio::readWavFile(path, &error);
}
void readAudioSettings(const char* path) {
  std::string error;
  platform::loadAudioSettings(path, &error);
  platform::resetAudioAutomation();
}

// ---- Images and seeds, made by the program's own writers ----

bool writeDriverImage(const char* path) { return writeDriverFile(nullptr, path) == 1; }
bool writeProjectImage(const char* path) { return writeProjectFile(nullptr, path) == 1; }
bool writePlaylistImage(const char* path) { return writePlaylistFile(nullptr, path) == 1; }
bool writePreferencesFileImage(const char* path) { return writePreferencesImage(path, *gPreferences); }

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The driver's SPL/phase export: the text every converter and the calibration reader takes. Whole
// it is some 4 MB (the fuzzer takes its first 1 MB), which makes every input from it slow to read;
// every 512th of its lines make a second seed that spans the same frequencies and is quick.
bool splPhaseSeeds(const std::string& folder) {
  // The export writes a measured or imported response only: a closed box's 50 Hz high pass.
  for (int bin = 0; bin < kLinearFreqBins; ++bin) {
    const std::complex<double> s(0.0, gLinearFreqGrid[bin] / 50.0);
    const std::complex<double> h = s * s / (s * s + 1.414 * s + 1.0);
    gCurrentDriver->linSplDb[bin] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(h)));
    gCurrentDriver->linPhaseDeg[bin] = static_cast<float>(std::arg(h) * 57.288);
  }
  const std::string whole = folder + "/spl.txt";
  if (writeDriverSplPhase(nullptr, whole.c_str()) != 1) return false;
  std::ifstream in(whole, std::ios::binary);
  std::string thinned, line;
  for (int lines = 0; std::getline(in, line); ++lines)
    if (lines % 512 == 0) thinned += line + '\n';
  return writeText(folder + "/spl-thinned.txt", thinned);
}

bool resSeeds(const std::string& folder) {
  std::vector<unsigned char> capture(2 * 4 * 1024);
  for (std::size_t i = 0; i < capture.size(); ++i) capture[i] = static_cast<unsigned char>(i * 37);
  return writeResFile((folder + "/capture.res").c_str(), capture.data(), static_cast<int>(capture.size()), 1, 0);
}

bool impulseTextSeeds(const std::string& folder) {
  return writeText(folder + "/impulse.txt", "0.0\n1.0\n-0.5\n0.25\n-1e-3\n.5\n                  \n");
}

// WAV files of the three layouts the players take and one float file, written by the recorder
// the virtual card uses for its render recordings.
bool wavSeeds(const std::string& folder) {
  const struct {
    const char* name;
    WORD channels, bits, valid;
    bool flt;
  } layouts[] = {{"s16.wav", 2, 16, 16, false}, {"s24.wav", 2, 24, 24, false}, {"s24x6.wav", 6, 24, 24, false},
                 {"f32.wav", 2, 32, 32, true}};
  for (const auto& l : layouts) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = l.channels;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = l.bits;
    f.Format.nBlockAlign = static_cast<WORD>(l.channels * l.bits / 8);
    f.Format.nAvgBytesPerSec = 48000u * f.Format.nBlockAlign;
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = l.valid;
    f.dwChannelMask = l.channels == 2 ? 3 : 0x3F;
    f.SubFormat = l.flt ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    auto recorder = platform::audio::WavRecorder::open(folder + "/" + l.name, f);
    if (!recorder) return false;
    std::vector<std::uint8_t> frames(64u * f.Format.nBlockAlign);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::uint8_t>(i * 13);
    recorder->push(frames.data(), frames.size());
  }
  return true;
}

bool settingsSeeds(const std::string& folder) {
  return writeText(folder + "/loopback.conf",
                   "clock = manual\ncapture.name = Line In\ncapture.loopback = yes\ncapture.loopback.delay = 3\n"
                   "capture.loopback.gain = 0.5\nrender.min_period = 20000\nrender.rate_scale = 1.0001\n") &&
         writeText(folder + "/wav.conf", "clock = freerunning\ncapture.wav = song.wav\ncapture.loop = no\n");
}

const Reader kReaders[] = {
    {"driver", "drv", readDriver, writeDriverImage, nullptr},
    {"project", "prj", readProject, writeProjectImage, nullptr},
    {"playlist", "ply", readPlaylist, writePlaylistImage, nullptr},
    {"preferences", "pre", readPreferences, writePreferencesFileImage, nullptr},
    {"target", "txt", readTarget, nullptr, splPhaseSeeds},
    {"imp", "txt", readImp, nullptr, splPhaseSeeds},
    {"lms", "txt", readLms, nullptr, splPhaseSeeds},
    {"clio", "txt", readClio, nullptr, splPhaseSeeds},
    {"import-rows", "txt", readImportRows, nullptr, splPhaseSeeds},
    {"impulse-res", "res", readImpulse, nullptr, resSeeds},
    {"impulse-txt", "txt", readImpulse, nullptr, impulseTextSeeds},
    {"impulse-wav", "wav", readImpulse, nullptr, wavSeeds},
    {"song", "wav", readSong, nullptr, wavSeeds},
    {"capture-wav", "wav", readCaptureWav, nullptr, wavSeeds},
    {"audio-settings", "conf", readAudioSettings, nullptr, settingsSeeds},
};

}  // namespace

void prepareProgramState() {
  static bool done = false;
  if (done) return;
  done = true;
  static char folder[] = "/tmp/orvanta-fuzz-XXXXXX";
  if (!mkdtemp(folder) || !setBasePath(folder) || initialiseSharedRecords() != 0) {
    std::fprintf(stderr, "fuzzing: cannot prepare the program's state\n");
    std::abort();
  }
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  buildStartupGrids();
  platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest& r) {
    switch (r.flags & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL:
        return IDYES;
      case MB_RETRYCANCEL:
        return IDCANCEL;
      default:
        return IDOK;
    }
  });
  platform::setFileDialogAnswerer([](const platform::FileDialogRequest&) { return platform::FileDialogAnswer{}; });
  // A reader's own dialog (the converters' settings) has read the file when it opens; then it is
  // cancelled, as nobody is there to press its buttons.
  platform::setModalDialogObserver([](HWND dialog, const std::string&, bool opened) {
    if (opened) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

const Reader* findReader(std::string_view name) {
  for (const Reader& r : kReaders)
    if (name == r.name) return &r;
  return nullptr;
}

const Reader* readers(int* count) {
  *count = static_cast<int>(std::size(kReaders));
  return kReaders;
}

}  // namespace fuzzing
