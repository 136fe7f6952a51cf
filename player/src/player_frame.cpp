// The frame of the player dialogs (first version: the names, built out next).
#include "player/player_frame.h"

char gProfileName[256] = {};

bool startPlayerFrame(HWND, PlayerKind, void (*)(HWND)) { return true; }
void setQlmTitle(HWND) {}
void deriveBlockSizeAndGrid() {}
INT_PTR handleVolumeBar(HWND, WPARAM) { return TRUE; }
void setVolumePosition(HWND, int) {}
INT_PTR drawGainReadout(HWND, PlayerKind, HDC, HWND) { return 0; }
INT_PTR drawPlayStopFace(PlayerKind, const DRAWITEMSTRUCT*) { return FALSE; }
bool handleProfileTimer(HWND, PlayerKind, const ProfileLoadSteps&) { return false; }
void updateProfileName(const char*) {}
void rememberPlayerPosition(PlayerKind, LPARAM) {}
bool requestPlayerClose(HWND, PlayerKind) { return true; }
void closePlayerFrame(HWND, PlayerKind) {}
