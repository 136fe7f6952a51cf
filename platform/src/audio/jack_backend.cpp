// The JACK backend: the road to a card that a sound server owns (JACK itself, or PipeWire's JACK
// interface). One client per server connection, with two endpoints: "JACK Capture" and "JACK
// Playback". A stream registers one port per channel ("capture_1"..., "playback_1"...), which
// start() connects to the configured ports; the server's process callback moves one period
// between the ports' float buffers and the stream's integer buffers and sets the stream event.
//
// The server's rate and period are the device's: another rate is an unsupported format, another
// buffer an unaligned one. A server that stops or shuts the client out, or that changes its
// period while a stream runs, invalidates the streams (AUDCLNT_E_DEVICE_INVALIDATED); the next
// enumeration connects afresh. A client library need not say that its server went (PipeWire's
// does not): a connection that refuses a port is dropped and one new connection tried, before a
// stream trusts the server's rate and period (as its client is activated and initialised) and
// when the stream's own ports are refused, so a server that went and came back, at whatever
// settings, is played through at the next open. A stream at another rate or period than the
// server's is refused with its code and a line that gives both. Without a server an endpoint
// cannot be activated or opened: AUDCLNT_E_SERVICE_NOT_RUNNING, and a line that says so.
#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/backends.h"
#include "audio/device_stream.h"
#include "audio/losses.h"
#include "platform/clock.h"
#include "platform/run_mode.h"

namespace platform::audio {
namespace {

constexpr REFERENCE_TIME kHundredNsPerSecond = 10000000;
constexpr WORD kChannelCounts[] = {1, 2, 6, 8, 10, 12, 16};

void quiet(const char*) {}

class JackStream;

// A port registered on `client`; null when the server refused it. PipeWire's libjack takes an
// error that its server sends about another client's object that went meanwhile (a JACK client
// that just closed: its ports and node) as the answer to the request it is waiting for, so a live
// server may refuse a registration once by chance: it is asked up to three times. A client whose
// server went refuses every time, at once.
jack_port_t* registerPort(jack_client_t* client, const char* name, unsigned long flags) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (jack_port_t* port = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, flags, 0)) return port;
  return nullptr;
}

// One client of one server, shared by the streams opened through it; closed when the backend and
// every stream have let go of it.
struct JackConnection {
  jack_client_t* client = nullptr;
  std::string clientName;
  jack_nframes_t rate = 0;
  std::atomic<jack_nframes_t> period{0};
  std::atomic<bool> dead{false};
  // Streams the process callback serves; `inCycle` lets a closing stream wait for a cycle that
  // may still use it.
  std::atomic<JackStream*> capture{nullptr}, render{nullptr};
  std::atomic<int> inCycle{0};
  // Requests to the server (ports, connections) one at a time: a client's request channel does
  // not take two threads at once (the capture and render threads start their streams together).
  std::mutex requests;

  // A client whose server has gone is left as it is: libjack cannot close it without the server
  // (jack_client_close then crashes), and what it holds is small. One dropped for a failed request
  // without that word is closed: PipeWire's libjack, whose server went unsaid, answers the close
  // at once with an error (-EPIPE), and a live server takes the close as usual.
  ~JackConnection() {
    if (client && !dead.load(std::memory_order_acquire)) jack_client_close(client);
  }
  void invalidateStreams();
  // Whether the server takes a request of this client: a port registered and let go at once. A
  // client whose server went without a word refuses it (PipeWire's libjack answers every
  // question of what it holds as before, but no request).
  bool answers() {
    std::lock_guard<std::mutex> hold(requests);
    if (dead.load(std::memory_order_acquire)) return false;
    jack_port_t* port = registerPort(client, "probe", JackPortIsOutput);
    if (!port) return false;
    jack_port_unregister(client, port);
    return true;
  }
  // Takes `stream` out of `slot` (when it is there) and waits for a callback that may still use it.
  void detach(std::atomic<JackStream*>& slot, JackStream* stream) {
    slot.compare_exchange_strong(stream, nullptr, std::memory_order_seq_cst);
    while (inCycle.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
};

class JackStream final : public DeviceStream {
 public:
  JackStream(EDataFlow flow, const StreamRequest& request, std::shared_ptr<JackConnection> connection,
             JackOptions options)
      : DeviceStream(flow, request),
        connection_(std::move(connection)),
        options_(std::move(options)),
        channels_(request.format.Format.nChannels),
        bytesPerSample_(request.format.Format.wBitsPerSample / 8) {}

  ~JackStream() override {
    auto& slot = flow_ == eCapture ? connection_->capture : connection_->render;
    connection_->detach(slot, this);
    std::lock_guard<std::mutex> hold(connection_->requests);
    if (!connection_->dead.load(std::memory_order_acquire))
      for (jack_port_t* port : ports_) jack_port_unregister(connection_->client, port);
  }

  // False when the connection refused a port (its server may have gone unsaid).
  bool registerPorts() {
    std::lock_guard<std::mutex> hold(connection_->requests);
    const bool capture = flow_ == eCapture;
    for (unsigned c = 0; c < channels_; ++c) {
      std::string name = (capture ? "capture_" : "playback_") + std::to_string(c + 1);
      jack_port_t* port = registerPort(connection_->client, name.c_str(), capture ? JackPortIsInput : JackPortIsOutput);
      if (!port) return false;
      ports_.push_back(port);
    }
    buffers_.assign(channels_, nullptr);
    return true;
  }

  // Process thread: one period of `frames` frames. The device position counts the periods the
  // server ran (its frame time may stand still or jump when a cycle comes late).
  void cycle(jack_nframes_t frames) {
    if (invalidated()) return;
    if (frames != frames_) {  // the server changed its period under a running stream
      invalidate(AUDCLNT_E_RESOURCES_INVALIDATED);
      return;
    }
    for (unsigned c = 0; c < channels_; ++c)
      buffers_[c] = static_cast<jack_default_audio_sample_t*>(jack_port_get_buffer(ports_[c], frames));
    const WAVEFORMATEXTENSIBLE& f = format();
    if (flow_ == eCapture) {
      if (!running()) return;
      position_ += frames_;
      uint8_t* out = captureSlot();
      if (out) {
        for (UINT32 i = 0; i < frames_; ++i)
          for (unsigned c = 0; c < channels_; ++c)
            floatToContainer(buffers_[c][i], f, out + size_t{i} * frameBytes_ + c * bytesPerSample_);
        captureCommit(position_ - frames_, static_cast<uint64_t>(clockNowNs() / 100));
      }
      signal();
      return;
    }
    if (!running()) {
      for (unsigned c = 0; c < channels_; ++c) std::memset(buffers_[c], 0, sizeof(float) * frames);
      return;
    }
    const uint8_t* in = renderTake();
    for (UINT32 i = 0; i < frames_; ++i)
      for (unsigned c = 0; c < channels_; ++c)
        buffers_[c][i] = containerToFloat(f, in + size_t{i} * frameBytes_ + c * bytesPerSample_);
    signal();
  }

 protected:
  HRESULT startDevice() override {
    if (connection_->dead.load(std::memory_order_acquire)) {
      invalidate();
      return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    connect();
    return S_OK;
  }
  void stopDevice() override {
    std::lock_guard<std::mutex> hold(connection_->requests);
    if (connection_->dead.load(std::memory_order_acquire)) return;
    for (jack_port_t* port : ports_) jack_port_disconnect(connection_->client, port);
  }

 private:
  // The configured ports, in channel order. A port that is missing or refuses the connection is
  // said by name, and its channel left unconnected; the stream runs on. So is a channel whose
  // entry in the list is empty; the channels past the list are left unconnected unsaid.
  void connect() {
    const bool capture = flow_ == eCapture;
    std::vector<std::string> unconnected;  // what to say, once the requests are done
    {
      std::lock_guard<std::mutex> hold(connection_->requests);
      std::vector<std::string> peers = capture ? options_.captureConnect : options_.playbackConnect;
      if (capture ? options_.capturePhysical : options_.playbackPhysical) {
        peers.clear();
        const char** found = jack_get_ports(connection_->client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput));
        for (const char** p = found; p && *p; ++p) peers.push_back(*p);
        if (found) jack_free(found);
      }
      for (unsigned c = 0; c < channels_ && c < peers.size(); ++c) {
        const std::string side = std::string(capture ? "capture" : "playback") + " channel " + std::to_string(c + 1);
        if (peers[c].empty()) {
          unconnected.push_back(side + " left unconnected: the port list names none");
          continue;
        }
        const char* own = jack_port_name(ports_[c]);
        const char* peer = peers[c].c_str();
        const int result = capture ? jack_connect(connection_->client, peer, own)
                                   : jack_connect(connection_->client, own, peer);
        if (result == 0 || result == EEXIST || result == -EEXIST) continue;  // connected, or already
        const bool exists = jack_port_by_name(connection_->client, peer) != nullptr;
        unconnected.push_back(side + (exists ? " left unconnected: port \"" + peers[c] + "\" refused the connection"
                                             : " left unconnected: there is no port \"" + peers[c] + "\""));
      }
    }
    for (const std::string& line : unconnected) report(ReportLevel::Normal, "JACK %s", line.c_str());
  }

  std::shared_ptr<JackConnection> connection_;
  const JackOptions options_;
  const unsigned channels_;
  const unsigned bytesPerSample_;
  std::vector<jack_port_t*> ports_;
  std::vector<jack_default_audio_sample_t*> buffers_;  // process thread
  uint64_t position_ = 0;                                // process thread: frames after this period
};

void JackConnection::invalidateStreams() {
  for (auto* slot : {&capture, &render})
    if (JackStream* s = slot->load(std::memory_order_acquire)) s->invalidate();
}

// A callback of libjack's threads is counted in `inCycle` for as long as it may use a stream. When
// the server dies, libjack cancels its threads (asynchronously: anywhere); a thread cancelled
// inside a callback would leave the count up for ever, and every stream closing after it would
// wait for it. So a callback cannot be cancelled while it is counted; a cancel that came meanwhile
// takes effect as it leaves, once the count is down. Both calls only set the thread's own flags.
// (Not a destructor: a cancel acting inside one would unwind through a noexcept frame.)
int enterCallback(JackConnection* c) {
  int cancelState = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  c->inCycle.fetch_add(1, std::memory_order_seq_cst);
  return cancelState;
}

void leaveCallback(JackConnection* c, int cancelState) {
  c->inCycle.fetch_sub(1, std::memory_order_seq_cst);
  pthread_setcancelstate(cancelState, nullptr);
}

int processCallback(jack_nframes_t frames, void* arg) {
  auto* c = static_cast<JackConnection*>(arg);
  const int cancelState = enterCallback(c);
  if (JackStream* s = c->capture.load(std::memory_order_seq_cst)) s->cycle(frames);
  if (JackStream* s = c->render.load(std::memory_order_seq_cst)) s->cycle(frames);
  leaveCallback(c, cancelState);
  return 0;
}

// A cycle the server ran late or lost: every client's period of it is gone.
int xrunCallback(void*) {
  countLost(gDeviceXruns);
  return 0;
}

int bufferSizeCallback(jack_nframes_t frames, void* arg) {
  static_cast<JackConnection*>(arg)->period.store(frames, std::memory_order_release);
  return 0;
}

void shutdownCallback(jack_status_t, const char*, void* arg) {
  auto* c = static_cast<JackConnection*>(arg);
  const int cancelState = enterCallback(c);
  c->dead.store(true, std::memory_order_release);
  c->invalidateStreams();
  leaveCallback(c, cancelState);
}

class JackBackend;

class JackEndpoint final : public Endpoint {
 public:
  JackEndpoint(JackBackend& backend, EDataFlow flow) : backend_(backend), flow_(flow) {}
  std::wstring id() const override { return flow_ == eCapture ? L"jack:capture" : L"jack:playback"; }
  std::wstring friendlyName() const override { return flow_ == eCapture ? L"JACK Capture" : L"JACK Playback"; }
  EDataFlow flow() const override { return flow_; }
  DWORD state() const override;
  void devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const override;
  HRESULT supportsFormat(const WAVEFORMATEXTENSIBLE& format) const override;
  WAVEFORMATEXTENSIBLE mixFormat() const override;
  UINT32 alignedBufferFrames(UINT32 frames, bool* mustMatch) const override;
  HRESULT open(const StreamRequest& request, std::unique_ptr<Stream>* stream) override;
  HRESULT availability() override;
  void refresh() override;
  void sayRefusal(const WAVEFORMATEXTENSIBLE& format, UINT32 frames) override;

 private:
  // The stream on `connection`; `refused`: the connection refused its ports.
  HRESULT openOn(const std::shared_ptr<JackConnection>& connection, const StreamRequest& request,
                 std::unique_ptr<Stream>* stream, bool* refused);

  JackBackend& backend_;
  EDataFlow flow_;
};

class JackBackend final : public Backend {
 public:
  JackBackend() : capture_(std::make_shared<JackEndpoint>(*this, eCapture)),
                  render_(std::make_shared<JackEndpoint>(*this, eRender)) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
  }

  void configure(const JackOptions& options) {
    std::lock_guard<std::mutex> hold(lock_);
    bool sameServer = options.server == options_.server && options.client == options_.client;
    options_ = options;
    if (!sameServer) connection_.reset();
  }

  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) override {
    DWORD state = connect() ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT;
    std::vector<std::shared_ptr<Endpoint>> out;
    if ((state & stateMask) == 0) return out;
    if (flow == eRender || flow == eAll) out.push_back(render_);
    if (flow == eCapture || flow == eAll) out.push_back(capture_);
    return out;
  }
  std::shared_ptr<Endpoint> find(const std::wstring& id) override {
    if (id == capture_->id()) return capture_;
    if (id == render_->id()) return render_;
    return nullptr;
  }
  std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) override {
    if (!connect()) return nullptr;
    return flow == eCapture ? std::shared_ptr<Endpoint>(capture_) : render_;
  }

  // The live connection, made now when there is none (or the last one died or was dropped); null
  // without a server. A client the server would not activate is dropped and one more tried.
  std::shared_ptr<JackConnection> connect() {
    std::lock_guard<std::mutex> hold(lock_);
    if (connection_ && !connection_->dead.load(std::memory_order_acquire)) return connection_;
    connection_.reset();
    bool refused = false;
    for (int attempt = 0; attempt < 2 && !connection_; ++attempt) {
      connection_ = openClient(&refused);
      if (!refused) break;
    }
    return connection_;
  }
  // One new connection in place of `connection` (when it is still the backend's), whose server
  // refused a request: it went without a word, or failed otherwise; the new one is taken by the
  // server if it came back. Streams on the old one keep it until they close. Null without a server.
  std::shared_ptr<JackConnection> renew(const std::shared_ptr<JackConnection>& connection) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (connection_ == connection) connection_.reset();
    }
    return connect();
  }
  // The live connection, as connect() gives it, once it has taken a request: the one to trust for
  // a stream's rate and period.
  std::shared_ptr<JackConnection> answering() {
    auto c = connect();
    if (!c || c->answers()) return c;
    return renew(c);
  }
  // Says that the server runs at another rate or period than a stream asks (`frames` 0: not known
  // yet), once for the two endpoints that a start of the engine opens together.
  void sayMismatch(const JackConnection& c, DWORD rate, UINT32 frames) {
    const jack_nframes_t period = c.period.load(std::memory_order_acquire);
    if (rate == c.rate && (frames == 0 || frames == period)) return;
    char line[160];
    if (frames == 0)
      std::snprintf(line, sizeof line, "the JACK server runs %u frames a period at %u Hz; the project needs %u Hz",
                    static_cast<unsigned>(period), static_cast<unsigned>(c.rate), static_cast<unsigned>(rate));
    else
      std::snprintf(line, sizeof line, "the JACK server runs %u frames a period at %u Hz; the project needs %u at %u",
                    static_cast<unsigned>(period), static_cast<unsigned>(c.rate), static_cast<unsigned>(frames),
                    static_cast<unsigned>(rate));
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto now = std::chrono::steady_clock::now();
      if (saidMismatch_ && now - *saidMismatch_ < kNoServerSaidAgainAfter && mismatchSaid_ == line) return;
      saidMismatch_ = now;
      mismatchSaid_ = line;
    }
    report(ReportLevel::Normal, "%s", line);
  }
  // What an endpoint without a server answers; said on standard error with the server's name
  // (once for the two endpoints that a start of the engine opens together).
  HRESULT noServer() {
    std::string name;
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto now = std::chrono::steady_clock::now();
      if (saidNoServer_ && now - *saidNoServer_ < kNoServerSaidAgainAfter) return AUDCLNT_E_SERVICE_NOT_RUNNING;
      saidNoServer_ = now;
      name = options_.server;
    }
    if (name.empty())
      if (const char* fromEnvironment = std::getenv("JACK_DEFAULT_SERVER")) name = fromEnvironment;
    if (name.empty()) report(ReportLevel::Normal, "no JACK server is running");
    else report(ReportLevel::Normal, "no JACK server \"%s\" is running", name.c_str());
    return AUDCLNT_E_SERVICE_NOT_RUNNING;
  }
  // The current connection as it is (none made).
  std::shared_ptr<JackConnection> current() {
    std::lock_guard<std::mutex> hold(lock_);
    if (connection_ && connection_->dead.load(std::memory_order_acquire)) return nullptr;
    return connection_;
  }
  JackOptions options() {
    std::lock_guard<std::mutex> hold(lock_);
    return options_;
  }

 private:
  static constexpr std::chrono::seconds kNoServerSaidAgainAfter{1};

  // A new, active client; null without a server, or (`refused`) when the server would not
  // activate the client it opened. (lock_ held.)
  std::shared_ptr<JackConnection> openClient(bool* refused) {
    *refused = false;
    auto c = std::make_shared<JackConnection>();
    jack_status_t status{};
    int options = JackNoStartServer | (options_.server.empty() ? 0 : JackServerName);
    c->client = options_.server.empty()
                    ? jack_client_open(options_.client.c_str(), static_cast<jack_options_t>(options), &status)
                    : jack_client_open(options_.client.c_str(), static_cast<jack_options_t>(options), &status,
                                       options_.server.c_str());
    if (!c->client) return nullptr;
    c->clientName = jack_get_client_name(c->client);
    c->rate = jack_get_sample_rate(c->client);
    c->period.store(jack_get_buffer_size(c->client), std::memory_order_release);
    jack_set_process_callback(c->client, processCallback, c.get());
    jack_set_buffer_size_callback(c->client, bufferSizeCallback, c.get());
    jack_set_xrun_callback(c->client, xrunCallback, nullptr);
    jack_on_info_shutdown(c->client, shutdownCallback, c.get());
    if (jack_activate(c->client) != 0) {
      *refused = true;
      return nullptr;
    }
    return c;
  }

  std::mutex lock_;
  JackOptions options_;
  std::shared_ptr<JackConnection> connection_;
  std::shared_ptr<JackEndpoint> capture_, render_;
  std::optional<std::chrono::steady_clock::time_point> saidNoServer_;  // when "no JACK server" was said last
  std::optional<std::chrono::steady_clock::time_point> saidMismatch_;  // when a rate or period was said last
  std::string mismatchSaid_;                                           // and what
};

DWORD JackEndpoint::state() const {
  return backend_.connect() ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT;
}

REFERENCE_TIME periodDuration(jack_nframes_t frames, jack_nframes_t rate) {
  if (rate == 0) return 100000;
  return static_cast<REFERENCE_TIME>((uint64_t{frames} * kHundredNsPerSecond + rate - 1) / rate);
}

void JackEndpoint::devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const {
  auto c = backend_.current();
  REFERENCE_TIME d = c ? periodDuration(c->period.load(std::memory_order_acquire), c->rate) : 100000;
  *defaultPeriod = d;
  *minimumPeriod = d;
}

HRESULT JackEndpoint::supportsFormat(const WAVEFORMATEXTENSIBLE& f) const {
  auto c = backend_.current();
  if (!c) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (!IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (std::find(std::begin(kChannelCounts), std::end(kChannelCounts), f.Format.nChannels) == std::end(kChannelCounts))
    return AUDCLNT_E_UNSUPPORTED_FORMAT;
  const WORD bits = f.Format.wBitsPerSample, valid = f.Samples.wValidBitsPerSample;
  const bool container = (bits == 16 && valid == 16) || (bits == 32 && valid >= 16 && valid <= 32);
  if (!container || f.Format.nSamplesPerSec != c->rate) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  return S_OK;
}

WAVEFORMATEXTENSIBLE JackEndpoint::mixFormat() const {
  auto c = backend_.current();
  const DWORD rate = c ? c->rate : 48000;
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = 8;
  f.Format.nAvgBytesPerSec = 8 * rate;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = 24;
  f.dwChannelMask = 0x3;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

UINT32 JackEndpoint::alignedBufferFrames(UINT32 frames, bool* mustMatch) const {
  *mustMatch = true;
  auto c = backend_.current();
  return c ? c->period.load(std::memory_order_acquire) : frames;
}

HRESULT JackEndpoint::availability() { return backend_.answering() ? S_OK : backend_.noServer(); }

void JackEndpoint::refresh() { backend_.answering(); }

void JackEndpoint::sayRefusal(const WAVEFORMATEXTENSIBLE& format, UINT32 frames) {
  if (auto c = backend_.current()) backend_.sayMismatch(*c, format.Format.nSamplesPerSec, frames);
}

HRESULT JackEndpoint::open(const StreamRequest& request, std::unique_ptr<Stream>* stream) {
  if (request.mode != AUDCLNT_SHAREMODE_EXCLUSIVE || !(request.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK))
    return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
  auto c = backend_.connect();
  if (!c) return backend_.noServer();
  bool refused = false;
  HRESULT hr = openOn(c, request, stream, &refused);
  if (!refused) return hr;
  // The connection refused the ports (its server went since the stream's client was initialised):
  // once more on a new connection.
  c = backend_.renew(c);
  if (!c) return backend_.noServer();
  hr = openOn(c, request, stream, &refused);
  if (!refused) return hr;
  // A server that answers but will not take the stream's ports: not a stream already open here.
  report(ReportLevel::Normal, "the JACK server refused the %s stream's ports", flow_ == eCapture ? "capture" : "render");
  return AUDCLNT_E_DEVICE_IN_USE;
}

HRESULT JackEndpoint::openOn(const std::shared_ptr<JackConnection>& c, const StreamRequest& request,
                             std::unique_ptr<Stream>* stream, bool* refused) {
  *refused = false;
  backend_.sayMismatch(*c, request.format.Format.nSamplesPerSec, request.bufferFrames);
  if (request.format.Format.nSamplesPerSec != c->rate) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (request.bufferFrames != c->period.load(std::memory_order_acquire)) return AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
  auto& slot = flow_ == eCapture ? c->capture : c->render;
  if (slot.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_IN_USE;
  auto s = std::make_unique<JackStream>(flow_, request, c, backend_.options());
  if (!s->registerPorts()) {
    *refused = true;
    return AUDCLNT_E_DEVICE_IN_USE;
  }
  JackStream* none = nullptr;
  if (!slot.compare_exchange_strong(none, s.get())) return AUDCLNT_E_DEVICE_IN_USE;
  if (c->dead.load(std::memory_order_acquire)) s->invalidate();
  *stream = std::move(s);
  return S_OK;
}

JackBackend& theJackBackend() {
  static JackBackend* backend = new JackBackend;
  return *backend;
}

}  // namespace

Backend& jackBackend() { return theJackBackend(); }
void configureJack(const JackOptions& options) { theJackBackend().configure(options); }
JackOptions jackOptions() { return theJackBackend().options(); }

}  // namespace platform::audio
