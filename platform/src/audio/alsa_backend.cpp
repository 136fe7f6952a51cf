// The ALSA backend: the direct road to a sound card, exclusive as the program means it.
//
// Endpoints: every PCM device of every card, capture and playback apart, named "<card name>:
// <device name>" and identified by the card's id string and the device number
// ("alsa:hw:CARD=<id>,DEV=<n>:playback"), so a card keeps its identifier when cards come up in
// another order; ordered by card id, then device. Then the PCMs the user defined in the ALSA
// configuration (~/.asoundrc, ~/.config/alsa/asoundrc, /etc/asound.conf, or the files of
// ALSA_CONFIG_PATH when it is set), e.g. a "plug" or "dmix" device, named by their description.
// A card that has gone keeps its endpoint, DEVICE_STATE_NOTPRESENT.
//
// Streams: interleaved access, the card's nearest sample format to the program's (converted
// here), the program's channels and rate exactly (no resampling: a card that refuses them gives
// AUDCLNT_E_UNSUPPORTED_FORMAT), a period of N frames, 2 or 3 periods (settings file). One thread
// per stream, at the audio clock's priority, waits on the PCM's poll descriptors and moves one
// period at a time. An xrun is recovered (prepare; playback refilled with silence) and counted; a
// card that disappears ends the stream with AUDCLNT_E_DEVICE_INVALIDATED.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/backends.h"
#include "audio/device_stream.h"
#include "audio/losses.h"
#include "kernel/kernel_objects.h"
#include "platform/clock.h"

namespace platform::audio {
namespace {

// Test hook: milliseconds the device thread of each flow (render, capture) sleeps once.
std::atomic<int> sStallMs[2] = {};

std::wstring widen(const std::string& s) {
  std::wstring w;
  for (unsigned char ch : s) w.push_back(static_cast<wchar_t>(ch));
  return w;
}

// The card formats tried for a program format, nearest first.
constexpr snd_pcm_format_t kFor32[] = {SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S24_3LE, SND_PCM_FORMAT_S24_LE,
                                       SND_PCM_FORMAT_S16_LE};
constexpr snd_pcm_format_t kFor16[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S24_3LE,
                                       SND_PCM_FORMAT_S24_LE};

bool programFormatKnown(const WAVEFORMATEXTENSIBLE& f) {
  if (!IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) return false;
  const WORD bits = f.Format.wBitsPerSample, valid = f.Samples.wValidBitsPerSample;
  return (bits == 16 && valid == 16) || (bits == 32 && valid >= 16 && valid <= 32);
}

// A sample of the program's container as a full-scale 32-bit value, and back.
inline int32_t programToFull(const uint8_t* in, unsigned bits) {
  if (bits == 16) {
    int16_t v;
    std::memcpy(&v, in, 2);
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
  }
  int32_t v;
  std::memcpy(&v, in, 4);
  return v;
}
inline void fullToProgram(int32_t x, uint8_t* out, unsigned bits, uint32_t validMask) {
  if (bits == 16) {
    int16_t v = static_cast<int16_t>(x >> 16);
    std::memcpy(out, &v, 2);
    return;
  }
  uint32_t v = static_cast<uint32_t>(x) & validMask;
  std::memcpy(out, &v, 4);
}
inline void fullToDevice(int32_t x, uint8_t* out, snd_pcm_format_t format) {
  switch (format) {
    case SND_PCM_FORMAT_S32_LE: std::memcpy(out, &x, 4); break;
    case SND_PCM_FORMAT_S24_LE: {
      int32_t v = x >> 8;
      std::memcpy(out, &v, 4);
      break;
    }
    case SND_PCM_FORMAT_S24_3LE: {
      uint32_t v = static_cast<uint32_t>(x) >> 8;
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default: {
      int16_t v = static_cast<int16_t>(x >> 16);
      std::memcpy(out, &v, 2);
    }
  }
}
inline int32_t deviceToFull(const uint8_t* in, snd_pcm_format_t format) {
  switch (format) {
    case SND_PCM_FORMAT_S32_LE: {
      int32_t v;
      std::memcpy(&v, in, 4);
      return v;
    }
    case SND_PCM_FORMAT_S24_LE: {
      uint32_t v;
      std::memcpy(&v, in, 4);
      return static_cast<int32_t>(v << 8);
    }
    case SND_PCM_FORMAT_S24_3LE:
      return static_cast<int32_t>((uint32_t{in[0]} << 8) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 24));
    default: {
      int16_t v;
      std::memcpy(&v, in, 2);
      return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
    }
  }
}

HRESULT resultOfOpenError(int err) {
  if (err == -EBUSY || err == -EAGAIN) return AUDCLNT_E_DEVICE_IN_USE;
  if (err == -ENODEV || err == -ENOENT || err == -ENXIO) return AUDCLNT_E_DEVICE_INVALIDATED;
  return AUDCLNT_E_ENDPOINT_CREATE_FAILED;
}

// Opens `name` and sets the hardware parameters; the format used in `chosen`. `period` 0: the
// period and buffer are left free (a format check).
HRESULT configure(snd_pcm_t* pcm, const WAVEFORMATEXTENSIBLE& f, snd_pcm_uframes_t period, unsigned periods,
                  snd_pcm_format_t* chosen) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (snd_pcm_hw_params_set_channels(pcm, hw, f.Format.nChannels) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (snd_pcm_hw_params_set_rate(pcm, hw, f.Format.nSamplesPerSec, 0) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  bool found = false;
  for (snd_pcm_format_t candidate : f.Format.wBitsPerSample == 16 ? kFor16 : kFor32)
    if (snd_pcm_hw_params_test_format(pcm, hw, candidate) == 0) {
      snd_pcm_hw_params_set_format(pcm, hw, candidate);
      *chosen = candidate;
      found = true;
      break;
    }
  if (!found) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  if (period == 0) return S_OK;
  if (snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) < 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
  if (snd_pcm_hw_params_set_periods(pcm, hw, periods, 0) < 0 &&
      snd_pcm_hw_params_set_periods(pcm, hw, periods == 2 ? 3 : 2, 0) < 0)
    return AUDCLNT_E_BUFFER_SIZE_ERROR;
  if (snd_pcm_hw_params(pcm, hw) < 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
  if (snd_pcm_sw_params(pcm, sw) < 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
  return S_OK;
}

class AlsaStream final : public DeviceStream {
 public:
  AlsaStream(EDataFlow flow, const StreamRequest& request, snd_pcm_t* pcm, snd_pcm_format_t deviceFormat)
      : DeviceStream(flow, request),
        pcm_(pcm),
        deviceFormat_(deviceFormat),
        channels_(request.format.Format.nChannels),
        programBits_(request.format.Format.wBitsPerSample),
        deviceBytes_(static_cast<unsigned>(snd_pcm_format_physical_width(deviceFormat) / 8)) {
    const unsigned valid = request.format.Samples.wValidBitsPerSample;
    validMask_ = valid >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - valid)) - 1);
    device_.reset(new uint8_t[size_t{frames_} * channels_ * deviceBytes_]());
    int count = snd_pcm_poll_descriptors_count(pcm_);
    fds_.resize(count > 0 ? count + 0 : 1);
  }
  ~AlsaStream() override {
    stopThread();
    snd_pcm_close(pcm_);
  }
  uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

 protected:
  HRESULT startDevice() override {
    if (int err = snd_pcm_prepare(pcm_); err < 0) return err == -ENODEV ? AUDCLNT_E_DEVICE_INVALIDATED : E_FAIL;
    bufferFrames_ = bufferFrames();
    lookNs_ = 0;
    // The device runs when Start returns (its thread may be scheduled late): a capture hears
    // everything from now on, a playback has its silence queued and plays.
    if (flow_ == eRender) {
      prefill(static_cast<unsigned>(std::max<snd_pcm_uframes_t>(1, bufferFrames_ / frames_)));
    } else if (int err = snd_pcm_start(pcm_); err < 0) {
      return err == -ENODEV ? AUDCLNT_E_DEVICE_INVALIDATED : E_FAIL;
    }
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return S_OK;
  }
  void stopDevice() override {
    stopThread();
    snd_pcm_drop(pcm_);
  }

 private:
  void stopThread() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }

  // Silence into the device buffer (playback, at the start and after an xrun).
  void prefill(unsigned periods) {
    std::memset(device_.get(), 0, size_t{frames_} * channels_ * deviceBytes_);
    for (unsigned p = 0; p < periods; ++p)
      if (snd_pcm_writei(pcm_, device_.get(), frames_) < 0) break;
  }

  // Whole periods of device time that an xrun leaves out of the stream's count, from what the card
  // held when the thread last looked at it (just after a period ended: that is what wakes it). Every
  // period the card has ended since then is counted; a capture lost those and what was then
  // unread (the restart drops the buffer); a playback's count went on by the periods it then had
  // queued, while the device's time went on by every period, and goes on by the period of silence
  // it restarts with.
  uint64_t periodsLostToXrun() {
    const double rate = request_.format.Format.nSamplesPerSec;
    const double ended = lookNs_ > 0 ? std::floor(static_cast<double>(clockNowNs() - lookNs_) * rate / 1e9 / frames_) : 0.0;
    const double held = std::round(static_cast<double>(cardFrames_) / frames_);
    const double periods = flow_ == eCapture ? ended + held : ended - held + 1.0;
    if (flow_ == eCapture) return periods >= 1.0 && periods < 1e6 ? static_cast<uint64_t>(periods) : 1;
    return periods > 0.0 && periods < 1e6 ? static_cast<uint64_t>(periods) : 0;
  }

  // After an error: true when the stream can go on.
  bool recover(int err) {
    if (err == -EPIPE) {
      xruns_.fetch_add(1, std::memory_order_relaxed);
      countLost(gDeviceXruns);
      const uint64_t lost = periodsLostToXrun();
      if (snd_pcm_prepare(pcm_) < 0) return false;
      if (flow_ == eRender) {
        // What the program wrote for the time the card lost is dropped, and its next write is
        // heard when the device clock says.
        prefill(1);
        renderDropLate(lost * frames_);
        deviceTimeLost(lost);
      } else {
        captureLost();
        position_ += lost * frames_;  // the positions show the gap
        deviceTimeLost(lost);
        snd_pcm_start(pcm_);
      }
      return true;
    }
    if (err == -ESTRPIPE) {
      while (snd_pcm_resume(pcm_) == -EAGAIN && !stop_.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (snd_pcm_prepare(pcm_) < 0) return false;
      if (flow_ == eRender) prefill(1);
      else snd_pcm_start(pcm_);
      return true;
    }
    if (err == -EAGAIN) return true;
    return false;  // -ENODEV, -EBADFD: the card has gone
  }

  void run() {
    platform::kernel::runAsDeviceClock();
    const size_t programSample = programBits_ / 8;
    while (!stop_.load(std::memory_order_acquire)) {
      if (std::atomic<int>& stall = sStallMs[flow_ == eRender ? 0 : 1]; stall.load(std::memory_order_relaxed) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall.exchange(0, std::memory_order_acq_rel)));
      int n = snd_pcm_poll_descriptors(pcm_, fds_.data(), static_cast<unsigned>(fds_.size()));
      if (n <= 0 || poll(fds_.data(), static_cast<nfds_t>(n), 100) < 0) continue;
      const int64_t woke = clockNowNs();   // just after a period ended, when the card woke it
      unsigned short revents = 0;
      snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), static_cast<unsigned>(n), &revents);
      if (revents & (POLLERR | POLLNVAL)) {
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED || !recover(-EPIPE)) break;
        continue;
      }
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!recover(static_cast<int>(avail))) break;
        continue;
      }
      while (avail >= static_cast<snd_pcm_sframes_t>(frames_) && !stop_.load(std::memory_order_acquire)) {
        if (flow_ == eCapture) {
          snd_pcm_sframes_t got = snd_pcm_readi(pcm_, device_.get(), frames_);
          if (got < 0) {
            if (!recover(static_cast<int>(got))) return gone();
            break;
          }
          if (got != static_cast<snd_pcm_sframes_t>(frames_)) break;
          if (running()) {
            if (uint8_t* out = captureSlot()) {
              for (size_t s = 0; s < size_t{frames_} * channels_; ++s)
                fullToProgram(deviceToFull(device_.get() + s * deviceBytes_, deviceFormat_), out + s * programSample,
                              programBits_, validMask_);
              captureCommit(position_, static_cast<uint64_t>(clockNowNs() / 100));
            }
            signal();
          }
          position_ += frames_;
        } else {
          const uint8_t* in = renderTake();
          for (size_t s = 0; s < size_t{frames_} * channels_; ++s)
            fullToDevice(programToFull(in + s * programSample, programBits_), device_.get() + s * deviceBytes_,
                         deviceFormat_);
          snd_pcm_sframes_t put = snd_pcm_writei(pcm_, device_.get(), frames_);
          if (put < 0 && !recover(static_cast<int>(put))) return gone();
          signal();
        }
        avail -= frames_;
      }
      lookNs_ = woke;
      cardFrames_ = flow_ == eCapture ? std::max<snd_pcm_sframes_t>(avail, 0)
                                      : static_cast<snd_pcm_sframes_t>(bufferFrames_) - std::max<snd_pcm_sframes_t>(avail, 0);
    }
    if (!stop_.load(std::memory_order_acquire)) gone();
  }

  void gone() { invalidate(); }

  snd_pcm_uframes_t bufferFrames() {
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_get_params(pcm_, &buffer, &period);
    return buffer;
  }

  snd_pcm_t* pcm_;
  const snd_pcm_format_t deviceFormat_;
  const unsigned channels_, programBits_, deviceBytes_;
  uint32_t validMask_ = 0xFFFFFFFFu;
  std::unique_ptr<uint8_t[]> device_;
  std::vector<pollfd> fds_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> xruns_{0};
  // Device thread: when it last looked at the card, and the frames the card then held (a playback's
  // queued, a capture's unread).
  snd_pcm_uframes_t bufferFrames_ = 0;
  int64_t lookNs_ = 0;
  snd_pcm_sframes_t cardFrames_ = 0;
  uint64_t position_ = 0;  // device thread
};

struct AlsaDevice {
  std::wstring id;
  std::wstring name;
  std::string pcmName;  // what snd_pcm_open takes
  EDataFlow flow;
  bool present = true;
};

class AlsaBackend;

class AlsaEndpoint final : public Endpoint {
 public:
  AlsaEndpoint(AlsaBackend& backend, AlsaDevice device) : backend_(backend), device_(std::move(device)) {}
  std::wstring id() const override { return device_.id; }
  std::wstring friendlyName() const override { return device_.name; }
  EDataFlow flow() const override { return device_.flow; }
  DWORD state() const override { return present_.load() ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT; }
  void devicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) const override {
    *defaultPeriod = 106667;  // 512 frames at 48 kHz
    *minimumPeriod = 10000;   // the card's own limits decide when the stream is opened
  }
  HRESULT supportsFormat(const WAVEFORMATEXTENSIBLE& format) const override;
  WAVEFORMATEXTENSIBLE mixFormat() const override {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = 8;
    f.Format.nAvgBytesPerSec = 8 * 48000;
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 24;
    f.dwChannelMask = 0x3;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return f;
  }
  UINT32 alignedBufferFrames(UINT32 frames, bool* mustMatch) const override {
    *mustMatch = false;
    return frames;
  }
  HRESULT open(const StreamRequest& request, std::unique_ptr<Stream>* stream) override;

  void setPresent(bool present) { present_.store(present); }
  const AlsaDevice& device() const { return device_; }

 private:
  AlsaBackend& backend_;
  const AlsaDevice device_;
  std::atomic<bool> present_{true};
};

snd_pcm_stream_t streamOf(EDataFlow flow) { return flow == eCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK; }

HRESULT AlsaEndpoint::supportsFormat(const WAVEFORMATEXTENSIBLE& f) const {
  if (!programFormatKnown(f)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, device_.pcmName.c_str(), streamOf(device_.flow), SND_PCM_NONBLOCK);
  if (err == -EBUSY) return S_OK;  // taken (by a sound server, say): the stream's opening tells
  if (err < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  snd_pcm_format_t chosen;
  HRESULT hr = configure(pcm, f, 0, 0, &chosen);
  snd_pcm_close(pcm);
  return hr;
}

class AlsaBackend final : public Backend {
 public:
  void configure(const AlsaOptions& options) {
    std::lock_guard<std::mutex> hold(lock_);
    options_ = options;
  }
  unsigned periods() {
    std::lock_guard<std::mutex> hold(lock_);
    return options_.periods;
  }

  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) override {
    rescan();
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::shared_ptr<Endpoint>> out;
    for (auto& e : order_)
      if ((flow == eAll || e->flow() == flow) && (e->state() & stateMask) != 0) out.push_back(e);
    return out;
  }
  std::shared_ptr<Endpoint> find(const std::wstring& id) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = known_.find(id);
      if (it != known_.end() && it->second->state() == DEVICE_STATE_ACTIVE) return it->second;
    }
    rescan();  // a card not seen yet, or one plugged in again
    std::lock_guard<std::mutex> hold(lock_);
    auto it = known_.find(id);
    return it == known_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) override {
    for (auto& e : endpoints(flow, DEVICE_STATE_ACTIVE)) return e;
    return nullptr;
  }

 private:
  // The devices present now: the cards' PCM devices, then the user's PCMs.
  void rescan() {
    std::vector<AlsaDevice> hardware, user;
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
      snd_ctl_t* ctl = nullptr;
      if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) continue;
      snd_ctl_card_info_t* info;
      snd_ctl_card_info_alloca(&info);
      if (snd_ctl_card_info(ctl, info) == 0) {
        const std::string cardId = snd_ctl_card_info_get_id(info), cardName = snd_ctl_card_info_get_name(info);
        for (int dev = -1; snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0;) {
          for (EDataFlow flow : {eRender, eCapture}) {
            snd_pcm_info_t* pcmInfo;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(dev));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, streamOf(flow));
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;
            const std::string pcm = "hw:CARD=" + cardId + ",DEV=" + std::to_string(dev);
            hardware.push_back({widen("alsa:" + pcm + (flow == eCapture ? ":capture" : ":playback")),
                                widen(cardName + ": " + snd_pcm_info_get_name(pcmInfo)), pcm, flow});
          }
        }
      }
      snd_ctl_close(ctl);
    }
    std::stable_sort(hardware.begin(), hardware.end(), [](const AlsaDevice& a, const AlsaDevice& b) { return a.id < b.id; });
    for (const auto& [name, description] : userPcms())
      for (EDataFlow flow : {eRender, eCapture})
        user.push_back({widen("alsa:pcm:" + name + (flow == eCapture ? ":capture" : ":playback")), widen(description),
                        name, flow});

    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::shared_ptr<AlsaEndpoint>> order;
    for (auto* list : {&hardware, &user})
      for (AlsaDevice& d : *list) {
        auto it = known_.find(d.id);
        std::shared_ptr<AlsaEndpoint> e;
        if (it == known_.end()) {
          e = std::make_shared<AlsaEndpoint>(*this, d);
          known_[d.id] = e;
        } else {
          e = it->second;
        }
        e->setPresent(true);
        order.push_back(e);
      }
    // Endpoints no longer found: unplugged (kept, not present, after the others).
    for (auto& [id, e] : known_)
      if (std::find(order.begin(), order.end(), e) == order.end()) {
        e->setPresent(false);
        order.push_back(e);
      }
    order_ = std::move(order);
  }

  // The PCMs defined in the user's configuration files, with their descriptions.
  static std::vector<std::pair<std::string, std::string>> userPcms() {
    std::vector<std::string> files;
    if (const char* path = std::getenv("ALSA_CONFIG_PATH"); path && *path) {
      std::string all = path;
      for (size_t i = 0; i <= all.size();) {
        size_t end = all.find(':', i);
        if (end == std::string::npos) end = all.size();
        if (end > i) files.push_back(all.substr(i, end - i));
        i = end + 1;
      }
    } else {
      if (const char* home = std::getenv("HOME")) {
        files.push_back(std::string(home) + "/.asoundrc");
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        files.push_back((xdg && *xdg ? std::string(xdg) : std::string(home) + "/.config") + "/alsa/asoundrc");
      }
      files.push_back("/etc/asound.conf");
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& file : files) {
      snd_input_t* in = nullptr;
      if (snd_input_stdio_open(&in, file.c_str(), "r") < 0) continue;
      snd_config_t* top = nullptr;
      if (snd_config_top(&top) == 0 && snd_config_load(top, in) == 0) {
        snd_config_t* pcms = nullptr;
        if (snd_config_search(top, "pcm", &pcms) == 0 && snd_config_get_type(pcms) == SND_CONFIG_TYPE_COMPOUND) {
          snd_config_iterator_t i, next;
          snd_config_for_each(i, next, pcms) {
            snd_config_t* node = snd_config_iterator_entry(i);
            const char* id = nullptr;
            if (snd_config_get_id(node, &id) < 0 || !id) continue;
            std::string description = id;
            snd_config_t* d = nullptr;
            const char* text = nullptr;
            if (snd_config_search(node, "hint.description", &d) == 0 && snd_config_get_string(d, &text) == 0 && text)
              description = text;
            if (std::none_of(out.begin(), out.end(), [&](const auto& p) { return p.first == id; }))
              out.emplace_back(id, description);
          }
        }
      }
      if (top) snd_config_delete(top);
      snd_input_close(in);
    }
    return out;
  }

  std::mutex lock_;
  AlsaOptions options_;
  std::map<std::wstring, std::shared_ptr<AlsaEndpoint>> known_;
  std::vector<std::shared_ptr<AlsaEndpoint>> order_;
};

AlsaBackend& theAlsaBackend() {
  static AlsaBackend* backend = new AlsaBackend;
  return *backend;
}

HRESULT AlsaEndpoint::open(const StreamRequest& request, std::unique_ptr<Stream>* stream) {
  if (!present_.load()) return AUDCLNT_E_DEVICE_INVALIDATED;
  if (request.mode != AUDCLNT_SHAREMODE_EXCLUSIVE || !(request.flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK))
    return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
  if (!programFormatKnown(request.format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  snd_pcm_t* pcm = nullptr;
  if (int err = snd_pcm_open(&pcm, device_.pcmName.c_str(), streamOf(device_.flow), SND_PCM_NONBLOCK); err < 0)
    return resultOfOpenError(err);
  snd_pcm_format_t chosen = SND_PCM_FORMAT_S32_LE;
  HRESULT hr = configure(pcm, request.format, request.bufferFrames, backend_.periods(), &chosen);
  if (FAILED(hr)) {
    snd_pcm_close(pcm);
    return hr;
  }
  *stream = std::make_unique<AlsaStream>(device_.flow, request, pcm, chosen);
  return S_OK;
}

}  // namespace

Backend& alsaBackend() { return theAlsaBackend(); }
void configureAlsa(const AlsaOptions& options) { theAlsaBackend().configure(options); }

}  // namespace platform::audio

void platform::stallAlsaDeviceThread(EDataFlow flow, int ms) {
  audio::sStallMs[flow == eRender ? 0 : 1].store(ms, std::memory_order_release);
}
