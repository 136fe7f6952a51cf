// The client side of real-device streams (see device_stream.h).
#include "audio/device_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/losses.h"
#include "platform/audio_automation.h"
#include "platform/win_kernel.h"

namespace platform::audio {
namespace {
// Audio passes between the client's calls and the device side through rings whose positions are
// 64-bit counters that grow and are reduced to a slot only on access. Capture counts whole
// packets: captureSlot() and captureCommit() advance produced_, the client's release advances
// consumed_. Render counts frames: the client fills a staging buffer, its release copies that into
// the ring and advances written_, and renderTake() advances played_. Data is written before its
// counter is stored with release order, so the reader that acquires the counter sees it complete.
// Once invalidate() has run, most client calls return the stored reason.
std::atomic<uint64_t> sLostPeriods{0};
}  // namespace

DeviceStream::DeviceStream(EDataFlow flow, const StreamRequest& request)
    : request_(request),
      flow_(flow),
      frameBytes_(request.format.Format.nBlockAlign),
      frames_(request.bufferFrames) {
  size_t bufferBytes = size_t{frames_} * frameBytes_;
  if (flow_ == eCapture) {
    // The trailing parentheses zero the memory, here and for the render buffers.
    ring_.reset(new uint8_t[kCapturePackets * bufferBytes]());
  } else {
    // The render ring holds two buffers, 960 frames for a buffer of 480. The staging and period
    // buffers are separate so that client and device each see one contiguous block even where the
    // ring wraps.
    ringFrames_ = 2 * frames_;
    renderRing_.reset(new uint8_t[size_t{ringFrames_} * frameBytes_]());
    staging_.reset(new uint8_t[bufferBytes]());
    period_.reset(new uint8_t[bufferBytes]());
  }
}

HRESULT DeviceStream::setEventHandle(HANDLE event) {
  if ((request_.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) == 0) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  // Pairs with the acquire in signal(), which may run on the device's thread.
  event_.store(event, std::memory_order_release);
  return S_OK;
}

HRESULT DeviceStream::start() {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  if (running()) return AUDCLNT_E_NOT_STOPPED;
  if ((request_.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) && !hasEventHandle()) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
  // Set before the device starts, so that a device callback arriving during startDevice() already
  // finds it set. It is taken back if the start fails.
  started_.store(true, std::memory_order_release);
  HRESULT hr = startDevice();
  if (FAILED(hr)) started_.store(false, std::memory_order_release);
  return hr;
}

HRESULT DeviceStream::stop() {
  // The exchange lets only one of several concurrent calls reach stopDevice(); the others get
  // S_FALSE, as does stopping a stream that was not started.
  if (!started_.exchange(false, std::memory_order_acq_rel)) return S_FALSE;
  stopDevice();
  return S_OK;
}

HRESULT DeviceStream::reset() {
  if (running()) return AUDCLNT_E_NOT_STOPPED;
  // The client still has a pointer into a buffer, so the positions must not move under it.
  if (clientHolds_ || clientHoldsRender_) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
  // Queued data is dropped by moving the reading counter up to the writing one. The counters do
  // not return to zero; only the device position does.
  if (flow_ == eCapture) consumed_.store(produced_.load(std::memory_order_acquire), std::memory_order_release);
  else played_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
  deviceFrames_.store(0, std::memory_order_release);
  return S_OK;
}

HRESULT DeviceStream::padding(UINT32* frames) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  // Capture counters are in packets and need scaling: 2 waiting packets of 480 are 960 frames.
  // Render counters are in frames already.
  if (flow_ == eCapture)
    *frames = static_cast<UINT32>((produced_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire)) *
                                  frames_);
  else
    *frames = static_cast<UINT32>(written_.load(std::memory_order_acquire) - played_.load(std::memory_order_acquire));
  return S_OK;
}

// ---- Capture client side ----

HRESULT DeviceStream::captureGetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position, UINT64* qpc) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  if (clientHolds_) return AUDCLNT_E_OUT_OF_ORDER;
  uint64_t c = consumed_.load(std::memory_order_relaxed);
  // The acquire makes the packet's samples and metadata visible before they are read below. An
  // empty queue gives a success code, so the caller has to test for it specifically.
  if (c == produced_.load(std::memory_order_acquire)) {
    *data = nullptr;
    *frames = 0;
    *flags = 0;
    return AUDCLNT_S_BUFFER_EMPTY;
  }
  size_t slot = c % kCapturePackets;
  *data = ring_.get() + slot * size_t{frames_} * frameBytes_;
  *frames = frames_;
  *flags = meta_[slot].flags;
  if (position) *position = meta_[slot].position;
  if (qpc) *qpc = meta_[slot].qpc;
  clientHolds_ = true;
  return S_OK;
}

HRESULT DeviceStream::captureReleaseBuffer(UINT32 frames) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  if (!clientHolds_) return AUDCLNT_E_OUT_OF_ORDER;
  // Releasing 0 frames puts the packet back: consumed_ does not move, and the next get returns the
  // same packet.
  if (frames == 0) {
    clientHolds_ = false;
    return S_OK;
  }
  // A packet is taken whole or not at all. After a wrong size the client still holds it and can
  // release again.
  if (frames != frames_) return AUDCLNT_E_INVALID_SIZE;
  clientHolds_ = false;
  // From this store on the device may overwrite the slot, so it has to come last.
  consumed_.fetch_add(1, std::memory_order_release);
  return S_OK;
}

HRESULT DeviceStream::captureNextPacketSize(UINT32* frames) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  *frames = consumed_.load(std::memory_order_relaxed) == produced_.load(std::memory_order_acquire) ? 0 : frames_;
  return S_OK;
}

// ---- Render client side ----

HRESULT DeviceStream::renderGetBuffer(UINT32 frames, BYTE** data) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  if (clientHoldsRender_) return AUDCLNT_E_OUT_OF_ORDER;
  uint64_t queued = written_.load(std::memory_order_relaxed) - played_.load(std::memory_order_acquire);
  // A request is limited by one buffer and by the free space: with a ring of 960 and 600 frames
  // queued, at most 360 can be had.
  if (frames > frames_ || frames > ringFrames_ - queued) return AUDCLNT_E_BUFFER_TOO_LARGE;
  *data = frames ? staging_.get() : nullptr;
  // A request for nothing takes no hold, which is why a release of 0 frames without a hold is
  // accepted later.
  if (frames == 0) return S_OK;
  clientRequested_ = frames;
  clientHoldsRender_ = true;
  return S_OK;
}

HRESULT DeviceStream::renderReleaseBuffer(UINT32 frames, DWORD flags) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  if ((flags & ~DWORD{AUDCLNT_BUFFERFLAGS_SILENT}) != 0) return E_INVALIDARG;
  if (!clientHoldsRender_) return frames == 0 ? S_OK : AUDCLNT_E_OUT_OF_ORDER;
  // Writing fewer frames than requested is fine; only that many are queued.
  if (frames > clientRequested_) return AUDCLNT_E_INVALID_SIZE;
  uint64_t w = written_.load(std::memory_order_relaxed);
  // For a silent buffer the staging contents are ignored and a null source is passed instead.
  renderRing().write(w, (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : staging_.get(), frames);
  clientHoldsRender_ = false;
  clientRequested_ = 0;
  written_.store(w + frames, std::memory_order_release);
  return S_OK;
}

HRESULT DeviceStream::devicePosition(UINT64* frames) {
  if (invalidated()) return invalidResult_.load(std::memory_order_relaxed);
  *frames = deviceFrames_.load(std::memory_order_acquire);
  return S_OK;
}

// ---- Device side ----

uint8_t* DeviceStream::captureSlot() {
  // Counted before the check for room, so the device clock keeps pace with real time even when the
  // packet is lost.
  deviceFrames_.fetch_add(frames_, std::memory_order_release);
  uint64_t p = produced_.load(std::memory_order_relaxed);
  // When the client is behind by the whole ring, the new packet is dropped and the queued ones are
  // kept. The caller gets null and has no slot to commit; the next committed packet carries the
  // discontinuity flag.
  if (p - consumed_.load(std::memory_order_acquire) >= kCapturePackets) {
    overruns_.fetch_add(1, std::memory_order_relaxed);
    sLostPeriods.fetch_add(1, std::memory_order_relaxed);
    countLost(gCapturePacketsLost);
    discontinuity_ = true;
    return nullptr;
  }
  return ring_.get() + (p % kCapturePackets) * size_t{frames_} * frameBytes_;
}

void DeviceStream::captureCommit(uint64_t devicePosition, uint64_t qpcTime) {
  uint64_t p = produced_.load(std::memory_order_relaxed);
  // Uses the slot that captureSlot() just returned, as produced_ has not moved since. The metadata
  // must be in place before the store below publishes the packet.
  meta_[p % kCapturePackets] = PacketMeta{devicePosition, qpcTime, discontinuity_ ? DWORD{AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY} : 0};
  discontinuity_ = false;
  periods_.fetch_add(1, std::memory_order_relaxed);
  produced_.store(p + 1, std::memory_order_release);
}

const uint8_t* DeviceStream::renderTake() {
  uint64_t p = played_.load(std::memory_order_relaxed);
  uint64_t queued = written_.load(std::memory_order_acquire) - p;
  // The device always gets a full period: with 300 frames queued of 480, 300 are copied and the
  // remaining 180 are zeroed.
  UINT32 take = static_cast<UINT32>(std::min<uint64_t>(queued, frames_));
  uint8_t* out = period_.get();
  renderRing().read(p, out, take);
  std::memset(out + size_t{take} * frameBytes_, 0, size_t{frames_ - take} * frameBytes_);
  // Stored after the copy, because it frees that ring space for the client.
  played_.store(p + take, std::memory_order_release);
  deviceFrames_.fetch_add(frames_, std::memory_order_release);
  if (take < frames_) {
    // underruns_ counts every short period, including those before the first write; the loss
    // counters below leave those out.
    underruns_.fetch_add(1, std::memory_order_relaxed);
    // Silence before the client's first write is the stream's start, not a loss.
    if (p + queued > 0) {
      sLostPeriods.fetch_add(1, std::memory_order_relaxed);
      countLost(gRenderPeriodsLost);
    }
  }
  periods_.fetch_add(1, std::memory_order_relaxed);
  return out;
}

void DeviceStream::deviceTimeLost(uint64_t periods) {
  // The device ran on without being served, so its clock advances by the missed periods although
  // no data moved.
  deviceFrames_.fetch_add(periods * frames_, std::memory_order_release);
  sLostPeriods.fetch_add(periods, std::memory_order_relaxed);
  countLost(flow_ == eCapture ? gCapturePacketsLost : gRenderPeriodsLost, periods);
}

void DeviceStream::renderDropLate(uint64_t frames) {
  const uint64_t p = played_.load(std::memory_order_relaxed);
  const uint64_t queued = written_.load(std::memory_order_acquire) - p;
  // Capped at what is queued, so played_ cannot overtake written_. The device position is left
  // alone.
  played_.store(p + std::min(queued, frames), std::memory_order_release);
}

void DeviceStream::signal() {
  if (HANDLE event = event_.load(std::memory_order_acquire)) SetEvent(event);
}

void DeviceStream::invalidate(HRESULT why) {
  if (invalidated()) return;
  // The reason is stored before the flag, so that a caller who sees the flag finds the reason too.
  invalidResult_.store(why, std::memory_order_relaxed);
  // Only the first invalidation signals, waking a client that waits on its event so that its next
  // call fails.
  if (!invalidated_.exchange(true, std::memory_order_acq_rel)) signal();
}

// ---- Conversions ----

float containerToFloat(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in) {
  if (format.Format.wBitsPerSample == 16) {
    int16_t v;
    std::memcpy(&v, in, 2);
    // Full scale maps to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
    return static_cast<float>(v) * (1.0f / 32768.0f);
  }
  int32_t v;
  std::memcpy(&v, in, 4);
  // The same divisor serves fewer valid bits, since these sit at the top of the 32-bit container.
  return static_cast<float>(v) * (1.0f / 2147483648.0f);
}

void floatToContainer(float value, const WAVEFORMATEXTENSIBLE& format, uint8_t* out) {
  const unsigned bits = format.Format.wBitsPerSample;
  unsigned valid = format.Samples.wValidBitsPerSample;
  if (valid == 0 || valid > bits) valid = bits;
  const double scale = std::ldexp(1.0, static_cast<int>(valid) - 1);
  // NaN becomes silence here because the clamp would let it through and converting it to an
  // integer is undefined.
  double r = std::isnan(value) ? 0.0 : std::round(static_cast<double>(value) * scale);
  // The signed range has one step less on the positive side, so 1.0 becomes scale - 1 instead of
  // wrapping to the negative end.
  r = std::clamp(r, -scale, scale - 1);
  if (bits == 16) {
    int16_t v = static_cast<int16_t>(r);
    std::memcpy(out, &v, 2);
    return;
  }
  // Moves the valid bits to the top: 0.5 with 24 valid bits is 4194304, shifted by 8 to
  // 1073741824. The shift is done unsigned so that negative samples are handled bit by bit.
  uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(r)) << (bits - valid);
  std::memcpy(out, &v, 4);
}

}  // namespace platform::audio

// A total over all device streams in the process, capture and render together; it is not cleared
// when a stream is reset.
uint64_t platform::realDeviceLostPeriods() { return audio::sLostPeriods.load(std::memory_order_relaxed); }
