// One channel's schematic network as a fixed record: the live blocks, the working network and
// each channel's slice of a project file all have this layout.
#pragma once

#include "core/record_types.h"

inline constexpr int kMaxComponents = 32;  // components, wires and nets per network
inline constexpr int kMaxWires = 32;
inline constexpr int kMaxNets = 32;
inline constexpr int kNetPoints = 32;    // grid points per net
inline constexpr int kChannelCount = 9;  // 1 Front-Left .. 9 Side-Right
inline constexpr int kTransferBins = 65536;
inline constexpr int kDriverResponseBins = 65536;
inline constexpr int kDriverTextSize = 2048;

// Sixteen words per component slot; a word's meaning depends on the component's kind
// (input terminal, output port, filter, room equaliser). Words a kind does not use keep their
// reset values. All are floats, indices included.
// clang-format off
struct ComponentValues {
  float inputPort;                                      // w0  input terminal: sound-card input 1..9
  float outputPort;                                     // w1  output port: sound-card output 1..16
  float f1Hz;                                           // w2  port: HBT band low edge; room EQ: lowest Hz
  float f2Hz;                                           // w3  port: HBT band high edge; room EQ: highest Hz
  float filterType;                                     // w4  filter: `FilterType` 0..11
  float filterSlope;                                    // w5  filter: `FilterSlope` 0..9
  float frequencyHz;                                    // w6  filter: cut-off or centre frequency
  union { float includeInPlots; float correctWithPort; };  // w7  port: 1 plotted; room EQ: port list index, 16 none
  float bypass;                                         // w8  filter, room EQ: 1 = by-passed
  union { float cabsDelayMs; float qOrR; };             // w9  port: delay-line ms; filter: Q or Keele R
  union { float gainDb; float projectedSlopeDb; };      // w10 filter: gain dB; room EQ: slope below 10 Hz
  float delayMs;                                        // w11 port: delay inside the FIR; room EQ: added delay
  union { float polarity; float amplitudeOnly; };       // w12 port: +1 / -1; room EQ: 1 = magnitude only
  union { float outputGainDb; float addDb; };           // w13 port: output gain; room EQ: dB added to SPL
  union { float inputNet; float scalarAverage; };       // w14 input terminal: its net; room EQ: 1 = scalar average
  float outputNet;                                      // w15 port: signal net, written by pane painting
};
// clang-format on
static_assert(sizeof(ComponentValues) == 64);
// Word wN of a component slot is at byte 4N, whatever the kind calls it.
static_assert(offsetof(ComponentValues, inputPort) == 0 && offsetof(ComponentValues, outputPort) == 4);
static_assert(offsetof(ComponentValues, f1Hz) == 8 && offsetof(ComponentValues, f2Hz) == 12);
static_assert(offsetof(ComponentValues, filterType) == 16 && offsetof(ComponentValues, filterSlope) == 20);
static_assert(offsetof(ComponentValues, frequencyHz) == 24);
static_assert(offsetof(ComponentValues, includeInPlots) == 28 && offsetof(ComponentValues, correctWithPort) == 28);
static_assert(offsetof(ComponentValues, bypass) == 32);
static_assert(offsetof(ComponentValues, cabsDelayMs) == 36 && offsetof(ComponentValues, qOrR) == 36);
static_assert(offsetof(ComponentValues, gainDb) == 40 && offsetof(ComponentValues, projectedSlopeDb) == 40);
static_assert(offsetof(ComponentValues, delayMs) == 44);
static_assert(offsetof(ComponentValues, polarity) == 48 && offsetof(ComponentValues, amplitudeOnly) == 48);
static_assert(offsetof(ComponentValues, outputGainDb) == 52 && offsetof(ComponentValues, addDb) == 52);
static_assert(offsetof(ComponentValues, inputNet) == 56 && offsetof(ComponentValues, scalarAverage) == 56);
static_assert(offsetof(ComponentValues, outputNet) == 60);

// An L-shaped wire from `start` via (end.x, start.y) to `end`.
struct Wire {
  GridPoint start;
  GridPoint end;
  std::int32_t attachFlag;  // while moving: 1/2 start/end follows terminal A, 3/4 start/end follows B
  std::int32_t reserved;
};
static_assert(sizeof(Wire) == 24);
static_assert(offsetof(Wire, start) == 0 && offsetof(Wire, end) == 8 && offsetof(Wire, attachFlag) == 16);

// One circuit node: the wire end points joined into it; a point with x = 0 ends the list.
struct Net {
  GridPoint points[kNetPoints];
};
static_assert(sizeof(Net) == 256);

struct NetworkComponent {
  GridPoint terminalA;    // pane pixels, multiples of 10
  GridPoint terminalB;    // A + (0, 40) port, A + (40, 0) filter / room EQ, else = A
  std::int32_t kind;      // `ComponentKind`, 0 in a free slot
  std::int32_t netA;      // net holding terminal A, -1 unconnected
  std::int32_t netB;      // net holding terminal B, -1 unconnected
  GridPoint terminalC;    // reserved third terminal, always 0
  std::int32_t selected;  // 1 while picked for moving or highlighted
  std::int32_t netC;      // reserved, -1 after a reset
  std::int32_t reserved[5];
};
static_assert(sizeof(NetworkComponent) == 64);
static_assert(offsetof(NetworkComponent, terminalA) == 0 && offsetof(NetworkComponent, terminalB) == 8);
static_assert(offsetof(NetworkComponent, kind) == 16 && offsetof(NetworkComponent, netA) == 20 &&
              offsetof(NetworkComponent, netB) == 24 && offsetof(NetworkComponent, terminalC) == 28 &&
              offsetof(NetworkComponent, selected) == 36 && offsetof(NetworkComponent, netC) == 40);

// Per component slot: an output port's HBT correction or a room equaliser's transfer function,
// bin k on `gLinearFreqGrid`[k]; (1, 0) when unused.
struct TransferTable {
  ComplexBin bins[kTransferBins];
};
static_assert(sizeof(TransferTable) == 524288);

// An output port's driver response on the first 65,536 linear bins, real and imaginary parts
// in separate arrays, then the driver's efficiency.
struct OutputDriverResponse {
  float re[kDriverResponseBins];
  float im[kDriverResponseBins];
  float efficiencyDb;
};
static_assert(sizeof(OutputDriverResponse) == 524292);

struct ChannelNetworkBlock {
  std::int32_t netCount;        // nets in use, 0..32
  std::int32_t wireCount;       // wires in use, 0..32
  std::int32_t editorMode;      // `EditorMode` when last stored
  std::int32_t componentCount;  // components in use, 0..32
  ComponentValues values[kMaxComponents];
  Wire wires[kMaxWires];
  std::int32_t netMatrix[kMaxNets][kMaxNets];  // carried, read by nothing
  Net nets[kMaxNets];
  NetworkComponent components[kMaxComponents];
  TransferTable transferTables[kMaxComponents];
  OutputDriverResponse driverResponses[kMaxComponents];
  char driverTitles[kMaxComponents][kDriverTextSize];  // NUL-terminated file titles
  char driverPaths[kMaxComponents][kDriverTextSize];   // NUL-terminated full paths
};
static_assert(kIsFileImage<ChannelNetworkBlock>);
static_assert(sizeof(ChannelNetworkBlock) == 33702800);
static_assert(offsetof(ChannelNetworkBlock, netCount) == 0);
static_assert(offsetof(ChannelNetworkBlock, wireCount) == 4);
static_assert(offsetof(ChannelNetworkBlock, editorMode) == 8);
static_assert(offsetof(ChannelNetworkBlock, componentCount) == 12);
static_assert(offsetof(ChannelNetworkBlock, values) == 16);
static_assert(offsetof(ChannelNetworkBlock, wires) == 2064);
static_assert(offsetof(ChannelNetworkBlock, netMatrix) == 2832);
static_assert(offsetof(ChannelNetworkBlock, nets) == 6928);
static_assert(offsetof(ChannelNetworkBlock, components) == 15120);
static_assert(offsetof(ChannelNetworkBlock, transferTables) == 17168);
static_assert(offsetof(ChannelNetworkBlock, driverResponses) == 16794384);
static_assert(offsetof(ChannelNetworkBlock, driverTitles) == 33571728);
static_assert(offsetof(ChannelNetworkBlock, driverPaths) == 33637264);
