// The Play sequence of the player dialogs: check, channel build, synthesis and clearing, engine
// start, STOP and the STOP finish. User-interface thread only; the engine threads read what this
// prepared, and every write to the routing, filters and DSP buffers happens with the running
// flag at 0.
#include "player/play_sequence.h"

#include <cstdlib>

#include "analysis/fir_synthesis.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "engine/engine.h"
#include "player/live_controls.h"
#include "player/meters.h"
#include "player/player_frame.h"

// Takes a player dialog from the Play check to a running engine and back to rest after STOP.
// buildConfigurationChannels walks this table and, for the channels the configuration uses, loads,
// validates and solves the network; synthesizeAndClear turns the results into the output filters,
// and only then may startPlayerEngine run. The steps pass their results through globals, so their
// order matters. The dialogs place timers between the steps and check that the last run's threads
// have ended before rebuilding.
const ChannelBuildStep kChannelBuildOrder[kChannelLabelCount] = {
    {1, kFirstChannelLabel, "FL", "FL OK", 0b1111111},     {2, kFirstChannelLabel + 1, "CC", "CC OK", 0b0111010},
    {3, kFirstChannelLabel + 2, "FR", "FR OK", 0b1111111}, {4, kFirstChannelLabel + 3, "RL", "RL OK", 0b0111110},
    {5, kFirstChannelLabel + 4, "SB", "SB OK", 0b1111010}, {7, kFirstChannelLabel + 5, "SB2", "SB2 OK", 0b1111000},
    {6, kFirstChannelLabel + 6, "RR", "RR OK", 0b0111110}, {8, kFirstChannelLabel + 7, "SL", "SL OK", 0b0110000},
    {9, kFirstChannelLabel + 8, "SR", "SR OK", 0b0110000},
};

namespace {

constexpr const char* kStereoQlmText = "Unable To Run QLM/Summed In Stereo Mode";
constexpr const char* kStereoInputsText = "Unable To Process More Than 2 Inputs In Stereo Mode";
constexpr const char* kStereoEightInputsText = "Unable To Process 8 Inputs In Stereo Mode";
constexpr const char* kHomeTheatreQlmText = "Unable To Run QLM In 5.1HT Mode";
constexpr const char* kQuadroQlmText = "Unable To Run QLM/Summed In QUADRO Mode";
constexpr const char* kQlmStandardBassText = "Unable To Run Standard Bass In QLM Mode";
constexpr const char* kQlmStereoInputsText = "Unable To Run QLM With Stereo Inputs";
constexpr const char* kRateText = "Sampling Rate In This Release Must Be Set To\n44100 / 48000 / 96000 Samples/Second";
constexpr const char* kRate96Text = "For 96kHz Sampling Rate, Please select 1024 OR 2048 OR 4096 buffer Size\n";
constexpr const char* kRate48Text = "For 48kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
constexpr const char* kRate44Text = "For 44.1kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
// A buffer-size index no list offers (only a project file can bring one).
constexpr const char* kBufferSizeText = "Buffer Size In This Release Must Be Set To\n512 / 1024 / 2048 / 4096 Samples";

// Indexed by channel number minus one, so the entries must stay in channel order, unlike the build
// order above, where 7 comes before 6.
int (*const kLoadChannel[kChannelCount])() = {loadChannelNetwork1, loadChannelNetwork2, loadChannelNetwork3,
                                              loadChannelNetwork4, loadChannelNetwork5, loadChannelNetwork6,
                                              loadChannelNetwork7, loadChannelNetwork8, loadChannelNetwork9};

bool twoInputsOnly() { return gInputMode == kInputs1To2; }
// This is a range test, so it depends on the order of the input-mode constants: kInputs1To12 must
// stay the lowest of the group and kInputs1To6 the highest.
bool moreThanTwoInputs() { return gInputMode >= kInputs1To12 && gInputMode <= kInputs1To6; }
bool qlmOrSummedBass() { return gBassMode == kBassQlmInput || gBassMode == kBassSummedLR; }

// The engine's meter routines, as the engine's pointers want them.
void drawInputMeterForEngine(HWND meter, const float* peaks) { drawInputMeter(meter, peaks); }
void drawOutputMeterForEngine(HWND meter, const float* peaks) { drawOutputMeter(meter, peaks); }

}  // namespace

// Returns the text of the first rule that fails, or nullptr when Play may go on. The texts are
// constants or belong to the variant, so the caller frees nothing. Configuration rules come before
// the rate and buffer rules, so with several conflicts the user sees one message at a time.
const char* playCheckFailure(const PlayCheckVariant& variant) {
  switch (pr_file->settings.systemConfiguration) {
    case kConfigStereo:
      if (twoInputsOnly() && qlmOrSummedBass()) return kStereoQlmText;
      if (variant.stereoRefusesTwelveInputsOnly) {
        if (gInputMode == kInputs1To12) return kStereoEightInputsText;
      } else if (moreThanTwoInputs()) {
        return kStereoInputsText;
      }
      break;
    case kConfigQlm22:
      if (moreThanTwoInputs()) return kStereoInputsText;
      break;
    case kConfigHomeTheatre:
      if (variant.homeTheatreAndQlmStereoTests && gBassMode == kBassQlmInput) return kHomeTheatreQlmText;
      break;
    case kConfigQuadro:
      if (twoInputsOnly() && qlmOrSummedBass()) return kQuadroQlmText;
      if (gInputMode == kInputs1To12) return variant.quadroInputsText;
      break;
    case kConfigQlm52:
      if (gBassMode == kBassStandard) return kQlmStandardBassText;
      if (variant.homeTheatreAndQlmStereoTests && twoInputsOnly() && gBassMode == kBassQlmInput)
        return kQlmStereoInputsText;
      break;
    // A configuration without a case has no input or bass rule and goes straight on to the rate
    // and buffer tests.
    default: break;
  }
  const int rateIndex = pr_file->settings.OV_Sampling;
  // The index must be proved in range before it selects a text from kSampleRateTexts.
  if (rateIndex < 0 || rateIndex >= kSampleRateCount) return kRateText;
  const long rate = std::atol(kSampleRateTexts[rateIndex]);
  if (rate < 44100 || rate > 96000) return kRateText;
  // The allowed buffer sizes shift with the rate: 96000 refuses 512 but takes 4096, while 48000
  // and 44100 refuse 4096 but take 512.
  if (rate == 96000 && OV_Buffer_Size == kBlock512) return kRate96Text;
  if (rate == 48000 && OV_Buffer_Size == kBlock4096) return kRate48Text;
  if (rate == 44100 && OV_Buffer_Size == kBlock4096) return kRate44Text;
  if (OV_Buffer_Size < 0 || OV_Buffer_Size >= kBufferSizeCount) return kBufferSizeText;
  return nullptr;
}

// The message box holds the caller until the user closes it, so do no timed work behind a failed
// check.
bool passPlayCheck(const PlayCheckVariant& variant) {
  const char* failure = playCheckFailure(variant);
  if (failure == nullptr) return true;
  MessageBoxA(gFrameWindow, failure, kMessageCaption, MB_ICONWARNING);
  return false;
}

// Bit n of the mask stands for configuration n. The CC row, 0b0111010, is built in configurations
// 1, 3, 4 and 5 and skipped in 0, 2 and 6. The range tests come first, so neither the table index
// nor the shift can go out of bounds.
bool channelBuiltInConfiguration(int step, int configuration) {
  return step >= 0 && step < kChannelLabelCount && configuration >= 0 && configuration < 7 &&
         (kChannelBuildOrder[step].configurations >> configuration & 1u) != 0;
}

// The channel must be 1 to kChannelCount; it is not checked here. The calls take no arguments and
// work on shared state, so the pane must be set and the network loaded before it is validated and
// solved. gCurrentPane stays on this channel afterwards.
bool solveChannel(int channel) {
  gCurrentPane = channel;
  kLoadChannel[channel - 1]();
  if (validateNetworkAndRouting() != 0) return false;   // it has shown its own message
  solveChannelNetwork();
  return true;
}

// Channel 1 is bit 0, so a mask of 0b101 means channels 1 and 3 are solved.
bool channelSolved(int channel) { return channel >= 1 && channel <= kChannelCount && (gSolvedChannels >> (channel - 1) & 1u); }

// Stops at the first channel that fails. Channels built before it keep their results and their OK
// labels, and the caller must not go on to synthesis. A null dialog builds without touching
// labels.
bool buildConfigurationChannels(HWND labelDialog) {
  const int configuration = pr_file->settings.systemConfiguration;
  for (int step = 0; step < kChannelLabelCount; ++step) {
    if (!channelBuiltInConfiguration(step, configuration)) continue;
    const ChannelBuildStep& row = kChannelBuildOrder[step];
    if (!solveChannel(row.channel)) return false;
    if (labelDialog != nullptr) SetDlgItemTextA(labelDialog, row.labelControl, row.builtLabel);
  }
  return true;
}

void resetChannelLabels(HWND dialog) {
  for (const ChannelBuildStep& row : kChannelBuildOrder) SetDlgItemTextA(dialog, row.labelControl, row.label);
}

// Call it after the channels are solved and while no engine thread is alive, since it rewrites
// buffers those threads use.
void synthesizeAndClear() {
  synthesizeOutputFirPartitions();
  clearEngineDspState();
}

bool startPlayerEngine(HWND dialog, void (*playingTitle)(HWND dialog)) {
  // A start during a run changes nothing and returns false, the same result as a failed start.
  if (gAudioRunning.load() != 0) return false;
  SetDlgItemTextA(dialog, kDelayReadout, "Del=0");
  // The drawing and title pointers must be in place before the engine starts, because its threads
  // may use them from the first block.
  gInputMeterDraw = drawInputMeterForEngine;
  gOutputMeterDraw = drawOutputMeterForEngine;
  gEnginePlayingTitle = playingTitle != nullptr ? playingTitle : setQlmTitle;
  // Takes the filters and the delays (limited to 0..4N) into the engine, clears, starts.
  return startSoundCardEngine(dialog);
}

// stopEngine puts the running flag to 0, so a second STOP returns at the test and does not restart
// the finish delay. The dialog passes its own timer id and must handle that timer.
void stopPlaying(HWND dialog, UINT_PTR finishTimerId) {
  if (gAudioRunning.load() == 0) return;
  SetTimer(dialog, finishTimerId, kStopFinishDelayMs, nullptr);
  stopEngine();
}

void resetVolumeToStopPosition(HWND dialog) { setDialogVolume(dialog, kStopFinishVolumePosition); }

// Does not kill the finish timer; the caller has to, or the timer would fire again and reset the
// volume once more.
void finishStop(HWND dialog) {
  resetVolumeToStopPosition(dialog);
  clearLevelMeters();
}

// A start can be waiting in either of two stages, before the channel build or before the engine
// start, so both timers are killed. Killing one that is not set has no effect.
void cancelPendingStart(HWND dialog) {
  KillTimer(dialog, kStartTimerId);
  KillTimer(dialog, kEngineStartTimerId);
}
