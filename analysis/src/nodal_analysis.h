// Modified nodal analysis of one channel network of idealised branches, reduced once per solve and
// solved at every bin. The model: the input terminal is a 1 V source behind 0.001 ohm; each filter
// or room equaliser loads its terminal-A net with 1 Mohm to ground and drives its terminal-B net
// with H times the terminal-A voltage through 0.1 ohm; each output port is a 10 kohm load.
//
// With S the incidence of the source branches (ground rows removed), Z their impedances, K the
// controlled-source matrix and A the incidence of the loads, the node equations are
//   Y = S Z^-1 K S^T - A YL A^T,   J = S Z^-1 E,   V = -Y^-1 J.
// Z and YL are diagonal and S has one entry per column once ground is removed, so the products
// reduce to a few terms per branch; they are summed in branch order, as the dense products would.
#pragma once

#include <array>
#include <complex>
#include <span>

#include "core/network_records.h"

inline constexpr int kMaxNodes = kMaxNets;        // nodes of a reduced network
inline constexpr int kMaxElements = kMaxComponents;

// The nets of one channel's branches, in the working network's net numbering.
struct NetworkTopology {
  int netCount = 0;                            // nets 0..netCount-1 (at most kMaxNets)
  std::array<int, kMaxComponents> loadNetA{};  // output port i: its two nets, slot order
  std::array<int, kMaxComponents> loadNetB{};
  int loadCount = 0;
  std::array<int, kMaxElements> elementNetA{}; // filter or room equaliser e: input and output net
  std::array<int, kMaxElements> elementNetB{};
  int elementCount = 0;
  int inputNet = 0;                            // the input terminal's net B
  std::array<bool, kMaxNets> groundNet{};      // net A of some ground component
};

// The reduced network: nodes are the nets a branch touches, ground nets removed, numbered in net
// order.
struct NodalNetwork {
  int nodeCount = 0;                                   // j
  std::array<int, kMaxNets> nodeOfNet{};               // -1 for ground and untouched nets
  std::array<int, kMaxElements> elementInputNode{};    // -1 on ground
  std::array<int, kMaxElements> elementOutputNode{};
  int elementCount = 0;
  int inputNode = -1;                                  // -1 on ground: every voltage is then 0
  std::array<float, kMaxNodes * kMaxNodes> loadMatrix{};  // A YL A^T, row-major j x j (real)
  std::array<bool, kMaxNodes> anchored{};              // node has a path to ground of its own
};

// Builds the reduced network. Every net index must lie in 0..netCount-1.
void reduceNetwork(const NetworkTopology& topology, NodalNetwork& network);

// A load whose nodes form a group joined only by loads, with no source branch and no load to
// ground among them, makes Y exactly singular: such a group floats. Returns the index of the first
// load in a floating group, or -1.
int findFloatingLoad(const NetworkTopology& topology, const NodalNetwork& network);

// Node voltages at one bin, given each element's transfer value H (filters' responses, room
// equalisers' table entries) in element order. False when the inversion of Y meets a zero pivot.
bool solveNodeVoltagesAtBin(const NodalNetwork& network, std::span<const std::complex<float>> elementGains,
                            std::span<std::complex<float>> voltages);
