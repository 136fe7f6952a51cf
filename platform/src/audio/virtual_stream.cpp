// A stream of the virtual card: the capture packet ring, the render buffer, the period clock.
//
// Capture: each tick produces one packet of bufferFrames frames into a ring of packets (the
// clock is the producer, the client's GetBuffer/ReleaseBuffer the consumer). Render: the client
// writes into a ring (two buffers for exclusive event-driven streams, one otherwise); each tick
// plays one period from it (what is missing is an underrun and plays as silence). Both hand-overs are single-producer single-consumer counters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/losses.h"
#include "audio/virtual_card.h"
#include "kernel/kernel_objects.h"
#include "platform/clock.h"
#include "platform/win_kernel.h"

namespace platform::audio {

// The capacity must be a power of two, because at() and tickRender() find a slot by masking with
// capacity - 1: with 8 frames, frame 10 lands in slot 2.
LoopbackTap::LoopbackTap(unsigned ch, uint64_t capacityFrames)
    : channels(ch), capacity(capacityFrames), data(new std::atomic<float>[ch * capacityFrames]) {
  for (uint64_t i = 0; i < ch * capacityFrames; ++i) data[i].store(0.0f, std::memory_order_relaxed);
}

// The card mutex matters here because the constructor looks up other endpoints and replaces this
// endpoint's record. The rings and period buffers are sized once, so ticks and packet calls copy
// into memory that already exists.
VirtualStream::VirtualStream(VirtualCard& card, std::shared_ptr<VirtualEndpointImpl> endpoint,
                             const StreamRequest& request, StreamConfig config)
    : card_(card),
      endpoint_(std::move(endpoint)),
      request_(request),
      config_(std::move(config)),
      flow_(endpoint_->desc.flow),
      frameBytes_(request.format.Format.nBlockAlign),
      frames_(request.bufferFrames),
      channels_(request.format.Format.nChannels) {
  // Card mutex held (VirtualEndpointImpl::open).
  size_t bufferBytes = size_t{frames_} * frameBytes_;
  faultCount_ = config_.packetFaults.size();
  // ArmedFault holds an atomic and so cannot be copied or moved, which rules out a growing vector.
  // With no faults one unused element is made, and packetFault() returns before it looks at it.
  faults_.reset(new ArmedFault[faultCount_ ? faultCount_ : 1]);
  for (size_t i = 0; i < faultCount_; ++i) faults_[i].fault = config_.packetFaults[i];

  if (flow_ == eCapture) {
    // At least one packet, since slots are found with a modulo by this count.
    ringPackets_ = std::max(1u, endpoint_->desc.capturePackets);
    ring_.reset(new uint8_t[ringPackets_ * bufferBytes]);
    meta_.reset(new PacketMeta[ringPackets_]);
    // One entry per channel whatever its source, so fillCapture() can index by channel. An entry
    // whose tap stays null is passed over by start() and loopbacksReady().
    loopbacks_.resize(channels_);
    for (unsigned c = 0; c < channels_ && c < config_.sources.size(); ++c) {
      const CaptureSource& s = config_.sources[c];
      if (s.kind != CaptureSource::Kind::Loopback) continue;
      if (auto source = card_.findLocked(s.loopback.renderId)) {
        loopbacks_[c].tap = source->tapLocked();
        // A zero seed becomes 1, because the xorshift steps in uniformNoise() would keep a zero
        // state at zero for good.
        loopbacks_[c].rng = s.loopback.seed ? s.loopback.seed : 1;
        loopbacks_[c].sectionState.assign(s.loopback.sections.size(), {0.0, 0.0, 0.0, 0.0});
      }
    }
    wav_ = config_.wav;
  } else {
    // Exclusive event-driven streams have two halves: one plays while the client fills the other.
    bool pingPong = request.mode == AUDCLNT_SHAREMODE_EXCLUSIVE && (request.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
    ringFrames_ = pingPong ? 2 * frames_ : frames_;
    renderRing_.reset(new uint8_t[size_t{ringFrames_} * frameBytes_]);
    staging_.reset(new uint8_t[bufferBytes]);
    period_.reset(new uint8_t[bufferBytes]);
    tapFrame_.reset(new float[channels_]);
    // Read once, here. If the endpoint has no tap at this moment, the stream feeds none for its
    // whole life.
    tap_ = endpoint_->tap;
    record_ = std::make_shared<RecordData>();
    record_->format = request.format;
    record_->bufferFrames = frames_;
    record_->frameBytes = frameBytes_;
    if (config_.sink.memory) {
      // Rounds up to whole periods: 1000 frames asked for with a 480-frame buffer give (1000 +
      // 479) / 480 = 3 periods, so at least the requested length is kept.
      record_->capacityPeriods = (config_.sink.memoryFrames + frames_ - 1) / frames_;
      record_->bytes.reset(new uint8_t[record_->capacityPeriods * bufferBytes]);
      record_->periods.reset(new RenderedPeriod[record_->capacityPeriods]);
    }
    // Ownership is shared with the endpoint, so what was played can still be read after the stream
    // is gone, until another render stream replaces the record.
    endpoint_->record = record_;
    if (!config_.sink.wavPath.empty()) recorder_ = WavRecorder::open(config_.sink.wavPath, request.format);
  }
}

// Order matters. The stream first leaves the endpoint's list under the mutex, so code walking that
// list cannot reach it any more. Then the clock thread is joined, and only after that are the taps
// and the recorder, which a tick uses, let go.
VirtualStream::~VirtualStream() {
  {
    std::lock_guard<std::mutex> hold(card_.mutex);
    auto& list = endpoint_->streams;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (endpoint_->exclusiveOwner == this) endpoint_->exclusiveOwner = nullptr;
    if (endpoint_->latest == this) endpoint_->latest = nullptr;
  }
  started_.store(false, std::memory_order_release);
  stopClockThread();
  releaseTaps();
  if (tap_) {
    const void* me = this;
    // The compare-exchange succeeds only if this stream is the tap's writer. Another render stream
    // that feeds the tap is not switched off by this one's end.
    if (tap_->writer.compare_exchange_strong(me, nullptr)) tap_->active.store(false, std::memory_order_release);
  }
  recorder_.reset();
}

// Length of one period in nanoseconds: 480 frames at 48000 Hz are 10,000,000, and a rateScale of 2
// halves that to 5,000,000. A zero or negative scale counts as 1.
int64_t VirtualStream::periodNs() const {
  double scale = config_.clock.rateScale > 0 ? config_.clock.rateScale : 1.0;
  return static_cast<int64_t>(std::llround(1e9 * frames_ / request_.format.Format.nSamplesPerSec / scale));
}

void VirtualStream::signal() {
  HANDLE event = event_.load(std::memory_order_acquire);
  if (event) SetEvent(event);
}

// Finds the first armed fault for this call whose tick count has been reached. The callers carry
// on when they get S_OK, so a fault with that result is used up without any visible effect.
HRESULT VirtualStream::packetFault(PacketCall call) {
  if (faultCount_ == 0) return S_OK;
  uint64_t ticks = ticks_.load(std::memory_order_acquire);
  for (size_t i = 0; i < faultCount_; ++i) {
    ArmedFault& f = faults_[i];
    if (f.fault.call != call || ticks < f.fault.afterTicks) continue;
    // The exchange claims the fault, so it fires once. A spent one is skipped, which lets several
    // entries for the same call fire one after another.
    if (!f.armed.exchange(false, std::memory_order_acq_rel)) continue;
    if (!f.fault.hold) return f.fault.result;
    // The hold flag is one global for all streams. The client's thread polls it here until it
    // leaves 1, then sets it back to 0 and makes the call normally.
    gPacketCallHold.store(1, std::memory_order_release);
    while (gPacketCallHold.load(std::memory_order_acquire) == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    gPacketCallHold.store(0, std::memory_order_release);
    return S_OK;
  }
  return S_OK;
}

HRESULT VirtualStream::setEventHandle(HANDLE event) {
  if ((request_.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) == 0) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  event_.store(event, std::memory_order_release);
  return S_OK;
}

HRESULT VirtualStream::start() {
  std::lock_guard<std::mutex> hold(card_.mutex);
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (started_.load(std::memory_order_acquire)) return AUDCLNT_E_NOT_STOPPED;
  if ((request_.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) && !hasEventHandle()) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
  // Base of the platform-clock schedule: nextDueNs() counts periods from here, so both values must
  // be renewed at each start.
  startNs_ = clockNowNs();
  platformTicks_ = 0;
  if (flow_ == eCapture) {
    for (LoopbackState& l : loopbacks_) {
      if (!l.tap) continue;
      l.synced = false;
      // If the render is already playing, listening begins at the frame it has reached now, not at
      // older frames in the tap. Otherwise the entry stays unsynced and fillCapture() takes the
      // render up once it has played something.
      if (l.tap->active.load(std::memory_order_acquire)) {
        l.epochSeen = l.tap->epoch.load(std::memory_order_acquire);
        l.cursor = l.tap->written.load(std::memory_order_acquire);
        l.synced = true;
      }
    }
  } else if (tap_) {
    const void* none = nullptr;
    // A tap has one writer at a time. A second render stream started meanwhile plays normally but
    // does not feed the tap.
    if (tap_->writer.compare_exchange_strong(none, this)) {
      // The epoch is raised last. A capture stream reads the epoch first, so one that sees the new
      // value also sees the new streamStart and the active flag.
      tap_->streamStart.store(tap_->written.load(std::memory_order_relaxed), std::memory_order_release);
      tap_->active.store(true, std::memory_order_release);
      tap_->epoch.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  // Must come before the clock starts, because tick() returns without doing anything while this is
  // false.
  started_.store(true, std::memory_order_release);
  // Two modes run a thread of the stream's own. The other two are driven from outside, through
  // platformTick() or tick().
  switch (config_.clock.mode) {
    case AudioClockMode::RealTime:
    case AudioClockMode::FreeRunning:
      startClockThread();
      break;
    case AudioClockMode::PlatformClock:
      card_.ensurePlatformClockListener();
      break;
    case AudioClockMode::Manual:
      break;
  }
  return S_OK;
}

HRESULT VirtualStream::stop() {
  // The exchange lets one caller do the stopping, and a stream that is not running answers
  // S_FALSE. Any tick that begins after this returns at once.
  if (!started_.exchange(false, std::memory_order_acq_rel)) return S_FALSE;
  // Joined before the card mutex is taken, so waiting for the thread does not block other users of
  // the card.
  stopClockThread();
  std::lock_guard<std::mutex> hold(card_.mutex);  // waits for a manual tick in progress
  releaseTaps();
  if (tap_) {
    const void* me = this;
    if (tap_->writer.compare_exchange_strong(me, nullptr)) tap_->active.store(false, std::memory_order_release);
  }
  return S_OK;
}

HRESULT VirtualStream::reset() {
  std::lock_guard<std::mutex> hold(card_.mutex);
  if (started_.load(std::memory_order_acquire)) return AUDCLNT_E_NOT_STOPPED;
  // A held capture buffer points into the ring, and a held render buffer will be added to the
  // written count on release, so the counters may not be moved under either.
  if (clientHolds_ || clientHoldsRender_) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
  if (flow_ == eCapture) {
    // Queued packets are dropped by moving the consumer up to the producer: produced 7 and
    // consumed 4 become 7 and 7. The counters never go back, so the slot order stays valid.
    consumed_.store(produced_.load(std::memory_order_acquire), std::memory_order_release);
    position_ = 0;
    discontinuity_ = false;
  } else {
    played_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    pendingFlags_.store(0, std::memory_order_relaxed);
  }
  // Only the device position restarts. ticks_ goes on counting, so packet marks, faults, stopAfter
  // and invalidateAt are measured over all runs of the stream.
  deviceFrames_.store(0, std::memory_order_release);
  return S_OK;
}

HRESULT VirtualStream::padding(UINT32* frames) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (flow_ == eCapture) {
    // Counted in whole packets: two waiting packets of 480 frames give 960. A packet the client
    // holds still counts until it is released.
    uint64_t packets = produced_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire);
    *frames = static_cast<UINT32>(packets * frames_);
  } else {
    *frames = static_cast<UINT32>(written_.load(std::memory_order_acquire) - played_.load(std::memory_order_acquire));
  }
  return S_OK;
}

// ---- Capture client side ----

HRESULT VirtualStream::captureGetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position, UINT64* qpc) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (HRESULT hr = packetFault(PacketCall::GetBuffer); hr != S_OK) return hr;
  if (clientHolds_) return AUDCLNT_E_OUT_OF_ORDER;
  uint64_t c = consumed_.load(std::memory_order_relaxed);
  // The acquire load pairs with the release store in tickCapture(), so the packet's bytes and
  // metadata are complete once its count is seen.
  if (c == produced_.load(std::memory_order_acquire)) {
    *data = nullptr;
    *frames = 0;
    *flags = 0;
    // This is a success code, yet nothing is held and no release is due. The position and time
    // outputs are left untouched.
    return AUDCLNT_S_BUFFER_EMPTY;
  }
  // The counters grow without wrapping to the ring size; with 4 packets, number 6 is in slot 2.
  size_t slot = c % ringPackets_;
  const PacketMeta& m = meta_[slot];
  *data = ring_.get() + slot * size_t{frames_} * frameBytes_;
  *frames = m.frames;
  *flags = m.flags;
  if (position) *position = m.position;
  if (qpc) *qpc = m.qpc;
  // The client reads straight from the ring. consumed_ does not move until the release, so the
  // clock cannot reuse this slot and reports an overrun instead.
  clientHolds_ = true;
  return S_OK;
}

HRESULT VirtualStream::captureReleaseBuffer(UINT32 frames) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (HRESULT hr = packetFault(PacketCall::ReleaseBuffer); hr != S_OK) return hr;
  if (!clientHolds_) return AUDCLNT_E_OUT_OF_ORDER;
  // Releasing zero frames gives the packet back unread, and the next GetBuffer returns the same
  // one.
  if (frames == 0) {
    clientHolds_ = false;
    return S_OK;
  }
  uint64_t c = consumed_.load(std::memory_order_relaxed);
  // A packet is taken whole or not at all. On a wrong size it stays held, so the client can still
  // release it properly.
  if (frames != meta_[c % ringPackets_].frames) return AUDCLNT_E_INVALID_SIZE;
  clientHolds_ = false;
  consumed_.store(c + 1, std::memory_order_release);
  progress_.fetch_add(1, std::memory_order_acq_rel);
  if (config_.clock.mode == AudioClockMode::FreeRunning) progress_.notify_all();
  return S_OK;
}

HRESULT VirtualStream::captureNextPacketSize(UINT32* frames) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  uint64_t c = consumed_.load(std::memory_order_relaxed);
  *frames = c == produced_.load(std::memory_order_acquire) ? 0 : meta_[c % ringPackets_].frames;
  return S_OK;
}

// ---- Render client side ----

HRESULT VirtualStream::renderGetBuffer(UINT32 frames, BYTE** data) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (HRESULT hr = packetFault(PacketCall::GetBuffer); hr != S_OK) return hr;
  if (clientHoldsRender_) return AUDCLNT_E_OUT_OF_ORDER;
  uint64_t queued = written_.load(std::memory_order_relaxed) - played_.load(std::memory_order_acquire);
  // A request is limited to one period even when the ring holds two, and then to the free space:
  // with a 960-frame ring and 600 queued, 360 fit and 480 are refused.
  if (frames > frames_ || frames > ringFrames_ - queued) return AUDCLNT_E_BUFFER_TOO_LARGE;
  *data = frames ? staging_.get() : nullptr;
  // A request for zero frames holds nothing, which is why renderReleaseBuffer() accepts a release
  // of zero without a held buffer.
  if (frames == 0) return S_OK;
  clientRequested_ = frames;
  clientHoldsRender_ = true;
  return S_OK;
}

HRESULT VirtualStream::renderReleaseBuffer(UINT32 frames, DWORD flags) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (HRESULT hr = packetFault(PacketCall::ReleaseBuffer); hr != S_OK) return hr;
  if ((flags & ~DWORD{AUDCLNT_BUFFERFLAGS_SILENT}) != 0) return E_INVALIDARG;
  if (!clientHoldsRender_) return frames == 0 ? S_OK : AUDCLNT_E_OUT_OF_ORDER;
  if (frames > clientRequested_) return AUDCLNT_E_INVALID_SIZE;
  uint64_t w = written_.load(std::memory_order_relaxed);
  // The client fills one contiguous staging block, and the frames enter the ring only here, so it
  // never has to deal with the wrap. For a silent release the staging contents are ignored.
  renderRing().write(w, (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : staging_.get(), frames);
  // Flags gather until the next tick takes them for its period record. They are set before
  // written_ is published, so a tick that sees the new frames sees their flags too.
  pendingFlags_.fetch_or(flags, std::memory_order_relaxed);
  clientHoldsRender_ = false;
  clientRequested_ = 0;
  written_.store(w + frames, std::memory_order_release);
  progress_.fetch_add(1, std::memory_order_acq_rel);
  // Only the free-running clock sleeps on this counter, so the other modes skip the wake-up.
  if (config_.clock.mode == AudioClockMode::FreeRunning) progress_.notify_all();
  return S_OK;
}

HRESULT VirtualStream::devicePosition(UINT64* frames) {
  if (invalidated_.load(std::memory_order_acquire)) return AUDCLNT_E_DEVICE_INVALIDATED;
  *frames = deviceFrames_.load(std::memory_order_acquire);
  return S_OK;
}

// ---- Device side ----

void VirtualStream::invalidate() {
  // From here on packet calls and ticks are refused. The event is set as well, so a client waiting
  // for its next period wakes and learns of it from its next call.
  invalidated_.store(true, std::memory_order_release);
  signal();
}

bool VirtualStream::tick() {
  if (!started_.load(std::memory_order_acquire) || invalidated_.load(std::memory_order_acquire)) return false;
  uint64_t k = ticks_.load(std::memory_order_relaxed);
  // With stopAfter 3, ticks 0, 1 and 2 are delivered and then no more, without an error or a
  // signal. As this is tested first, an invalidation due at or after that tick never happens.
  if (config_.stopAfter && k >= *config_.stopAfter) return false;
  if (config_.invalidateAt && k == *config_.invalidateAt) {
    invalidate();
    return false;
  }
  if (flow_ == eCapture) tickCapture(k);
  else tickRender(k);
  // The data is in place before the position and tick count move, and the event comes last, so a
  // client it wakes finds all of them up to date.
  deviceFrames_.fetch_add(frames_, std::memory_order_release);
  ticks_.store(k + 1, std::memory_order_release);
  signal();
  return true;
}

void VirtualStream::tickRender(uint64_t k) {
  uint64_t p = played_.load(std::memory_order_relaxed);
  uint64_t queued = written_.load(std::memory_order_acquire) - p;
  // A partly filled period is still played: with 300 of 480 frames queued, 300 are taken, 180 are
  // zeroed and one underrun is counted.
  UINT32 take = static_cast<UINT32>(std::min<uint64_t>(queued, frames_));
  uint8_t* out = period_.get();
  renderRing().read(p, out, take);
  std::memset(out + size_t{take} * frameBytes_, 0, size_t{frames_ - take} * frameBytes_);
  // Stored only after the copy, since it frees this ring space for the client to overwrite.
  played_.store(p + take, std::memory_order_release);
  DWORD flags = pendingFlags_.exchange(0, std::memory_order_relaxed);
  if (take < frames_) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    record_->underruns.fetch_add(1, std::memory_order_release);
    // Silence before the client's first write is the stream's start, not a loss.
    if (p + queued > 0) countLost(gRenderPeriodsLost);
  }

  size_t bufferBytes = size_t{frames_} * frameBytes_;
  uint64_t kept = record_->kept.load(std::memory_order_relaxed);
  if (kept < record_->capacityPeriods) {
    std::memcpy(record_->bytes.get() + kept * bufferBytes, out, bufferBytes);
    record_->periods[kept] = RenderedPeriod{k, take, flags, kept * frames_};
    // Raised after the bytes and the period entry are written, so a reader that acquires this
    // count finds each counted period complete.
    record_->kept.store(kept + 1, std::memory_order_release);
  } else {
    // notKept counts frames, whereas kept counts periods.
    record_->notKept.fetch_add(frames_, std::memory_order_release);
  }
  record_->ticks.store(k + 1, std::memory_order_release);
  if (recorder_) recorder_->push(out, bufferBytes);

  // Checked at each tick because another stream may be the one feeding this tap.
  if (tap_ && tap_->writer.load(std::memory_order_acquire) == this) {
    unsigned bytesPerSample = frameBytes_ / channels_;
    unsigned channels = std::min(channels_, tap_->channels);
    uint64_t w = tap_->written.load(std::memory_order_relaxed);
    for (UINT32 i = 0; i < frames_; ++i) {
      uint64_t slot = ((w + i) & (tap_->capacity - 1)) * tap_->channels;
      for (unsigned c = 0; c < channels; ++c) {
        float v = static_cast<float>(decodeSample(request_.format, out + size_t{i} * frameBytes_ + c * bytesPerSample));
        tap_->data[slot + c].store(v, std::memory_order_relaxed);
      }
    }
    // Published after all samples of the period, so a listener that acquires this count can read
    // every frame below it.
    tap_->written.store(w + frames_, std::memory_order_release);
  }
}

// Moves the read points over a period whose samples were not used, so a loopback stays aligned in
// time with the capture. Unsynced entries have no read point to move.
void VirtualStream::advanceLoopbacks(uint64_t frames) {
  for (LoopbackState& l : loopbacks_)
    if (l.synced) l.cursor += frames;
}

void VirtualStream::tickCapture(uint64_t k) {
  const PacketMark* mark = nullptr;
  // If several marks name this tick, the last one in the list applies.
  for (const PacketMark& m : config_.marks)
    if (m.tick == k) mark = &m;
  // An empty tick makes no packet and leaves the position and loopback cursors alone, while tick()
  // still counts it and sets the event.
  if (mark && mark->empty) return;
  DWORD flags = mark ? mark->flags : 0;
  uint64_t p = produced_.load(std::memory_order_relaxed);
  // When the ring is full the new packet is lost, not the oldest, which the client may be reading.
  // The position still advances, so the next packet shows the gap both there and in its
  // discontinuity flag.
  if (p - consumed_.load(std::memory_order_acquire) >= ringPackets_) {
    overruns_.fetch_add(1, std::memory_order_relaxed);
    countLost(gCapturePacketsLost);
    discontinuity_ = true;
    advanceLoopbacks(frames_);
    position_ += frames_;
    return;
  }
  size_t slot = p % ringPackets_;
  fillCapture(ring_.get() + slot * size_t{frames_} * frameBytes_, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0);
  if (discontinuity_) flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
  // The time stamp is in units of 100 ns, hence the division.
  meta_[slot] = PacketMeta{frames_, flags, position_, static_cast<uint64_t>(clockNowNs() / 100)};
  discontinuity_ = false;
  position_ += frames_;
  produced_.store(p + 1, std::memory_order_release);
}

namespace {

// A xorshift generator with a final multiplication; the same seed gives the same sequence. The top
// 53 bits are scaled to the range from -1 up to but not including 1: a value of 2^52 gives exactly
// 0.
double uniformNoise(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  uint64_t r = state * 0x2545F4914F6CDD1DULL;
  return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

}  // namespace

void VirtualStream::fillCapture(uint8_t* out, bool silent) {
  if (silent) {
    std::memset(out, 0, size_t{frames_} * frameBytes_);
    advanceLoopbacks(frames_);
    return;
  }
  unsigned bytesPerSample = frameBytes_ / channels_;
  const WAVEFORMATEXTENSIBLE& format = request_.format;
  for (unsigned c = 0; c < channels_; ++c) {
    uint8_t* base = out + c * bytesPerSample;
    // Channels beyond the configured sources record silence.
    const CaptureSource* source = c < config_.sources.size() ? &config_.sources[c] : nullptr;
    CaptureSource::Kind kind = source ? source->kind : CaptureSource::Kind::Silence;
    switch (kind) {
      case CaptureSource::Kind::Silence:
        for (UINT32 i = 0; i < frames_; ++i) encodeSample(0.0, format, base + size_t{i} * frameBytes_);
        break;
      case CaptureSource::Kind::Signal:
        // The signal is asked for by absolute frame, so it runs on smoothly across packets, and a
        // lost packet leaves a hole instead of delaying it.
        for (UINT32 i = 0; i < frames_; ++i)
          encodeSample(source->signal ? source->signal(position_ + i) : 0.0, format, base + size_t{i} * frameBytes_);
        break;
      case CaptureSource::Kind::Wav:
        for (UINT32 i = 0; i < frames_; ++i) {
          double v = 0.0;
          uint64_t n = position_ + i;
          if (wav_ && wav_->frames > 0 && c < wav_->channels) {
            // A looping file of 1000 frames gives frame 60 at position 1060. Without looping,
            // positions past the end are silent.
            if (wav_->loop) n %= wav_->frames;
            if (n < wav_->frames) v = wav_->samples[n * wav_->channels + c];
          }
          encodeSample(v, format, base + size_t{i} * frameBytes_);
        }
        break;
      case CaptureSource::Kind::Loopback: {
        LoopbackState& l = loopbacks_[c];
        const LoopbackPath& path = source->loopback;
        LoopbackTap* tap = l.tap.get();
        bool ready = false;
        uint64_t w = 0;
        if (tap) {
          uint32_t epoch = tap->epoch.load(std::memory_order_acquire);
          uint64_t s = tap->streamStart.load(std::memory_order_acquire);
          bool active = tap->active.load(std::memory_order_acquire);
          w = tap->written.load(std::memory_order_acquire);
          if (!l.synced || epoch != l.epochSeen) {
            // The render stream (re)started: take it up from its first period in this capture period.
            if (active && w > s) {
              // With streamStart 1000, written 1480 and 480-frame periods, the cursor becomes
              // 1000. If the render is already at 2440 it becomes 1960, so at most one period back
              // is heard.
              l.cursor = w - std::min<uint64_t>(w - s, frames_);
              l.synced = true;
              l.epochSeen = epoch;
            }
          }
          ready = l.synced;
        }
        for (UINT32 i = 0; i < frames_; ++i) {
          double acc = 0.0;
          if (ready && path.renderChannel < tap->channels) {
            // The taps form an FIR filter over past render frames: cursor 1000, i 5, delay 100 and
            // j 2 read frame 903. Frames before 0 end the loop, as later taps are older still; a
            // frame not yet played is only skipped, as an older one may exist. Frames more than
            // half the ring old are left out, well clear of where the writer overwrites.
            int64_t n = static_cast<int64_t>(l.cursor + i) - static_cast<int64_t>(path.delayFrames);
            for (size_t j = 0; j < path.taps.size(); ++j) {
              int64_t x = n - static_cast<int64_t>(j);
              if (x < 0) break;
              uint64_t ux = static_cast<uint64_t>(x);
              if (ux >= w) continue;
              if (w - ux > tap->capacity / 2) break;
              acc += path.taps[j] * tap->at(ux, path.renderChannel);
            }
          }
          for (size_t q = 0; q < path.sections.size(); ++q) {
            const LoopbackPath::Section& f = path.sections[q];
            std::array<double, 4>& z = l.sectionState[q];
            // Second-order sections in series, each fed by the one before. The history is kept
            // across packets, so there is no break at their edges, and the filters ring out when
            // the input falls silent.
            const double y = f.b0 * acc + f.b1 * z[0] + f.b2 * z[1] - f.a1 * z[2] - f.a2 * z[3];
            z = {acc, z[0], y, z[2]};
            acc = y;
          }
          double v = path.gain * acc;
          // Added after the gain, so the noise level does not depend on it.
          if (path.noise != 0.0) v += path.noise * uniformNoise(l.rng);
          encodeSample(v, format, base + size_t{i} * frameBytes_);
        }
        if (ready) {
          l.cursor += frames_;
          // The position is stored before the reader, because aheadOfListener() looks at the
          // reader first and then trusts the position it finds.
          tap->readPosition.store(l.cursor, std::memory_order_release);
          tap->reader.store(this, std::memory_order_release);
        }
        break;
      }
    }
  }
}

// ---- Clocks ----

int64_t VirtualStream::nextDueNs() const {
  int64_t period = periodNs();
  // A negative delay means one full period, and zero means a tick at once. With 10 ms periods, a
  // delay of -1 and two ticks done, the next is due 30 ms after the start.
  int64_t first = config_.clock.firstTickDelayNs >= 0 ? config_.clock.firstTickDelayNs : period;
  return startNs_ + first + static_cast<int64_t>(platformTicks_) * period;
}

void VirtualStream::platformTick() {
  ++platformTicks_;
  tick();
}

void VirtualStream::startClockThread() {
  {
    std::lock_guard<std::mutex> hold(clockLock_);
    clockStop_ = false;
  }
  clockThread_ = std::thread([this] { clockThreadMain(); });
}

void VirtualStream::stopClockThread() {
  // Streams ticked from outside have no thread, so this makes the call harmless for them and when
  // repeated.
  if (!clockThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(clockLock_);
    clockStop_ = true;
  }
  clockWake_.notify_all();
  // The free-running clock sleeps on progress_, not on the condition variable. The value has to
  // change, since an atomic wait goes back to sleep if it is notified but finds the old value.
  progress_.fetch_add(1, std::memory_order_acq_rel);
  progress_.notify_all();
  clockThread_.join();
}

void VirtualStream::clockThreadMain() {
  auto stopping = [this] {
    std::lock_guard<std::mutex> hold(clockLock_);
    return clockStop_;
  };
  if (config_.clock.mode == AudioClockMode::RealTime) {
    platform::kernel::runAsDeviceClock();
    int64_t period = periodNs();
    int64_t first = config_.clock.firstTickDelayNs >= 0 ? config_.clock.firstTickDelayNs : period;
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t n = 0;; ++n) {
      // Each due time is computed from the start and not from the last tick, so delays do not add
      // up and late ticks are caught up.
      auto due = t0 + std::chrono::nanoseconds(first + static_cast<int64_t>(n) * period);
      std::unique_lock<std::mutex> hold(clockLock_);
      if (clockWake_.wait_until(hold, due, [this] { return clockStop_; })) return;
      // Ticking without the lock lets stopClockThread() set its flag while a tick is in progress.
      hold.unlock();
      tick();
    }
  }
  // Free-running: tick, then wait until the client has released what the tick asked for.
  while (!stopping()) {
    // Read before the ring is looked at. A release that slips in between changes the counter, so
    // the wait below returns at once and no wake-up is lost.
    uint32_t seen = progress_.load(std::memory_order_acquire);
    // With nothing queued, a free-running render sleeps instead of playing silence.
    if (flow_ == eRender &&
        written_.load(std::memory_order_acquire) == played_.load(std::memory_order_relaxed)) {
      progress_.wait(seen, std::memory_order_acquire);
      continue;
    }
    // A loopback capture and the render it hears keep together, as on one card clock: the
    // capture waits for the render's period, the render does not run far ahead. Each waits only
    // a little, for a partner that is slow, not for one that has stopped.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while ((flow_ == eCapture ? !loopbacksReady() : aheadOfListener()) && std::chrono::steady_clock::now() < limit &&
           !stopping())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    bool ticked = tick();
    // A capture waits for the client after each tick, while a render goes straight on as long as
    // frames are queued. A refused tick also waits, so a stream that has stopped delivering does
    // not spin.
    if (flow_ == eCapture || !ticked) progress_.wait(seen, std::memory_order_acquire);
  }
}

bool VirtualStream::aheadOfListener() const {
  if (!tap_ || tap_->writer.load(std::memory_order_acquire) != this) return false;
  if (!tap_->reader.load(std::memory_order_acquire)) return false;
  // The allowance is four periods: at 480 frames the render is held back once it is more than 1920
  // frames past the listener. Without a listener it is not held at all.
  return tap_->written.load(std::memory_order_acquire) >
         tap_->readPosition.load(std::memory_order_acquire) + 4 * uint64_t{frames_};
}

void VirtualStream::releaseTaps() {
  for (LoopbackState& l : loopbacks_) {
    if (!l.tap) continue;
    const void* me = this;
    // Gives up the reader role only if this stream has it. Left in place, it would keep the render
    // measuring itself against a position that no longer moves.
    l.tap->reader.compare_exchange_strong(me, nullptr);
  }
}

bool VirtualStream::loopbacksReady() const {
  for (const LoopbackState& l : loopbacks_) {
    const LoopbackTap* tap = l.tap.get();
    // A render that is not playing is not waited for.
    if (!tap || !tap->active.load(std::memory_order_acquire)) continue;
    uint32_t epoch = tap->epoch.load(std::memory_order_acquire);
    uint64_t start = tap->streamStart.load(std::memory_order_acquire);
    uint64_t written = tap->written.load(std::memory_order_acquire);
    if (!l.synced || epoch != l.epochSeen) {
      // An unsynced loopback needs only some played frames, because fillCapture() will set its
      // cursor from them.
      if (written == start) return false;  // the render has not played its first period yet
      continue;
    }
    // A full period must lie past the cursor: at cursor 960 with 480 frames, 1440 must have been
    // written.
    if (written < l.cursor + frames_) return false;
  }
  return true;
}

// Each value is loaded on its own, so during playback the fields may belong to slightly different
// moments.
AudioStreamStatus VirtualStream::status() const {
  AudioStreamStatus s;
  s.open = true;
  s.started = started_.load(std::memory_order_acquire);
  s.exclusive = request_.mode == AUDCLNT_SHAREMODE_EXCLUSIVE;
  s.invalidated = invalidated_.load(std::memory_order_acquire);
  s.format = request_.format;
  s.bufferFrames = frames_;
  s.duration = request_.duration;
  s.event = event_.load(std::memory_order_acquire);
  s.ticks = ticks_.load(std::memory_order_acquire);
  s.underruns = underruns_.load(std::memory_order_acquire);
  s.overruns = overruns_.load(std::memory_order_acquire);
  if (flow_ == eCapture)
    s.queuedFrames = static_cast<UINT32>(
        (produced_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire)) * frames_);
  else
    s.queuedFrames =
        static_cast<UINT32>(written_.load(std::memory_order_acquire) - played_.load(std::memory_order_acquire));
  return s;
}

}  // namespace platform::audio
