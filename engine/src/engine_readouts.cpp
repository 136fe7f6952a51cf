// The engine's read-outs on their way to the player dialogs: the block clock's Pt, Lt and Fr, the
// render side's D1 (alternately to the even and odd D1 read-outs) and queue count, the clipped samples, both level
// meters, the set-up texts on the frame and the run's titles. The audio threads store and post
// (audio side below); `showEngineReadouts` formats and draws on the user-interface thread.
//
// The titles of a run: once its first block is through, the player's playing title (a failed
// run's title goes); when it ends by itself, why. A stream's failure code gives the stream's error
// title ("CAPTURING ERROR - RESTART", "RENDERING ERROR - RESTART"); an end without one gives the
// title of its reason below, unless an error title of the same run already tells it; a device
// whose period changed under the stream gives the new period, which no later title of the run
// replaces.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/audio_readouts.h"
#include "engine/endpoints.h"
#include "engine_internal.h"
#include "platform/audio_losses.h"
#include "platform/clock.h"
#include "platform/run_mode.h"
#include "resources/play_controls.h"

PlayingTitleFunction gEnginePlayingTitle = nullptr;

namespace {

// The title of each reason a run ends for without a failure code.
struct EndingTitle {
  const char* why;
  const char* title;
};
constexpr EndingTitle kEndingTitles[] = {
    {kCaptureStalledText, "CAPTURE STOPPED - RESTART"}, {kRenderStalledText, "OUTPUT STOPPED - RESTART"},
    {kQueueRanDryText, "QUEUE RAN DRY - RESTART"},      {kQueueOverflowText, "QUEUE OVERFLOW - RESTART"},
    {kWorkerEndedText, "ENGINE ERROR - RESTART"},       {kBlockLimitText, "BLOCK LIMIT - RESTART"},
    {kRenderNotReadyText, "NOT READY - RESTART"},       {kCaptureNotReadyText, "NOT READY - RESTART"},
    {kFirstBlockMissingText, "NOT READY - RESTART"},
};
constexpr const char* kOtherEndingTitle = "ENGINE STOPPED - RESTART";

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
std::atomic<int> sRunPlaying{0};                       // capture thread: the first block is through
std::atomic<int> sStartedFrames{0};                    // the same, for its line: the block size; 0 said
std::atomic<REFERENCE_TIME> sOpenedPeriod[2] = {};     // capture, render: at open; 0 not open
ReadoutWake sWake(showEngineReadouts);

// What the streams had lost when the run's first block came (capture thread), against which the
// run's losses are counted; `sLossesCounted` is set once the baseline is stored.
std::atomic<std::uint64_t> sLossBaseline[3] = {};
std::atomic<int> sLossesCounted{0};

// User-interface side: the last loss line said (its total and when), and whether the run's final
// tally was said. The thread that starts and stops the engine and the one that shows the read-outs
// both say losses (one thread in the program, two in some callers), so these are kept under a lock
// that no audio thread takes.
std::mutex sLossesLock;
std::uint64_t sLossesSaid = 0;
std::int64_t sLossesSaidMs = 0;
bool sLossesFinal = false;

// User-interface side: what was shown last, and the titles of this run.
std::uint32_t sShown[kReadoutCount] = {};
std::uint32_t sMetersShown = 0;
std::atomic<HWND> sRunDialog{nullptr};   // the dialog that started the run
std::atomic<bool> sErrorTitled{false};   // a stream's error title was shown
std::atomic<bool> sPeriodTitled{false};  // the period change was shown: the run's title is settled
char sPeriodTitle[48] = {};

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

void setPlayerTitles(const char* title) {
  if (gSystemDesignDialog) SetWindowTextA(gSystemDesignDialog, title);
  if (gPlayerDialog) SetWindowTextA(gPlayerDialog, title);
}

const char* titleOfEnding(const char* why) {
  for (const EndingTitle& e : kEndingTitles)
    if (std::strcmp(e.why, why) == 0) return e.title;
  return kOtherEndingTitle;
}

// Frames of a device period (100-ns units) at the project's rate.
int periodFrames(REFERENCE_TIME period) {
  return static_cast<int>(std::lround(static_cast<double>(period) * sampleRateOfProject() / 1e7));
}

// Whether the endpoint of a side whose device changed its settings under the stream now has
// another minimum period than the stream opened with (a JACK server whose period was changed):
// then the periods in frames, from and to. False when the stream never opened or the endpoint is
// gone.
bool periodChanged(bool render, int* fromFrames, int* toFrames) {
  const REFERENCE_TIME opened = sOpenedPeriod[render ? 1 : 0].load(std::memory_order_acquire);
  const wchar_t* id = (render ? gRenderEndpointId : gCaptureEndpointId).load(std::memory_order_acquire);
  if (opened <= 0 || !id) return false;
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
  const bool asked = SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                                reinterpret_cast<void**>(&enumerator))) &&
                     SUCCEEDED(enumerator->GetDevice(id, &device)) &&
                     SUCCEEDED(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client))) &&
                     SUCCEEDED(client->GetDevicePeriod(&defaultPeriod, &minimumPeriod));
  if (client) client->Release();
  if (device) device->Release();
  if (enumerator) enumerator->Release();
  if (!asked || minimumPeriod <= 0 || minimumPeriod == opened) return false;
  *fromFrames = periodFrames(opened);
  *toFrames = periodFrames(minimumPeriod);
  return *fromFrames != *toFrames;
}

// "engine: 3 periods lost since PLAY (card or server xruns 3)": what the run lost since its first
// block, when it lost anything new; while it runs at most once a second, and as it ends what the
// last line has not said yet.
void sayEngineLosses(bool final) {
  const std::lock_guard<std::mutex> hold(sLossesLock);
  if (sLossesFinal || sLossesCounted.load(std::memory_order_acquire) == 0) return;
  platform::AudioLosses since;
  since.capturePackets = sLossBaseline[0].load(std::memory_order_relaxed);
  since.renderPeriods = sLossBaseline[1].load(std::memory_order_relaxed);
  since.deviceXruns = sLossBaseline[2].load(std::memory_order_relaxed);
  char parts[200];
  const std::uint64_t total =
      describeLosses(since, platform::audioLosses(), outputBlocksResynchronised(), parts, static_cast<int>(sizeof parts));
  const std::int64_t ms = platform::clockNowMs();
  if (final) sLossesFinal = true;
  if (total == sLossesSaid || (!final && sLossesSaid != 0 && ms - sLossesSaidMs < 1000)) return;
  platform::report(platform::ReportLevel::Normal, "engine: %llu period%s lost since PLAY (%s)",
                   static_cast<unsigned long long>(total), total == 1 ? "" : "s", parts);
  sLossesSaid = total;
  sLossesSaidMs = ms;
}

// One ending note: its line, and the run's title from it.
void reportEnding(EndingNote& note, const char* subject, bool render) {
  const char* why = nullptr;
  HRESULT result = S_OK;
  if (!note.take(&why, &result)) return;
  if (!render) sayEngineLosses(true);
  int from = 0, to = 0;
  // Only a stream whose device changed its settings under it asks the device again: one that was
  // lost is not asked (for a JACK server that has just died, a new connection could wait on the
  // dying client's libjack threads, holding this thread up).
  if (result == AUDCLNT_E_RESOURCES_INVALIDATED && periodChanged(render, &from, &to)) {
    platform::report(platform::ReportLevel::Normal,
                     "%s: the server's period changed from %d to %d frames; the project's block size must match it",
                     subject, from, to);
    std::snprintf(sPeriodTitle, sizeof sPeriodTitle, "PERIOD CHANGED TO %d", to);
    setPlayerTitles(sPeriodTitle);
    sPeriodTitled = true;
    return;
  }
  EndingNote::print(subject, why, result);
  if (!FAILED(result) && !sErrorTitled && !sPeriodTitled) setPlayerTitles(titleOfEnding(why));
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
  const HWND runDialog = sRunDialog.load();
  if (sRunPlaying.exchange(0, std::memory_order_acq_rel) && gEnginePlayingTitle && runDialog && IsWindow(runDialog))
    gEnginePlayingTitle(runDialog);
  reportEngineEndings();
  sayEngineLosses(false);
  if (const char* title = sErrorTitle.exchange(nullptr, std::memory_order_acq_rel)) {
    if (!sPeriodTitled) setPlayerTitles(title);
    sErrorTitled = true;
  }
}

}  // namespace

void aimEngineReadouts(HWND dialog) {
  sSetupTexts.clear();
  sErrorTitle.store(nullptr, std::memory_order_relaxed);
  sRunPlaying.store(0, std::memory_order_relaxed);
  sStartedFrames.store(0, std::memory_order_relaxed);
  for (auto& period : sOpenedPeriod) period.store(0, std::memory_order_relaxed);
  sRunDialog = dialog;
  sErrorTitled = false;
  sPeriodTitled = false;
  {
    const std::lock_guard<std::mutex> hold(sLossesLock);
    sLossesCounted.store(0, std::memory_order_relaxed);
    sLossesSaid = 0;
    sLossesSaidMs = 0;
    sLossesFinal = false;
  }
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

void reportEngineLossesAtStop() { sayEngineLosses(true); }

void reportEngineEndings() {
  // A run that ended at once still says it had started before it says why it stopped.
  if (const int frames = sStartedFrames.exchange(0, std::memory_order_acq_rel))
    platform::report(platform::ReportLevel::Normal, "engine started: blocks of %d frames", frames);
  reportEnding(sOutputEnding, "engine output stopped", true);
  reportEnding(sRunEnding, "engine stopped", false);
}

void noteOpenedPeriod(bool render, REFERENCE_TIME period) {
  sOpenedPeriod[render ? 1 : 0].store(period, std::memory_order_release);
}

void noteRunPlaying() {
  const platform::AudioLosses at = platform::audioLosses();
  sLossBaseline[0].store(at.capturePackets, std::memory_order_relaxed);
  sLossBaseline[1].store(at.renderPeriods, std::memory_order_relaxed);
  sLossBaseline[2].store(at.deviceXruns, std::memory_order_relaxed);
  sLossesCounted.store(1, std::memory_order_release);
  sStartedFrames.store(gBlockSize, std::memory_order_release);
  sRunPlaying.store(1, std::memory_order_release);
}

void clearEngineEndings() {
  sRunEnding.clear();
  sOutputEnding.clear();
}

void publishErrorTitle(const char* title) {
  sErrorTitle.store(title, std::memory_order_release);
  sWake.post();
}
