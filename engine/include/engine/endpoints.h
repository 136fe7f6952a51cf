// Lists of the active capture and render endpoints: counts, friendly names, and the identifier of
// the endpoint the preferences select by position.
#pragma once

#include <atomic>

#include "platform/win32.h"

inline constexpr int kEndpointNameBytes = 512;

extern int gCaptureEndpointCount;
extern int gRenderEndpointCount;
extern char gCaptureEndpointNames[100][kEndpointNameBytes];
extern char gRenderEndpointNames[100][kEndpointNameBytes];
// The identifier of the selected endpoint (null until a listing reached it). A listing writes a
// new identifier into a fresh buffer and then publishes it, so a stream thread that loaded the
// previous one can still read it; stream threads copy it when they start.
extern std::atomic<const wchar_t*> gCaptureEndpointId;
extern std::atomic<const wchar_t*> gRenderEndpointId;
extern HWND gCaptureDeviceList;   // list boxes of the preferences window (while it is open)
extern HWND gRenderDeviceList;

// User-interface thread, COM initialised. At most 100 endpoints are listed; longer friendly names
// are cut to 511 bytes.
void enumerateCaptureEndpoints();
void enumerateRenderEndpoints();
