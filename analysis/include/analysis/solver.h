// The nodal network solver: solves the channel in the working network at every bin of the linear
// grid, fills its curves of the frequency plot, and hands each output port's responses, polarity
// and delays to the FIR synthesis and the engine.
#pragma once

#include "core/shared.h"

// Hand-over of the delay line of each output port (entry p - 1 for port p), read by the engine.
extern int gOutputSampleDelayOn[kOutputPorts];   // 1 when the port's CABS delay is above 0 ms
extern int gOutputSampleDelay[kOutputPorts];     // round(ms fs / 1000) samples, 0..4N; 0 when off
// Component slot of the i-th output port (slot order) of the last solved network; the rest 0.
extern int gOutputComponentSlots[kOutputPorts];

// Solves the working network, which validateNetworkAndRouting has accepted. Returns 0 after a
// complete solve. Returns 1, after a warning box, when the network cannot be solved: a CABS delay
// above 4N samples, an output port with no terminal off ground, a group of ports that floats
// (connected to neither the input nor ground), a zero pivot at some bin, or nets that do not
// exist. A refused solve leaves every hand-over array as it was, so the caller must stop the
// channel build, as for a failed validation.
//
// Each output port's node is derived from its nets here (never from the painted
// `ComponentValues.outputNet`, which may be stale): when a ground component shares a net with the
// port, the first such ground in slot order decides and the port's other terminal is its node; a
// port on no ground net is driven across its two nets (one net: from that net to ground).
//
// On success, for each output port p of the channel: `gOutputTargetResponses`[p - 1] holds F T
// (filter times HBT correction) and `gOutputReferenceResponses`[p - 1] F T D (times the driver) at
// bins 0..4N and 0 up to bin 65,535; `gHbtFilterResponses` and `gFinalResponses` the same at bins
// 0..8N; polarity, FIR delay and sample delay are handed over; the curves hold bins 0..8N. Other
// ports' entries keep what earlier solves wrote. `gMinimumPhaseScratch` is left zero in bins
// 0..65,535, and the clamped Keele R is written back into the working network.
// User-interface thread only, with the engine stopped; the bins are solved on the worker pool.
int solveChannelNetwork();
