// The room-equaliser dialog operated as a person would, on the virtual card: three listening
// positions measured through simulated rooms whose modes are known in closed form, their lamps
// and level curves, the cut-only equaliser and its transfer table against the closed form, the
// files saved under the channel's names and loaded again, the settings kept on Cancel, the
// mouse read-out and band selection, failed measurements that change nothing, and a PNG.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/endpoints.h"
#include "platform/clock.h"
#include "platform/gdi_debug.h"
#include "platform/ui_thread.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/room_eq_dialog.h"
#include "measure/room_eq_plots.h"
#include "measure/room_equaliser.h"
#include "measure_dialog_fixture.h"
#include "resources/room_eq_dialog.h"
#include "box_picture.h"
#include "late_render.h"
#include "platform/kernel_automation.h"
#include "room_eq_fixture.h"

namespace {

using namespace room_eq_dialog;
using roomtest::Complex;
constexpr int kSlot = 2;   // the room-equaliser component of the working network
constexpr int kImpulseSlotsTrailer = 3100;   // visible word of an impulse slot

double db(Complex h) { return 20.0 * std::log10(std::abs(h)); }

class RoomEqDialog : public measuretest::MeasureDialog {
 protected:
  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    MeasureDialog::SetUp();
    ui.run([] { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); });
    std::snprintf(gBasePath, sizeof gBasePath, "%s/", files.path().c_str());
    resetWorkingNetwork();
    gWorkComponents[0] = {{20, 30}, {20, 30}, kKindInputTerminal, 0, 0};
    gWorkComponents[1] = {{130, 100}, {130, 140}, kKindOutputPort, 2, 3};
    gWorkComponents[kSlot] = {{30, 30}, {70, 30}, kKindRoomEqualiser, 0, 1};
    gWorkComponentValues[1].outputPort = 7.0f;
    ComponentValues& v = gWorkComponentValues[kSlot];
    v.f1Hz = 20.0f;
    v.f2Hz = 200.0f;
    v.correctWithPort = 16.0f;
    v.projectedSlopeDb = 0.0f;
    v.amplitudeOnly = 0.0f;
    v.scalarAverage = 0.0f;
    v.bypass = 0.0f;
    gSelectedComponent = kSlot;
    gCurrentPane = 5;
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    gCapture24Bit = 1;
    gMlsOutputLevel = 10;
    gUseSavedBuffer = 0;
    std::strcpy(gMlsOutputDelayText, "200");
    std::strcpy(gPreEmphasisText, "0.0");
    std::strcpy(gTimeWindowWidthText, "96000");   // 2 s: the modes have died away long before
    gRoomEqThresholdPos = 70;
    gAudioRunning = 0;
    for (float* slot : gRoomEqCurves) std::fill(slot, slot + kCurveSlotFloats, 0.0f);
  }

  void TearDown() override {
    MeasureDialog::TearDown();
    platform::resetAudioAutomation();
  }

  HWND open() {
    ui.expectDialog("Room_EQ");
    runOnHost([this] { result = DialogBoxParamA(gInstance, "Room_EQ", host, roomEqDlgProc, 0); });
    return ui.modalDialog();
  }

  // Presses a button without waiting for the dialog, then plays what it measures.
  void pressAndPlay(HWND dialog, int id, int packets = kMeasureCapturePackets) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ui.control(dialog, id)));
    roomtest::playMeasurement(ui.threadId(), packets);
  }

  // Measures location `location` (0..5) with the microphone in room `room`.
  void measure(HWND dialog, int location, int room, int packets = kMeasureCapturePackets) {
    roomtest::placeMicrophone(room);
    pressAndPlay(dialog, kLocationButtons[location], packets);
  }

  bool measured(int location) const { return gRoomEqCurves[12 + location][kRoomMeasuredMarkWord] == 1.0f; }

  double scaleOffset(const float* curve, const std::function<Complex(double)>& truth) {
    return roomtest::scaleOffset(curve, gLinearFreqGrid, truth);
  }

  // Puts the threshold `aboveDb` over the average's level away from the modes (300 Hz), by the
  // scroll bar, and recalculates; returns the threshold on the curves' scale.
  int placeThreshold(HWND dialog, double aboveDb) {
    const auto average = [](double f) { return roomtest::averageResponse(3, f); };
    const double offset = scaleOffset(gRoomEqCurves[32], average);
    const int threshold = static_cast<int>(std::lround(offset + db(average(300.0)) + aboveDb));
    ui.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70 - threshold),
            reinterpret_cast<LPARAM>(ui.control(dialog, kThresholdScroll)));
    press(dialog, kRecalculate);
    return threshold;
  }

  std::filesystem::path file(const char* name) const { return files.path() / name; }

  testkit::TempDir files;
  INT_PTR result = 0;
};

// As roomtest::playMeasurement, but the render thread is woken late once after period `late`.
void playWithLateRender(DWORD uiThread, int late) {
  latewake::playPeriodsWithLateRender(MeasurementPair::RoomEq, late, roomtest::waitUntil);
  if (::testing::Test::HasFatalFailure()) return;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!platform::waitForThreadIdle(uiThread, 50)) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the dialog did not finish the measurement";
    platform::advanceVirtualClockMs(100);
  }
}

// A location whose run lost a period (its render thread woke late) says so in a box once the run
// ends, keeps its curves and its file as measured, and its lamp lights yellow; measured again
// cleanly, it is red like any other.
TEST_F(RoomEqDialog, ALocationWhoseRunLostAPeriodShowsIt) {
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  roomtest::placeMicrophone(1);
  ui.expectMessageBox(IDOK,
                      "Room EQ Location 2 measurement disturbed: 1 period lost (the machine was too busy); measure again");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kLocationButtons[1], BN_CLICKED),
               reinterpret_cast<LPARAM>(ui.control(dialog, kLocationButtons[1])));
  playWithLateRender(ui.threadId(), 120);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes().back().owner, dialog);
  EXPECT_TRUE(measured(1));
  EXPECT_EQ(gRoomLocationLostPeriods[1], 1);
  EXPECT_EQ(std::filesystem::file_size(file(kRoomMeasurementFileNames[4][1])), 2108007u);
  HWND lamps = ui.control(dialog, kLamps);
  EXPECT_EQ(ui.pixel(lamps, 5, 37) & 0xFFFFFF, 0xFFFF00u);   // location 2: disturbed
  EXPECT_EQ(ui.pixel(lamps, 5, 13) & 0xFFFFFF, 0x00E400u);   // location 1: not measured
  EXPECT_TRUE(ui.writePng(dialog, measuretest::pictureDirectory() / "room_eq_disturbed_location.png"));

  measure(dialog, 1, 1);
  EXPECT_EQ(ui.messageBoxes().size(), 1u) << "a clean run says nothing";
  EXPECT_EQ(gRoomLocationLostPeriods[1], 0);
  EXPECT_EQ(ui.pixel(lamps, 5, 37) & 0xFFFFFF, 0xE40000u);
  std::vector<std::string> problems;
  EXPECT_TRUE(boxpicture::write(ui, ui.messageBoxes().front(), measuretest::pictureDirectory() / "room_eq_disturbed_box.png",
                                &problems));
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// Three positions: lamps, the level of each against its room, the average, the equaliser that
// cuts the average down to the threshold and never lifts it, the transfer table on Done and the
// files under the channel's names.
TEST_F(RoomEqDialog, ThreeLocationsGiveTheCutOnlyEqualiserOfTheirAverage) {
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui.text(dialog, kFrom), "20.0");
  EXPECT_EQ(ui.text(dialog, kThresholdText), "EQ Threshold = 0 dB");
  EXPECT_EQ(ui.text(dialog, kWindowMs), "2000.00");
  for (int room = 0; room < 3; ++room) {
    SCOPED_TRACE(room);
    measure(dialog, room, room);
    ASSERT_TRUE(measured(room));
    EXPECT_EQ(ui.messageBoxes().size(), 0u);
    // The measured level follows the room within 0.3 dB over 15..250 Hz, on a fixed offset.
    const float* level = gRoomEqCurves[12 + room];
    const auto truth = [room](double f) { return roomtest::roomResponse(room, f); };
    const double offset = scaleOffset(level, truth);
    for (int k = 3; gLinearFreqGrid[k] <= 250.0f; ++k)
      ASSERT_NEAR(level[k] - db(truth(gLinearFreqGrid[k])), offset, 0.3) << gLinearFreqGrid[k];
    EXPECT_EQ(std::filesystem::file_size(file(kRoomMeasurementFileNames[4][room])), 2108007u);
  }
  EXPECT_FALSE(measured(3));
  // Lamps: red for the three measured locations, green for the others.
  HWND lamps = ui.control(dialog, kLamps);
  EXPECT_EQ(ui.pixel(lamps, 5, 59) & 0xFFFFFF, 0xE40000u);
  EXPECT_EQ(ui.pixel(lamps, 5, 82) & 0xFFFFFF, 0x00E400u);

  // The average is the complex mean of the three rooms; put the threshold 3 dB above its level
  // away from the modes, recalculate.
  const auto average = [](double f) { return roomtest::averageResponse(3, f); };
  const double offset = scaleOffset(gRoomEqCurves[32], average);
  const int threshold = placeThreshold(dialog, 2.0);
  const float* eq = gRoomEqCurves[24];
  int acting = 0;
  for (int k = 1; gLinearFreqGrid[k] <= 250.0f; ++k) {
    const double f = gLinearFreqGrid[k];
    const double equalised = db(average(f)) + offset + eq[k];
    ASSERT_LE(eq[k], 0.0f) << f;
    const bool inBand = f > 20.0 && f <= 200.0;
    if (!inBand) {
      ASSERT_EQ(eq[k], 0.0f) << f;
    }
    if (inBand && eq[k] < -0.5f) {
      ++acting;
      ASSERT_NEAR(equalised, threshold, 0.5) << f;
    }
    if (inBand) {
      ASSERT_LE(equalised, threshold + 0.5) << f;
    }
  }
  EXPECT_GE(acting, 6);

  press(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(result, IDOK);
  // The transfer table is the equaliser's level with its minimum phase.
  const ComplexBin* table = gWorkTransferTables[kSlot].bins;
  for (int k = 0; k < 60; ++k) {
    const Complex entry(table[k].re, table[k].im);
    ASSERT_NEAR(db(entry), eq[k], 1e-3) << k;
    ASSERT_NEAR(std::arg(entry) * 57.288, gRoomEqCurves[25][k], 0.01) << k;
  }
}

// A run that does not capture every packet, and one refused by the audio set-up, report
// "Measurement failed" and change no curve, lamp or file; while the engine plays nothing runs.
TEST_F(RoomEqDialog, FailedMeasurementsChangeNothing) {
  HWND dialog = open();
  measure(dialog, 0, 0);
  ASSERT_TRUE(measured(0));
  const std::vector<float> level(gRoomEqCurves[12], gRoomEqCurves[12] + kCurveSlotFloats);
  const auto before = std::filesystem::last_write_time(file("Subwoofer_L1.res"));

  ui.expectMessageBox(IDOK, "Measurement failed");
  measure(dialog, 1, 1, 100);   // the card's clock stops after 100 periods
  EXPECT_FALSE(measured(1));
  EXPECT_FALSE(std::filesystem::exists(file("Subwoofer_L2.res")));

  platform::failAudioCall(platform::AudioCall::Initialize, AUDCLNT_E_UNSUPPORTED_FORMAT, L"", platform::kAudioFailAlways);
  ui.expectMessageBox(IDOK, "Measurement failed");
  measure(dialog, 0, 2, 0);
  platform::clearAudioCallFailures();
  EXPECT_TRUE(std::equal(level.begin(), level.end(), gRoomEqCurves[12]));
  EXPECT_EQ(std::filesystem::last_write_time(file("Subwoofer_L1.res")), before);

  gAudioRunning = 1;   // the engine plays
  measure(dialog, 2, 2, 0);
  gAudioRunning = 0;
  EXPECT_FALSE(measured(2));
  ASSERT_EQ(ui.messageBoxes().size(), 2u);
  EXPECT_EQ(ui.messageBoxes()[0].owner, host);
  press(dialog, IDCANCEL);
}

// "Use Saved IR" reads a location's file back: the same curves as the run that wrote it. A
// 16-bit file while 32-bit samples are set is refused and changes nothing.
TEST_F(RoomEqDialog, SavedFilesLoadBackThroughUseSavedIr) {
  HWND dialog = open();
  measure(dialog, 0, 0);
  const std::vector<float> level(gRoomEqCurves[12], gRoomEqCurves[12] + kLinearFreqBins);
  press(dialog, kClearAll);
  EXPECT_FALSE(measured(0));
  press(dialog, kUseSavedIr);
  EXPECT_EQ(gUseSavedBuffer, 1);
  ui.expectFileDialog(file("Subwoofer_L1.res").string());
  pressAndPlay(dialog, kLocationButtons[0], 0);
  ASSERT_TRUE(measured(0));
  for (int k = 0; k < kLinearFreqBins; k += 7) ASSERT_EQ(gRoomEqCurves[12][k], level[k]) << k;

  // A capture made at 44.1 kHz with 65535 points: the combos show what the next run will use.
  std::vector<char> other(2108007, 0);
  std::memcpy(other.data() + 2107999, "0\0\0\0" "3\0\0\0", 8);
  std::ofstream(file("other.res"), std::ios::binary).write(other.data(), static_cast<std::streamsize>(other.size()));
  ui.expectFileDialog(file("other.res").string());
  ui.expectMessageBox(IDOK, "Please Generate Impulse Response First");   // its capture is silent
  press(dialog, kLocationButtons[1]);
  EXPECT_EQ(gMlsRateIndex, kRate44100);
  EXPECT_EQ(gMlsOrder, 16);
  EXPECT_EQ(ui.text(dialog, kRate), "44100");
  EXPECT_EQ(ui.text(dialog, kMlsLength), "65535");

  std::vector<char> sixteen(1054007, 0);
  std::memcpy(sixteen.data() + 1053999, "1\0\0\0" "5\0\0\0", 8);
  std::ofstream(file("short.res"), std::ios::binary).write(sixteen.data(), static_cast<std::streamsize>(sixteen.size()));
  ui.expectFileDialog(file("short.res").string());
  ui.expectMessageBox(IDOK, "MLS  Is Set To 24bit");
  press(dialog, kLocationButtons[1]);
  EXPECT_FALSE(measured(1));
  std::ofstream(file("odd.res"), std::ios::binary) << "not a capture";
  ui.expectFileDialog(file("odd.res").string());
  ui.expectMessageBox(IDOK, "This IR File is NOT Recognized");
  press(dialog, kLocationButtons[1]);
  EXPECT_FALSE(measured(1));
  press(dialog, kUseSavedIr);
  press(dialog, IDCANCEL);
}

// Settings go into the component at once and stay on Cancel: typed limits, the threshold's
// stops, the read-out over the level plot and a band set with the mouse.
TEST_F(RoomEqDialog, SettingsMouseAndCancel) {
  HWND dialog = open();
  type(dialog, kFrom, "5");
  type(dialog, kTo, "400");
  type(dialog, kAddDb, "2.5");
  EXPECT_EQ(gWorkComponentValues[kSlot].f1Hz, 10.1f);
  EXPECT_EQ(gWorkComponentValues[kSlot].f2Hz, 250.0f);
  HWND bar = ui.control(dialog, kThresholdScroll);
  ui.send(dialog, WM_HSCROLL, SB_LEFT, reinterpret_cast<LPARAM>(bar));
  ui.send(dialog, WM_HSCROLL, SB_LINELEFT, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(ui.text(dialog, kThresholdText), "EQ Threshold = 35 dB");
  ui.send(dialog, WM_HSCROLL, SB_RIGHT, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(ui.text(dialog, kThresholdText), "EQ Threshold = -55 dB");
  EXPECT_EQ(gRoomThresholdLine[100], -55);
  ui.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70), reinterpret_cast<LPARAM>(bar));

  // x = 400 is plot step trunc(340 x 2000 / 1840) = 369: 10 x 5000^(370/2000) = 48.4 Hz, the
  // first bin at or above it 52.7 Hz.
  ui.mouseMove(dialog, 400, 300);
  EXPECT_EQ(ui.text(dialog).rfind("Minimum-Phase Room Equalizer: Ampl = ", 0), 0u) << ui.text(dialog);
  EXPECT_NE(ui.text(dialog).find("Freq = 52.7 Hz"), std::string::npos) << ui.text(dialog);
  ui.mouseMove(dialog, 400, 600);
  EXPECT_NE(ui.text(dialog).find("Excess Group Delay = "), std::string::npos);
  ui.mouseMove(dialog, 400, 100);
  EXPECT_EQ(ui.text(dialog), "Minimum-Phase Room Equalizer");
  ui.click(dialog, 400, 300);
  EXPECT_EQ(ui.text(dialog, kFrom), "52.7");
  EXPECT_NEAR(gWorkComponentValues[kSlot].f1Hz, 52.7f, 1e-4);
  ui.expectMessageBox(IDOK, "Frequency Selection Error");
  ui.click(dialog, 100, 300, WM_RBUTTONDOWN);   // below "From"
  EXPECT_EQ(gWorkComponentValues[kSlot].f2Hz, 250.0f);
  press(dialog, IDCANCEL);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(gWorkComponentValues[kSlot].addDb, 2.5f);
  EXPECT_EQ(gWorkTransferTables[kSlot].bins[10].re, 1.0f);   // Cancel wrote no table
}

// Nothing measured: six green lamps, and the threshold line drawn at position 70 on the 90 dB
// grid line (the seventh) across the level plot, inside its frame.
TEST_F(RoomEqDialog, PlotsBeforeAnyLocation) {
  HWND dialog = open();
  HWND lamps = ui.control(dialog, kLamps);
  for (int top : {8, 32, 54, 77, 98, 122}) EXPECT_EQ(ui.pixel(lamps, 5, top + 5) & 0xFFFFFF, 0x00E400u) << top;
  HWND spl = ui.control(dialog, kSplPlot);
  const int y = static_cast<int>(20 + 7 * (gRoomSplPlotHeight - 40) / 18.0);
  for (int x : {70, 300, 770}) EXPECT_EQ(ui.pixel(spl, x, y) & 0xFFFFFF, 0x000000u) << x;
  EXPECT_EQ(ui.pixel(spl, 300, y - 3) & 0xFFFFFF, 0xFFFFFFu);
  press(dialog, IDCANCEL);
}

// The average of two locations: complex, or by magnitude with "Scalar Average" (phase 0); then
// "Correct With Driver On" multiplies bins below 65,536 by the port's transfer table when an
// output port of the channel drives that output, and changes nothing for any other output.
TEST_F(RoomEqDialog, AverageAndDriverCorrection) {
  const double a0 = 0.2, a1 = 0.1;   // levels -14 and -20 dB (+ 90 on the measured scale)
  for (int location = 0; location < 2; ++location) {
    for (int k = 0; k < kLinearFreqBins; ++k) {
      gRoomEqCurves[12 + location][k] = static_cast<float>(db(location == 0 ? a0 : a1) - 90.0);
      gRoomEqCurves[18 + location][k] = location == 0 ? 0.0f : 57.288f * static_cast<float>(M_PI / 2);
    }
    gRoomEqCurves[12 + location][kRoomMeasuredMarkWord] = 1.0f;
  }
  const Complex mean = (Complex(a0, 0) + Complex(0, a1)) / 2.0;
  averageRoomLocations();
  EXPECT_NEAR(gRoomEqCurves[32][500], db(mean) - 90.0, 1e-3);
  EXPECT_NEAR(gRoomEqCurves[33][500], std::arg(mean) * 57.288, 1e-3);

  gWorkComponentValues[kSlot].scalarAverage = 1.0f;
  averageRoomLocations();
  EXPECT_NEAR(gRoomEqCurves[32][500], db((a0 + a1) / 2) - 90.0, 1e-3);
  EXPECT_EQ(gRoomEqCurves[33][500], 0.0f);

  // Output port 7 (slot 1) carries a correction of 0.5 at every bin.
  for (ComplexBin& bin : gWorkTransferTables[1].bins) bin = {0.5f, 0.0f};
  gWorkComponentValues[kSlot].correctWithPort = 5.0f;   // output port 6: not in this channel
  averageRoomLocations();
  const float plain = gRoomEqCurves[32][500];
  gWorkComponentValues[kSlot].correctWithPort = 6.0f;   // output port 7
  averageRoomLocations();
  EXPECT_NEAR(gRoomEqCurves[32][500], plain - 6.0206, 1e-3);
  EXPECT_NEAR(gRoomEqCurves[32][kTransferBins], plain, 1e-4);   // above the table: uncorrected
}

// The MLS bins go onto the project's linear grid every D-th bin, D = grid step / MLS step when
// that is a power of two; any other pair has no D.
TEST(RoomEqDecimation, PowersOfTwoOfTheStepRatio) {
  struct Case {
    double projectRate;
    int block;
    double mlsRate;
    int order;
    int d;
  };
  const Case cases[] = {
      {48000, 1024, 48000, 18, 32}, {48000, 512, 48000, 18, 64},  {48000, 4096, 48000, 15, 1},
      {96000, 512, 96000, 18, 64},  {44100, 1024, 44100, 18, 32}, {44100, 1024, 48000, 18, 0},
      {48000, 4096, 48000, 12, 0},  {96000, 4096, 48000, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.projectRate << " Hz, N " << c.block << ", MLS " << c.mlsRate << " order " << c.order);
    const float linearStep = static_cast<float>(c.projectRate / (8.0 * c.block));
    EXPECT_EQ(roomDecimation(linearStep, c.mlsRate / (1 << c.order)), c.d);
  }
}

// A 44.1 kHz project measured at 48 kHz has no grid step: a box says so and the location keeps
// nothing (no -160 dB curve). At 48 kHz channel 8 saves under its own name.
TEST_F(RoomEqDialog, AProjectGridTheMeasurementDoesNotFitIsRefused) {
  pr_file->settings.OV_Sampling = kRate44100;
  buildStartupGrids();
  gCurrentPane = 8;
  HWND dialog = open();
  ui.expectMessageBox(IDOK, "The MLS Sampling Rate Does Not Fit The Project's Sampling Rate And Buffer Size");
  measure(dialog, 0, 0);
  EXPECT_EQ(ui.messageBoxes().back().owner, dialog);
  EXPECT_FALSE(measured(0));
  EXPECT_EQ(gRoomEqCurves[0][kImpulseSlotsTrailer], 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file("Side_Left_L1.res")));
  press(dialog, IDCANCEL);
  pr_file->settings.OV_Sampling = kRate48000;
  buildStartupGrids();
  dialog = open();
  measure(dialog, 0, 0);
  EXPECT_TRUE(measured(0));
  EXPECT_TRUE(std::filesystem::exists(file("Side_Left_L1.res")));
  press(dialog, IDCANCEL);
}

// The texts of a drawn plot whose cells (not only their glyphs) share pixels: scale labels
// closer than the font's height read as one column of digits.
std::vector<std::string> crowdedCells(const std::vector<platform::TextRecord>& drawn) {
  std::vector<std::string> crowded;
  for (std::size_t i = 0; i < drawn.size(); ++i)
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      RECT common{};
      if (!EqualRect(&drawn[i].box, &drawn[j].box) && IntersectRect(&common, &drawn[i].box, &drawn[j].box))
        crowded.push_back('"' + drawn[i].text + "\" and \"" + drawn[j].text + '"');
    }
  return crowded;
}

// After three locations every text fits, and the plots' scales are labelled only as densely as
// their cells allow.
TEST_F(RoomEqDialog, PictureAfterThreeLocations) {
  HWND dialog = open();
  for (int room = 0; room < 3; ++room) measure(dialog, room, room);
  placeThreshold(dialog, 2.0);
  ui.waitIdle();
  expectTidyLayout(dialog);
  EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
  for (int plot : {kImpulsePlot, kSplPlot, kDelayPlot}) {
    std::vector<platform::TextRecord> drawn;
    ui.run([&] { drawn = platform::recordedTexts(ui.control(dialog, plot)); });
    ASSERT_FALSE(drawn.empty()) << plot;
    EXPECT_EQ(crowdedCells(drawn), std::vector<std::string>{}) << plot;
  }
  EXPECT_TRUE(ui.writePng(dialog, measuretest::pictureDirectory() / "room_eq_three_locations.png"));
  press(dialog, IDOK);
}

}  // namespace
