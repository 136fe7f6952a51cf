// make_examples - writes the example start directory: a driver, a two-way stereo project that uses
// it, a short stereo WAV, the audio settings that play the WAV through the project on the virtual
// card and record what comes out, and preferences that load and play the project at launch.
//
//   make_examples <folder>
//
// Everything is computed, so the files are the same on every machine; the driver and the project
// are written by the program's own writers.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/math_constants.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "files/driver_file.h"
#include "files/project_file.h"
#include "network/panes.h"
#include "network/presets.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriverFile = "example-driver.wfr";
constexpr const char* kProjectFile = "two-way.hif";
constexpr const char* kSongFile = "example.wav";
constexpr const char* kRecordingFile = "recording.wav";

constexpr int kSongRate = 48000;
constexpr double kLeadSeconds = 0.5;   // silence before the music, longer than any filter
constexpr double kMusicSeconds = 2.0;
constexpr double kTailSeconds = 0.5;   // silence after it, so the filters ring out

constexpr double kDriverEfficiencyDb = 88.0;
constexpr double kDriverResonanceHz = 45.0;   // a closed box: second-order high pass
constexpr double kDriverQ = 0.8;
constexpr double kDriverTopHz = 18000.0;      // the cone's first-order roll-off

// The driver's response at `f` Hz: the closed box's high pass times the cone's low pass.
std::complex<double> driverResponse(double f) {
  const std::complex<double> s(0.0, f);
  const double w0 = kDriverResonanceHz;
  const std::complex<double> box = s * s / (s * s + s * (w0 / kDriverQ) + w0 * w0);
  const std::complex<double> cone = 1.0 / (1.0 + s / kDriverTopHz);
  return box * cone;
}

// The driver record: the response on both grids, its efficiency and the project's rate and N.
void makeDriver() {
  DriverRecord& d = *gCurrentDriver;
  std::memset(d.marker, '#', sizeof d.marker);
  std::snprintf(d.efficiencyText, sizeof d.efficiencyText, "%.1f", kDriverEfficiencyDb);
  d.dr.Sampling = pr_file->settings.OV_Sampling;
  d.dr.Buffer_Size = OV_Buffer_Size;
  d.hbtComputed = 1;
  for (int k = 0; k < kLinearGridBins; ++k) {
    const std::complex<double> h = driverResponse(gLinearFreqGrid[k]);
    d.linHbtRe[k] = static_cast<float>(h.real());
    d.linHbtIm[k] = static_cast<float>(h.imag());
    d.linSplDb[k] = static_cast<float>(kDriverEfficiencyDb + 20.0 * std::log10(std::abs(h)));
    d.linPhaseDeg[k] = static_cast<float>(std::arg(h) * 180.0 / kPi);
  }
  for (int j = 0; j < kLogGridPoints; ++j) {
    const std::complex<double> h = driverResponse(gLogFreqGrid[j]);
    d.logHbtRe[j] = static_cast<float>(h.real());
    d.logHbtIm[j] = static_cast<float>(h.imag());
    d.logSplDb[j] = static_cast<float>(kDriverEfficiencyDb + 20.0 * std::log10(std::abs(h)));
    d.logPhaseDeg[j] = static_cast<float>(std::arg(h) * 180.0 / kPi);
  }
}

// The driver in output slot `slot` of the working network, as the output-port dialog loads it.
void useDriver(int slot) {
  OutputDriverResponse& response = gWorkDriverResponses[slot];
  std::copy_n(gCurrentDriver->linHbtRe, kDriverResponseBins, response.re);
  std::copy_n(gCurrentDriver->linHbtIm, kDriverResponseBins, response.im);
  response.efficiencyDb = static_cast<float>(kDriverEfficiencyDb);
  std::snprintf(gWorkDriverTitles[slot], kDriverTextSize, "%s", kDriverFile);
  std::snprintf(gWorkDriverPaths[slot], kDriverTextSize, "%s", kDriverFile);
}

// The program's default stereo system (the two-way schematic in channels 1 and 3), with the
// example driver on both outputs of each channel.
void makeStereoTwoWay() {
  resetAllChannelNetworks();
  resetWorkingNetwork();
  buildTwoWayPreset();
  setTwoWayPresetValues1();
  for (int slot : {8, 9}) useDriver(slot);
  deriveComponentNets(gWorkNetwork);
  storeChannelNetwork1();
  resetWorkingNetwork();
  buildTwoWayPreset();
  setTwoWayPresetValues3();
  for (int slot : {8, 9}) useDriver(slot);
  deriveComponentNets(gWorkNetwork);
  storeChannelNetwork3();
  // The virtual card: eight outputs, the stereo input in 24 bits, no output queue: on a
  // busy machine a late block is played as silence and said on standard error ("blocks
  // resynchronised") instead of ending the run.
  pr_file->settings.systemConfiguration = kConfigStereo;
  gOutputMode = kOutputs8;
  gInputMode = kInputs1To2;
  gBassMode = kBassStandard;
  gCapture24Bit = 1;
  pr_file->settings.outputQueueBuffers = 0;
  pr_file->settings.captureTiming = 0;
  pr_file->settings.renderTiming = 0;
}

// Preferences with AUTOSTART on and the project as the last one.
bool writePreferences(const fs::path& folder) {
  auto record = std::make_unique<PreferencesRecord>();
  setDefaultPreferences(record.get());
  record->autostart = 1;
  std::snprintf(record->lastProjectPath, sizeof record->lastProjectPath, "%s", kProjectFile);
  std::ofstream out(folder / kPreferencesFileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(record.get()), sizeof(PreferencesRecord));
  return static_cast<bool>(out);
}

void putLe(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The song: a slow chord on the left, a logarithmic sweep from 30 Hz to 15 kHz on the right,
// each with soft edges, at about -12 dBFS; 16-bit stereo.
bool writeSong(const fs::path& path) {
  const int lead = static_cast<int>(kLeadSeconds * kSongRate);
  const int music = static_cast<int>(kMusicSeconds * kSongRate);
  const int frames = lead + music + static_cast<int>(kTailSeconds * kSongRate);
  std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames), 0);
  constexpr double kChordHz[] = {110.0, 220.0 * 1.25992, 220.0 * 1.49831, 440.0, 1760.0};
  constexpr double f0 = 30.0, f1 = 15000.0;
  const double rise = std::log(f1 / f0);
  for (int i = 0; i < music; ++i) {
    const double t = static_cast<double>(i) / kSongRate;
    const double edge = std::min({1.0, t / 0.02, (kMusicSeconds - t) / 0.02});
    double chord = 0.0;
    for (double f : kChordHz) chord += std::sin(2.0 * kPi * f * t) / std::size(kChordHz);
    const double sweep = std::sin(2.0 * kPi * f0 * kMusicSeconds / rise * (std::exp(rise * t / kMusicSeconds) - 1.0));
    samples[2 * (lead + i)] = static_cast<std::int16_t>(std::lround(8000.0 * edge * chord * 1.6));
    samples[2 * (lead + i) + 1] = static_cast<std::int16_t>(std::lround(8000.0 * edge * sweep));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  putLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  putLe(out, 16, 4);
  putLe(out, 1, 2);  // PCM
  putLe(out, 2, 2);
  putLe(out, kSongRate, 4);
  putLe(out, kSongRate * 4, 4);
  putLe(out, 4, 2);
  putLe(out, 16, 2);
  out.write("data", 4);
  putLe(out, dataBytes, 4);
  for (std::int16_t v : samples) putLe(out, static_cast<std::uint16_t>(v), 2);
  return static_cast<bool>(out);
}

bool writeAudioSettings(const fs::path& path) {
  std::ofstream out(path, std::ios::trunc);
  out << "# The example: the virtual card plays example.wav into capture channels 1 and 2 once\n"
         "# and records the eight outputs into recording.wav.\n"
         "backends = virtual\n"
         "clock = realtime\n"
      << "capture.wav = " << kSongFile << "\n"
      << "capture.loop = no\n"
      << "render.record = " << kRecordingFile << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    std::fprintf(stderr, "make_examples: cannot make %s\n", folder.c_str());
    return 1;
  }
  fs::current_path(folder);
  if (initialiseSharedRecords() != 0) {
    std::fprintf(stderr, "make_examples: not enough memory\n");
    return 1;
  }
  buildStartupGrids();
  makeDriver();
  makeStereoTwoWay();
  std::snprintf(pr_file->settings.projectPath, sizeof pr_file->settings.projectPath, "%s", kProjectFile);
  const bool written = writeDriverFile(nullptr, kDriverFile) == 1 && writeProjectFile(nullptr, kProjectFile) == 1 &&
                       writePreferences(".") && writeSong(kSongFile) && writeAudioSettings("orvanta-audio.conf");
  releaseSharedRecords();
  if (!written) {
    std::fprintf(stderr, "make_examples: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("examples written to %s\n", fs::current_path().c_str());
  return 0;
}
