// The slots and wake-up of the audio threads' read-outs (see audio_readouts.h).
#include "engine/audio_readouts.h"

#include <cstdio>
#include <cstring>

#include "engine/audio_results.h"
#include "platform/run_mode.h"

// A sequence lock with one writer: the count is odd while the values change and even once they are
// whole, so the audio thread never waits for a reader. The first step relies on a plain load and
// store, so two threads must not publish at the same time.
void MeterLevels::publish(const float* inputPeaks, const float* outputPeaks) {
  const std::uint32_t s = sequence.load(std::memory_order_relaxed);
  sequence.store(s + 1, std::memory_order_relaxed);
  // Keeps the odd count ahead of the values: a reader that picks up a new value then also finds
  // the count changed and discards its copy.
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 0; i < 8; ++i) input[i].store(inputPeaks[i], std::memory_order_relaxed);
  for (int i = 0; i < 16; ++i) output[i].store(outputPeaks[i], std::memory_order_relaxed);
  sequence.store(s + 2, std::memory_order_release);
}

// Copies the levels and keeps the copy only if the count was even and stayed the same throughout.
// `seen` is the caller's own memory of the last count taken, so each reader gets a block at most
// once, and false means nothing new.
bool MeterLevels::take(std::uint32_t& seen, float* inputPeaks, float* outputPeaks) const {
  for (;;) {
    const std::uint32_t before = sequence.load(std::memory_order_acquire);
    if (before == seen) return false;
    if (before & 1) continue;   // a block is being written: a few hundred nanoseconds
    for (int i = 0; i < 8; ++i) inputPeaks[i] = input[i].load(std::memory_order_relaxed);
    for (int i = 0; i < 16; ++i) outputPeaks[i] = output[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence.load(std::memory_order_relaxed) != before) continue;
    seen = before;
    return true;
  }
}

void SetupTexts::add(int x, int y, const char* text) {
  // The increment gives each caller its own line, so threads can add at once without a lock. Calls
  // past the last line are dropped.
  const int index = claimed.fetch_add(1, std::memory_order_relaxed);
  if (index >= kLines) return;
  Line& line = lines[index];
  line.x = x;
  line.y = y;
  std::snprintf(line.text, sizeof line.text, "%s", text);
  // Set last, with release, so that draw never reads a half-written line.
  line.ready.store(true, std::memory_order_release);
}

void SetupTexts::draw(HWND window) {
  HDC dc = nullptr;
  int next = drawn.load(std::memory_order_relaxed);
  // Stops at the first line not ready, even if later ones are; a later call resumes there, which
  // keeps the lines in the order they were claimed.
  while (next < kLines && lines[next].ready.load(std::memory_order_acquire)) {
    // Each line is drawn once, by whichever showing thread claims it.
    if (!drawn.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) continue;
    const Line& line = lines[next++];
    // The device context is fetched only for a line to draw. With a null window the lines are
    // still used up, undrawn.
    if (window && !dc) dc = GetDC(window);
    if (dc) TextOutA(dc, line.x, line.y, line.text, static_cast<int>(std::strlen(line.text)));
  }
  if (dc) ReleaseDC(window, dc);
}

// The resets are separate relaxed stores, so no thread may be adding or drawing meanwhile.
void SetupTexts::clear() {
  for (Line& line : lines) line.ready.store(false, std::memory_order_relaxed);
  claimed.store(0, std::memory_order_relaxed);
  drawn.store(0, std::memory_order_relaxed);
}

// The wake keeps `this` as its context, so the object must stay at its address while a wake can
// arrive.
ReadoutWake::ReadoutWake(void (*show)()) : show_(show), wake_(platform::createWake(deliver, this)) {}

void ReadoutWake::aim(HWND window) { platform::aimWake(wake_, window); }

void ReadoutWake::deliver(void* context) { static_cast<ReadoutWake*>(context)->show_(); }

// The first three counts are differences of running totals, while `resynchronised` is taken as it
// is. Differences of 3, 0 and 1 with 0 resynchronised give "capture packets dropped 3, card or
// server xruns 1" and return 4.
std::uint64_t describeLosses(const platform::AudioLosses& since, const platform::AudioLosses& now,
                             std::uint64_t resynchronised, char* parts, int size) {
  const std::uint64_t counts[4] = {now.capturePackets - since.capturePackets, now.renderPeriods - since.renderPeriods,
                                   now.deviceXruns - since.deviceXruns, resynchronised};
  static constexpr const char* kNames[4] = {"capture packets dropped", "render periods played short",
                                            "card or server xruns", "blocks resynchronised"};
  std::uint64_t total = 0;
  int used = 0;
  if (size > 0) parts[0] = '\0';
  for (int k = 0; k < 4; ++k) {
    if (counts[k] == 0) continue;
    total += counts[k];
    // snprintf returns the length it wanted, so `used` can pass `size` after a cut; later kinds
    // are then left out of the text but still counted in the total.
    if (used < size)
      used += std::snprintf(parts + used, static_cast<std::size_t>(size - used), "%s%s %llu", used ? ", " : "",
                            kNames[k], static_cast<unsigned long long>(counts[k]));
  }
  return total;
}

void formatMs(char* out, int size, const char* prefix, double ms, const char* suffix) {
  const int whole = static_cast<int>(ms);
  // Cuts rather than rounds: 12.349 gives 1234 - 1200 = 34, shown as 12.34.
  const int hundredths = static_cast<int>(ms * 100.0) - 100 * whole;
  std::snprintf(out, static_cast<std::size_t>(size), "%s%d.%02d%s", prefix, whole, hundredths, suffix);
}

bool EndingNote::note(const char* text, HRESULT hr) {
  // The first reason wins. The claim outlasts take, so later notes are refused until clear.
  if (claimed.exchange(1, std::memory_order_acq_rel) != 0) return false;
  result.store(hr, std::memory_order_relaxed);
  // Only the pointer is kept, so the text must outlive the note; the release store makes the
  // result visible with it.
  why.store(text, std::memory_order_release);
  return true;
}

bool EndingNote::take(const char** text, HRESULT* hr) {
  *text = why.exchange(nullptr, std::memory_order_acq_rel);
  if (!*text) return false;
  *hr = result.load(std::memory_order_relaxed);
  return true;
}

void EndingNote::report(const char* subject) {
  const char* text = nullptr;
  HRESULT hr = S_OK;
  if (take(&text, &hr)) print(subject, text, hr);
}

void EndingNote::print(const char* subject, const char* text, HRESULT hr) {
  if (!FAILED(hr)) {
    platform::report(platform::ReportLevel::Normal, "%s: %s", subject, text);
  } else if (const char* name = resultName(hr)) {
    platform::report(platform::ReportLevel::Normal, "%s: %s (%s)", subject, text, name);
  } else {
    platform::report(platform::ReportLevel::Normal, "%s: %s (0x%08X)", subject, text, static_cast<unsigned>(hr));
  }
}

void EndingNote::clear() {
  why.store(nullptr, std::memory_order_relaxed);
  result.store(S_OK, std::memory_order_relaxed);
  // Reopened last, so a new note cannot have its text wiped by the stores above.
  claimed.store(0, std::memory_order_release);
}

// Codes with a known cause come first, whether opening or running; all texts are literals, so
// their pointers can be kept.
const char* streamFailureText(bool render, bool opening, HRESULT hr) {
  if (hr == AUDCLNT_E_DEVICE_INVALIDATED) return render ? "the output device was lost" : "the input device was lost";
  if (hr == AUDCLNT_E_RESOURCES_INVALIDATED)
    return render ? "the output device changed its settings" : "the input device changed its settings";
  if (hr == AUDCLNT_E_SERVICE_NOT_RUNNING) return "the sound server is not running";
  if (opening) return render ? "the render stream could not be opened" : "the capture stream could not be opened";
  return render ? "the render stream failed" : "the capture stream failed";
}
