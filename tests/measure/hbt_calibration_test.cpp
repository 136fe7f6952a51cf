// The HBT editor's linear result used as the microphone calibration by an MLS calculation: a flat
// measurement through that microphone comes out as the inverse of the known driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../design/hbt_editor_fixture.h"
#include "analysis/fft.h"
#include "measure/frequency_response.h"
#include "measure/mls.h"

namespace {

using namespace hbttest;

class HbtCalibration : public HbtEditor {};

TEST_F(HbtCalibration, MeasurementDividesTheHbtResultOut) {
  openWithKnownDriver();
  typeTails();
  runLinearTransform();
  program.clickControl(dialog, kHbtMikeCalButton);
  // A unit impulse 20 dB below the reference, measured through that microphone.
  program.run([] {
    ASSERT_TRUE(prepareComplexFft(2 << 18));
    gMlsOrder = 18;
    gMlsRateIndex = kRate48000;
    gMlsWindowType = kWindowRectangular;
    std::strcpy(gTimeWindowWidthText, "30000");
    std::strcpy(gPulseDelayText, "0.0");
    std::strcpy(gMlsAddDbText, "0.0");
    gTimeWindowStart = 50;
    gComplexSmoothingLevel = 0;
    gSplSmoothingPasses = 0;
    gUseMikeCal = 1;
    gUsePreampCal = 0;
    gRefPeakIndex = gInPeakIndex = 1;
    std::memset(gRefImpulse, 0, sizeof(float) * kImpulseFloats);
    std::memset(gInImpulse, 0, sizeof(float) * kImpulseFloats);
    gRefImpulse[kImpulseLead] = 32500;
    gInImpulse[gTimeWindowStart] = 3250;
    ASSERT_EQ(calculateMlsSpl(nullptr), 0);
  });
  // At N = 1,024 the driver grid holds every 32nd bin of the 2^18-point measurement, so linear
  // bin q is the measurement's bin 32q: the flat 20 log10(3250) less the driver's level and phase.
  for (int q : {4, 17, 100, 700, 3413}) {
    const Cd h = driverResponse(gLinearFreqGrid[q]);
    EXPECT_NEAR(gCurrentDriver->linSplDb[q], 20 * std::log10(3250.0) - 20 * std::log10(std::abs(h)), 2e-3) << q;
    EXPECT_LT(degreesApart(gCurrentDriver->linPhaseDeg[q], -std::arg(h) * 57.288), 1.0) << q;
  }
}

}  // namespace
