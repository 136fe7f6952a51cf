// The frequency-plot curves a solve produces: per output port the level and phase of the filter,
// the driver, the HBT correction, filter with HBT and the final response with polarity and delay,
// and the channel's system sum. The solver calls these per bin (from several threads, each bin
// written by one) and once per solve for the pens; the visible flags belong to validation.
#pragma once

#include <complex>
#include <span>

// Level in dB: 10 log10(re^2 + im^2 + floor); the Filter SPL curves use floor 1e-13, the others 1e-16.
float curveLevelDb(std::complex<float> z, double floor);
// Phase in degrees, 57.288 per radian, not unwrapped; 0 whenever the real part is exactly 0.
float curvePhaseDeg(std::complex<float> z);

// What the curves of one output port need besides its responses.
struct PortCurveSettings {
  int port = 0;            // 1..16
  float polarity = 1.0f;   // `ComponentValues.polarity` as stored, not truncated
  float delayMs = 0.0f;    // `ComponentValues.delayMs`
  bool inSystemSum = false;  // plot flag exactly 1
};

// Writes bin `bin` of the port's ten curves from the filter response F, the driver response D, the
// HBT correction T, F T and P = F T D; the final curves show polarity P (cos theta - j sin theta),
// theta = 2 pi f d / 1000.
void writePortCurves(const PortCurveSettings& port, int bin, float freqHz, std::complex<float> f,
                     std::complex<float> d, std::complex<float> t, std::complex<float> ft, std::complex<float> p);

// The port's share of the system sum at one bin. Without "SPL Only EQ" the port enters with its
// magnitude and a phase of 0.0001 rad, as if its own phase had been removed (the FIR synthesis
// removes it); with it, with its whole complex response. Polarity and delay apply in both.
std::complex<float> systemSumTerm(const PortCurveSettings& port, std::complex<float> p, float freqHz, bool splOnlyEq);

// Writes bin `bin` of the System SPL and System Phase curves from the sum of the terms.
void writeSystemCurves(int bin, std::complex<float> sum);

// Copies the pens of `gPenTable` into the trailers of the curves of the given ports (1..16) and of
// the two System curves.
void writeSolverCurvePens(std::span<const int> ports);
