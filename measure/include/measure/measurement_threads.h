// The two thread pairs of a measurement: one thread records both input channels of the selected
// capture endpoint (left the electrical reference, right the microphone) into gRawCapture while
// the other plays the stimulus of gMlsStimulus through the selected render endpoint. Each has its
// own exclusive, event-driven stream of 1,024-frame packets. The MLS page starts the MLS pair, the
// room equaliser the room pair; they share the buffers, flags and stamps, so one measurement
// runs at a time.
//
// Hand-off: the capture thread signals start event [0] when its stream is set up and waits for
// [2]; the render thread waits for [0], sets up, signals [2] and starts playing at once. A side
// whose set-up fails signals its event too, with the outcome failed (engine/exclusive_stream.h),
// so the other's wait ends at once; a set-up that is merely slow (a sound server answering a new
// connection late) is waited for, up to kEngineSetUpWaitMs. Each
// thread clears its own running flag as it ends (capture: gAudioRunning, render:
// gRenderRunning); the starting dialog reads the capture and the stamps only after both are 0.
// While streaming the threads only wait for their packet event, copy a fixed packet and count
// it: the progress texts are drawn by the waiting dialog thread (drawMeasurementProgress).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kRawCaptureBytes = 3162000;
inline constexpr int kMeasurePacketFrames = 1024;
inline constexpr int kMeasureCapturePackets = 330;
inline constexpr int kMeasureRenderPackets = 256;
inline constexpr int kMeasurePacketWaitMs = 1000;  // a packet event that does not come in time
inline constexpr DWORD kCaptureExitCode = 10;
inline constexpr DWORD kRenderExitCode = 20;
inline constexpr DWORD kRenderGaveUpExitCode = 1;    // the capture never became ready
inline constexpr HRESULT kPacketTimeoutResult = 1460;  // ERROR_TIMEOUT: positive, no error title

// ---- Shared state -------------------------------------------------------------------------------

extern unsigned char* gRawCapture;              // kRawCaptureBytes, owned by the measuring dialog
extern std::atomic<int> gRenderRunning;         // 1 while a measurement render thread runs
extern HANDLE gMlsStartEvents[3];               // [0] capture ready, [1] unused, [2] render ready
extern HANDLE gRoomEqStartEvents[3];
extern int gMeasureCaptureStartTicks;           // low 32 bits of the counter at the first packet
extern int gMeasureRenderStartTicks;
extern HWND gRoomEqImpulsePlot;                 // the room equaliser's impulse plot control, or null
// Packets done in the current run (progress display).
extern std::atomic<int> gMeasureCapturePacketsDone;
extern std::atomic<int> gMeasureRenderPacketsDone;
// 1 when a stream of the current run reported a buffer other than 1,024 frames; that stream is
// then not started (its thread ends with a failure), so the run cannot complete.
extern std::atomic<int> gMeasureBufferRefused;

// ---- Thread entries (the argument is not used) ---------------------------------------------------

DWORD WINAPI mlsCaptureThread(LPVOID unused);
DWORD WINAPI mlsRenderThread(LPVOID unused);
DWORD WINAPI roomEqCaptureThread(LPVOID unused);
DWORD WINAPI roomEqRenderThread(LPVOID unused);

// ---- Start protocol of the measuring dialog --------------------------------------------------------

enum class MeasurementPair { Mls, RoomEq };

// With the stimulus built: gives the frame its own title back when it shows the last run's error
// title, sets gAudioRunning and gRenderRunning to 1, makes the pair's three start events afresh
// (closing those of the pair's previous run, whose threads are past them), and creates the
// capture thread, then the render thread, at normal priority with `parameter`. The thread handles
// stay valid until the next start of the same pair (threads, when not null, receives them).
// False, starting nothing, while a measurement runs or when the capture or stimulus buffer is
// missing or an event or the capture thread cannot be made; false too when the render thread
// cannot be made, and the capture thread then ends by itself (clearing gAudioRunning) as soon as
// its stream is set up or has failed.
bool startMeasurementThreads(MeasurementPair pair, LPVOID parameter, HANDLE threads[2] = nullptr);
// The capture (render false) or render thread of the pair's last start; null before any. Valid
// until the next start of the same pair. Any thread.
HANDLE measurementThread(MeasurementPair pair, bool render);
// True while either running flag is 1.
bool measurementThreadsRunning();
// Draws the pair's progress ("C%d " and "R%d ") on its status window when the packet counts
// have moved since the last call. User-interface thread.
void drawMeasurementProgress(MeasurementPair pair);
// The measuring dialog's wait: spins, without sleeping or handling messages, until both flags
// are 0, keeping the progress texts current; then draws the final counts.
void waitForMeasurementThreads(MeasurementPair pair);
// What the streams of the last run lost because a thread woke too late, the card or the sound
// server fell behind (read after the wait). Each thread counts over its own streaming: the capture
// thread from its start to its last packet, the render thread from its first queued packet to its
// last, so the set-up and the stop count nothing.
struct MeasurementLosses {
  int flaggedPackets = 0;   // capture packets that came after a gap (DATA_DISCONTINUITY)
  int capturePackets = 0;   // capture periods dropped because the capture thread read too late
  int renderPeriods = 0;    // render periods played short because the render thread wrote too late
  int deviceXruns = 0;      // xruns of the card or the sound server while the capture ran
  // The periods the run lost: a gap counts the capture packets it dropped, and at least one (a
  // card's xrun flags the next packet without a count of its own).
  int periods() const;
};
MeasurementLosses measurementLosses();
// After a complete run: when it lost any period, says so once, a line on standard error and a box
// "<subject> disturbed: N periods lost (the machine was too busy); measure again" owned by `owner`.
// The capture stays as measured. Returns the periods lost (0: nothing said).
int reportMeasurementLosses(HWND owner, const char* subject);
// After the wait: true when the run just ended captured all 330 packets and played all 256, each
// stream with a 1,024-frame buffer. Anything else is a failed run whose capture must not be used.
bool measurementRunComplete();
// The latency read-out of the last measurement in whole milliseconds: (render stamp - capture
// stamp, as 32-bit counter values, so a counter that wrapped between them still counts right)
// x gMsPerTick, truncated toward zero.
int measurementLatencyMs();
