// solveChannelNetwork: reads the working network once, refuses what cannot be solved, solves every
// bin on the worker pool and hands the results over.
#include "analysis/solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "analysis/filter_responses.h"
#include "analysis/parallel_for.h"
#include "analysis/solver_curves.h"
#include "analysis_common.h"
#include "nodal_analysis.h"
#include "platform/run_mode.h"

// Turns one channel's component list into complex responses per output port at every linear
// frequency bin. A ChannelSolve collects ports, elements and the reduced node network; once
// prepareSolve has filled it, the pool's threads read it as const, and solveBin stores its port
// responses only at its own bin index. handOver runs only after every bin has succeeded, copying
// the lower half of the range into the target and reference arrays. A nonzero return means a
// warning was shown and nothing was handed over.
int gOutputSampleDelayOn[kOutputPorts] = {};
int gOutputSampleDelay[kOutputPorts] = {};
int gOutputComponentSlots[kOutputPorts] = {};

namespace {

constexpr int kSolvedBins = 65536;   // bins of the per-solve arrays cleared at each solve
// With N = 1024 there are 8193 bins, hence 65 chunks, the last holding a single bin.
constexpr int kBinsPerChunk = 128;

using Complex = std::complex<float>;

// Entry i is also load i of the topology, so a load index from findFloatingLoad can index the
// outputs directly.
struct OutputEntry {
  int slot = 0;
  int node = -1;            // node whose voltage drives the port
  int returnNode = -1;      // for a port on no ground net: the node its other terminal sits on
  float gain = 1.0f;        // 10^(outputGainDb / 20)
  int polarity = 0;         // -1, 0 or +1
  float firDelayMs = 0.0f;
  int sampleDelay = 0;
  bool sampleDelayOn = false;
  PortCurveSettings curves;
};

// Entry e shares its index with elementNetA, elementNetB and the gains passed to the node solver;
// the three must stay in step.
struct ElementEntry {
  int slot = 0;
  bool roomEqualiser = false;
  bool bypassed = false;    // room equaliser by-passed; filters keep their own flag
  FilterElementSettings filter;
};

// Everything a solve reads from the working network, taken once before the bins.
struct ChannelSolve {
  std::array<OutputEntry, kMaxComponents> outputs;
  int outputCount = 0;
  std::array<ElementEntry, kMaxElements> elements;
  NetworkTopology topology;
  NodalNetwork network;
  int lastBin = 0;          // 8N
  bool splOnlyEq = false;
};

// Returns 1, the failure code, so that a caller can warn and leave in one statement.
int refuse(const char* text)
{
  showAnalysisWarning(text);
  return 1;
}

// The format must hold exactly one %d, which receives the port number.
int refusePort(const char* format, int port)
{
  char text[160];
  std::snprintf(text, sizeof text, format, port);
  return refuse(text);
}

// Ports count from 1, while the per-port arrays are indexed with port - 1.
bool validPort(int port) { return port >= 1 && port <= kOutputPorts; }

// Reads the components in slot order. False when a net lies outside the network.
bool readComponents(ChannelSolve& s, std::array<int, kMaxComponents>& groundSlots, int& groundCount)
{
  NetworkTopology& t = s.topology;
  // The cap keeps every accepted net inside the kMaxNets arrays such as groundNet and nodeOfNet.
  t.netCount = std::min<int>(gNetCount, kMaxNets);
  const auto netValid = [&](int net) { return net >= 0 && net < t.netCount; };
  bool inputSeen = false;
  // The list ends at the first slot whose kind is not positive; components behind such a gap are
  // not read.
  for (int slot = 0; slot < kMaxComponents && gWorkComponents[slot].kind > 0; ++slot) {
    const NetworkComponent& c = gWorkComponents[slot];
    const ComponentValues& v = gWorkComponentValues[slot];
    const bool kindHasBranches = c.kind == kKindOutputPort || c.kind == kKindFilter ||
                                 c.kind == kKindRoomEqualiser || c.kind == kKindInputTerminal ||
                                 c.kind == kKindGround;
    // reduceNetwork requires nets within 0..netCount-1, so one bad net rejects the whole network
    // here.
    if (kindHasBranches && (!netValid(c.netA) || !netValid(c.netB))) return false;
    switch (c.kind) {
      case kKindOutputPort: {
        OutputEntry& o = s.outputs[s.outputCount++];
        o.slot = slot;
        // Decibels to an amplitude factor: -6 dB gives 10^-0.3, about 0.501.
        o.gain = static_cast<float>(std::pow(10.0, 0.05 * v.outputGainDb));
        o.polarity = std::clamp(truncateWord(v.polarity), -1, 1);
        o.firDelayMs = v.delayMs;
        // The curve settings take the polarity as stored, whereas o.polarity above is truncated
        // and limited to -1..1.
        o.curves = {truncateWord(v.outputPort), v.polarity, v.delayMs, truncateWord(v.includeInPlots) == 1};
        t.loadNetA[t.loadCount] = c.netA;
        t.loadNetB[t.loadCount++] = c.netB;
        break;
      }
      case kKindFilter:
      case kKindRoomEqualiser: {
        ElementEntry& e = s.elements[t.elementCount];
        e.slot = slot;
        e.roomEqualiser = c.kind == kKindRoomEqualiser;
        e.bypassed = v.bypass == 1.0f;
        if (!e.roomEqualiser) e.filter = readFilterElement(v);
        t.elementNetA[t.elementCount] = c.netA;
        t.elementNetB[t.elementCount++] = c.netB;
        break;
      }
      case kKindInputTerminal:
        // The first input terminal in slot order wins. Without one, inputNet keeps its default of
        // net 0.
        if (!inputSeen) t.inputNet = c.netB;
        inputSeen = true;
        break;
      case kKindGround:
        // Only net A becomes ground for the reduction; the slot is kept because setOutputNodes
        // compares a port with both nets of the component.
        t.groundNet[c.netA] = true;
        groundSlots[groundCount++] = slot;
        break;
      default:
        break;
    }
  }
  return t.netCount > 0;
}

// CABS delays: whole samples at the project's rate, fractions of a millisecond kept; the engine's
// delay line holds at most 4N samples, so a longer delay is refused rather than played with gaps.
int setSampleDelays(ChannelSolve& s)
{
  const double fs = projectSampleRateHz();
  const int limit = 4 * gBlockSize;
  for (int i = 0; i < s.outputCount; ++i) {
    OutputEntry& o = s.outputs[i];
    const double ms = gWorkComponentValues[o.slot].cabsDelayMs;
    o.sampleDelayOn = ms > 0.0;
    if (!o.sampleDelayOn) continue;
    // At 48000 Hz, 1.5 ms becomes 72 samples. A delay of 0.01 ms rounds from 0.48 to 0 samples,
    // yet its on flag stays set.
    const double samples = std::round(ms * fs / 1000.0);
    // Written as a negated comparison so that NaN is refused too, before the cast to int. With N =
    // 1024 the limit is 4096 samples, or 85.3 ms at 48000 Hz.
    if (!(samples <= limit)) {
      char text[160];
      std::snprintf(text, sizeof text, "CABS Delay Of OUTPUT Port %d Is Too Long\n\nMaximum Delay is %.1fms",
                    o.curves.port, limit * 1000.0 / fs);
      return refuse(text);
    }
    o.sampleDelay = static_cast<int>(samples);
  }
  return 0;
}

// The node of each port, by the rule the pane painting uses for `ComponentValues.outputNet`.
int setOutputNodes(ChannelSolve& s, const std::array<int, kMaxComponents>& groundSlots, int groundCount)
{
  for (int i = 0; i < s.outputCount; ++i) {
    OutputEntry& o = s.outputs[i];
    const int a = gWorkComponents[o.slot].netA;
    const int b = gWorkComponents[o.slot].netB;
    int net = a;
    int returnNet = -1;
    bool grounded = false;
    // The search stops at the first ground component that touches either terminal.
    for (int g = 0; g < groundCount && !grounded; ++g) {
      const NetworkComponent& ground = gWorkComponents[groundSlots[g]];
      const bool onA = a == ground.netA || a == ground.netB;
      const bool onB = b == ground.netA || b == ground.netB;
      grounded = onA || onB;
      // The port is driven by the terminal off ground: with nets 3 and 0 and a ground on net 0,
      // net 3 is used. If both sit on ground, the net chosen may have no node, which is refused
      // below.
      if (grounded) net = onA ? b : a;
    }
    // A port between two ungrounded nets is read as a voltage difference, so its second net is
    // kept as the return.
    if (!grounded && a != b) returnNet = b;
    o.node = s.network.nodeOfNet[net];
    o.returnNode = returnNet < 0 ? -1 : s.network.nodeOfNet[returnNet];
    // solveBin indexes the voltages with o.node unchecked, so a negative node must not get past
    // this point.
    if (o.node < 0)
      return refusePort("OUTPUT Port %d Has No Terminal Off GROUND\n\nPlease reconnect network differently",
                        o.curves.port);
  }
  return 0;
}

// The order matters: the reduction needs the validated nets, setOutputNodes needs the reduction's
// node numbers, and the floating check runs after it so that a port entirely on ground gets its
// own message.
int prepareSolve(ChannelSolve& s)
{
  std::array<int, kMaxComponents> groundSlots{};
  int groundCount = 0;
  if (!readComponents(s, groundSlots, groundCount)) return refuse("Please reconnect network differently 0");
  if (setSampleDelays(s) != 0) return 1;
  reduceNetwork(s.topology, s.network);
  if (setOutputNodes(s, groundSlots, groundCount) != 0) return 1;
  if (const int floating = findFloatingLoad(s.topology, s.network); floating >= 0)
    return refusePort("OUTPUT Port %d Is Not Connected To The Network\n\nPlease reconnect network differently",
                      s.outputs[floating].curves.port);

  s.lastBin = 8 * gBlockSize;
  s.splOnlyEq = pr_file != nullptr && pr_file->settings.splOnlyEq == 1;
  const std::span<const float> grid(gLinearFreqGrid, s.lastBin + 1);
  for (int e = 0; e < s.topology.elementCount; ++e) {
    ElementEntry& element = s.elements[e];
    if (element.roomEqualiser) continue;
    setKeeleRampStart(element.filter, grid);
    // Writes the element's qOrR back to the working component for types from kFilterKeeleLpW up;
    // by-passed filters and lower types keep their stored value.
    if (!element.filter.bypassed && element.filter.type >= kFilterKeeleLpW)
      gWorkComponentValues[element.slot].qOrR = element.filter.qOrR;
  }
  return 0;
}

// One bin: the elements' transfer values, the node voltages, the port responses and curves.
bool solveBin(const ChannelSolve& s, int k)
{
  // Both arrays are local to the call, so bins solved on different threads share no scratch
  // storage.
  std::array<Complex, kMaxElements> gains;
  std::array<Complex, kMaxNodes> v;
  const float f = gLinearFreqGrid[k];
  for (int e = 0; e < s.topology.elementCount; ++e) {
    const ElementEntry& element = s.elements[e];
    if (!element.roomEqualiser) {
      gains[e] = evaluateFilterElement(element.filter, f);
    } else {
      const ComplexBin& t = gWorkTransferTables[element.slot].bins[k];
      // A by-passed equaliser passes its input unchanged, as a transfer value of 1 + 0i.
      gains[e] = element.bypassed ? Complex{1.0f, 0.0f} : Complex{t.re, t.im};
    }
  }
  if (!solveNodeVoltagesAtBin(s.network, std::span(gains.data(), s.topology.elementCount), v)) return false;

  Complex systemSum{};
  for (int i = 0; i < s.outputCount; ++i) {
    const OutputEntry& o = s.outputs[i];
    const int port = o.curves.port;
    // A port number out of range gets no results, but its load still takes part in the network
    // solved above.
    if (!validPort(port)) continue;
    const Complex drive = o.returnNode < 0 ? v[o.node] : v[o.node] - v[o.returnNode];
    const Complex filter{o.gain * drive.real(), o.gain * drive.imag()};
    const ComplexBin& hbt = gWorkTransferTables[o.slot].bins[k];
    const Complex t{hbt.re, hbt.im};
    const Complex d{gWorkDriverResponses[o.slot].re[k], gWorkDriverResponses[o.slot].im[k]};
    const Complex ft = complexProduct(filter, t);
    const Complex p = complexProduct(ft, d);
    // If two components name the same port, the later slot overwrites these responses, while both
    // can still add to the system sum.
    gHbtFilterResponses[port - 1][k] = ft;
    gFinalResponses[port - 1][k] = p;
    writePortCurves(o.curves, k, f, filter, d, t, ft, p);
    if (o.curves.inSystemSum) systemSum += systemSumTerm(o.curves, p, f, s.splOnlyEq);
  }
  writeSystemCurves(k, systemSum);
  return true;
}

// Solves bins 0..8N on the pool. Returns the lowest bin whose solve failed, or INT_MAX.
int solveAllBins(const ChannelSolve& s)
{
  std::atomic<int> firstFailure{INT_MAX};
  auto body = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      // Only bins above a known failure are skipped. If bin 300 has failed, a thread at bin 260
      // carries on and may lower the result, so the value returned is the lowest failing bin.
      if (firstFailure.load(std::memory_order_relaxed) < k) return;
      if (solveBin(s, k)) continue;
      int seen = firstFailure.load(std::memory_order_relaxed);
      // A failed exchange reloads seen, so the loop ends once k is stored or a lower bin is
      // already there.
      while (k < seen && !firstFailure.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
      return;
    }
  };
  parallelFor(s.lastBin + 1, kBinsPerChunk, body);
  // A relaxed load is enough, because the pool returns only after every worker has reported the
  // job done under its mutex.
  return firstFailure.load(std::memory_order_relaxed);
}

void clearSolveArrays()
{
  // Every port is cleared, not just those in use, so a port removed since the last solve leaves no
  // old response behind.
  for (int port = 0; port < kOutputPorts; ++port) {
    std::memset(static_cast<void*>(gHbtFilterResponses[port]), 0, kSolvedBins * sizeof(Complex));
    std::memset(static_cast<void*>(gFinalResponses[port]), 0, kSolvedBins * sizeof(Complex));
  }
}

void handOver(const ChannelSolve& s)
{
  const int lastTargetBin = 4 * gBlockSize;
  std::array<int, kOutputPorts> ports{};
  int portCount = 0;
  std::fill(std::begin(gOutputComponentSlots), std::end(gOutputComponentSlots), 0);
  for (int i = 0; i < s.outputCount; ++i) {
    const OutputEntry& o = s.outputs[i];
    // Indexed by position in the component list, not by port number, so entries with an invalid
    // port are recorded too.
    if (i < kOutputPorts) gOutputComponentSlots[i] = o.slot;
    const int port = o.curves.port;
    if (!validPort(port)) continue;
    ports[portCount++] = port;
    gOutputPolarity[port - 1] = o.polarity;
    gOutputFirDelayMs[port - 1] = o.firDelayMs;
    gOutputSampleDelayOn[port - 1] = o.sampleDelayOn ? 1 : 0;
    gOutputSampleDelay[port - 1] = o.sampleDelayOn ? o.sampleDelay : 0;
    float* target = gOutputTargetResponses[port - 1];
    float* reference = gOutputReferenceResponses[port - 1];
    // Two floats per bin, real then imaginary, matching the layout of std::complex. Clearing first
    // leaves zeros above bin 4N, where the copies below end.
    std::memset(target, 0, 2 * kSolvedBins * sizeof(float));
    std::memset(reference, 0, 2 * kSolvedBins * sizeof(float));
    std::memcpy(target, gHbtFilterResponses[port - 1], (lastTargetBin + 1) * sizeof(Complex));
    std::memcpy(reference, gFinalResponses[port - 1], (lastTargetBin + 1) * sizeof(Complex));
  }
  writeSolverCurvePens(std::span(ports.data(), portCount));
}

}  // namespace

int solveChannelNetwork()
{
  static ChannelSolve s;  // 20 kB, kept off the stack of the user-interface thread
  const auto began = std::chrono::steady_clock::now();
  // The static object still holds the previous solve, including its counts and ground flags, so it
  // must be reset before reading.
  s = ChannelSolve{};
  resetFilterRampLevels();
  if (prepareSolve(s) != 0) return 1;

  // Clearing waits until preparation succeeds, so a network refused there leaves the earlier
  // responses in place.
  clearSolveArrays();
  if (solveAllBins(s) != INT_MAX) return refuse("Network Cannot Be Solved\n\nPlease reconnect network differently");

  std::memset(gMinimumPhaseScratch, 0, 2 * kSolvedBins * sizeof(float));
  handOver(s);
  // Pane 1 sets bit 0 and pane 3 sets bit 2; with pane 0, no channel selected, no bit is set.
  if (gCurrentPane >= 1 && gCurrentPane <= kChannelCount) gSolvedChannels |= 1u << (gCurrentPane - 1);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  platform::report(platform::ReportLevel::Verbose, "channel %d solved in %.0f ms", gCurrentPane, took.count());
  return 0;
}
