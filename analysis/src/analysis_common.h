// Small helpers shared by the analysis files: the warning box of every refusal, the truncation
// of float words used as integers and the project's sample rate.
#pragma once

#include <complex>
#include <cstdlib>
#include <limits>

#include "core/frame_globals.h"
#include "core/shared.h"

// Owner the frame, caption "OV Message", warning icon and an OK button; returns when it is closed.
inline void showAnalysisWarning(const char* text)
{
  MessageBoxA(gFrameWindow, text, kMessageCaption, MB_ICONWARNING | MB_OK);
}

// A float word used as an integer (port numbers, nets, flags), truncated toward zero. Words that
// are no number or lie beyond the int range (only a damaged file can bring them) give INT_MIN,
// which every range check refuses.
inline int truncateWord(float word)
{
  if (!(word > -2147483520.0f && word < 2147483520.0f)) return std::numeric_limits<int>::min();
  return static_cast<int>(word);
}

// The sample rate of the project, read from the text of its `SampleRateIndex` as every user of the
// rate does; an index out of range (the grid builder repairs those) reads as 48 kHz.
inline double projectSampleRateHz()
{
  const int index = pr_file != nullptr ? pr_file->settings.OV_Sampling : kRate48000;
  return std::strtod(kSampleRateTexts[index >= 0 && index < kSampleRateCount ? index : kRate48000], nullptr);
}

// a b in plain single-precision arithmetic (no library call checking for infinities).
inline std::complex<float> complexProduct(std::complex<float> a, std::complex<float> b)
{
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
