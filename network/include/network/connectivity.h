// Connectivity of the working network: the wires drawn in a pane become nets (sets of joined
// grid points), and every component terminal gets the index of its net as its node number.
//
// Everything here reads and writes the working network only (gWorkWires, gWireCount, gWorkNets,
// gNetCount, gWorkComponents); nothing stores a block. Points with x <= 0 cannot be held by a net
// (x = 0 marks a free slot), so no terminal or wire end there is ever joined: such wires are
// refused and left out of the nets, and such terminals stay unconnected (-1).
#pragma once

#include "core/network_records.h"

// 1 when both ends lie on a terminal (A or B) of a component in use, the same one allowed, and
// neither end lies at x <= 0; else 0. Changes nothing.
int wireJoinsTwoTerminals(int startX, int startY, int endX, int endY);

// Rebuilds all nets, gNetCount and every component's netA / netB from wires 0 .. gWireCount - 1
// (at most 32), in wire order: the first wire founds net 0. Then warns ("Splitter Window") about
// the first two filters whose outputs share a net. A wiring that would overfill a net is reported
// once ("Unable to proceed, too many joints !") and the nodes are still assigned from the nets
// as they stand. Returns 0, or 1 after either message.
int rebuildNetsFromWires();

// Adds one wire's end points to the nets, merges the nets and assigns the nodes. A merge that
// would overfill a net is reported ("Unable to proceed, too many joints !"), leaves the nodes as
// they were and returns 1; else 0.
int addWireToNets(int startX, int startY, int endX, int endY);

// Merges every pair of nets that share a point (the higher net into the lower, the nets behind
// it moving down), then sets gNetCount. Returns 1, leaving gNetCount as it was, when a merged net
// would reach its 32nd slot or a full net shares a point with a later one; else 0.
int mergeNets();

// Removes repeated points inside each net (one pass; a point moved down is not compared again).
int removeDuplicateNetPoints();

// Sets netA and netB of every component in use to the first net that holds the terminal, -1
// when none does; free slots get -1.
int assignComponentNodes();

// Removes wire `slot` (0 .. gWireCount - 1): the wires behind it move down one slot, the last
// slot is cleared and gWireCount drops by one. Nets are not rebuilt. A slot outside the list is
// ignored.
void removeWireAt(int slot);

// Removes component `slot` (0 .. gComponentCount - 1) with every wire that ends on one of its
// terminals: the components behind it move down one slot with all their per-slot data (values,
// transfer table, driver response, title and path), the last slot is cleared to a free slot
// with block-default data, and gComponentCount drops by one. Nets are not rebuilt.
void removeComponentAt(int slot);

// Brings the counts of a block read from a file into 0 .. 32 and every component net outside
// -1 .. netCount - 1 to -1.
void sanitiseNetworkCounts(ChannelNetworkBlock& block);
