// What the Core Audio objects need of a sound card. The COM layer (mmdevice.cpp, audio_client.cpp)
// checks arguments and keeps object state; a backend lists endpoints and runs streams: the virtual
// card (virtual_card.h), ALSA sound cards (alsa_backend.cpp) and a JACK server (jack_backend.cpp),
// listed by backends.cpp in the order the audio settings file names them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_automation.h"
#include "platform/win_audio.h"

namespace platform::audio {

struct StreamRequest {
  AUDCLNT_SHAREMODE mode;
  DWORD flags;
  REFERENCE_TIME duration;   // after the defaults are applied
  REFERENCE_TIME periodicity;
  UINT32 bufferFrames;       // floor(duration x rate / 10^7)
  WAVEFORMATEXTENSIBLE format;
};

// One initialised stream, from Initialize to the last Release of its audio client. The packet
// calls (capture*/render*) are the streaming path: no allocation, no lock shared with the others.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual HRESULT setEventHandle(HANDLE event) = 0;
  virtual bool hasEventHandle() const = 0;
  virtual HRESULT start() = 0;
  virtual HRESULT stop() = 0;
  virtual HRESULT reset() = 0;
  virtual HRESULT padding(UINT32* frames) = 0;
  virtual HRESULT captureGetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position, UINT64* qpc) = 0;
  virtual HRESULT captureReleaseBuffer(UINT32 frames) = 0;
  virtual HRESULT captureNextPacketSize(UINT32* frames) = 0;
  virtual HRESULT renderGetBuffer(UINT32 frames, BYTE** data) = 0;
  virtual HRESULT renderReleaseBuffer(UINT32 frames, DWORD flags) = 0;
  // The device clock's position in frames (see IAudioClock in win_audio.h); any thread, lock-free.
  virtual HRESULT devicePosition(UINT64* frames) = 0;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual std::wstring id() const = 0;
  virtual std::wstring friendlyName() const = 0;
  virtual EDataFlow flow() const = 0;
  virtual DWORD state() const = 0;
  virtual void devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const = 0;
  // S_OK or AUDCLNT_E_UNSUPPORTED_FORMAT (the COM layer has checked the structure).
  virtual HRESULT supportsFormat(const WAVEFORMATEXTENSIBLE& format) const = 0;
  virtual WAVEFORMATEXTENSIBLE mixFormat() const = 0;
  // The buffer the endpoint gives for `frames` (its alignment), and whether an exclusive stream
  // must ask for exactly that.
  virtual UINT32 alignedBufferFrames(UINT32 frames, bool* mustMatch) const = 0;
  // Opens a stream: AUDCLNT_E_DEVICE_IN_USE when the endpoint is taken, AUDCLNT_E_DEVICE_INVALIDATED
  // when it is gone.
  virtual HRESULT open(const StreamRequest& request, std::unique_ptr<Stream>* stream) = 0;
  // S_OK when a client may be activated on the endpoint now; otherwise why not (by default
  // AUDCLNT_E_DEVICE_INVALIDATED: it is gone). Looks again as refresh() does.
  virtual HRESULT availability() { return state() == DEVICE_STATE_ACTIVE ? S_OK : AUDCLNT_E_DEVICE_INVALIDATED; }
  // Before a stream trusts the endpoint's period, rate and format: an endpoint whose device may
  // have gone and come back without a word (at other settings) looks again. By default nothing.
  virtual void refresh() {}
  // Says, where the endpoint can tell more than the result code, why a stream of `format` and
  // `frames` a period (0: not known) was refused for its format or period. By default nothing.
  virtual void sayRefusal(const WAVEFORMATEXTENSIBLE& format, UINT32 frames) {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Endpoints of that flow whose state is in the mask, in the card's order (eAll: render first).
  virtual std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) = 0;
  virtual std::shared_ptr<Endpoint> find(const std::wstring& id) = 0;
  virtual std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) = 0;
  // Test hook: a result to return instead of doing the call (S_OK: do it).
  virtual HRESULT injectedFailure(AudioCall call, const std::wstring& endpointId) { return S_OK; }
};

// The listed backends, as one, for the enumerator (the settings file is read on first use).
Backend& backend();

// Sample encoding shared by the card and the tests' helpers (see audio_automation.h).
bool isFloatFormat(const WAVEFORMATEXTENSIBLE& format);
void encodeSample(double value, const WAVEFORMATEXTENSIBLE& format, uint8_t* out);
double decodeSample(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in);
int32_t containerValue(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in);

}  // namespace platform::audio
