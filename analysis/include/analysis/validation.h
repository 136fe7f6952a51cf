// Network validation and the input-to-output routing matrix. Validation checks the channel in the
// working network, checks the output-port numbers of all nine channels against each other,
// rebuilds `gRoutingMatrix` from the nine stored channel networks and decides which curves of the
// frequency plot are visible.
#pragma once

#include <cstdint>

#include "core/shared.h"

// Input port r + 1 (1..9; 9 is the phantom port of QLM bass management) feeds output port c + 1
// (1..16) exactly when routes[r][c] is 1. The output convolution threads read it without a lock,
// so it changes only while the engine is stopped.
struct RoutingMatrix {
  std::int32_t routes[kInputPorts][kOutputPorts];
};
extern RoutingMatrix gRoutingMatrix;

// Runs the checks in order and reports the first failure in a warning box; returns 0 for a valid
// network, else the code of the failed check:
//   1 "System Not Recognized", "Network Disjoined", "Input Terminal Not Connected",
//     "Too Many Input Terminals", "There must be at least one GROUND node",
//     "Sound Card OUTPUT Port Is Out Of Range (1.....16)" (also naming another channel whose
//     output port lies outside 1..16)
//   2 "INPUT Port Is Out Of Range (1....9)..." (also naming another channel whose routed input
//     terminal lies outside 1..9)
//   4 "Duplicate OUTPUT Ports Found" (an unassigned port 0 anywhere counts as a duplicate, as do
//     more output ports than the list of 31 holds)
//   5 "Sound Card Is Selected For 8 Outputs" (more than 8 routes in `OutputMode` 0), or a routed
//     output port the output mode does not play (above 8 in mode 0, above 10 in mode 2)
// The first five checks change nothing. From the duplicate check on, every curve is hidden and
// the matrix is rebuilt; a refused route is never written. On success the visible flags of the
// selected families are set for the current channel's plotted ports and for the System curves.
// User-interface thread only.
int validateNetworkAndRouting();
