// IAudioClient and its capture and render services: argument and state checks, then the backend.
#include <cstring>
#include <mutex>

#include "audio/backend.h"
#include "audio/com_objects.h"
#include "platform/clock.h"

namespace platform::audio {
namespace {

// Opening a stream starts in Initialize, which rewrites the caller's format as an extensible one,
// settles duration and period, turns them into a frame count and has the endpoint open a Stream
// that the client then owns. Playback control and padding calls fetch that stream under the lock
// and forward to it after the lock is released. GetService wraps the same stream in small capture,
// render or clock objects, which hold a reference on the client so that the stream outlives them.
// Until Initialize has succeeded, calls that need a stream answer AUDCLNT_E_NOT_INITIALIZED,
// though GetBufferSize may offer an aligned size instead.
constexpr REFERENCE_TIME kHundredNsPerSecond = 10000000;
// Five seconds in 100-ns units (50,000,000): the longest buffer for shared streams and for
// exclusive event-driven ones.
constexpr REFERENCE_TIME kMaxEventDuration = 5 * kHundredNsPerSecond;
// Two seconds: the tighter limit for exclusive streams opened without the event flag.
constexpr REFERENCE_TIME kMaxPushDuration = 2 * kHundredNsPerSecond;
// A flag outside this mask makes Initialize fail with E_INVALIDARG. Loopback is in the mask
// although no stream is opened with it, so that it reaches its own check and gets the more telling
// AUDCLNT_E_WRONG_ENDPOINT_TYPE.
constexpr DWORD kKnownStreamFlags = AUDCLNT_STREAMFLAGS_CROSSPROCESS | AUDCLNT_STREAMFLAGS_LOOPBACK |
                                    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST |
                                    AUDCLNT_STREAMFLAGS_RATEADJUST | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY |
                                    AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM;

// The format as WAVEFORMATEXTENSIBLE; false when its fields contradict each other. Plain PCM and
// float formats become extensible ones with no channel mask (which no default set accepts).
bool normaliseFormat(const WAVEFORMATEX* in, WAVEFORMATEXTENSIBLE* out) {
  // The assignment below fills only the leading WAVEFORMATEX part, so the extension fields are
  // cleared first.
  std::memset(out, 0, sizeof *out);
  out->Format = *in;
  if (in->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // The extension is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format GUID. A smaller cbSize means the caller's structure may end early, so this test
    // has to come before the full-size copy.
    if (in->cbSize < 22) return false;
    std::memcpy(out, in, sizeof *out);
  } else if (in->wFormatTag == WAVE_FORMAT_PCM || in->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    out->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    out->Format.cbSize = 22;
    // A plain format has no separate count of valid bits, so the whole container counts as valid.
    out->Samples.wValidBitsPerSample = in->wBitsPerSample;
    out->dwChannelMask = 0;
    out->SubFormat = in->wFormatTag == WAVE_FORMAT_PCM ? KSDATAFORMAT_SUBTYPE_PCM : KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  } else {
    return false;
  }
  const WAVEFORMATEX& f = out->Format;
  // From here on both kinds of input are checked alike. Containers must be whole bytes, which the
  // division in the next check relies on.
  if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.wBitsPerSample == 0 || f.wBitsPerSample % 8 != 0) return false;
  // Frame size and byte rate must follow from the other fields: 2 channels of 16 bits give a block
  // of 4 bytes, and at 48000 Hz 192000 bytes per second.
  if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return false;
  if (f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec) return false;
  WORD valid = out->Samples.wValidBitsPerSample;
  // Fewer valid bits than the container holds are allowed, such as 24 in 32; zero or more than the
  // container is a contradiction.
  if (valid == 0 || valid > f.wBitsPerSample) return false;
  return true;
}

// Frames of `duration` (100-ns units) at `rate`, as a stream's buffer is counted; 0 for none.
UINT32 framesOf(REFERENCE_TIME duration, DWORD rate) {
  if (duration <= 0) return 0;
  // The division rounds down: 30000 units (3 ms) at 44100 Hz is 132.3, so 132 frames. A result
  // that does not fit a positive 32-bit int is reported as 0, which sayRefusal() reads as not
  // known.
  const uint64_t frames = static_cast<uint64_t>(duration) * rate / static_cast<uint64_t>(kHundredNsPerSecond);
  return frames > 0x7FFFFFFF ? 0 : static_cast<UINT32>(frames);
}

class AudioClient;

// Capture service of one client. It borrows the Stream as a raw pointer, and the counted reference
// on the owner is what keeps that pointer valid, even after the application has released the
// IAudioClient itself.
class CaptureClient final : public ComObject<IAudioCaptureClient> {
 public:
  CaptureClient(IAudioClient* owner, Stream* stream) : owner_(owner), stream_(stream) { owner_->AddRef(); }

  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData, UINT32* pNumFramesToRead, DWORD* pdwFlags,
                                      UINT64* pu64DevicePosition, UINT64* pu64QPCPosition) override {
    // The two position pointers are optional and are passed on as they are, null included.
    if (!ppData || !pNumFramesToRead || !pdwFlags) return E_POINTER;
    return stream_->captureGetBuffer(ppData, pNumFramesToRead, pdwFlags, pu64DevicePosition, pu64QPCPosition);
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 NumFramesRead) override {
    return stream_->captureReleaseBuffer(NumFramesRead);
  }
  HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* pNumFramesInNextPacket) override {
    if (!pNumFramesInNextPacket) return E_POINTER;
    return stream_->captureNextPacketSize(pNumFramesInNextPacket);
  }

 protected:
  // This may be the last reference on the client, in which case the client and its stream are
  // destroyed here.
  ~CaptureClient() override { owner_->Release(); }
  const IID& iid() const override { return IID_IAudioCaptureClient; }

 private:
  IAudioClient* owner_;
  Stream* stream_;
};

// Render counterpart of CaptureClient, with the same ownership rule: the reference on owner_ keeps
// stream_ alive.
class RenderClient final : public ComObject<IAudioRenderClient> {
 public:
  RenderClient(IAudioClient* owner, Stream* stream) : owner_(owner), stream_(stream) { owner_->AddRef(); }

  HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 NumFramesRequested, BYTE** ppData) override {
    if (!ppData) return E_POINTER;
    return stream_->renderGetBuffer(NumFramesRequested, ppData);
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 NumFramesWritten, DWORD dwFlags) override {
    return stream_->renderReleaseBuffer(NumFramesWritten, dwFlags);
  }

 protected:
  ~RenderClient() override { owner_->Release(); }
  const IID& iid() const override { return IID_IAudioRenderClient; }

 private:
  IAudioClient* owner_;
  Stream* stream_;
};

// Reports positions in frames and the frequency in frames per second, so position divided by
// frequency is seconds: 24000 at 48000 is 0.5 s. Like the other services it holds a reference on
// the client for the sake of the borrowed stream.
class AudioClock final : public ComObject<IAudioClock> {
 public:
  AudioClock(IAudioClient* owner, Stream* stream, DWORD rate) : owner_(owner), stream_(stream), rate_(rate) {
    owner_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* pu64Frequency) override {
    if (!pu64Frequency) return E_POINTER;
    *pu64Frequency = rate_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(UINT64* pu64Position, UINT64* pu64QPCPosition) override {
    if (!pu64Position) return E_POINTER;
    HRESULT hr = stream_->devicePosition(pu64Position);
    // The time is wanted in 100-ns units, hence the division of nanoseconds by 100. It is sampled
    // just after the position, and left unwritten when the position could not be read.
    if (SUCCEEDED(hr) && pu64QPCPosition) *pu64QPCPosition = static_cast<UINT64>(clockNowNs() / 100);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) override {
    if (!pdwCharacteristics) return E_POINTER;
    *pdwCharacteristics = 0;
    return S_OK;
  }

 protected:
  ~AudioClock() override { owner_->Release(); }
  const IID& iid() const override { return IID_IAudioClock; }

 private:
  IAudioClient* owner_;
  Stream* stream_;
  DWORD rate_;
};

class AudioClient final : public ComObject<IAudioClient> {
 public:
  // id_ is read through the member, not the parameter, because the parameter has already been
  // moved from. This depends on endpoint_ being declared before id_.
  explicit AudioClient(std::shared_ptr<Endpoint> endpoint)
      : endpoint_(std::move(endpoint)), id_(endpoint_->id()) {}

  // Nothing is stored on the client until the endpoint has opened the stream, apart from
  // alignedHint_, so a failed call can be repeated with other arguments. After a success every
  // further call that passes the argument checks and the test hook fails as already initialised.
  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE ShareMode, DWORD StreamFlags, REFERENCE_TIME hnsBufferDuration,
                                       REFERENCE_TIME hnsPeriodicity, const WAVEFORMATEX* pFormat,
                                       LPCGUID) override {
    if (!pFormat) return E_POINTER;
    if (ShareMode != AUDCLNT_SHAREMODE_SHARED && ShareMode != AUDCLNT_SHAREMODE_EXCLUSIVE) return E_INVALIDARG;
    if ((StreamFlags & ~kKnownStreamFlags) != 0) return E_INVALIDARG;
    if (hnsBufferDuration < 0 || hnsPeriodicity < 0) return E_INVALIDARG;
    // The hook is asked after the plain argument checks, so bad arguments are reported even when a
    // failure is injected.
    HRESULT hr = injected(AudioCall::Initialize);
    if (hr != S_OK) return hr;
    // Held until the end, across open(), so that two threads cannot both find stream_ empty and
    // open the endpoint twice.
    std::lock_guard<std::mutex> hold(lock_);
    if (stream_) return AUDCLNT_E_ALREADY_INITIALIZED;
    // Must precede the reads of state, period and format support below, since the device may have
    // come back with other settings.
    endpoint_->refresh();
    if (endpoint_->state() != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
    if ((StreamFlags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;

    StreamRequest request{};
    request.mode = ShareMode;
    request.flags = StreamFlags;
    if (!normaliseFormat(pFormat, &request.format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    // A refusal for the format or the period, said by the endpoint where it can tell more.
    auto refuse = [&](HRESULT why, REFERENCE_TIME asked) {
      endpoint_->sayRefusal(request.format, framesOf(asked, request.format.Format.nSamplesPerSec));
      return why;
    };
    // The lambda passes the requested duration as frames for the explanation; a duration of 0
    // becomes 0 frames, meaning not known.
    if (endpoint_->supportsFormat(request.format) != S_OK)
      return refuse(AUDCLNT_E_UNSUPPORTED_FORMAT, hnsBufferDuration);

    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    endpoint_->devicePeriod(&defaultPeriod, &minimumPeriod);
    bool event = (StreamFlags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
    REFERENCE_TIME duration = hnsBufferDuration, period = hnsPeriodicity;
    if (ShareMode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
      // Event-driven exclusive streams use one buffer per period, so both values must be equal.
      // Passing 0 for both selects the default period.
      if (event) {
        if (duration != period) return AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL;
        if (period == 0) duration = period = defaultPeriod;
      } else {
        // Without events the two may differ, but the buffer is raised to hold at least one period.
        // With 0 for both, each ends up as the default period.
        if (period == 0) period = defaultPeriod;
        if (duration < period) duration = period;
      }
      // Compared after the defaults are applied, so only a period the caller chose too short,
      // never an omitted one by itself being zero, is measured as given.
      if (period < minimumPeriod) return refuse(AUDCLNT_E_INVALID_DEVICE_PERIOD, period);
      if (duration > (event ? kMaxEventDuration : kMaxPushDuration)) return AUDCLNT_E_BUFFER_SIZE_ERROR;
    } else {
      // A shared stream runs at the endpoint's default period, so the caller may not name one. A
      // shorter duration, 0 included, is raised to that period.
      if (period != 0) return E_INVALIDARG;
      period = defaultPeriod;
      if (duration < period) duration = period;
      if (duration > kMaxEventDuration) return AUDCLNT_E_BUFFER_SIZE_ERROR;
    }
    request.duration = duration;
    request.periodicity = period;
    // Rounded down as in framesOf(): 100000 units (10 ms) at 48000 Hz gives 480 frames. It is kept
    // in 64 bits until the range check below makes the narrowing cast lossless.
    uint64_t frames = static_cast<uint64_t>(duration) * request.format.Format.nSamplesPerSec /
                      static_cast<uint64_t>(kHundredNsPerSecond);
    // A very short duration can round to nothing: 1 unit at 48000 Hz is 0.0048 frames.
    if (frames == 0 || frames > 0x7FFFFFFF) return AUDCLNT_E_BUFFER_SIZE_ERROR;
    bool mustMatch = false;
    UINT32 aligned = endpoint_->alignedBufferFrames(static_cast<UINT32>(frames), &mustMatch);
    // Only an exclusive stream on an endpoint that insists is refused for a misaligned size. In
    // the other cases the aligned count is silently adopted as the buffer size.
    if (aligned != frames && mustMatch && ShareMode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
      // Remembered so that the caller can fetch the acceptable size with GetBufferSize and ask
      // again.
      alignedHint_ = aligned;
      return refuse(AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED, duration);
    }
    request.bufferFrames = aligned;
    std::unique_ptr<Stream> stream;
    hr = endpoint_->open(request, &stream);
    if (FAILED(hr)) return hr;
    // This and the three values after it are written under the lock. A caller that gets a non-null
    // pointer from stream() therefore sees them complete and may read them without locking, as
    // they do not change again.
    stream_ = std::move(stream);
    bufferFrames_ = request.bufferFrames;
    rate_ = request.format.Format.nSamplesPerSec;
    // The latency reported later is simply the period the stream was opened with.
    latency_ = period;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* pNumBufferFrames) override {
    if (!pNumBufferFrames) return E_POINTER;
    HRESULT hr = injected(AudioCall::GetBufferSize);
    if (hr != S_OK) return hr;
    // stream() takes and releases lock_ by itself, so the lock below must not be held yet:
    // std::mutex is not recursive.
    Stream* s = stream();
    if (!s) {
      // After AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED the size to ask for next.
      std::lock_guard<std::mutex> hold(lock_);
      if (alignedHint_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
      *pNumBufferFrames = alignedHint_;
      return S_OK;
    }
    *pNumBufferFrames = bufferFrames_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* phnsLatency) override {
    if (!phnsLatency) return E_POINTER;
    if (!stream()) return AUDCLNT_E_NOT_INITIALIZED;
    *phnsLatency = latency_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* pNumPaddingFrames) override {
    if (!pNumPaddingFrames) return E_POINTER;
    HRESULT hr = injected(AudioCall::GetCurrentPadding);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    if (!s) return AUDCLNT_E_NOT_INITIALIZED;
    return s->padding(pNumPaddingFrames);
  }
  // Gives a yes or no only: when ppClosestMatch is supplied it is set to null and stays so, even
  // for a refused format. Shared mode requires the pointer, exclusive mode does not.
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE ShareMode, const WAVEFORMATEX* pFormat,
                                              WAVEFORMATEX** ppClosestMatch) override {
    if (!pFormat) return E_POINTER;
    if (ShareMode != AUDCLNT_SHAREMODE_SHARED && ShareMode != AUDCLNT_SHAREMODE_EXCLUSIVE) return E_INVALIDARG;
    if (ppClosestMatch) *ppClosestMatch = nullptr;
    else if (ShareMode == AUDCLNT_SHAREMODE_SHARED) return E_POINTER;
    HRESULT hr = injected(AudioCall::IsFormatSupported);
    if (hr != S_OK) return hr;
    if (endpoint_->state() != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
    WAVEFORMATEXTENSIBLE format;
    if (!normaliseFormat(pFormat, &format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (endpoint_->supportsFormat(format) == S_OK) return S_OK;
    // No buffer size is involved in a format query, so the frame count is passed as 0, not known.
    endpoint_->sayRefusal(format, 0);
    return AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  // Needs no stream, so it can be called before Initialize. The structure comes from
  // CoTaskMemAlloc and belongs to the caller, who frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** ppDeviceFormat) override {
    if (!ppDeviceFormat) return E_POINTER;
    auto* format = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (!format) return E_OUTOFMEMORY;
    *format = endpoint_->mixFormat();
    *ppDeviceFormat = &format->Format;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* phnsDefaultDevicePeriod,
                                            REFERENCE_TIME* phnsMinimumDevicePeriod) override {
    // Either pointer may be null, but not both. The locals below let the endpoint write both
    // values regardless.
    if (!phnsDefaultDevicePeriod && !phnsMinimumDevicePeriod) return E_POINTER;
    HRESULT hr = injected(AudioCall::GetDevicePeriod);
    if (hr != S_OK) return hr;
    REFERENCE_TIME def = 0, min = 0;
    endpoint_->devicePeriod(&def, &min);
    if (phnsDefaultDevicePeriod) *phnsDefaultDevicePeriod = def;
    if (phnsMinimumDevicePeriod) *phnsMinimumDevicePeriod = min;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Start() override {
    HRESULT hr = injected(AudioCall::Start);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    return s ? s->start() : AUDCLNT_E_NOT_INITIALIZED;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    HRESULT hr = injected(AudioCall::Stop);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    return s ? s->stop() : AUDCLNT_E_NOT_INITIALIZED;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    HRESULT hr = injected(AudioCall::Reset);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    return s ? s->reset() : AUDCLNT_E_NOT_INITIALIZED;
  }
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE eventHandle) override {
    HRESULT hr = injected(AudioCall::SetEventHandle);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    // Before Initialize a null handle is reported as not initialised, because the stream is
    // checked first.
    if (!s) return AUDCLNT_E_NOT_INITIALIZED;
    if (!eventHandle) return E_INVALIDARG;
    return s->setEventHandle(eventHandle);
  }
  // Each successful call makes a new object whose initial reference goes to the caller; nothing is
  // cached. *ppv is nulled first, so the error returns after that point leave it null.
  HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = injected(AudioCall::GetService);
    if (hr != S_OK) return hr;
    Stream* s = stream();
    if (!s) return AUDCLNT_E_NOT_INITIALIZED;
    // The endpoint's direction decides which packet service exists. Asking for the other one gives
    // a wrong-endpoint error rather than E_NOINTERFACE.
    bool capture = endpoint_->flow() == eCapture;
    if (IsEqualIID(riid, IID_IAudioCaptureClient)) {
      if (!capture) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
      *ppv = static_cast<IAudioCaptureClient*>(new CaptureClient(this, s));
      return S_OK;
    }
    if (IsEqualIID(riid, IID_IAudioRenderClient)) {
      if (capture) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
      *ppv = static_cast<IAudioRenderClient*>(new RenderClient(this, s));
      return S_OK;
    }
    // The clock is offered for both directions.
    if (IsEqualIID(riid, IID_IAudioClock)) {
      *ppv = static_cast<IAudioClock*>(new AudioClock(this, s, rate_));
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 protected:
  const IID& iid() const override { return IID_IAudioClient; }

 private:
  // Callers compare with S_OK instead of using FAILED(), so an injected success code such as
  // S_FALSE also replaces the call.
  HRESULT injected(AudioCall call) { return backend().injectedFailure(call, id_); }
  // The pointer is used after the lock is gone. That holds because stream_ is never replaced once
  // set and is destroyed only with the client, so the caller needs a reference on the client
  // during the call.
  Stream* stream() {
    std::lock_guard<std::mutex> hold(lock_);
    return stream_.get();
  }

  std::shared_ptr<Endpoint> endpoint_;
  std::wstring id_;
  // Guards the switch from no stream to an open one, and alignedHint_. It is not held during
  // stream calls, so a slow start or stop does not block other threads here.
  std::mutex lock_;
  std::unique_ptr<Stream> stream_;  // set once by Initialize; closed by the last Release
  UINT32 bufferFrames_ = 0;
  DWORD rate_ = 0;
  // 0 until an Initialize call is refused for alignment; consulted only while there is no stream.
  UINT32 alignedHint_ = 0;
  REFERENCE_TIME latency_ = 0;
};

}  // namespace

IAudioClient* createAudioClient(std::shared_ptr<Endpoint> endpoint) { return new AudioClient(std::move(endpoint)); }

}  // namespace platform::audio
