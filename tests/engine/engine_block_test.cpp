// One block of the input-spectrum and output-convolution workers, run without threads: impulses
// through single taps, the 24-bit clamp, the delay lines, "QLM Output", the 10-channel mode, the
// gains, the spectrum history; and the test tone.
#include "engine_fixture.h"

namespace {

using namespace enginetest;

// Runs both DSP stages on the test's own thread, so each block is finished before the test looks
// at it. A test sets routes, taps and gains, calls begin() to start from cleared state, then calls
// block() once per block and reads the render slots with frame(). Settings, input history, tails
// and output frames are engine globals, so what one block leaves behind reaches the next. The
// tests put in impulses, tones or noise and compare with values worked out by hand or with a
// double-precision convolution.
class EngineBlock : public EngineRecords {
 protected:
  // Single-tap filter: `value` at tap `tap` of output `output`.
  void singleTap(int output, int tap, double value) {
    // The vector spans all eight partitions of N taps, so a call also wipes any tap set earlier
    // for this output. Tap N + 5 lands at place 5 of partition 1.
    std::vector<double> taps(8 * gBlockSize, 0.0);
    taps[tap] = value;
    setFilterTaps(output, taps);
  }
  // Ports and outputs count from 1 here and from 0 in the matrix. A route is only ever added, so
  // tests that loop over cases clear the matrix themselves.
  void route(int port, int output) { gRoutingMatrix.routes[port - 1][output - 1] = 1; }
  void begin() {
    prepareEngineBlock();
    clearEngineDspState();
  }
  // One block: the samples of each input port (frame -> value), then both stages.
  void block(const std::vector<std::pair<int, std::pair<int, float>>>& samples) {
    // Only the listed samples are written below, so all nine ports are zeroed first; otherwise
    // data from the previous block would be played again. A frame takes two floats, with the
    // sample in the even one.
    for (int p = 1; p <= 9; ++p)
      for (int j = 0; j < gBlockSize; ++j) {
        inputPortBuffer(p)[2 * j] = 0.0f;
        inputPortBuffer(p)[2 * j + 1] = 0.0f;
      }
    for (const auto& [port, s] : samples) inputPortBuffer(port)[2 * s.first] = s.second;
    // Both input halves run before any output half, because the convolution reads the spectra they
    // make. The second output half runs only with 16 outputs.
    inputSpectrumBlock(false);
    inputSpectrumBlock(true);
    outputConvolutionBlock(false);
    if (gOutputMode == kOutputs16) outputConvolutionBlock(true);
  }
  // Slots per frame in gOutputFrames, which is packed to the mode's width: with 10 outputs, frame
  // 1 of output 9 is element 1 * 10 + 8 = 18.
  int stride() const { return gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8; }
  std::int32_t frame(int j, int output) const { return gOutputFrames[j * stride() + output - 1]; }
  // Frames of one output over `blocks` blocks of a single input impulse at frame 0 of block 0.
  std::vector<std::int32_t> impulseResponse(int port, int output, float amplitude, int blocks) {
    // Blocks are joined end to end and the impulse sits at frame 0, so the index in the result
    // equals the tap number, plus any output delay.
    std::vector<std::int32_t> out;
    for (int b = 0; b < blocks; ++b) {
      if (b == 0)
        block({{port, {0, amplitude}}});
      else
        block({});
      for (int j = 0; j < gBlockSize; ++j) out.push_back(frame(j, output));
    }
    return out;
  }
};

TEST_F(EngineBlock, SingleTapsPlayTheInputScaledAndShiftedIntoTheRenderFormat) {
  for (int size : {kBlock512, kBlock4096}) {
    setBlock(size, size == kBlock4096 ? kRate96000 : kRate48000);
    const int n = gBlockSize;
    // The first tap of the first partition, one inside the second, and the very last tap of the
    // eighth.
    for (int tap : {0, n + 5, 7 * n + n - 1}) {
      SCOPED_TRACE(testing::Message() << "N=" << n << " tap=" << tap);
      std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
      route(1, 5);
      singleTap(5, tap, 10.0);
      begin();
      // Nine blocks are one more than the filter is long, so anything sounding after the last tap
      // would show. The expected slot is 100 * 10 = 1000 units, times 256.
      const auto out = impulseResponse(1, 5, 100.0f, 9);
      // The last tap's spectrum is a phase ramp that single precision rounds: one unit either way.
      const int slack = tap == 8 * n - 1 ? 256 : 0;
      for (int i = 0; i < static_cast<int>(out.size()); ++i)
        ASSERT_NEAR(out[i], i == tap ? 256000 : 0, slack) << "frame " << i;
    }
  }
}

TEST_F(EngineBlock, ValuesSaturateAtTwentyFourBitsAndTruncateTowardZero) {
  const struct {
    double y;
    std::int32_t slot;
  } cases[] = {{9000000.0, 2147483392}, {-9000000.0, -2147483392}, {5e9, 2147483392},
               {2.7, 512},              {-0.9, 0},                 {-8388608.0, -2147483392}};
  // The input is 1.0, so the tap is the output value itself. The limit is 8388607 on both sides,
  // giving 8388607 * 256 = 2147483392, so -8388608 is limited too. 2.7 becomes 2 * 256 = 512 and
  // -0.9 becomes 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
    route(2, 1);
    singleTap(1, 0, c.y);
    begin();
    block({{2, {0, 1.0f}}});
    EXPECT_EQ(frame(0, 1), c.slot);
    EXPECT_EQ(frame(1, 1), 0);
  }
}

TEST_F(EngineBlock, SampleDelaysMoveTheOutputAndAreLimitedToFourBlocks) {
  const int n = gBlockSize;
  const struct {
    int on, d, frameExpected;
  } cases[] = {{1, 0, 0},      {1, 1, 1},         {1, n, n},           {1, 4 * n, 4 * n},
               {0, 7, 0},      {1, 5 * n, 4 * n}, {1, 40000, 4 * n},   {1, -3, 0}};
  // With N = 512, a delay of 5N = 2560 or of 40000 is held to 4N = 2048, and -3 counts as 0. Seven
  // blocks reach past 5N, so an unlimited 5N delay would be seen at its wrong place.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on=" << c.on << " d=" << c.d);
    std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
    route(1, 2);
    singleTap(2, 0, 1.0);
    // Index 1 is output 2, the one routed above.
    gOutputSampleDelayOn[1] = c.on;
    gOutputSampleDelay[1] = c.d;
    begin();
    const auto out = impulseResponse(1, 2, 1000.0f, 7);
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
      ASSERT_EQ(out[i], i == c.frameExpected ? 256000 : 0) << "frame " << i;
  }
}

TEST_F(EngineBlock, QlmOutputAddsTheSourceIntoItsSubPortWithinOneThread) {
  gBassMode = kBassQlmOutput;
  setLiveQlmGain(0.5f);
  route(1, 1);
  route(1, 3);
  route(1, 12);
  singleTap(1, 0, 10.0);    // source 1
  singleTap(3, 2, 20.0);    // its sub
  singleTap(12, 4, 30.0);   // source 2, in the other thread
  // Pair 0 lies within outputs 1 to 8, so output 3 gets the source's 100 * 10 at frame 0 beside
  // its own 100 * 20 at frame 2. Pair 1 joins output 12 to output 4 across the two workers; if it
  // were summed, output 4 would show 3000 units at frame 4.
  gQlmSourcePorts[0] = 1;
  gSubPorts[0] = 3;
  gQlmSourcePorts[1] = 12;
  gSubPorts[1] = 4;         // sub without a route: plays nothing, since its source is out of range
  begin();
  block({{1, {0, 100.0f}}});
  EXPECT_EQ(frame(0, 3), 1000 * 256);   // source at factor 2 g = 1
  EXPECT_EQ(frame(2, 3), 2000 * 256);
  EXPECT_EQ(frame(0, 1), 1000 * 256);   // the source itself unchanged
  EXPECT_EQ(frame(4, 12), 3000 * 256);
  for (int j = 0; j < gBlockSize; ++j) EXPECT_EQ(frame(j, 4), 0);
  block({});
  for (int j = 0; j < gBlockSize; ++j) ASSERT_EQ(frame(j, 3), 0) << j;   // the sums' tails are empty too
}

TEST_F(EngineBlock, TenChannelModePlaysOutputsNineAndTenFromThreadA) {
  // In this mode block() makes only the first output call, so sound on outputs 9 and 10 must come
  // from that one.
  gOutputMode = kOutputs8PlusSpdif;
  route(9, 9);   // the phantom port
  route(3, 10);
  singleTap(9, 1, 2.0);
  singleTap(10, 3, 3.0);
  begin();
  block({{9, {0, 50.0f}}, {3, {0, 70.0f}}});
  EXPECT_EQ(frame(1, 9), 100 * 256);
  EXPECT_EQ(frame(3, 10), 210 * 256);
  EXPECT_EQ(gOutputFrames[1 * 10 + 8], 100 * 256);
}

TEST_F(EngineBlock, NoRoutesPlayExactZeros) {
  // Every output gets a working filter, so the silence can come only from the missing routes.
  for (int o = 1; o <= 16; ++o) singleTap(o, 0, 1.0);
  begin();
  block({{1, {0, 1000.0f}}, {4, {3, -1000.0f}}});
  for (int i = 0; i < gBlockSize * 16; ++i) ASSERT_EQ(gOutputFrames[i], 0);
}

TEST_F(EngineBlock, GainsScaleEachSampleAndTheTailFollowsWhileMuted) {
  const int n = gBlockSize;
  route(1, 7);
  std::vector<double> taps(8 * n, 0.0);
  taps[n - 1] = 4.0;
  taps[n] = 8.0;   // a tail that crosses into the next block
  setFilterTaps(7, taps);
  begin();
  // The impulse at frame 1 meets taps N - 1 and N at frames N and N + 1, which are frames 0 and 1
  // of the next block. The input of a muted block must therefore still be kept for later.
  gMasterGain.store(0.0f);
  block({{1, {1, 100.0f}}});
  for (int j = 0; j < n; ++j) ASSERT_EQ(frame(j, 7), 0);
  // Master 0.5 times trim 2.0 is 1, so the carried-over values appear in full: 400 and 800. With
  // the trim at 0.25 the product is 0.125, and 400 becomes 50.
  gMasterGain.store(0.5f);
  gOutputTrims[6].store(2.0f);
  block({});
  EXPECT_EQ(frame(0, 7), 400 * 256);    // tap n - 1 of the muted block's sample
  EXPECT_EQ(frame(1, 7), 800 * 256);
  gOutputTrims[6].store(0.25f);
  block({{1, {0, 100.0f}}});
  EXPECT_EQ(frame(n - 1, 7), 50 * 256);
}

TEST_F(EngineBlock, SpectrumHistoryKeepsEightBlocksNewestInSlotSeven) {
  const int n = gBlockSize;
  route(4, 9);
  begin();
  block({{4, {0, 1.0f}}});
  // An impulse of 1 at frame 0 has a flat spectrum, 1 in every real part and 0 in every imaginary
  // part. Bins 0 to N are checked, with the real parts from element 0 and the imaginary parts from
  // element 2N.
  const float* s7 = inputSpectrumSlot(4, 7);
  for (int m = 0; m <= n; ++m) {
    ASSERT_FLOAT_EQ(s7[m], 1.0f) << m;
    ASSERT_EQ(s7[2 * n + m], 0.0f) << m;
  }
  // Seven empty blocks move the impulse's spectrum from slot 7 to slot 0, and the eighth pushes it
  // out.
  for (int b = 0; b < 7; ++b) block({});
  EXPECT_FLOAT_EQ(inputSpectrumSlot(4, 0)[n / 3], 1.0f);
  EXPECT_EQ(inputSpectrumSlot(4, 7)[n / 3], 0.0f);
  block({});
  for (int s = 0; s < 8; ++s) EXPECT_EQ(inputSpectrumSlot(4, s)[n / 3], 0.0f) << s;
}

TEST_F(EngineBlock, TestToneOnOnePortOrAll) {
  const struct {
    int mode, port, volume;
    std::vector<int> toneSlots;
    // Port 12 does not exist with 8 outputs, so nothing sounds; 17 plays on all outputs; any other
    // port plays only on its own slot, port minus 1.
    std::int32_t peak;
  } cases[] = {{kOutputs8, 12, 51, {}, 0},
               {kOutputs8PlusSpdif, 17, 51, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 456000000},
               {kOutputs16, 3, 51, {2}, 456000000},
               {kOutputs16, 16, 66, {15}, 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " port " << c.port);
    gOutputMode = c.mode;
    gTestTonePort = c.port;
    pr_file->settings.volumePosition = c.volume;
    gTestTonePhase = 0.0;
    const int slots = stride();
    // The buffer starts at 77, so a silent slot passes only if the generator really writes zeros
    // there.
    std::fill(gOutputFrames, gOutputFrames + gBlockSize * 16, 77);
    generateTestTone(1000.0f, gBlockSize);
    std::int32_t high = 0, low = 0;
    for (int j = 0; j < gBlockSize; ++j)
      for (int k = 0; k < slots; ++k) {
        const std::int32_t v = gOutputFrames[j * slots + k];
        const bool tone = std::find(c.toneSlots.begin(), c.toneSlots.end(), k) != c.toneSlots.end();
        if (!tone) {
          ASSERT_EQ(v, 0) << j << "," << k;
        }
        high = std::max(high, v);
        low = std::min(low, v);
        // 1000 Hz at 48 kHz repeats every 48 frames, so from frame 48 on each value is compared
        // with the one a period earlier.
        if (tone && j >= 48) {
          ASSERT_NEAR(v, gOutputFrames[(j - 48) * slots + k], 2) << "48-frame period";
        }
      }
    EXPECT_NEAR(high, c.peak, c.peak / 100000 + 1);
    // At this volume the tone reaches both ends of the 32-bit range, and the negative end is one
    // step further from zero than the positive one.
    if (c.volume == 66) {
      EXPECT_EQ(low, -2147483647 - 1);
    } else {
      EXPECT_NEAR(low, -c.peak, c.peak / 100000 + 1);
    }
  }
  // The phase runs on from block to block.
  gOutputMode = kOutputs8;
  gTestTonePort = 1;
  pr_file->settings.volumePosition = 51;
  gTestTonePhase = 0.0;
  // Each call writes from frame 0 of the buffer, so frame 8 after the second call is tone sample
  // 48, a full period and near zero. Had the phase restarted, it would hold sin(60 degrees) *
  // 456e6, about 395 million.
  generateTestTone(1000.0f, 40);
  generateTestTone(1000.0f, 40);
  EXPECT_NEAR(gOutputFrames[8 * 8], static_cast<std::int32_t>(std::sin(48 * 2 * std::numbers::pi / 48.0) * 456e6), 2);
  EXPECT_NEAR(gOutputFrames[10 * 8], std::trunc(std::sin(50 * 2 * std::numbers::pi / 48.0) * 456e6), 300);
}

}  // namespace

namespace {

using namespace enginetest;

TEST_F(EngineBlock, RandomFiltersEqualTheOfflineConvolution) {
  const int n = gBlockSize;
  // More blocks than the eight partitions, so the last ones are computed with the whole history
  // filled.
  const int blocks = 11;
  std::vector<double> x(blocks * n);
  Noise noise(7);
  // Whole numbers up to 262144 fit a float exactly, so the engine and the reference get the same
  // input.
  for (double& v : x) v = std::round(noise.next() * 262144.0);
  for (int o = 1; o <= 4; ++o) {
    route(1, o);
    setFilterTaps(o, randomTaps(8 * n, o));
  }
  begin();
  std::vector<std::vector<std::int32_t>> out(5);
  for (int b = 0; b < blocks; ++b) {
    std::vector<std::pair<int, std::pair<int, float>>> samples;
    for (int j = 0; j < n; ++j) samples.push_back({1, {j, static_cast<float>(x[b * n + j])}});
    block(samples);
    for (int o = 1; o <= 4; ++o)
      for (int j = 0; j < n; ++j) out[o].push_back(frame(j, o));
  }
  for (int o = 1; o <= 4; ++o) {
    const auto y = convolve(x, randomTaps(8 * n, o));
    double worst = 0;
    int at = 0;
    for (int i = 0; i < blocks * n; ++i)
      if (std::abs(out[o][i] - renderSlot(y[i])) > worst) worst = std::abs(out[o][i] - renderSlot(y[i])), at = i;
    // A tiny rounding difference can tip truncation over to the next whole number, which is
    // already 256 in a slot; eight such units are allowed.
    EXPECT_LE(worst, 256 * 8) << "output " << o << " frame " << at;
  }
}

}  // namespace

namespace {

using namespace enginetest;

// Every output against the offline convolution in double precision, before the conversion: two
// inputs 30 dB apart (the stereo capture ports), outputs from 0 to -60 dB on both, in both output
// workers, at the largest block. A quiet output must keep its precision next to a loud one.
TEST_F(EngineBlock, EveryOutputKeepsFullPrecisionWhateverItsNeighboursLevel) {
  setBlock(kBlock4096, kRate96000);
  const int n = gBlockSize;
  const int blocks = 10;
  const struct {
    int port;
    double levelDb;
  } outputs[16] = {{1, 0},   {1, -30}, {3, 0},   {3, -30}, {1, -60}, {3, -10}, {1, -20}, {3, -60},
                   {3, -30}, {1, 0},   {1, -30}, {3, 0},   {1, -6},  {3, -40}, {1, -10}, {3, -20}};
  std::vector<double> x[4];
  for (int port : {1, 3}) {
    Noise noise(static_cast<std::uint64_t>(port));
    const double amplitude = port == 1 ? 4e6 : 4e6 * std::pow(10.0, -30.0 / 20.0);
    // Rounded to float before it is stored, so the reference convolution sees exactly the samples
    // the engine is given.
    for (int i = 0; i < blocks * n; ++i) x[port].push_back(static_cast<float>(noise.next() * amplitude));
  }
  std::vector<std::vector<double>> taps(16);
  for (int o = 0; o < 16; ++o) {
    taps[o] = randomTaps(8 * n, static_cast<std::uint64_t>(o + 11));
    for (double& t : taps[o]) t *= std::pow(10.0, outputs[o].levelDb / 20.0);
    setFilterTaps(o + 1, taps[o]);
    route(outputs[o].port, o + 1);
  }
  begin();
  std::vector<std::vector<double>> y(16, std::vector<double>(blocks * n));
  std::vector<std::vector<float>> before(16, std::vector<float>(2 * n, 0.0f));
  for (int b = 0; b < blocks; ++b) {
    std::vector<std::pair<int, std::pair<int, float>>> samples;
    for (int port : {1, 3})
      for (int j = 0; j < n; ++j) samples.push_back({port, {j, static_cast<float>(x[port][b * n + j])}});
    block(samples);
    for (int o = 0; o < 16; ++o) {
      // Read before gains and conversion, since truncation to whole units would hide the precision
      // measured here.
      const float* current = engineConvolutionBlock(o);
      // Overlap-add: each block yields 2N values, and the second half of the previous block's
      // result is added to the first half of this one. For block 0 that tail is zero.
      for (int j = 0; j < n; ++j) y[o][b * n + j] = static_cast<double>(current[j]) + before[o][n + j];
      std::copy(current, current + 2 * n, before[o].begin());
    }
  }
  for (int o = 0; o < 16; ++o) {
    const auto reference = convolve(x[outputs[o].port], taps[o]);
    double signal = 0, error = 0;
    for (int i = 0; i < blocks * n; ++i) {
      signal += reference[i] * reference[i];
      error += (y[o][i] - reference[i]) * (y[o][i] - reference[i]);
    }
    // The error is measured against the output's own level. If noise 130 dB below a 0 dB output
    // leaked into a -60 dB output on the same port, only about 70 dB would be left there and the
    // check would fail.
    const double snr = 10 * std::log10(signal / error);
    EXPECT_GE(snr, 130.0) << "output " << o + 1 << " (port " << outputs[o].port << ", " << outputs[o].levelDb << " dB)";
  }
}

}  // namespace
