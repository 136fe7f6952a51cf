// The audio settings file: which backends are listed (sound cards through ALSA, a JACK server,
// the virtual card for a person running the program without a sound card) and their options.
//
// Read once, when the first device enumerator is created, from the file named by the
// environment variable ORVANTA_AUDIO_CONFIG, or else from "orvanta-audio.conf" in the current
// directory if it exists. Without a file the listed backends are alsa, jack and virtual: the
// cards and the server that are present, then the virtual card, which has one capture endpoint
// "Virtual Capture" (silence) and one render endpoint "Virtual Output" (output discarded), on
// the real-time clock.
//
// One "key = value" per line; blank lines and lines starting with '#' or ';' are ignored.
//   backends = <names>               the backends listed, in this order, separated by commas or
//                                    blanks: alsa, jack, virtual (default: alsa, jack, virtual)
//   alsa.periods = 2 | 3             periods of N frames in a card's buffer (default 2)
//   jack.server = <name>             the JACK server (default: JACK_DEFAULT_SERVER, or "default")
//   jack.client = <name>             the client name (default orvanta)
//   jack.capture.connect = physical | none | <port>, <port>, ...
//                                    what capture channel 1, 2, ... hears (default physical: the
//                                    server's physical capture ports in their order); ports are
//                                    separated by commas only, blanks around a name dropped;
//                                    channel c goes to the c-th entry, an empty one leaving it
//                                    unconnected
//   jack.playback.connect = physical | none | <port>, <port>, ...
//                                    where render channel 1, 2, ... goes (default physical)
//   clock = realtime | freerunning | manual | platform   period clock of every stream
//   capture.name = <text>            friendly name of the capture endpoint
//   render.name = <text>             friendly name of the render endpoint
//   capture.wav = <path>             WAV file (PCM or float) played into the capture endpoint,
//                                    file channel c into capture channel c
//   capture.loop = yes | no          start the file again at its end (default yes)
//   capture.loopback = yes | no      capture channel c hears render channel c (default no;
//                                    takes the place of capture.wav)
//   capture.loopback.delay = <frames>   delay of that loopback (default 0)
//   capture.loopback.gain = <number>    gain of that loopback (default 1)
//   render.record = <path>           write everything the render endpoint plays to this WAV file
//                                    (one file per stream: a new stream starts the file again)
//   capture.min_period = <100-ns units>, render.min_period = <100-ns units>
//                                    minimum device period (default 30000 = 3 ms)
//   capture.rate_scale = <number>, render.rate_scale = <number>
//                                    clock speed against nominal (default 1; e.g. 1.0001 for drift)
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/backends.h"
#include "audio/virtual_card.h"
#include "platform/regular_file.h"
#include "platform/run_mode.h"

namespace platform {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::wstring widen(const std::string& s) {
  std::wstring w;
  for (unsigned char ch : s) w.push_back(static_cast<wchar_t>(ch));
  return w;
}

bool parseBool(const std::string& v, bool* out) {
  if (v == "yes" || v == "on" || v == "true" || v == "1") return *out = true, true;
  if (v == "no" || v == "off" || v == "false" || v == "0") return *out = false, true;
  return false;
}

// Items separated by commas or blanks.
std::vector<std::string> splitList(const std::string& v) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < v.size()) {
    size_t end = v.find_first_of(", \t", i);
    if (end == std::string::npos) end = v.size();
    if (end > i) out.push_back(v.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Port names separated by commas, blanks around each dropped: a name may hold blanks (PipeWire
// names a node's ports by its description, "Test Sink Virtual:monitor_FL"). Each entry keeps its
// place, so channel c goes to the c-th: an empty one (",,") stands for a channel left unconnected.
// Empty entries at the end are dropped, as the channels past a short list are left unconnected.
std::vector<std::string> splitPortList(const std::string& v) {
  std::vector<std::string> out;
  for (size_t i = 0; i <= v.size();) {
    size_t end = v.find(',', i);
    if (end == std::string::npos) end = v.size();
    out.push_back(trim(v.substr(i, end - i)));
    i = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// "physical", "none" or a port list.
void parseConnect(const std::string& v, bool* physical, std::vector<std::string>* ports) {
  *physical = v == "physical";
  ports->clear();
  if (!*physical && v != "none") *ports = splitPortList(v);
}

bool parseNumber(const std::string& v, double* out) {
  char* end = nullptr;
  *out = std::strtod(v.c_str(), &end);
  return !v.empty() && end && *end == '\0';
}

// The useful range of each number: checked before any conversion, so a value such as 1e10 or nan
// never reaches an integer cast or the clock's arithmetic.
struct NumberRange {
  double low, high;
  const char* unit;
};
constexpr NumberRange kLoopbackDelay{0, 65536, "frames"};  // half the loopback history
constexpr NumberRange kLoopbackGain{-100, 100, ""};
constexpr NumberRange kMinPeriod{1000, 10000000, "100-ns units"};  // 0.1 ms .. 1 s
constexpr NumberRange kRateScale{0.5, 2, ""};

std::string formatNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Empty when the text is a finite number inside the range, else the message naming key, value and range.
std::string checkNumber(const std::string& key, const std::string& text, const NumberRange& range, double* out) {
  if (parseNumber(text, out) && std::isfinite(*out) && *out >= range.low && *out <= range.high) return {};
  std::string why = key + " = " + text + " is outside " + formatNumber(range.low) + ".." + formatNumber(range.high);
  if (*range.unit) why += std::string(" ") + range.unit;
  return why;
}

}  // namespace

bool loadAudioSettings(const std::string& path, std::string* error) {
  // A directory opens as an empty stream on Linux and would read as a file of no lines.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = path + " is a directory, not a settings file";
    return false;
  }
  // Opened without waiting on what it is: a named pipe there is refused, never waited on.
  errno = 0;
  std::FILE* file = openRegularFileForReading(path.c_str());
  if (!file) {
    const int reason = errno;
    if (error) *error = "cannot open " + path + (reason != 0 ? std::string(": ") + std::strerror(reason) : "");
    return false;
  }
  std::string text;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  std::istringstream in(text);
  struct Side {
    std::string name;
    double minPeriod = 0, rateScale = 0;  // 0: not set
  } capture, render;
  std::string clockText, wavPath, recordPath;
  bool loop = true, loopback = false;
  double loopDelay = 0, loopGain = 1;
  audio::BackendChoice choice;

  std::string line;
  int number = 0;
  auto bad = [&](const std::string& why) {
    if (error) *error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return bad("expected key = value");
    std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
    double number_ = 0;
    if (key == "clock") clockText = value;
    else if (key == "capture.name") capture.name = value;
    else if (key == "render.name") render.name = value;
    else if (key == "capture.wav") wavPath = value;
    else if (key == "render.record") recordPath = value;
    else if (key == "capture.loop") {
      if (!parseBool(value, &loop)) return bad("capture.loop must be yes or no");
    } else if (key == "capture.loopback") {
      if (!parseBool(value, &loopback)) return bad("capture.loopback must be yes or no");
    } else if (key == "capture.loopback.delay") {
      if (std::string why = checkNumber(key, value, kLoopbackDelay, &loopDelay); !why.empty()) return bad(why);
    } else if (key == "capture.loopback.gain") {
      if (std::string why = checkNumber(key, value, kLoopbackGain, &loopGain); !why.empty()) return bad(why);
    } else if (key == "capture.min_period" || key == "render.min_period") {
      if (std::string why = checkNumber(key, value, kMinPeriod, &number_); !why.empty()) return bad(why);
      (key[0] == 'c' ? capture : render).minPeriod = number_;
    } else if (key == "capture.rate_scale" || key == "render.rate_scale") {
      if (std::string why = checkNumber(key, value, kRateScale, &number_); !why.empty()) return bad(why);
      (key[0] == 'c' ? capture : render).rateScale = number_;
    } else if (key == "backends") {
      choice.listed = splitList(value);
      for (const std::string& name : choice.listed)
        if (name != "alsa" && name != "jack" && name != "virtual")
          return bad("backends are alsa, jack and virtual, not " + name);
    } else if (key == "alsa.periods") {
      if (value != "2" && value != "3") return bad("alsa.periods must be 2 or 3");
      choice.alsa.periods = static_cast<unsigned>(value[0] - '0');
    } else if (key == "jack.server") {
      choice.jack.server = value;
    } else if (key == "jack.client") {
      if (value.empty()) return bad("jack.client needs a name");
      choice.jack.client = value;
    } else if (key == "jack.capture.connect") {
      parseConnect(value, &choice.jack.capturePhysical, &choice.jack.captureConnect);
    } else if (key == "jack.playback.connect") {
      parseConnect(value, &choice.jack.playbackPhysical, &choice.jack.playbackConnect);
    } else {
      return bad("unknown key " + key);
    }
  }
  if (in.bad()) {
    if (error) *error = "cannot read " + path + " after line " + std::to_string(number);
    return false;
  }

  AudioClock clock;
  if (clockText.empty() || clockText == "realtime") clock.mode = AudioClockMode::RealTime;
  else if (clockText == "freerunning") clock.mode = AudioClockMode::FreeRunning;
  else if (clockText == "manual") clock.mode = AudioClockMode::Manual;
  else if (clockText == "platform") clock.mode = AudioClockMode::PlatformClock;
  else return bad("clock must be realtime, freerunning, manual or platform");

  audio::chooseBackends(choice);
  std::vector<VirtualEndpoint> endpoints = audioEndpoints();
  for (VirtualEndpoint& e : endpoints) {
    Side& side = e.flow == eCapture ? capture : render;
    if (!side.name.empty()) e.name = widen(side.name);
    if (side.minPeriod > 0) e.minimumPeriod = std::llround(side.minPeriod);
  }
  setAudioEndpoints(endpoints);
  setAudioClock(L"", clock);
  for (VirtualEndpoint& e : endpoints) {
    Side& side = e.flow == eCapture ? capture : render;
    if (side.rateScale > 0) {
      AudioClock c = clock;
      c.rateScale = side.rateScale;
      setAudioClock(e.id, c);
    }
  }
  const std::wstring captureId = kVirtualCaptureId, renderId = kVirtualRenderId;
  if (loopback) {
    for (unsigned c = 0; c < 12; ++c) {
      LoopbackPath p;
      p.renderId = renderId;
      p.renderChannel = c;
      p.delayFrames = static_cast<unsigned>(std::llround(loopDelay));
      p.gain = loopGain;
      setCaptureLoopback(captureId, c, p);
    }
  } else if (!wavPath.empty()) {
    if (!setCaptureWav(captureId, wavPath, loop)) {
      if (error) *error = path + ": capture.wav: cannot read " + wavPath;
      return false;
    }
  }
  if (!recordPath.empty()) {
    RenderSink sink;
    sink.memory = false;
    sink.wavPath = recordPath;
    setRenderSink(renderId, sink);
  }
  return true;
}

namespace audio {

void loadSettingsAtStart() {
  std::string path;
  if (const char* env = std::getenv("ORVANTA_AUDIO_CONFIG"); env && *env) {
    path = env;
  } else {
    // A file that is there but cannot be read is the person's settings all the same: it is not
    // taken for no file.
    struct stat status{};
    if (::stat("orvanta-audio.conf", &status) != 0 && errno == ENOENT) {
      report(ReportLevel::Verbose, "no audio settings file (no ORVANTA_AUDIO_CONFIG, no orvanta-audio.conf here)");
      chooseBackends(BackendChoice{});
      return;
    }
    path = "orvanta-audio.conf";
  }
  std::string error;
  if (!loadAudioSettings(path, &error)) {
    // A person who wrote a settings file means it: rather than play on a card set up otherwise,
    // no stream starts until the file is mended.
    std::fprintf(stderr, "audio settings: %s\n", error.c_str());
    failAudioCall(AudioCall::Initialize, AUDCLNT_E_ENDPOINT_CREATE_FAILED, L"", kAudioFailAlways);
  } else {
    report(ReportLevel::Normal, "audio settings read from %s", path.c_str());
  }
}

}  // namespace audio

}  // namespace platform
