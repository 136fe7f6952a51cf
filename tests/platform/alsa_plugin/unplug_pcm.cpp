// A sound card for the ALSA backend's tests that can be unplugged while it plays: an ALSA external
// PCM plugin (type orvanta_unplug) whose period clock is a thread of its own. It takes interleaved
// S32_LE or S16_LE at any rate, throws the played frames away and captures silence. After
// `unplug_after` periods it behaves as a USB card pulled out of its socket: poll reports an error,
// and the pointer, prepare, start and transfer all answer -ENODEV.
//
//   pcm_type.orvanta_unplug { lib "/path/to/libasound_module_pcm_orvanta_unplug.so" }
//   pcm.card { type orvanta_unplug unplug_after 20 }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// State of one open PCM, shared by ALSA's callbacks and the clock thread; what both sides change
// is atomic. It is allocated when the PCM is opened and freed in closePcm.
struct Unplug {
  snd_pcm_ioplug_t io{};
  int fd = -1;  // one count per period the clock has run
  std::thread clock;
  std::atomic<bool> running{false};
  // Once set it is never cleared, so only opening the PCM anew brings the card back.
  std::atomic<bool> gone{false};
  std::atomic<snd_pcm_uframes_t> moved{0};  // frames the clock has run since the start
  long unplugAfter = 0;                     // periods; 0: never
};

Unplug* self(snd_pcm_ioplug_t* io) { return static_cast<Unplug*>(io->private_data); }

// Body of the clock thread. Deadlines advance by a fixed period from the previous deadline, so a
// late wake-up does not add drift: 512 frames at 48000 Hz give 10666666 ns.
void tick(Unplug* u) {
  const auto period = std::chrono::nanoseconds(1000000000LL * static_cast<long long>(u->io.period_size) / u->io.rate);
  auto next = std::chrono::steady_clock::now() + period;
  long periods = 0;
  while (u->running.load()) {
    std::this_thread::sleep_until(next);
    next += period;
    // stopClock may have run during the sleep; a period that ends after that must not be counted.
    if (!u->running.load()) break;
    u->moved.fetch_add(u->io.period_size);
    // The position and the gone flag are set before the write that wakes the poller, so whoever
    // wakes finds both up to date. With unplug_after 20 the 20th period still counts, then the
    // thread ends. The count starts again with each start.
    if (u->unplugAfter > 0 && ++periods >= u->unplugAfter) u->gone.store(true);
    const uint64_t one = 1;
    if (write(u->fd, &one, sizeof one) < 0) break;
    if (u->gone.load()) break;
  }
}

// After the join no thread uses the state any more. The wait can last up to about one period, as
// the clock may be asleep. Repeated calls do no harm, since an already joined thread is skipped.
void stopClock(Unplug* u) {
  u->running.store(false);
  if (u->clock.joinable()) u->clock.join();
}

int start(snd_pcm_ioplug_t* io) {
  Unplug* u = self(io);
  if (u->gone.load()) return -ENODEV;
  // Assigning to a std::thread that is still joinable would terminate the process, so the old
  // clock is joined first.
  stopClock(u);
  u->moved.store(0);
  // Set before the thread exists; otherwise tick could see false and return at once.
  u->running.store(true);
  u->clock = std::thread(tick, u);
  return 0;
}

int stop(snd_pcm_ioplug_t* io) {
  stopClock(self(io));
  return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
  Unplug* u = self(io);
  if (u->gone.load()) return -ENODEV;
  // Position within the ring buffer: with 512-frame periods and a buffer of 1536, 2048 frames
  // moved give 512.
  return static_cast<snd_pcm_sframes_t>(u->moved.load() % io->buffer_size);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size) {
  if (self(io)->gone.load()) return -ENODEV;
  if (io->stream == SND_PCM_STREAM_CAPTURE) snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
  return static_cast<snd_pcm_sframes_t>(size);
}

int prepare(snd_pcm_ioplug_t* io) {
  Unplug* u = self(io);
  if (u->gone.load()) return -ENODEV;
  stopClock(u);
  u->moved.store(0);
  uint64_t count = 0;
  // Drops wake-ups left from an earlier run, which would otherwise report a period too early. The
  // descriptor is non-blocking, so the loop ends once the counter is empty.
  while (read(u->fd, &count, sizeof count) > 0) {}
  return 0;
}

int pollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
  Unplug* u = self(io);
  uint64_t count = 0;
  // Drained before gone is tested: tick sets the flag before its last write, so a wake-up consumed
  // here cannot hide the unplugging.
  while (read(u->fd, &count, sizeof count) > 0) {}
  if (u->gone.load()) {
    *revents = POLLERR;
    return 0;
  }
  // The eventfd only ever becomes readable, so for playback its POLLIN is translated to POLLOUT.
  const bool ready = nfds > 0 && (pfd[0].revents & POLLIN);
  *revents = ready ? (io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN) : 0;
  return 0;
}

int closePcm(snd_pcm_ioplug_t* io) {
  Unplug* u = self(io);
  // The clock must be joined before its descriptor is closed and its state deleted.
  stopClock(u);
  close(u->fd);
  delete u;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = start;
  c.stop = stop;
  c.pointer = pointer;
  c.transfer = transfer;
  c.close = closePcm;
  c.prepare = prepare;
  c.poll_revents = pollRevents;
  return c;
}();

int constrain(snd_pcm_ioplug_t* io) {
  const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  const unsigned int formats[] = {SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};
  int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
  if (err == 0) err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
  if (err == 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 32);
  if (err == 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
  if (err == 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
  if (err == 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 4);
  return err;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(orvanta_unplug) {
  long unplugAfter = 0;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 || std::strcmp(id, "hint") == 0) continue;
    // A value that is not an integer falls through to the error below.
    if (std::strcmp(id, "unplug_after") == 0 && snd_config_get_integer(n, &unplugAfter) == 0) continue;
    SNDERR("Unknown field %s", id);
    return -EINVAL;
  }
  auto* u = new Unplug;
  u->unplugAfter = unplugAfter;
  u->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  u->io.version = SND_PCM_IOPLUG_VERSION;
  u->io.name = "Orvanta unplug test card";
  u->io.callback = &kCallbacks;
  u->io.private_data = u;
  u->io.poll_fd = u->fd;
  u->io.poll_events = POLLIN;
  int err = u->fd < 0 ? -errno : snd_pcm_ioplug_create(&u->io, name, stream, mode);
  // Without a created PCM nothing will call closePcm, so the descriptor and state are released by
  // hand.
  if (err < 0) {
    if (u->fd >= 0) close(u->fd);
    delete u;
    return err;
  }
  if ((err = constrain(&u->io)) < 0) {
    // Deleting the created PCM runs closePcm, which already frees u; a delete here would free it
    // twice.
    snd_pcm_ioplug_delete(&u->io);
    return err;
  }
  *pcmp = u->io.pcm;
  return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(orvanta_unplug)
}
