// The trapezoid sum at the heart of the Hilbert-Bode gain-phase integral, shared by the driver
// minimum-phase response and the minimum-phase transforms of the design tools.
//
// For output point k the sum is
//   S[k] = sum over intervals l of c (w[l+1] - w[l]) [(D[l+1] - D[k]) / (w[l+1]^2 - w[k]^2)
//                                                   + (D[l] - D[k]) / (w[l]^2 - w[k]^2)],
// D the level in dB, w the angular frequency, c half the dB-to-neper factor. The two intervals
// touching point k, where a quotient would divide by zero, use the moved end points the caller
// gives (leftW/leftD for interval k's left end, rightW/rightD for interval k - 1's right end).
// Every quotient, term and the running sum is single precision, summed in interval order.
#pragma once

// Half the dB-to-neper factor: the trapezoid's c.
inline constexpr float kGainPhaseTrapezoidWeight = 0.057563895924476168925f;

struct GainPhaseIntegral {
  int n = 0;                       // points (at least 2)
  const float* db = nullptr;       // level in dB at each point
  const float* w = nullptr;        // angular frequency at each point
  const float* w2 = nullptr;       // w squared
  const float* cdw = nullptr;      // c (w[l+1] - w[l]) of each interval
  const float* leftW = nullptr;    // point k's moved left end of interval k, and its level
  const float* leftD = nullptr;
  const float* rightW = nullptr;   // point k's moved right end of interval k - 1, and its level
  const float* rightD = nullptr;
  // Optional: the level's flat runs as findFlatRuns gives them (pairs of first and last interval).
  // Where a group of output points all lie at a run's level, the run's terms are exact zeros and
  // the vectorised kernel leaves them out; the sums stay identical to the reference's.
  const int* flatRuns = nullptr;
  int flatRunCount = 0;
};

// The shortest run of equal-level intervals worth leaving out.
inline constexpr int kGainPhaseMinFlatRun = 32;

// Writes the maximal runs of at least kGainPhaseMinFlatRun intervals l with db[l] == db[l + 1]
// into runs as (first, last) pairs in rising order, at most `capacity` runs, and returns how many.
// A term of such an interval is an exact zero for every point k at the run's level only when the
// quotients cannot meet 0/0 or infinities, so none is found unless w2 rises strictly and every
// w2, cdw and level is finite. kGainPhaseMinFlatRun intervals per run: n / kGainPhaseMinFlatRun
// runs at most.
int findFlatRuns(const GainPhaseIntegral& g, int* runs, int capacity);

// S of points begin..end-1 into sums[0 .. end - begin). The scalar loop is the reference; the
// vectorised one runs several points per vector, each summing its terms in the same order with
// the same rounding, so the two give identical results. Allocates nothing.
void gainPhaseSums(const GainPhaseIntegral& g, int begin, int end, float* sums, bool vectorised);
