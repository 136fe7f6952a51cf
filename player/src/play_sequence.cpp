// The Play sequence of the player dialogs (first version: the names, built out next).
#include "player/play_sequence.h"

const ChannelBuildStep kChannelBuildOrder[kChannelLabelCount] = {
    {1, 60, "FL", "FL OK", 0b1111111}, {2, 61, "CC", "CC OK", 0b0111010},
    {3, 62, "FR", "FR OK", 0b1111111}, {4, 63, "RL", "RL OK", 0b0111110},
    {5, 64, "SB", "SB OK", 0b1111010}, {7, 65, "SB2", "SB2 OK", 0b1111000},
    {6, 66, "RR", "RR OK", 0b0111110}, {8, 67, "SL", "SL OK", 0b0110000},
    {9, 68, "SR", "SR OK", 0b0110000},
};

const char* playCheckFailure(const PlayCheckVariant&) { return nullptr; }
bool passPlayCheck(const PlayCheckVariant&) { return true; }
bool channelBuiltInConfiguration(int step, int configuration) {
  return step >= 0 && step < kChannelLabelCount && configuration >= 0 && configuration < 7 &&
         (kChannelBuildOrder[step].configurations >> configuration & 1u) != 0;
}
bool buildConfigurationChannels(HWND) { return false; }
void resetChannelLabels(HWND) {}
void synthesizeAndClear() {}
bool startPlayerEngine(HWND) { return false; }
void stopPlaying(HWND, UINT_PTR) {}
void resetVolumeToStopPosition(HWND) {}
void finishStop(HWND) {}
void cancelPendingStart(HWND) {}
