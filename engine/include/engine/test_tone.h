// The test tone: replaces each output block of the sound-card engine by a sine on one output
// port or on all of them, at the master volume position's level.
#pragma once

#include <atomic>

// Set by the user interface while the capture thread reads them.
extern std::atomic<int> gTestTonePort;          // 0 none, 1..16 that port, 17 every port
extern std::atomic<float> gTestToneFrequency;   // Hz
extern double gTestTonePhase;      // radians; kept across blocks and runs

// Writes one block of `frames` frames of the tone into `gOutputFrames` (every slot cleared first).
// Capture thread, after the output stage of a block.
void generateTestTone(float frequency, int frames);
