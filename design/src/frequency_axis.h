// The frequency grid of the design tools' logarithmic plots (HBT editor, diffraction plot): lines
// at 0.5, 0.6 ... 0.9, 1, 2 ... 9, 10, 20 ... 90000, 100000, 200000, 300000 ... Hz, and the labels
// some of them carry.
#pragma once

#include <cstddef>

namespace frequency_axis {

// Calls visit(f) for every grid frequency in ascending order until visit returns false (or the
// frequencies pass 10 MHz). Each frequency is formed as mantissa x a power of ten, so the label
// rules compare exact values.
template <typename Visit>
void forEachGridFrequency(Visit visit) {
  int mantissa = 5;
  double unit = 0.1;
  for (double f = 0.5; f < 1.0e7; f = mantissa * unit) {
    if (!visit(f)) return;
    ++mantissa;
    if (mantissa == 10 && unit < 1.0e5) {
      mantissa = 1;
      unit *= 10.0;
    }
  }
}

// Writes the label of grid frequency f ("%.1f" below 7 Hz and at 8 Hz, "%.0f" for 10..40, 60, 80,
// 100..400 and 600 Hz, "%.0fk" for 1k..4k, 6k, 8k, 10k..50k, 60k, 80k, 100k and 200k) and returns
// true; false for a frequency without a label.
bool gridFrequencyLabel(double f, char* text, std::size_t size);

}  // namespace frequency_axis
