// The engine's read-outs on their way to the player dialogs: the block clock's Pt, Lt and Fr, the
// render side's D1 (alternately to the even and odd D1 read-outs) and queue count, the clipped samples, both level
// meters, the set-up texts on the frame and the error titles. The audio threads store and post
// (audio side below); `showEngineReadouts` formats and draws on the user-interface thread.
#include <cstdio>

#include "engine/audio_readouts.h"
#include "engine_internal.h"
#include "resources/play_controls.h"

namespace {

enum Readout { kPt, kLt, kFrame, kD1Even, kD1Odd, kQueued, kClips, kReadoutCount };
constexpr int kControls[kReadoutCount] = {kPtReadout,     kLtReadout,    kFrameReadout, kD1EvenReadout,
                                           kD1OddReadout,  kDelayReadout, kClipReadout};

void showEngineReadouts();

ReadoutValue sValues[kReadoutCount];
MeterLevels sMeters;
SetupTexts sSetupTexts;
std::atomic<const char*> sErrorTitle{nullptr};
EndingNote sRunEnding;      // "engine stopped: ..."
EndingNote sOutputEnding;   // "engine output stopped: ..."
ReadoutWake sWake(showEngineReadouts);

// User-interface side: what was shown last.
std::uint32_t sShown[kReadoutCount] = {};
std::uint32_t sMetersShown = 0;

void formatReadout(int r, double v, char* text, int size) {
  switch (r) {
    case kPt: formatMs(text, size, "Pt=", v, "  "); break;
    case kLt: formatMs(text, size, "Lt=", v, ""); break;
    case kFrame: std::snprintf(text, static_cast<std::size_t>(size), "Fr=%d", static_cast<int>(v)); break;
    case kD1Even:
    case kD1Odd: formatMs(text, size, "D1=", v, "  "); break;
    case kQueued: std::snprintf(text, static_cast<std::size_t>(size), "Buffers=%d ", static_cast<int>(v)); break;
    default: std::snprintf(text, static_cast<std::size_t>(size), "Clip=%.0f", v); break;
  }
}

void setInPlayerDialogs(int control, const char* text) {
  if (gSystemDesignDialog) SetDlgItemTextA(gSystemDesignDialog, control, text);
  if (gPlayerDialog) SetDlgItemTextA(gPlayerDialog, control, text);
}

void showEngineReadouts() {
  char text[48];
  for (int r = 0; r < kReadoutCount; ++r) {
    double v = 0.0;
    if (!sValues[r].take(sShown[r], v)) continue;
    formatReadout(r, v, text, sizeof text);
    setInPlayerDialogs(kControls[r], text);
  }
  float input[8], output[16];
  if (sMeters.take(sMetersShown, input, output)) {
    if (gInputMeterDraw) gInputMeterDraw(gInputMeterWindow, input);
    if (gOutputMeterDraw) gOutputMeterDraw(gOutputMeterWindow, output);
  }
  sSetupTexts.draw(gFrameWindow);
  reportEngineEndings();
  if (const char* title = sErrorTitle.exchange(nullptr, std::memory_order_acq_rel)) {
    if (gSystemDesignDialog) SetWindowTextA(gSystemDesignDialog, title);
    if (gPlayerDialog) SetWindowTextA(gPlayerDialog, title);
  }
}

}  // namespace

void aimEngineReadouts() {
  sSetupTexts.clear();
  sErrorTitle.store(nullptr, std::memory_order_relaxed);
  HWND target = gPlayerDialog ? gPlayerDialog : gSystemDesignDialog ? gSystemDesignDialog : gFrameWindow;
  sWake.aim(target);
}

// ---- Audio side --------------------------------------------------------------------------------

void publishBlockReadouts(double ptMs, double ltMs, int block) {
  sValues[kPt].publish(ptMs);
  sValues[kLt].publish(ltMs);
  sValues[kFrame].publish(block);
  sValues[kClips].publish(static_cast<double>(gClippedSamples.load(std::memory_order_relaxed)));
  sMeters.publish(gInputPeaks, gOutputPeaks);
  sWake.post();
}

void publishRenderReadouts(int pass, double d1Ms, int queued) {
  sValues[pass % 2 == 0 ? kD1Even : kD1Odd].publish(d1Ms);
  sValues[kQueued].publish(queued);
  sWake.post();
}

void publishSetupText(int x, int y, const char* text) {
  sSetupTexts.add(x, y, text);
  sWake.post();
}

void endEngineRun(const char* why, HRESULT result) {
  if (gAudioRunning.exchange(0, std::memory_order_acq_rel) != 1 || !why) return;
  if (sRunEnding.note(why, result)) sWake.post();
}

void noteEngineOutputEnded(const char* why, HRESULT result) {
  if (gAudioRunning.load(std::memory_order_acquire) != 1) return;
  if (sOutputEnding.note(why, result)) sWake.post();
}

void reportEngineEndings() {
  sOutputEnding.report("engine output stopped");
  sRunEnding.report("engine stopped");
}

void clearEngineEndings() {
  sRunEnding.clear();
  sOutputEnding.clear();
}

void publishErrorTitle(const char* title) {
  sErrorTitle.store(title, std::memory_order_release);
  sWake.post();
}
