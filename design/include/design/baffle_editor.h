// The baffle of the diffraction model: its outline checked and cut into edge elements, the two
// examples, and the drawings of the diffraction calculator's baffle view and edge sketch.
//
// The baffle view shows grid point (x, y) at pixel (4x + 4, 468 - 4y); the dialog places the view
// at its client pixel (2, 2), 414 x 474 pixels.
#pragma once

#include "core/baffle_record.h"
#include "platform/win32.h"

inline constexpr int kBaffleViewX = 2;   // the view's place and size in the dialog, pixels
inline constexpr int kBaffleViewY = 2;
inline constexpr int kBaffleViewWidth = 414;
inline constexpr int kBaffleViewHeight = 474;
inline constexpr int kBaffleMaxNodeCount = kBaffleNodes - 1;  // 63; the slot after the last node takes a copy

// Picks of the Move mode: a node or driver slot index, or -1; the microphone 1 while picked, -1.
extern int gDraggedNode;
extern int gDraggedDriver;
extern int gDraggedMic;
extern HWND gBaffleView;        // static 7011 of the dialog, 0 while closed
extern HWND gEdgeProfileView;   // static 7010
extern HWND gMicDistanceScroll; // scroll bar 7014
extern int gMicDistancePos;     // its position, cm

// Euclidean distance of two points in the x-y plane (the spare floats are not read).
float pointDistance(const EdgePoint& p, const EdgePoint& q);
// The angle in radians at p1 between the directions to p2 and p3, by the law of cosines.
float vertexAngle(const EdgePoint& p1, const EdgePoint& p2, const EdgePoint& p3);

// Checks the closed outline and cuts it into the edge lists: every side of more than 4 grid units
// gets points about 2 units apart. Returns 0 when the lists are built; 1 after a message box owned
// by the frame ("OV Message"): the outline is open, two nodes coincide, it runs clockwise (node 1
// left of node 0), or it would need more than the lists' 300 points (then no point is kept);
// 1 without a message for fewer than 3 nodes.
int prepareBaffleEdges();

// "Example 1": the 80 x 80 square with one driver in its middle, Add mode. "Example 2": an empty
// outline to draw, edit mode Add. Both rewrite the dialog's microphone and driver 1 texts.
void loadSquareBaffle(HWND dialog);
void clearBaffleOutline(HWND dialog);

// Drawings into a window's client area (each takes and releases its own device context).
void drawBaffleGrid(HWND view);     // the background and the grid's dots (the view is updated first)
void drawBaffleLayout(HWND view);   // outline, nodes, drivers with their pistons, microphone
void drawEdgeElements(HWND view);   // the edge elements with their points and midpoints
void drawEdgeProfile(HWND view);    // the sketch of the selected edge profile

INT_PTR CALLBACK diffractionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
