// How the audio threads' read-outs, meter levels, set-up texts and error titles reach the screen.
//
// An audio thread never waits for the user-interface thread. It stores the newest values into
// lock-free slots and posts a wake-up (platform/wake.h), at most one pending at a time; the
// user-interface thread, when it gets to it, reads the slots, formats the texts and draws. A slot
// always holds the newest value, and the wake-up is posted after the store, so a late interface
// thread skips values but never shows an older one after a newer.
//
// The writers of each slot are named at the slot. Nothing here allocates, locks or waits on the
// writing side.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio_losses.h"
#include "platform/wake.h"
#include "platform/win32.h"

// One read-out's newest value. `changes` moves on with every store, so the reader redraws only
// what changed (a reader may see a value newer than the count it read: it then draws it again).
struct ReadoutValue {
  std::atomic<double> value{0.0};
  std::atomic<std::uint32_t> changes{0};

  void publish(double v) {
    value.store(v, std::memory_order_relaxed);
    changes.fetch_add(1, std::memory_order_release);
  }
  // Reader: true (with the value) when it changed since `seen`, which it then moves on.
  bool take(std::uint32_t& seen, double& v) const {
    const std::uint32_t now = changes.load(std::memory_order_acquire);
    if (now == seen) return false;
    seen = now;
    v = value.load(std::memory_order_relaxed);
    return true;
  }
};

// The peaks of one block for both level meters, under a sequence lock: one writer at a time (the
// block clock); the reader retries while a block is being written, so it draws one block's peaks.
struct MeterLevels {
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<float> input[8] = {};
  std::atomic<float> output[16] = {};

  void publish(const float* inputPeaks, const float* outputPeaks);
  // Reader: false when nothing was published since `seen`.
  bool take(std::uint32_t& seen, float* inputPeaks, float* outputPeaks) const;
};

// The debug texts of stream set-up, in the order written; two stream threads may write at once.
struct SetupTexts {
  static constexpr int kLines = 64;   // both threads' steps of one run, with room to spare
  struct Line {
    std::atomic<bool> ready{false};
    int x = 0, y = 0;
    char text[128] = {};
  };
  Line lines[kLines];
  std::atomic<int> claimed{0};
  std::atomic<int> drawn{0};   // lines drawn (or claimed for drawing)

  // Writer: a line beyond kLines is dropped.
  void add(int x, int y, const char* text);
  // Reader: draws the lines written since the last call with TextOutA into `window`'s DC; two
  // showing threads draw each line once between them.
  void draw(HWND window);
  // Starter, no writer running: forgets every line.
  void clear();
};

// The wake-up of one publisher: made once, aimed by the starter (user-interface side) at the
// thread that owns a window before the audio threads start, posted by the audio threads after
// they store. `show` runs on that thread.
class ReadoutWake {
 public:
  explicit ReadoutWake(void (*show)());
  void aim(HWND window);
  void post() { platform::postWake(wake_); }

 private:
  static void deliver(void* context);
  void (*show_)();
  platform::Wake* wake_;
};

// Why an audio thread ended its stream, or the engine's run, by itself: a fixed text and the result
// of the call that failed. The audio thread notes it as it leaves its loop (the first note since
// the last clear wins; nothing is allocated, locked or printed); the user-interface thread prints
// it as one line, once.
struct EndingNote {
  std::atomic<int> claimed{0};
  std::atomic<const char*> why{nullptr};
  std::atomic<HRESULT> result{S_OK};   // stored by the claimer before `why` is published

  // Audio side: `text` must be static. False when a note was already taken since the last clear.
  bool note(const char* text, HRESULT hr);
  // Any thread: the note waiting (true), which is then taken; each note is taken once.
  bool take(const char** text, HRESULT* hr);
  // Any thread: prints "<subject>: <why>", with the result's name after a failed call, when a
  // note is waiting; each note is printed once.
  void report(const char* subject);
  // The line of `report` for a note taken.
  static void print(const char* subject, const char* text, HRESULT hr);
  // Starter, no writer running.
  void clear();
};

// The plain reason a stream ended on a failed call: the device gone (AUDCLNT_E_DEVICE_INVALIDATED),
// a set-up step refused (`opening`), or a call failing while streaming.
const char* streamFailureText(bool render, bool opening, HRESULT hr);
inline constexpr const char* kCaptureStalledText = "the capture stream stopped delivering";
inline constexpr const char* kRenderStalledText = "the render stream stopped asking for data";

// What the streams lost from `since` to `now`, and the blocks the engine played as silence
// because they were not ready (`resynchronised`), by kind: "render periods played short 6, card
// or server xruns 1" into `parts` (kinds with none left out); the total. Any thread.
std::uint64_t describeLosses(const platform::AudioLosses& since, const platform::AudioLosses& now,
                             std::uint64_t resynchronised, char* parts, int size);

// "Pt=12.34  " form of a time in ms: whole ms, a point, two truncated hundredths.
void formatMs(char* out, int size, const char* prefix, double ms, const char* suffix);
