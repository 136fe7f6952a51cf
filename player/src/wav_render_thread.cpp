// wavRenderThread: the file player's block clock (first version: the names, built out next).
#include "player/file_player.h"

std::atomic<unsigned char*> gSongData{nullptr};
int gSongDataSize = 0;
int gSolvedSampleRateIndex = -1;
std::atomic<std::uint64_t> gWavBlocksDone{0};

DWORD WINAPI wavRenderThread(LPVOID) { return 0; }
bool startWavRenderThread(HWND) { return false; }
int wavRenderThreadAlive() { return 0; }
int wavBlockBytes() { return 0; }
void wavBlockToInputPorts() {}
