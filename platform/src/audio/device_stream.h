// The client side of a stream on a real device (ALSA card, JACK server): the program's packet
// calls on one side, a device thread that moves one period per device cycle on the other.
//
// Capture: the device thread converts each period into the next free packet of a ring (a full
// ring loses the period and marks the next packet with DATA_DISCONTINUITY), commits it and sets
// the stream event. Render: the client writes into a ring of two periods; each device cycle takes
// one period from it (what is missing is an underrun and plays as silence) and sets the event.
// Both hand-overs are single-producer single-consumer counters: the device thread never locks and
// never allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/backend.h"
#include "audio/frame_ring.h"

namespace platform::audio {

class DeviceStream : public Stream {
 public:
  DeviceStream(EDataFlow flow, const StreamRequest& request);

  HRESULT setEventHandle(HANDLE event) override;
  bool hasEventHandle() const override { return event_.load(std::memory_order_acquire) != nullptr; }
  HRESULT start() override;
  HRESULT stop() override;
  HRESULT reset() override;
  HRESULT padding(UINT32* frames) override;
  HRESULT captureGetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position, UINT64* qpc) override;
  HRESULT captureReleaseBuffer(UINT32 frames) override;
  HRESULT captureNextPacketSize(UINT32* frames) override;
  HRESULT renderGetBuffer(UINT32 frames, BYTE** data) override;
  HRESULT renderReleaseBuffer(UINT32 frames, DWORD flags) override;
  HRESULT devicePosition(UINT64* frames) override;

  // ---- Device thread ----
  // Capture: the packet to fill next, or null when the client has every packet unread (the
  // period is lost and counted).
  uint8_t* captureSlot();
  // Capture: the packet from captureSlot is complete; `devicePosition` is the device's frame
  // position of its first frame, `qpcTime` its time stamp in 100-ns units of the platform clock.
  void captureCommit(uint64_t devicePosition, uint64_t qpcTime);
  // Capture: the device lost frames (an xrun): the next packet carries DATA_DISCONTINUITY.
  void captureLost() { discontinuity_ = true; }
  // The device's time went on by `periods` that the stream neither captured nor played (the time a
  // card spent in an xrun and the silence it was restarted with): the device position counts them,
  // and each is a period lost (a capture packet dropped, a render period played short).
  void deviceTimeLost(uint64_t periods);
  // Render: one period in the stream's format, the client's frames followed by silence.
  const uint8_t* renderTake();
  // Render: drops up to `frames` of the frames queued, the oldest first: frames whose time passed
  // while the device could not play them (an xrun), which played now would come late.
  void renderDropLate(uint64_t frames);
  // Sets the stream event.
  void signal();
  // Ends the stream: every call from now on returns `why` (the device gone; a stream whose device
  // changed its settings under it gets AUDCLNT_E_RESOURCES_INVALIDATED). The event is set once, so a
  // waiting client sees it at once.
  void invalidate(HRESULT why = AUDCLNT_E_DEVICE_INVALIDATED);
  bool invalidated() const { return invalidated_.load(std::memory_order_acquire); }
  bool running() const { return started_.load(std::memory_order_acquire); }

  UINT32 periodFrames() const { return frames_; }
  const WAVEFORMATEXTENSIBLE& format() const { return request_.format; }
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
  uint64_t periods() const { return periods_.load(std::memory_order_relaxed); }

 protected:
  // Start and stop of the device side; called with the client's state checked.
  virtual HRESULT startDevice() = 0;
  virtual void stopDevice() = 0;

  const StreamRequest request_;
  const EDataFlow flow_;
  const unsigned frameBytes_;
  const UINT32 frames_;

 private:
  struct PacketMeta {
    uint64_t position;
    uint64_t qpc;
    DWORD flags;
  };

  std::atomic<HANDLE> event_{nullptr};
  std::atomic<bool> started_{false};
  std::atomic<bool> invalidated_{false};
  std::atomic<HRESULT> invalidResult_{AUDCLNT_E_DEVICE_INVALIDATED};  // stored before invalidated_
  std::atomic<uint64_t> underruns_{0}, overruns_{0}, periods_{0};
  std::atomic<uint64_t> deviceFrames_{0};  // the device clock: every period, with or without data

  // Capture ring of packets.
  static constexpr unsigned kCapturePackets = 8;
  std::unique_ptr<uint8_t[]> ring_;
  PacketMeta meta_[kCapturePackets]{};
  std::atomic<uint64_t> produced_{0}, consumed_{0};
  bool clientHolds_ = false;    // client side
  bool discontinuity_ = false;  // device side

  // Render ring of two periods and the period being played.
  UINT32 ringFrames_ = 0;
  std::unique_ptr<uint8_t[]> renderRing_, staging_, period_;
  FrameRing renderRing() const { return {renderRing_.get(), ringFrames_, frameBytes_}; }
  std::atomic<uint64_t> written_{0}, played_{0};
  UINT32 clientRequested_ = 0;
  bool clientHoldsRender_ = false;
};

// Fast conversions between the program's integer containers (16-bit, or 32-bit holding 16 to 32
// valid bits) and normalised floats, as encodeSample/decodeSample define them.
float containerToFloat(const WAVEFORMATEXTENSIBLE& format, const uint8_t* in);
void floatToContainer(float value, const WAVEFORMATEXTENSIBLE& format, uint8_t* out);

}  // namespace platform::audio
