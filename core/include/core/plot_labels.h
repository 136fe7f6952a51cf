// Scale labels of the drawn plots that stand clear of each other on any window size: a row of
// labels along an axis keeps a gap between neighbours and ends before the unit, and a column of
// labels at the grid lines labels every so many lines when the lines lie closer than a text line.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// Every how many grid lines `spacing` pixels apart a column of labels in the font selected in dc
// is labelled, so that the labels' cells stand clear of each other; at least 1.
int labelStride(HDC dc, double spacing);

// A row of labels drawn left to right in the font selected in dc: a label is drawn only where its
// cell starts at or after the end of the previous drawn label plus the gap and ends, with the
// gap, at or before `rightLimit` (where the unit stands). Labels that do not fit are left out.
class LabelRow {
 public:
  static constexpr int kGap = 4;  // pixels between two labels' cells, and before the limit

  LabelRow(HDC dc, int rightLimit) : dc_(dc), rightLimit_(rightLimit) {}
  // Whether a label `text` at x would be drawn now.
  bool fits(int x, const char* text) const;
  // Draws `text` at (x, y) when it fits; returns whether it did.
  bool draw(int x, int y, const char* text);

 private:
  int width(const char* text) const;

  HDC dc_;
  int rightLimit_;
  int freeX_ = -32768;  // the first x a next label may start at
};

// The labels of a log frequency axis, drawn together once all are added: where they crowd, the
// decades (1, 10, 100, 1k ...) are kept first, then the 2s and 5s, then the rest, each only where
// its cell stands clear of every label kept before it (with LabelRow's gap) and of `rightLimit`.
// So a narrow axis still reads 10, 100, 1k, 10k rather than whichever label came first.
class FrequencyLabelRow {
 public:
  FrequencyLabelRow(HDC dc, int rightLimit) : dc_(dc), rightLimit_(rightLimit) {}
  // The label `text` of the grid frequency f (Hz), to stand at x.
  void add(double f, int x, const char* text);
  // Draws the labels kept, at height y, left to right.
  void draw(int y);

 private:
  struct Label {
    int x, width, rank;
    std::string text;
  };
  HDC dc_;
  int rightLimit_;
  std::vector<Label> labels_;
};
