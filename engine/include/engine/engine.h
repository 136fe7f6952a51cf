// The real-time engine: the capture thread (block clock), the render thread, two input-spectrum
// workers and two output-convolution workers, the hand-over between them, the output queue, and
// the start and stop entry points the player dialogs call.
//
// Hand-over: the feeder (the capture thread, or the file player's render thread) raises a
// worker's busy flag, then sets its event; the worker does the block, clears its flag (release)
// and signals the stage event. The feeder spins only briefly, then blocks on the stage event, so
// it never starves the workers it waits for, and it stops waiting for a worker that has ended.
//
// The rule of the audio threads. engineCaptureThread, engineRenderThread, the four workers, the
// file player's wavRenderThread and the measurement threads are audio threads. What they do per
// block once streaming (handOverBlock, inputSpectrumBlock, outputConvolutionBlock,
// generateTestTone, the output hand-over, noteBlockWork, the publishing side of
// audio_readouts.h) never allocates or frees, never locks a mutex that the user-interface thread
// takes (the window system's, the kernel's tables), never calls the interface synchronously
// (SendMessage, SetDlgItemTextA, SetWindowTextA, UpdateWindow, GetDC and drawing), and does no
// I/O; they wait only for their stream's period event and the block hand-over. Their read-outs,
// meter levels, set-up texts and error titles go through audio_readouts.h. All state below is
// allocated at start-up or when a player dialog opens.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/shared.h"
#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kMaxBlockSize = 4096;
inline constexpr int kEngineWaitMs = 1000;              // every engine wait's limit but the next
// A stream thread's wait for the other's set-up: the server's answers to a new connection and its
// ports, not a period; it ends at once when the other side gets ready or fails.
inline constexpr int kEngineSetUpWaitMs = 10000;
inline constexpr int kEngineBlockLimit = 10000000;      // each thread ends after this many blocks
inline constexpr int kCaptureBlockBytes = 393216;
inline constexpr int kOutputFramesBytes = 1114112;
inline constexpr int kOutputFifoBytes = 11141120;
inline constexpr int kMaxQueueBuffers = 4;

// ---- Running flag, events and busy flags -----------------------------------------------------

extern HANDLE gInputThreadAEvent;
extern HANDLE gInputThreadBEvent;
extern HANDLE gOutputThreadAEvent;
extern HANDLE gOutputThreadBEvent;
extern HANDLE gCaptureReadyEvent;    // capture stream initialised
extern HANDLE gRenderReadyEvent;     // render stream initialised
extern HANDLE gOutputPrimedEvent;    // first output block (or filled queue) ready
extern std::atomic<int> gInputThreadABusy;
extern std::atomic<int> gInputThreadBBusy;
extern std::atomic<int> gOutputThreadABusy;
extern std::atomic<int> gOutputThreadBBusy;

// ---- Buffers of the open player dialog --------------------------------------------------------

extern unsigned char* gCaptureBlock;   // one raw capture packet
extern std::int32_t* gOutputFrames;    // the current `OutputFrameBlock`
extern unsigned char* gOutputFifo;     // the output queue, whole blocks
// Bytes queued; negative once the render side found the queue empty.
extern std::atomic<int> gOutputFifoFill;

// Allocates the three dialog buffers zeroed (a second call keeps them); false, with none kept,
// when memory is short. Frees them; a second call does nothing. User-interface thread, engine
// stopped.
bool allocateEngineDialogBuffers();
void freeEngineDialogBuffers();

// ---- Meters, peaks and timing -----------------------------------------------------------------

extern float gInputPeaks[8];       // input ports 1..8, 24-bit units
extern float gOutputPeaks[16];     // output slots 0..15, 32-bit slot units
extern std::int64_t gCapturePerfCounter;
extern std::atomic<std::int64_t> gBlockEndPerfCounter;   // read by the render thread
extern std::int64_t gRenderPerfCounter;
extern float gMeasuredLatencyMs;   // last D1
// Level meters: the interface thread calls these (when set) with the meter window and the eight
// input or sixteen output peaks the block clock published last (see audio_readouts.h). The player
// sets them to its meter routines before Play.
using MeterDrawFunction = void (*)(HWND meter, const float* peaks);
extern MeterDrawFunction gInputMeterDraw;
extern MeterDrawFunction gOutputMeterDraw;
extern HWND gInputMeterWindow;
extern HWND gOutputMeterWindow;
// The title of a run that plays: the interface thread calls it (when set) with the dialog that
// started the run, once the run's first block is through, so a title left by an earlier run's
// failure goes. The player sets it before Play. A run that ends by itself titles the open player
// dialog with why (CAPTURING ERROR - RESTART, CAPTURE STOPPED - RESTART, ...).
using PlayingTitleFunction = void (*)(HWND dialog);
extern PlayingTitleFunction gEnginePlayingTitle;

// ---- Live controls (written on the user-interface thread while the engine runs) ----------------

extern std::atomic<float> gMasterGain;          // linear
extern std::atomic<float> gOutputTrims[16];     // linear, 1.0 = 0 dB
extern int gQlmSourcePorts[2];                  // output ports 1..16 ("QLM Output" sources)
extern int gSubPorts[2];                        // output ports 1..16 ("QLM Output" subs)
// `ProjectSettings.qlmGain` lives in the project record; every access while the engine runs goes
// through these (one aligned 32-bit word).
float liveQlmGain();
void setLiveQlmGain(float gain);

// ---- Start and stop ---------------------------------------------------------------------------

// D: clears the accumulators, overlap tails, delay lines, spectrum history and the first bytes of
// the three dialog buffers for the current N. Engine stopped.
void clearEngineDspState();
// The starter of the sound-card engine: does nothing (returns false) while `gAudioRunning` is 1 or
// threads of an earlier run are still ending; otherwise sets the running flag, raises the process
// class, makes the events and starts the four workers, the capture thread (time-critical) and the
// render thread, each with `dialog` as its parameter. Takes the filters and the delays (limited to
// 0..4N samples) into the engine and clears the DSP state first.
bool startSoundCardEngine(HWND dialog);
// For a feeder of its own (the file player): the same for the four workers only.
bool startEngineWorkers(HWND dialog);
// STOP: one write of the running flag; every thread ends by itself.
void stopEngine();
// Verbose: one line for each stream a run opens (the capture stream only `withCapture`), with the
// endpoint and the channels, bits and rate it asks for. The sound-card starter calls it; so does
// the file player as a song starts.
void reportEngineStreams(bool withCapture);
// Engine threads (workers, capture, render) started and not yet ended.
int engineThreadsAlive();

// Feeder side of the hand-over (capture thread, file player render thread). Wakes the input
// workers (B only when wakeInputB) and waits for them, then the output workers by `gOutputMode`.
// False when a worker has ended, so the feeder cannot go on.
bool handOverBlock(bool wakeInputB);
// Ends idle workers at once (instead of at their next 1000 ms wait); called by a feeder as it ends.
void releaseEngineWorkers();

// ---- Thread entries -----------------------------------------------------------------------------

DWORD WINAPI engineCaptureThread(LPVOID dialog);
DWORD WINAPI engineRenderThread(LPVOID dialog);
DWORD WINAPI inputSpectrumThreadA(LPVOID dialog);
DWORD WINAPI inputSpectrumThreadB(LPVOID dialog);
DWORD WINAPI outputConvolutionThreadA(LPVOID dialog);
DWORD WINAPI outputConvolutionThreadB(LPVOID dialog);

// ---- One block of each worker, without threads (the workers and the benchmark call these) -----

// Takes gFirPartitionSpectra, the routing and the delays into the engine's own form. Engine
// stopped; the starters call it.
void prepareEngineBlock();
// Input ports of thread A (1, 2, 3, 5, 9) or B (4, 6, 7, 8): time halves of gInputPortBuffers into
// the spectrum history. A port that feeds no output is never read, so it is not transformed.
void inputSpectrumBlock(bool threadB);
// Outputs of thread A (1-8, 1-10 in `OutputMode` 2) or B (9-16): into `gOutputFrames`.
void outputConvolutionBlock(bool threadB);
// The sample delay each output uses, after the limit to 0..4N.
int engineOutputDelay(int outputIndex);
// Slot s (0..7, 7 the newest) of input port p's spectrum history: the real parts of points
// 0..N at floats 0..N, the imaginary parts at floats 2N..3N (the rest of a real block's spectrum
// follows by conjugate symmetry).
const float* inputSpectrumSlot(int port, int slot);
// The gInputPortBuffers array of input port 1..9.
float* inputPortBuffer(int port);
// The 2N samples output o (0..15) was given in its worker's last block: the convolution's inverse
// transform (with "QLM Output" mixed in), before the overlap-add with the block before, the gains
// and the conversion.
const float* engineConvolutionBlock(int outputIndex);

// ---- Block counters for read-outs and tests -----------------------------------------------------

extern std::atomic<std::uint64_t> gCaptureBlocksDone;   // blocks the capture thread completed
extern std::atomic<std::uint64_t> gRenderPassesDone;    // render passes completed
// Longest block of this run on any audio thread (performance-counter ticks from the thread's wake
// for the block to the end of everything it does for it, read-outs included), and the blocks that
// took longer than one block period; each thread counts from its third block on. Reset by the
// engine's starters and the measurement starter.
extern std::atomic<std::int64_t> gLongestBlockTicks;
extern std::atomic<std::uint64_t> gLateBlocks;
// Audio threads: adds one block's work to the two above.
void noteBlockWork(std::int64_t ticks, std::int64_t periodTicks);
// Output samples of this run that the output workers limited to +-8,388,607 (the count the
// read-out "Clip=" shows, in static kClipReadout of the player dialog).
extern std::atomic<std::uint64_t> gClippedSamples;

// Every audio thread calls this first: denormals are flushed to zero on it (FTZ and DAZ).
void enableDenormalFlush();
