// The backends the enumerator lists, in the order the audio settings file names them: the
// virtual card, ALSA sound cards and a JACK server. Endpoint identifiers carry their backend's
// prefix ("alsa:", "jack:"; the virtual card's are braced), so they never collide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/backend.h"

namespace platform::audio {

struct AlsaOptions {
  unsigned periods = 2;  // device buffer = periods x N frames (2 or 3)
};

struct JackOptions {
  std::string server;      // empty: the default server (or JACK_DEFAULT_SERVER)
  std::string client = "orvanta";
  // Ports connected to capture channel c (capture) or from render channel c (playback), in
  // channel order; `physical`: the server's physical ports in their order; none when empty.
  bool capturePhysical = true, playbackPhysical = true;
  std::vector<std::string> captureConnect, playbackConnect;
};

struct BackendChoice {
  std::vector<std::string> listed = {"alsa", "jack", "virtual"};
  AlsaOptions alsa;
  JackOptions jack;
};

// Which backends the enumerator lists from now on, and their options.
void chooseBackends(const BackendChoice& choice);

// The backends themselves (made on first use, never destroyed).
Backend& alsaBackend();
Backend& jackBackend();
void configureAlsa(const AlsaOptions& options);
void configureJack(const JackOptions& options);
// The JACK options in force (as the settings file gave them).
JackOptions jackOptions();

}  // namespace platform::audio
