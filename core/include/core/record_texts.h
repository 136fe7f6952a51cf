// Text slots of records read from files. A file may hold a text that fills its slot without a
// NUL; after every raw read the reader forces a NUL into the last byte of each slot, so every
// later copy or comparison stays inside the slot. No other byte is touched.
#pragma once

#include "core/records.h"

void terminateTexts(DriverRecord& record);
void terminateTexts(ChannelNetworkBlock& block);
void terminateTexts(ProjectSettings& settings);
void terminateTexts(ProjectRecord& project);  // the nine blocks and the settings tail
void terminateTexts(Playlist& playlist);
