// The virtual card's endpoint registry, failure injection and the automation calls.
#include "audio/virtual_card.h"

#include "audio/backends.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/win_kernel.h"

namespace platform {

// Keeps the virtual card's endpoints, opens streams on them and lets automation change both. A
// single card, guarded by one mutex, holds the endpoint list, the configuration new endpoints
// start with and the queued call failures; functions ending in Locked expect that mutex to be
// held. backend() has the settings file read once, and automation that configures endpoints goes
// through it first, so its changes come after the file's. Endpoints are shared pointers, so one
// taken off the list lives on for clients that still hold it.
AudioFormatSet defaultCaptureFormats() {
  return AudioFormatSet{{2, 8, 12}, {{16, 16}, {32, 24}}, {0x3, 0x63F, 0xFFFFFFFF}, {44100, 48000, 96000}, false};
}

// The order inside each list matters: mixFormat takes the first entries, so an endpoint with this
// set in front reports 8 channels, mask 0x63F and 44100 Hz.
AudioFormatSet defaultRenderFormats() {
  return AudioFormatSet{{8, 16, 10}, {{32, 24}}, {0x63F, 0xFFFF, 0xFFFFFFFF}, {44100, 48000, 96000}, false};
}

AudioFormatSet stereoRenderFormats() {
  return AudioFormatSet{{2}, {{16, 16}, {32, 24}}, {0x3}, {44100, 48000, 96000}, false};
}

VirtualEndpoint virtualEndpoint(EDataFlow flow, std::wstring id, std::wstring name) {
  VirtualEndpoint e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.flow = flow;
  // Stereo output is a set of its own because a format must match within one set: 16-bit samples
  // are thus accepted with 2 channels and mask 0x3, but not with 8 channels.
  if (flow == eCapture) e.formats = {defaultCaptureFormats()};
  else e.formats = {defaultRenderFormats(), stereoRenderFormats()};
  return e;
}

}  // namespace platform

namespace platform::audio {

namespace {

bool inList(const auto& list, auto value) { return std::find(list.begin(), list.end(), value) != list.end(); }

}  // namespace

// ---- Endpoint ----

std::wstring VirtualEndpointImpl::id() const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  return desc.id;
}

std::wstring VirtualEndpointImpl::friendlyName() const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  return desc.name;
}

EDataFlow VirtualEndpointImpl::flow() const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  return desc.flow;
}

DWORD VirtualEndpointImpl::state() const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  // A client may still hold an endpoint that has left the list; the flag overrides whatever state
  // its description last had.
  return removed ? DEVICE_STATE_NOTPRESENT : desc.state;
}

void VirtualEndpointImpl::devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  *defaultPeriod = desc.defaultPeriod;
  *minimumPeriod = desc.minimumPeriod;
}

// Looks for one set that accepts the sample type, channel count, mask, rate and container
// together; values from different sets are not combined. Container and valid bits are compared as
// a pair, so 24 valid bits in 32 does not imply 32 in 32.
HRESULT VirtualEndpointImpl::supportsFormat(const WAVEFORMATEXTENSIBLE& f) const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  bool isFloat = IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  bool isPcm = IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
  if (!isFloat && !isPcm) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  for (const AudioFormatSet& set : desc.formats) {
    if (set.floatSamples != isFloat) continue;
    if (!inList(set.channels, f.Format.nChannels)) continue;
    if (!inList(set.channelMasks, f.dwChannelMask)) continue;
    if (!inList(set.rates, f.Format.nSamplesPerSec)) continue;
    for (const auto& c : set.containers)
      if (c.bits == f.Format.wBitsPerSample && c.validBits == f.Samples.wValidBitsPerSample) return S_OK;
  }
  return AUDCLNT_E_UNSUPPORTED_FORMAT;
}

// Builds a 32-bit float format from the first entries of the first set, falling back to 2
// channels, 48000 Hz and mask 0x3 for whatever is empty. For the default capture set that is 2
// channels at 44100 Hz: 8 bytes a frame, 352800 bytes a second.
WAVEFORMATEXTENSIBLE VirtualEndpointImpl::mixFormat() const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  WORD channels = 2;
  DWORD rate = 48000, mask = 0x3;
  if (!desc.formats.empty()) {
    const AudioFormatSet& s = desc.formats.front();
    if (!s.channels.empty()) channels = s.channels.front();
    if (!s.rates.empty()) rate = s.rates.front();
    if (!s.channelMasks.empty()) mask = s.channelMasks.front();
  }
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = static_cast<WORD>(channels * 4);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * rate;
  // The bytes that WAVEFORMATEXTENSIBLE adds after the plain WAVEFORMATEX: 40 - 18.
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = mask;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  return f;
}

UINT32 VirtualEndpointImpl::alignedBufferFrames(UINT32 frames, bool* mustMatch) const {
  std::lock_guard<std::mutex> hold(card_.mutex);
  // An alignment of 0 or 1 both mean none, which also keeps the division below from dividing by
  // zero. With 128, a request for 441 frames rounds up to 512.
  UINT32 a = desc.bufferAlignment > 1 ? desc.bufferAlignment : 1;
  *mustMatch = desc.refuseUnalignedBuffer;
  return (frames + a - 1) / a * a;
}

// Makes the tap on first use and returns the same one from then on, so a later change of formats
// does not resize it. It is as wide as the largest channel count in the sets, or 32 when they name
// none.
std::shared_ptr<LoopbackTap> VirtualEndpointImpl::tapLocked() {
  if (!tap) {
    unsigned channels = 0;
    for (const AudioFormatSet& s : desc.formats)
      for (WORD c : s.channels) channels = std::max<unsigned>(channels, c);
    if (channels == 0) channels = 32;
    tap = std::make_shared<LoopbackTap>(channels, uint64_t{1} << 17);
  }
  return tap;
}

HRESULT VirtualEndpointImpl::open(const StreamRequest& request, std::unique_ptr<Stream>* stream) {
  std::lock_guard<std::mutex> hold(card_.mutex);
  if (removed || desc.state != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
  // An exclusive stream shuts out both modes, while an exclusive request is refused as soon as one
  // stream is open. Shared streams can therefore pile up, but never beside an exclusive one.
  if (exclusiveOwner) return AUDCLNT_E_DEVICE_IN_USE;
  if (request.mode == AUDCLNT_SHAREMODE_EXCLUSIVE && !streams.empty()) return AUDCLNT_E_DEVICE_IN_USE;
  auto s = std::make_unique<VirtualStream>(card_, shared_from_this(), request, config);
  // The endpoint keeps plain pointers and the caller gets the ownership. They must be taken before
  // the move further down, which leaves s null.
  streams.push_back(s.get());
  if (request.mode == AUDCLNT_SHAREMODE_EXCLUSIVE) exclusiveOwner = s.get();
  latest = s.get();
  *stream = std::move(s);
  return S_OK;
}

// ---- Card ----

VirtualCard::VirtualCard() {
  std::lock_guard<std::mutex> hold(mutex);
  resetLocked(false);
}

VirtualCard& card() {
  // Never deleted, so the card is still there for threads and static destructors that run while
  // the process exits.
  static VirtualCard* theCard = new VirtualCard;
  return *theCard;
}

void loadSettingsAtStart();  // settings.cpp
Backend& listedBackendsForEnumerator();  // backends.cpp

Backend& backend() {
  VirtualCard& c = card();
  bool load = false;
  {
    std::lock_guard<std::mutex> hold(c.mutex);
    // The flag is raised before loading and the lock let go, because loading calls automation
    // functions that come back through backend(): they would otherwise start a second load or
    // deadlock on the mutex.
    if (!c.settingsDone) c.settingsDone = load = true;
  }
  if (load) loadSettingsAtStart();
  return listedBackendsForEnumerator();
}

void VirtualCard::resetLocked(bool forTests) {
  for (auto& e : list) {
    // An endpoint with a stream open is dropped from the list without being marked removed; only
    // idle ones get the mark.
    if (e->exclusiveOwner || !e->streams.empty()) continue;
    e->removed = true;
  }
  list.clear();
  newEndpointConfig = StreamConfig{};
  // Has to be set before the two endpoints are made, as each starts from a copy of this
  // configuration.
  newEndpointConfig.sink.memory = forTests;
  auto capture = std::make_shared<VirtualEndpointImpl>(*this, virtualEndpoint(eCapture, kVirtualCaptureId, L"Virtual Capture"));
  auto render = std::make_shared<VirtualEndpointImpl>(*this, virtualEndpoint(eRender, kVirtualRenderId, L"Virtual Output"));
  capture->config = newEndpointConfig;
  render->config = newEndpointConfig;
  list = {capture, render};
  defaultCapture.clear();
  defaultRender.clear();
  failures.clear();
  // Mirrors whether failures is empty and must change together with it, since injectedFailure
  // trusts this flag before it takes the lock.
  anyFailure.store(false, std::memory_order_release);
}

std::shared_ptr<VirtualEndpointImpl> VirtualCard::findLocked(const std::wstring& id) {
  for (auto& e : list)
    if (e->desc.id == id) return e;
  return nullptr;
}

std::vector<std::shared_ptr<Endpoint>> VirtualCard::endpoints(EDataFlow flow, DWORD stateMask) {
  std::lock_guard<std::mutex> hold(mutex);
  std::vector<std::shared_ptr<Endpoint>> out;
  // With eAll the render endpoints come before the capture ones, each group in list order. A state
  // mask of 0 matches nothing.
  for (EDataFlow f : {eRender, eCapture}) {
    if (flow != eAll && flow != f) continue;
    for (auto& e : list)
      if (e->desc.flow == f && (e->desc.state & stateMask) != 0) out.push_back(e);
  }
  return out;
}

std::shared_ptr<Endpoint> VirtualCard::find(const std::wstring& id) {
  std::lock_guard<std::mutex> hold(mutex);
  return findLocked(id);
}

std::shared_ptr<Endpoint> VirtualCard::defaultEndpoint(EDataFlow flow) {
  std::lock_guard<std::mutex> hold(mutex);
  const std::wstring& chosen = flow == eCapture ? defaultCapture : defaultRender;
  // The chosen id counts only while it names an active endpoint of this flow; otherwise the first
  // active one in the list stands in. List order thus decides the default when no usable choice
  // was made.
  if (!chosen.empty()) {
    auto e = findLocked(chosen);
    if (e && e->desc.flow == flow && e->desc.state == DEVICE_STATE_ACTIVE) return e;
  }
  for (auto& e : list)
    if (e->desc.flow == flow && e->desc.state == DEVICE_STATE_ACTIVE) return e;
  return nullptr;
}

HRESULT VirtualCard::injectedFailure(AudioCall call, const std::wstring& endpointId) {
  // Lets calls pass without the mutex while nothing is injected.
  if (!anyFailure.load(std::memory_order_acquire)) return S_OK;
  HRESULT result = S_OK;
  int delayMs = 0;
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (auto it = failures.begin(); it != failures.end(); ++it) {
      // The first matching rule in order of injection wins, and one call uses at most one rule. A
      // rule without an endpoint id matches every endpoint.
      if (it->call != call || (!it->endpointId.empty() && it->endpointId != endpointId)) continue;
      result = it->result;
      delayMs = it->delayMs;
      // A positive count runs down and the rule goes at zero: with 2, two calls are hit and the
      // third passes. A negative count is never used up. Erasing ends the use of the iterator, so
      // result and delay are copied out beforehand.
      if (it->times > 0 && --it->times == 0) failures.erase(it);
      anyFailure.store(!failures.empty(), std::memory_order_release);
      break;
    }
  }
  // On the platform clock (a virtual one moves only when the test moves it), outside the lock:
  // other calls go on meanwhile.
  if (delayMs > 0) {
    slowCallsWaiting.fetch_add(1, std::memory_order_acq_rel);
    // Widened before multiplying: 3000 ms is 3000000000 ns, too large for a 32-bit int.
    const int64_t until = clockNowNs() + int64_t{delayMs} * 1000000;
    while (clockNowNs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slowCallsWaiting.fetch_sub(1, std::memory_order_acq_rel);
  }
  return result;
}

void VirtualCard::ensurePlatformClockListener() {
  // Zero stands for not registered, so repeated calls add a single listener.
  if (clockListener_ != 0) return;
  clockListener_ = addClockListener([this] { onPlatformClock(); });
}

void VirtualCard::onPlatformClock() {
  // Read once, so the loop has a fixed end: ticks falling due while it runs are left for the next
  // call.
  int64_t now = clockNowNs();
  std::lock_guard<std::mutex> hold(mutex);
  // Every tick due by now, in time order; at the same instant render streams go first, so a
  // loopback hears the period played at that instant.
  for (;;) {
    // The search starts afresh after each tick, because a tick moves its stream's due time. A
    // render and a capture stream both two periods of 10 ms behind thus run render 10, capture 10,
    // render 20, capture 20, rather than one stream catching up alone.
    VirtualStream* next = nullptr;
    int64_t nextDue = 0;
    for (auto& e : list)
      for (VirtualStream* s : e->streams) {
        if (s->clockMode() != AudioClockMode::PlatformClock || !s->started()) continue;
        int64_t due = s->nextDueNs();
        if (due > now) continue;
        bool earlier = !next || due < nextDue || (due == nextDue && s->flow() == eRender && next->flow() != eRender);
        if (earlier) {
          next = s;
          nextDue = due;
        }
      }
    if (!next) return;
    next->platformTick();
  }
}

// A value of 1 is read as a packet call being held, and releaseHeldPacketCall turns it into 2.
std::atomic<int> gPacketCallHold{0};

}  // namespace platform::audio

// ---- Automation ----

namespace platform {

using audio::card;
using audio::VirtualCard;
using audio::VirtualEndpointImpl;

namespace {

// The card with the settings file question settled: automation replaces what the file would say.
VirtualCard& configuredCard() {
  // Called for its side effect, and before the caller locks the card: backend() takes the same
  // mutex, which is not recursive.
  audio::backend();
  return card();
}

// Runs f with the card's mutex held, so f must not call anything that locks it again. An unknown
// id is passed over silently; callers that must report it set a flag inside f.
template <typename F>
void withEndpoint(const std::wstring& id, F f) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  if (auto e = c.findLocked(id)) f(*e);
}

void invalidateStreamsLocked(VirtualEndpointImpl& e) {
  for (audio::VirtualStream* s : e.streams) s->invalidate();
}

}  // namespace

// Makes the given list the whole card. An id already present keeps its object, with its streams
// and configuration, and only its description changes; an id left out is marked removed and its
// streams are invalidated. The given order becomes the list order, on which the default endpoint
// can depend.
void setAudioEndpoints(std::vector<VirtualEndpoint> endpoints) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  std::vector<std::shared_ptr<VirtualEndpointImpl>> next;
  for (auto& d : endpoints) {
    auto e = c.findLocked(d.id);
    if (e) {
      e->desc = std::move(d);
    } else {
      e = std::make_shared<VirtualEndpointImpl>(c, std::move(d));
      e->config = c.newEndpointConfig;
    }
    next.push_back(e);
  }
  for (auto& old : c.list) {
    if (std::find(next.begin(), next.end(), old) != next.end()) continue;
    old->removed = true;
    invalidateStreamsLocked(*old);
  }
  // Replaced last, since the lookups and the sweep above still need the old list.
  c.list = std::move(next);
}

void addAudioEndpoint(VirtualEndpoint endpoint) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  // A known id has its description replaced and keeps its place, streams and configuration; a new
  // one goes to the end, behind the existing candidates for default.
  if (auto e = c.findLocked(endpoint.id)) {
    e->desc = std::move(endpoint);
    return;
  }
  auto e = std::make_shared<VirtualEndpointImpl>(c, std::move(endpoint));
  e->config = c.newEndpointConfig;
  c.list.push_back(std::move(e));
}

bool removeAudioEndpoint(const std::wstring& id) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  auto e = c.findLocked(id);
  if (!e) return false;
  e->removed = true;
  invalidateStreamsLocked(*e);
  c.list.erase(std::find(c.list.begin(), c.list.end(), e));
  return true;
}

bool setAudioEndpointState(const std::wstring& id, DWORD state) {
  bool found = false;
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    found = true;
    e.desc.state = state;
    // Leaving the active state invalidates the open streams; setting active again changes only the
    // description.
    if (state != DEVICE_STATE_ACTIVE) invalidateStreamsLocked(e);
  });
  return found;
}

std::vector<VirtualEndpoint> audioEndpoints() {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  std::vector<VirtualEndpoint> out;
  for (auto& e : c.list) out.push_back(e->desc);
  return out;
}

// The id is stored unchecked: one that is unknown or inactive makes defaultEndpoint fall back to
// the first active endpoint.
void setDefaultAudioEndpoint(EDataFlow flow, const std::wstring& id) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  (flow == eCapture ? c.defaultCapture : c.defaultRender) = id;
}

// Without an id the clock goes to the present endpoints and to those added later, overwriting
// clocks set singly. Set the general clock first and the exceptions after it, as loadAudioSettings
// does for rate_scale.
void setAudioClock(const std::wstring& id, AudioClock clock) {
  if (!id.empty()) {
    withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.clock = clock; });
    return;
  }
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  c.newEndpointConfig.clock = clock;
  for (auto& e : c.list) e->config.clock = clock;
}

// Goes round the endpoint's manual streams count times and returns the ticks that took place: two
// streams that both tick on each of 3 rounds give 6.
int tickAudioEndpoint(const std::wstring& id, int count) {
  int done = 0;
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    for (int i = 0; i < count; ++i)
      for (audio::VirtualStream* s : e.streams)
        if (s->clockMode() == AudioClockMode::Manual && s->tick()) ++done;
  });
  return done;
}

int tickAllAudio() {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  int done = 0;
  // Render endpoints tick first, so a loopback capture hears the period played in the same round.
  for (EDataFlow flow : {eRender, eCapture})
    for (auto& e : c.list)
      if (e->desc.flow == flow)
        for (audio::VirtualStream* s : e->streams)
          if (s->clockMode() == AudioClockMode::Manual && s->tick()) ++done;
  return done;
}

void setCaptureSignal(const std::wstring& id, unsigned channel, AudioSignal signal) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    // Setting channel 3 on an empty list makes four sources, the ones before it left at their
    // defaults.
    if (e.config.sources.size() <= channel) e.config.sources.resize(channel + 1);
    e.config.sources[channel] = audio::CaptureSource{};
    e.config.sources[channel].kind = audio::CaptureSource::Kind::Signal;
    e.config.sources[channel].signal = std::move(signal);
  });
}

bool setCaptureWav(const std::wstring& id, const std::string& path, bool loop) {
  // The file is read before the card is locked, so slow disk access does not hold up other calls.
  auto wav = audio::readWavFile(path, nullptr);
  if (!wav) return false;
  wav->loop = loop;
  bool found = false;
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    found = true;
    e.config.wav = wav;
    // Replaces the whole list, so a 2-channel file also drops signals or loopbacks set on higher
    // channels.
    e.config.sources.assign(wav->channels, audio::CaptureSource{});
    for (auto& s : e.config.sources) s.kind = audio::CaptureSource::Kind::Wav;
  });
  return found;
}

void setCaptureLoopback(const std::wstring& id, unsigned channel, LoopbackPath path) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  auto e = c.findLocked(id);
  if (!e) return;
  // Two endpoints are needed under one lock, hence no withEndpoint here. The render endpoint's tap
  // is made now; if that endpoint is unknown, the path is stored all the same.
  if (auto source = c.findLocked(path.renderId)) source->tapLocked();
  if (e->config.sources.size() <= channel) e->config.sources.resize(channel + 1);
  e->config.sources[channel] = audio::CaptureSource{};
  e->config.sources[channel].kind = audio::CaptureSource::Kind::Loopback;
  e->config.sources[channel].loopback = std::move(path);
}

void clearCaptureSources(const std::wstring& id) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    e.config.sources.clear();
    e.config.wav.reset();
  });
}

void setRenderSink(const std::wstring& id, RenderSink sink) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.sink = std::move(sink); });
}

uint64_t RenderRecord::frames() const {
  // A record without a format has block size 0 and counts as empty instead of dividing by zero.
  return format.Format.nBlockAlign ? bytes.size() / format.Format.nBlockAlign : 0;
}

// The position is not checked: frame must be below frames() and channel below the channel count.
// In 16-bit stereo, frame 10 of channel 1 starts at byte 10 * 4 + 1 * 2 = 42.
int32_t RenderRecord::sample(uint64_t frame, unsigned channel) const {
  size_t bytesPerSample = format.Format.wBitsPerSample / 8;
  return audio::containerValue(format, bytes.data() + frame * format.Format.nBlockAlign + channel * bytesPerSample);
}

double RenderRecord::value(uint64_t frame, unsigned channel) const {
  size_t bytesPerSample = format.Format.wBitsPerSample / 8;
  return audio::decodeSample(format, bytes.data() + frame * format.Format.nBlockAlign + channel * bytesPerSample);
}

RenderRecord renderRecord(const std::wstring& id) {
  std::shared_ptr<audio::RecordData> data;
  // Only the shared pointer is taken under the lock; it keeps the data alive while the long copy
  // runs without blocking the card.
  withEndpoint(id, [&](VirtualEndpointImpl& e) { data = e.record; });
  RenderRecord out;
  if (!data) return out;
  // Loaded once and ahead of the copies, so periods and bytes cover the same span: 3 periods of
  // 480 frames at 8 bytes are 11520 bytes. The counters loaded afterwards may already be further
  // on.
  uint64_t kept = data->kept.load(std::memory_order_acquire);
  out.format = data->format;
  out.bufferFrames = data->bufferFrames;
  out.periods.assign(data->periods.get(), data->periods.get() + kept);
  size_t bytes = kept * data->bufferFrames * data->frameBytes;
  out.bytes.assign(data->bytes.get(), data->bytes.get() + bytes);
  out.ticks = data->ticks.load(std::memory_order_acquire);
  out.underruns = data->underruns.load(std::memory_order_acquire);
  out.framesNotKept = data->notKept.load(std::memory_order_acquire);
  return out;
}

AudioStreamStatus audioStreamStatus(const std::wstring& id) {
  AudioStreamStatus status;
  withEndpoint(id, [&](VirtualEndpointImpl& e) {
    if (e.latest) status = e.latest->status();
  });
  return status;
}

bool waitForAudioStream(const std::wstring& id, bool started, int realTimeoutMs) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    AudioStreamStatus s = audioStreamStatus(id);
    // Waiting for not started means waiting until the stream is closed, not merely stopped. The
    // check precedes the time limit, so a timeout of 0 still looks once.
    if (started ? (s.open && s.started) : !s.open) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void failAudioCall(AudioCall call, HRESULT result, const std::wstring& endpointId, int times) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  if (times == 0) return;
  // Appended behind earlier rules, so an older rule matching the same call is used first.
  c.failures.push_back({call, result, endpointId, times});
  c.anyFailure.store(true, std::memory_order_release);
}

void slowAudioCall(AudioCall call, int ms, const std::wstring& endpointId) {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  // A rule for one call with S_OK as its result: the call is held up for ms and then does its
  // normal work.
  c.failures.push_back({call, S_OK, endpointId, 1, ms});
  c.anyFailure.store(true, std::memory_order_release);
}

bool slowAudioCallWaiting() { return configuredCard().slowCallsWaiting.load(std::memory_order_acquire) > 0; }

void clearAudioCallFailures() {
  VirtualCard& c = configuredCard();
  std::lock_guard<std::mutex> hold(c.mutex);
  // A call already waiting has copied its delay and sleeps it out.
  c.failures.clear();
  c.anyFailure.store(false, std::memory_order_release);
}

void failPacketCall(const std::wstring& id, PacketCall call, uint64_t afterTicks, HRESULT result) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.packetFaults.push_back({call, afterTicks, result}); });
}

void holdPacketCall(const std::wstring& id, PacketCall call, uint64_t afterTicks) {
  // Shares the list of failPacketCall; the final true marks a hold, and S_OK fills the place of
  // the failure code.
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.packetFaults.push_back({call, afterTicks, S_OK, true}); });
}

bool packetCallHeld() { return audio::gPacketCallHold.load(std::memory_order_acquire) == 1; }

void releaseHeldPacketCall() {
  int held = 1;
  // Changes 1 only, so a release while nothing is held is not remembered for a later hold.
  audio::gPacketCallHold.compare_exchange_strong(held, 2, std::memory_order_acq_rel);
}

void invalidateAudioAtTick(const std::wstring& id, uint64_t tick) {
  // A single value that a later call overwrites, unlike packet faults and marks, which add up.
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.invalidateAt = tick; });
}

void stopAudioTicksAfter(const std::wstring& id, uint64_t ticks) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.stopAfter = ticks; });
}

void injectCapturePacket(const std::wstring& id, uint64_t tick, DWORD flags, bool empty) {
  withEndpoint(id, [&](VirtualEndpointImpl& e) { e.config.marks.push_back({tick, flags, empty}); });
}

void resetAudioAutomation() {
  // Comes first, so that a held packet call is let go before the endpoints are replaced.
  releaseHeldPacketCall();
  {
    VirtualCard& c = card();
    std::lock_guard<std::mutex> hold(c.mutex);
    // Uses card() and sets the flag itself, so the settings file is not read from here on and a
    // test starts from the same state on any machine.
    c.settingsDone = true;
    c.resetLocked(true);
  }
  audio::BackendChoice virtualOnly;
  virtualOnly.listed = {"virtual"};
  audio::chooseBackends(virtualOnly);
}

}  // namespace platform
