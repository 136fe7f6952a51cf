// "EnterOutputPort": the texts at opening, the port, band and CABS checks with their messages, the
// driver file taken or refused by Browse, Clear Loaded Driver, the HBT correction stored on Done
// with the word Done says when the correction's boost limit bites, and Cancel and the close box
// returning the values of the opening.
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <memory>

#include "analysis/minimum_phase.h"
#include "component_dialog_fixture.h"
#include "network/number_text.h"
#include "platform/ui_automation.h"
#include "resources/network_dialogs.h"

namespace {

using dialogtest::ComponentDialog;
using dialogtest::kOutputPortDialog;

using namespace output_port_dialog;

constexpr const char* kDuplicate = "WARNING! This OUTPUT Port Number Is Already Allocated";
constexpr const char* kPortRange = "OUTPUT Port Is Out Of Range (1.....16)";
constexpr const char* kBand = "EQ Band Is Out Of Range, And Is Being Reset To: 10....40000Hz";

class OutputPortDialog : public ComponentDialog {
 protected:
  void SetUp() override
  {
    ComponentDialog::SetUp();
    ComponentValues& v = slot();
    v.outputPort = 3.0f;
    v.f1Hz = 20.0f;
    v.f2Hz = 20000.0f;
    v.outputNet = 4.0f;
    v.delayMs = 1.5f;
    v.cabsDelayMs = 2.0f;
    v.outputGainDb = -3.25f;
  }

  // A driver file whose response is `level` in every bin, taken at the given rate and block size.
  std::filesystem::path writeDriver(const char* name, int rate, int block, float level = 2.0f,
                                    std::size_t size = sizeof(DriverRecord))
  {
    auto record = std::make_unique<DriverRecord>();
    record->dr.Sampling = rate;
    record->dr.Buffer_Size = block;
    std::fill(std::begin(record->linHbtRe), std::end(record->linHbtRe), level);
    std::strcpy(record->efficiencyText, "87.5");
    const std::filesystem::path path = files.path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(record.get()),
                                                static_cast<std::streamsize>(size));
    return path;
  }

  // The correction of the slot: 1 / level within 16N bins (the driver's level is flat, so its
  // minimum phase is 0), (1, 0) beyond.
  void expectCorrectionOfFlatLevel(float level)
  {
    const ComplexBin* bins = gWorkTransferTables[gSelectedComponent].bins;
    const int n = 16 * gBlockSize;
    for (int k = 0; k < n; k += 97) {
      ASSERT_NEAR(bins[k].re, 1.0f / level, 1e-3f) << k;
      ASSERT_NEAR(bins[k].im, 0.0f, 1e-3f) << k;
    }
    for (int k = n; k < kTransferBins; ++k) ASSERT_TRUE(bins[k].re == 1.0f && bins[k].im == 0.0f) << k;
  }

  testkit::TempDir files;
};

TEST_F(OutputPortDialog, ShowsTheSlotAtOpening)
{
  slot().polarity = -1.0f;
  slot().includeInPlots = 0.0f;
  slot().outputGainDb = -123.456789f;
  std::strcpy(gWorkDriverPaths[gSelectedComponent], "/drivers/bass.wfr");
  HWND dialog = open(kOutputPortDialog);
  EXPECT_EQ(ui.text(dialog), "Driver And Output Port Control");
  EXPECT_EQ(ui.text(dialog, kF1Edit), "20.00");
  EXPECT_EQ(ui.text(dialog, kF2Edit), "20000.00");
  EXPECT_EQ(ui.text(dialog, kPortEdit), "3");
  EXPECT_EQ(ui.text(dialog, kNodeText), "[Node 4]");
  EXPECT_EQ(ui.text(dialog, kPathEdit), "/drivers/bass.wfr");
  EXPECT_EQ(ui.text(dialog, kDelayEdit), "1.500000");
  EXPECT_EQ(ui.text(dialog, kDelayDistanceText), "51.6000");
  EXPECT_EQ(ui.text(dialog, kGainEdit), "-123.4567");  // cut to nine characters
  EXPECT_EQ(ui.text(dialog, kCabsDelayEdit), "2.000000");
  EXPECT_EQ(ui.text(dialog, kCabsDistanceText), "68.8000");
  EXPECT_TRUE(ui.checked(dialog, kReversePhaseCheck));
  EXPECT_FALSE(ui.checked(dialog, kPlotCheck));

  type(dialog, kDelayEdit, "1");
  EXPECT_EQ(ui.text(dialog, kDelayDistanceText), "34.4000");
  type(dialog, kCabsDelayEdit, "10");
  EXPECT_EQ(ui.text(dialog, kCabsDistanceText), "344.0000");
  press(dialog, kReversePhaseCheck);
  press(dialog, kPlotCheck);
  EXPECT_FALSE(ui.checked(dialog, kReversePhaseCheck));
  EXPECT_TRUE(ui.checked(dialog, kPlotCheck));
  EXPECT_EQ(slot().polarity, 1.0f);
  EXPECT_EQ(slot().includeInPlots, 1.0f);
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(slot().delayMs, 1.0f);
  EXPECT_EQ(slot().cabsDelayMs, 10.0f);
  EXPECT_EQ(slot().outputGainDb, -123.4567f);
}

TEST_F(OutputPortDialog, PortIsCheckedAgainstOneToSixteen)
{
  struct Case {
    const char* typed;
    std::vector<const char*> boxes;
    bool accepted;
    float port;
  };
  const Case cases[] = {
      {"16", {}, true, 16.0f},
      {"1", {}, true, 1.0f},
      {"17", {kPortRange}, false, 3.0f},
      {"0", {kDuplicate, kPortRange}, false, 3.0f},
      {"-2", {kPortRange}, false, 3.0f},
      {"nan", {kDuplicate, kPortRange}, false, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    slot().outputPort = 3.0f;
    HWND dialog = open(kOutputPortDialog);
    type(dialog, kPortEdit, c.typed);
    pressExpecting(dialog, IDOK, c.boxes);
    EXPECT_EQ(isOpen(), !c.accepted);
    EXPECT_EQ(slot().outputPort, c.port);
    if (!c.accepted) {
      EXPECT_EQ(ui.text(dialog, kPortEdit), "3");
      press(dialog, IDCANCEL);
    }
  }
  gChannelNetworks[7]->values[2].outputPort = 9.0f;
  HWND dialog = open(kOutputPortDialog);
  type(dialog, kPortEdit, "9");
  pressExpecting(dialog, IDOK, {kDuplicate});
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(slot().outputPort, 9.0f);
}

// Band edges outside 10..40000 Hz are corrected (F2 below the range goes to the top) and shown;
// the dialog stays open and a second Done takes the corrected band.
TEST_F(OutputPortDialog, BandIsResetIntoTenToFortyThousand)
{
  struct Case {
    const char* f1;
    const char* f2;
    float correctedF1, correctedF2;
    const char* shownF1;
    const char* shownF2;
  };
  const Case cases[] = {{"5", "20000", 10.0f, 20000.0f, "10.00", "20000.00"},
                        {"100", "5", 100.0f, 40000.0f, "100.00", "40000.00"},
                        {"50000", "50000", 40000.0f, 40000.0f, "40000.00", "40000.00"},
                        {"inf", "1e9", 10.0f, 40000.0f, "10.00", "40000.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f1);
    HWND dialog = open(kOutputPortDialog);
    type(dialog, kF1Edit, c.f1);
    type(dialog, kF2Edit, c.f2);
    ui.expectMessageBox(IDOK, kBand);
    press(dialog, IDOK);
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(slot().f1Hz, c.correctedF1);
    EXPECT_EQ(slot().f2Hz, c.correctedF2);
    EXPECT_EQ(ui.text(dialog, kF1Edit), c.shownF1);
    EXPECT_EQ(ui.text(dialog, kF2Edit), c.shownF2);
    press(dialog, IDOK);
    EXPECT_FALSE(isOpen());
  }
}

// The CABS delay line holds 4N samples at the project's rate: the longest delay in tenths of a
// millisecond is accepted, a tenth more is refused with the limit named, and the dialog stays open.
TEST_F(OutputPortDialog, CabsDelayFitsTheDelayLineAtTheProjectRate)
{
  struct Case {
    int rate, block;
    const char* longest;
    const char* tooLong;
  };
  const Case cases[] = {{kRate48000, kBlock512, "42.6", "42.7"},
                        {kRate44100, kBlock512, "46.4", "46.5"},
                        {kRate96000, kBlock512, "21.3", "21.4"},
                        {kRate48000, kBlock1024, "85.3", "85.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longest);
    pr_file->settings.OV_Sampling = c.rate;
    OV_Buffer_Size = c.block;
    buildStartupGrids();
    HWND dialog = open(kOutputPortDialog);
    type(dialog, kCabsDelayEdit, c.tooLong);
    ui.expectMessageBox(IDOK, std::string("WARNING! Maximum Delay is ") + c.longest + "ms");
    press(dialog, IDOK);
    ASSERT_TRUE(isOpen());
    type(dialog, kCabsDelayEdit, c.longest);
    press(dialog, IDOK);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(slot().cabsDelayMs, static_cast<float>(decimalValue(c.longest)));
  }
}

// Cancel and the close box return port, band, delays and gain to the opening values, also after
// a Done that wrote them and stopped at the CABS check, and a port typed before the close box.
TEST_F(OutputPortDialog, CancelAndCloseBoxRestoreTheOpeningValues)
{
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    HWND dialog = open(kOutputPortDialog);
    type(dialog, kGainEdit, "250");
    type(dialog, kDelayEdit, "7");
    type(dialog, kF1Edit, "50");
    type(dialog, kCabsDelayEdit, "900");
    type(dialog, kPortEdit, "5");
    ui.expectMessageBox(IDOK, "WARNING! Maximum Delay is 42.6ms");
    press(dialog, IDOK);
    ASSERT_TRUE(isOpen());
    type(dialog, kPortEdit, "17");
    EXPECT_EQ(slot().outputPort, 17.0f) << "the port edit writes at once";
    if (way == 0) press(dialog, IDCANCEL);
    if (way == 1) ui.key(VK_ESCAPE);
    if (way == 2) ui.post(dialog, WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(dialogtest::gDialogResult, IDCANCEL);
    EXPECT_EQ(slot().outputPort, 3.0f);
    EXPECT_EQ(slot().outputGainDb, -3.25f);
    EXPECT_EQ(slot().delayMs, 1.5f);
    EXPECT_EQ(slot().cabsDelayMs, 2.0f);
    EXPECT_EQ(slot().f1Hz, 20.0f);
    EXPECT_EQ(slot().f2Hz, 20000.0f);
  }
}

TEST_F(OutputPortDialog, BrowseNeedsAPort)
{
  slot().outputPort = 0.0f;
  HWND dialog = open(kOutputPortDialog);
  ui.expectMessageBox(IDOK, kPortRange);
  press(dialog, kBrowseButton);
  EXPECT_TRUE(ui.fileDialogs().empty());

  const auto path = writeDriver("woofer.wfr", kRate48000, kBlock512);
  type(dialog, kPortEdit, "4");
  ui.expectFileDialog(path.string());
  press(dialog, kBrowseButton);
  ASSERT_EQ(ui.fileDialogs().size(), 1u);
  EXPECT_EQ(ui.fileDialogs()[0].owner, dialog);
  EXPECT_EQ(ui.fileDialogs()[0].filter, "All Drivers (*.WFR;*.UBA;*.MRD;*.TWE,*.STW)|*.wfr;*.uba;*.mrd;*.twe;*.stw");
  EXPECT_EQ(std::string(gWorkDriverPaths[gSelectedComponent]), path.string());
  press(dialog, IDCANCEL);
}

// A taken driver brings its response, efficiency, title and path; Done builds the correction
// from it. A refused file (wrong size, rate or block size, or none) leaves all of that as it was.
TEST_F(OutputPortDialog, BrowseTakesOnlyDriversOfTheProjectFormat)
{
  const int s = gSelectedComponent;
  HWND dialog = open(kOutputPortDialog);
  ui.expectFileDialog(writeDriver("bass.wfr", kRate48000, kBlock512, 2.0f).string());
  press(dialog, kBrowseButton);
  EXPECT_EQ(std::string(gWorkDriverTitles[s]), "bass.wfr");
  EXPECT_EQ(ui.text(dialog, kPathEdit), (files.path() / "bass.wfr").string());
  EXPECT_EQ(gWorkDriverResponses[s].re[0], 2.0f);
  EXPECT_EQ(gWorkDriverResponses[s].re[65535], 2.0f);
  EXPECT_EQ(gWorkDriverResponses[s].im[100], 0.0f);
  EXPECT_EQ(gWorkDriverResponses[s].efficiencyDb, 87.5f);

  struct Refusal {
    std::filesystem::path file;
    std::string text;
    const char* caption;
  };
  const Refusal refusals[] = {
      {writeDriver("rate.wfr", kRate44100, kBlock512, 5.0f),
       "OV_Driver_Data->dr.Sampling = 0, pr_file->OV_Sampling = 1 ", "This File Was Sampled at Different Frequency"},
      {writeDriver("block.wfr", kRate48000, kBlock2048, 5.0f),
       "OV_Driver_Data->dr.Buffer_Size = 2, OV_Buffer_Size = 0 ", "This File Has Different Buffer Size"},
      {writeDriver("short.wfr", kRate48000, kBlock512, 5.0f, 4000), "This File Is Not Recognized As OV9 File",
       "OV Message"},
      {files.path() / "missing.wfr",
       "Unable to Open This Driver File\n\n" + (files.path() / "missing.wfr").string() + ": No such file or directory",
       "OV Message"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    ui.expectFileDialog(r.file.string());
    ui.expectMessageBox(IDOK, r.text);
    press(dialog, kBrowseButton);
    EXPECT_EQ(ui.messageBoxes().back().text, r.text);
    EXPECT_EQ(ui.messageBoxes().back().caption, r.caption);
    EXPECT_EQ(std::string(gWorkDriverTitles[s]), "bass.wfr");
    EXPECT_EQ(std::string(gWorkDriverPaths[s]), (files.path() / "bass.wfr").string());
    EXPECT_EQ(gWorkDriverResponses[s].re[1000], 2.0f);
  }
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  expectCorrectionOfFlatLevel(2.0f);
}

// Cancel after a new driver was taken keeps the driver and rebuilds its correction, so the port
// never carries the correction of another driver.
TEST_F(OutputPortDialog, CancelAfterBrowseRebuildsTheCorrection)
{
  HWND dialog = open(kOutputPortDialog);
  ui.expectFileDialog(writeDriver("tweeter.twe", kRate48000, kBlock512, 4.0f).string());
  press(dialog, kBrowseButton);
  press(dialog, IDCANCEL);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(std::string(gWorkDriverTitles[gSelectedComponent]), "tweeter.twe");
  expectCorrectionOfFlatLevel(4.0f);
}

TEST_F(OutputPortDialog, ClearLoadedDriverFlattensEverything)
{
  const int s = gSelectedComponent;
  std::fill(std::begin(gWorkDriverResponses[s].re), std::end(gWorkDriverResponses[s].re), 3.0f);
  gWorkDriverResponses[s].efficiencyDb = 91.0f;
  gWorkTransferTables[s].bins[77] = {0.5f, 0.25f};
  std::strcpy(gWorkDriverTitles[s], "mid.mrd");
  std::strcpy(gWorkDriverPaths[s], "/drivers/mid.mrd");
  HWND dialog = open(kOutputPortDialog);
  press(dialog, kClearDriverButton);
  EXPECT_EQ(ui.text(dialog, kPathEdit), "");
  EXPECT_EQ(std::string(gWorkDriverTitles[s]), "No File Loaded");
  EXPECT_EQ(gWorkDriverPaths[s][0], '\0');
  EXPECT_EQ(gWorkDriverResponses[s].re[500], 1.0f);
  EXPECT_EQ(gWorkDriverResponses[s].efficiencyDb, 91.0f);
  EXPECT_EQ(gWorkTransferTables[s].bins[77].re, 1.0f);
  EXPECT_EQ(gWorkTransferTables[s].bins[77].im, 0.0f);
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  expectCorrectionOfFlatLevel(1.0f);
}

// The person at a box shown as a window: its picture is taken and its texts checked, then Enter.
testkit::UiThread* gBoxUi = nullptr;
std::vector<std::string> gBoxFitProblems;
bool gBoxPictured = false;

LRESULT CALLBACK pictureTheBox(int code, WPARAM wParam, LPARAM lParam)
{
  HWND box = FindWindowA("#32770", "OV Message");
  if (code == MSGF_MESSAGEBOX && box != nullptr && IsWindowVisible(box) && !gBoxPictured) {
    gBoxPictured = true;
    gBoxFitProblems = gBoxUi->textFitProblems(box);
    EXPECT_TRUE(gBoxUi->writePng(box, testkit::pictureFolder() / "output_port_boost_limit.png"));
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A driver that lies more than 20 dB below its loudest level at the ends of the band: Done builds
// the correction with the boost held at 20 dB, says by how much the response then misses flat and
// where (from F1, to F2), and closes. The same driver 20 dB louder is held alike; within the limit
// nothing is said. The box as a person sees it is written as a picture.
TEST_F(OutputPortDialog, DoneSaysWhereTheBoostLimitBites)
{
  constexpr const char* kLimitText =
      "The HBT Correction Boosts By At Most 20 dB Over The Driver's Loudest Level Between F1 And F2.\n\n"
      "Where The Driver Lies Deeper, The Corrected Response Misses Flat:\n\n"
      "Up To 40.0 dB Between 20.0 And 93.8 Hz\n"
      "Up To 10.5 dB Between 15000 And 20000 Hz";
  const int s = gSelectedComponent;
  const auto setDriver = [s](float scale, float lowEnd, float highEnd) {
    for (int k = 0; k < kDriverResponseBins; ++k) {
      const float f = gLinearFreqGrid[k];
      gWorkDriverResponses[s].re[k] = scale * (f < 100.0f ? lowEnd : f >= 15000.0f ? highEnd : 1.0f);
      gWorkDriverResponses[s].im[k] = 0.0f;
    }
  };
  for (const float scale : {0.1f, 1.0f}) {
    SCOPED_TRACE(scale);
    setDriver(scale, 0.001f, 0.03f);
    HWND dialog = open(kOutputPortDialog);
    pressExpecting(dialog, IDOK, {kLimitText});
    EXPECT_FALSE(isOpen());
    // The correction lifts the low end by 20 dB over the band's correction, not by 60.
    const ComplexBin* bins = gWorkTransferTables[s].bins;
    EXPECT_NEAR(std::abs(std::complex<float>(bins[3].re, bins[3].im)), 10.0f / scale, 1e-3f / scale);
    EXPECT_NEAR(std::abs(std::complex<float>(bins[800].re, bins[800].im)), 1.0f / scale, 1e-3f / scale);
  }

  setDriver(0.1f, 0.2f, 0.5f);
  HWND dialog = open(kOutputPortDialog);
  pressExpecting(dialog, IDOK, {});
  EXPECT_FALSE(isOpen());

  // Shown as a window, as on a display.
  setDriver(0.1f, 0.001f, 0.03f);
  dialog = open(kOutputPortDialog);
  gBoxUi = &ui;
  gBoxPictured = false;
  HHOOK hook = nullptr;
  ui.run([&hook] {
    platform::setMessageBoxAnswerer({});
    hook = SetWindowsHookExA(WH_MSGFILTER, pictureTheBox, nullptr, GetCurrentThreadId());
  });
  press(dialog, IDOK);
  ui.run([hook] { UnhookWindowsHookEx(hook); });
  EXPECT_TRUE(gBoxPictured);
  EXPECT_EQ(gBoxFitProblems, std::vector<std::string>{});
  EXPECT_FALSE(isOpen());
}

}  // namespace
