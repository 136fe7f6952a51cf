// The System-Wide Preferences window operated through the whole program: what its controls show,
// what clicking, typing and choosing change, and that repaints and focus changes change nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_gdi.h"
#include "app/preferences_window.h"
#include "engine/endpoints.h"
#include "files/project_file.h"
#include "platform/audio_automation.h"
#include "platform/gdi_debug.h"
#include "platform/shell_automation.h"
#include "../core/program_fixture.h"
#include "testkit/testkit.h"

namespace {

using programtest::ProgramTest;

// Pictures for a person to look at go beside the test program.
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

// Sent by open() to bring the window up, and sent once more in the closing test while the window
// is open, where it must change nothing.
constexpr UINT kPreferencesCommand = 110;

// Every setting the window edits, read on the user-interface thread.
struct Settings {
  // readSettings() fills these by position. A new field has to go into the same place in its
  // initialiser, because two swapped ints would still compile and compare under the wrong names.
  int inputMode, outputMode, bassMode, capture24Bit, dataPolarity, referencePolarity, wasapiDebug, autostart,
      playerMode, renderTiming, captureTiming, queueBuffers, rate, bufferSize, captureIndex, renderIndex;
  // The texts are held as copied strings, so a snapshot stays as it was when the program's buffers
  // change and two snapshots compare by content.
  std::string mlsDelay;
  std::array<std::string, kPortAssignmentCount> ports;
  // Comparing all the fields at once lets a test alter one expected value and still notice a side
  // effect on any other setting in the struct.
  bool operator==(const Settings&) const = default;
};

// googletest finds this function through the argument's namespace and calls it when a comparison
// fails. Without it, a mismatch would be printed as raw bytes.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{input " << s.inputMode << ", output " << s.outputMode << ", bass " << s.bassMode << ", 24-bit "
      << s.capture24Bit << ", polarities " << s.dataPolarity << "/" << s.referencePolarity << ", debug "
      << s.wasapiDebug << ", autostart " << s.autostart << ", player " << s.playerMode << ", timing "
      << s.renderTiming << "/" << s.captureTiming << ", queue " << s.queueBuffers << ", rate " << s.rate
      << ", buffer " << s.bufferSize << ", endpoints " << s.captureIndex << "/" << s.renderIndex << ", delay \""
      << s.mlsDelay << "\", ports";
  for (const std::string& p : s.ports) *os << " \"" << p << "\"";
  *os << "}";
}

// Tests pass this to onUi(), since it reads globals that the running program also changes. The
// rate and buffer size are list rows, not hertz or samples: rate 2 is the row "96000".
Settings readSettings() {
  const ProjectSettings& s = pr_file->settings;
  // The closing empty braces leave the port texts blank until the loop below fills them.
  Settings r{gInputMode,          gOutputMode,          gBassMode,     gCapture24Bit,         gMlsDataPolarity,
             gMlsReferencePolarity, gWasapiDebugMode,  gPreferences->autostart, gPreferences->playerMode,
             s.renderTiming,      s.captureTiming,      s.outputQueueBuffers, s.OV_Sampling, OV_Buffer_Size,
             gCaptureEndpointIndex, gRenderEndpointIndex, gMlsOutputDelayText, {}};
  // The length is bounded by the slot size, so a slot filled to its last byte without a terminator
  // is not read past its end.
  for (int i = 0; i < kPortAssignmentCount; ++i)
    r.ports[i] = std::string(s.portAssignments[i], strnlen(s.portAssignments[i], kPortAssignmentSize));
  return r;
}

// Writes a port text straight into the project, past the window and its cut to seven characters.
// Callers run it inside program.run(), because the program uses the same memory.
void setPort(int entry, const char* text) {
  char* slot = pr_file->settings.portAssignments[entry];
  // Clearing the whole slot first leaves no tail of a longer old text. Copying at most one byte
  // less than the slot then keeps the last byte zero, so a text that is too long is cut but still
  // terminated.
  std::memset(slot, 0, kPortAssignmentSize);
  std::strncpy(slot, text, kPortAssignmentSize - 1);
}

// Runs the program with a fixed set of virtual audio endpoints and known settings. A test may
// change globals first, then calls open(), which sets the handle that control() and repaint() work
// on.
class PreferencesWindowTest : public ProgramTest {
 protected:
  // startFresh() comes last, so the endpoints and globals set here are already in place when it
  // runs.
  void SetUp() override {
    ProgramTest::SetUp();
    // The order here fixes the list rows the tests rely on: capture row 2 is "Line In" and render
    // row 1 is "Headphones". The id is the name behind a prefix, such as "capture-Mic A".
    std::vector<platform::VirtualEndpoint> endpoints;
    for (const wchar_t* name : {L"Mic A", L"Mic B", L"Line In", L"S/PDIF In"})
      endpoints.push_back(platform::virtualEndpoint(eCapture, std::wstring(L"capture-") + name, name));
    for (const wchar_t* name : {L"Speakers", L"Headphones"})
      endpoints.push_back(platform::virtualEndpoint(eRender, std::wstring(L"render-") + name, name));
    platform::setAudioEndpoints(endpoints);
    // The settings live in globals that outlast a program run in this process: start each test
    // from the program's initial values.
    gInputMode = kInputs1To2;
    gOutputMode = kOutputs16;
    gBassMode = kBassStandard;
    gCapture24Bit = 1;
    gMlsDataPolarity = 1;
    gMlsReferencePolarity = 1;
    gWasapiDebugMode = 0;
    std::strcpy(gMlsOutputDelayText, "200");
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    // This is a row of the buffer size list, not a sample count. The list test relies on it giving
    // a block of 1024.
    OV_Buffer_Size = kBlock1024;
    // The flags are cleared before pen 1 is set, so that exactly one pen is selected and the lists
    // and colour bars load from it.
    std::fill(std::begin(gEditedPenFlags), std::end(gEditedPenFlags), 0);
    gEditedPenFlags[1] = 1;
    std::copy(std::begin(kDefaultPens), std::end(kDefaultPens), gPenTable);
    startFresh();
  }

  // Sends the menu command, lets the program settle, then takes the handle on the user-interface
  // thread. It returns void because ASSERT_NE needs that. Calling it again after a close picks up
  // the new window.
  void open() {
    command(kPreferencesCommand);
    program.waitIdle();
    window = onUi([] { return gPreferencesWindow; });
    ASSERT_NE(window, nullptr);
  }

  // Looks the control up in the current window at each call. A handle fetched before the window
  // was closed does not belong to the reopened one.
  HWND control(int id) const { return program.control(window, id); }

  // Paints the whole window again, as uncovering it does.
  void repaint() {
    // Invalidating only marks the window as needing paint. The wait that follows lets the paint
    // run before the caller reads anything.
    program.run([this] { InvalidateRect(window, nullptr, TRUE); });
    program.waitIdle();
  }

  // Set by open() and not cleared when the window closes, so tests ask gPreferencesWindow whether
  // it is still there.
  HWND window = nullptr;
};

TEST_F(PreferencesWindowTest, ControlsShowTheSettingsAndTheWindowLooksRight) {
  // The values go in before the window exists, so the checks below show that opening it loads the
  // controls from the settings.
  program.run([] {
    gInputMode = 2;
    gOutputMode = 1;
    gBassMode = kBassQlmOutput;
    gCapture24Bit = 0;
    gMlsDataPolarity = -1;
    gWasapiDebugMode = 1;
    gPreferences->autostart = 2;  // counts as off at start, but shows checked
    gPreferences->playerMode = 0;
    pr_file->settings.renderTiming = 1;
    pr_file->settings.captureTiming = 0;
    pr_file->settings.outputQueueBuffers = 3;
    pr_file->settings.OV_Sampling = 2;
    OV_Buffer_Size = 2;
    gCaptureEndpointIndex = 2;
    gRenderEndpointIndex = 1;
    std::strcpy(gMlsOutputDelayText, "250");
    // Each text is its entry number plus 3, so a control wired to the wrong entry shows a wrong
    // number: entry 9 holds "12". Entry 7 is left empty to cover a blank port.
    const char* ports[] = {"3", "4", "5", "6", "7", "8", "9", "", "11", "12", "13", "14", "15", "16"};
    for (int i = 0; i < 14; ++i) setPort(i, ports[i]);
  });
  // Cleared before opening, so the labels found below were drawn by this window's own opening.
  platform::clearRecordedTexts();
  open();

  EXPECT_EQ(program.text(window), "System-Wide Preferences");
  struct Mark {
    int id;
    bool checked;
  };
  // The ids do not follow the order of the values: output mode 1 is box 10027, while mode 2 is
  // 10026. Boxes 10008, 10009, 10014 and 10041 belong to pens, of which only 10009, pen 1, is
  // selected.
  const Mark marks[] = {{10001, false}, {10002, false}, {10003, true},  {10004, false}, {10025, false}, {10027, true},
                        {10026, false}, {10056, false}, {10057, false}, {10058, false}, {10059, true},  {10064, true},
                        {10065, false}, {10023, true},  {10024, false}, {10035, true},  {10048, true},  {10050, false},
                        {10062, true},  {10063, false}, {10008, false}, {10009, true},  {10014, false}, {10041, false}};
  for (const Mark& m : marks) EXPECT_EQ(program.checked(control(m.id)), m.checked) << m.id;

  EXPECT_EQ(program.listItems(control(10120)), (std::vector<std::string>{"44100", "48000", "96000"}));
  EXPECT_EQ(program.listItems(control(10052)),
            (std::vector<std::string>{"512 samples", "1024 samples", "2048 samples", "4096 samples"}));
  EXPECT_EQ(program.listItems(control(10051)),
            (std::vector<std::string>{"No Buffers", "1 Buffer", "2 Buffers", "3 Buffers", "4 Buffers"}));
  EXPECT_EQ(program.listSelection(control(10120)), 2);
  EXPECT_EQ(program.listSelection(control(10052)), 2);
  EXPECT_EQ(program.listSelection(control(10051)), 3);
  const auto capture = program.listItems(control(10029));
  // The list has 100 rows whatever the number of endpoints. Rows after the last endpoint are blank
  // but can still be chosen, as the list test does with row 7.
  ASSERT_EQ(capture.size(), 100u);
  EXPECT_EQ(std::vector<std::string>(capture.begin(), capture.begin() + 5),
            (std::vector<std::string>{"Mic A", "Mic B", "Line In", "S/PDIF In", ""}));
  EXPECT_EQ(program.listSelection(control(10029)), 2);
  EXPECT_EQ(program.listItems(control(10030))[1], "Headphones");
  EXPECT_EQ(program.listSelection(control(10030)), 1);

  const PenStyle pen1 = onUi([] { return gPenTable[1]; });  // "Filter SPL Curve", selected at start
  // Thickness and type count from 1 while list rows count from 0, hence the difference of one.
  EXPECT_EQ(program.listSelection(control(10036)), pen1.thickness - 1);
  EXPECT_EQ(program.listSelection(control(10037)), pen1.type - 1);
  EXPECT_EQ(onUi([this] { return GetScrollPos(control(10005), SB_CTL); }), pen1.red);
  EXPECT_EQ(onUi([this] { return GetScrollPos(control(10007), SB_CTL); }), pen1.blue);

  EXPECT_EQ(program.text(control(10028)), "250");
  EXPECT_EQ(program.text(control(10152)), "3");
  EXPECT_EQ(program.text(control(10153)), "5");  // entry 2 ("Output 5")
  EXPECT_EQ(program.text(control(10043)), "12");  // entry 9, the "+" beside "Sub 2"
  EXPECT_EQ(program.text(control(10061)), "16");
  // The paint walks the focus through the edits and leaves it on this one. The project test
  // expects the same after a repaint.
  EXPECT_EQ(onUi([] { return GetFocus(); }), control(10043));

  std::vector<std::string> drawn;
  for (const auto& t : platform::recordedTexts(window)) drawn.push_back(t.text);
  for (const char* expected : {"[out ot 4]", "[out of 2]", "Sampling [Hz]", "Buffer Size", "REAR LOUDSPEAKERS",
                               "[Home / End]", "Sub 4 CABS", "Delay MLS Output By [samples]"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), expected), drawn.end()) << expected;

  // Pixels: the swatch of pen 1 in its colour, the rear rows' blue key, the button-face ground.
  const uint32_t face = onUi([] { return static_cast<uint32_t>(GetSysColor(COLOR_BTNFACE)); });
  // GetSysColor puts red in the lowest byte, while the pixel reader puts it in the highest, so red
  // and blue change places and green stays: 0x563412 becomes 0x123456.
  const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  // The pen swatches are 20 pixels apart, at y = 309 + 20 * pen, which gives 329 for pen 1.
  EXPECT_EQ(program.pixel(window, 270, 329), static_cast<uint32_t>(pen1.red << 16 | pen1.green << 8 | pen1.blue));
  EXPECT_EQ(program.pixel(window, 550, 308), 0x0080FFu);
  EXPECT_EQ(program.pixel(window, 550, 602), 0x800080u);
  EXPECT_EQ(program.pixel(window, 700, 600), faceRgb);
  // Every label clear of its neighbours and every control's text inside the control.
  EXPECT_EQ(program.textFitProblems(window), std::vector<std::string>{});
  // The picture is for looking at and is not compared with anything, but failing to write it fails
  // the test.
  ASSERT_TRUE(program.writePng(window, kPictureDirectory / "preferences_window.png"));
}

// Each click changes its one setting and nothing else.
TEST_F(PreferencesWindowTest, CheckBoxesChangeExactlyTheirSetting) {
  open();
  struct Case {
    int id;
    // A pointer to member lets one loop set the expected value of whichever field the row names.
    int Settings::*field;
    int value;
    bool checked;
  };
  // The rows run in order on one open window and build on each other. The toggles appear twice, on
  // and then off: 10023 takes the data polarity to -1 and back to 1. Moving a row can change what
  // a later click starts from.
  const Case cases[] = {
      {10003, &Settings::inputMode, 2, true},        {10001, &Settings::inputMode, 0, true},
      {10027, &Settings::outputMode, 1, true},       {10027, &Settings::outputMode, 1, true},  // already checked
      {10026, &Settings::outputMode, 2, true},       {10058, &Settings::bassMode, 2, true},
      {10059, &Settings::bassMode, 3, true},         {10065, &Settings::capture24Bit, 1, true},
      {10064, &Settings::capture24Bit, 0, true},     {10023, &Settings::dataPolarity, -1, true},
      {10023, &Settings::dataPolarity, 1, false},    {10024, &Settings::referencePolarity, -1, true},
      {10035, &Settings::wasapiDebug, 1, true},      {10035, &Settings::wasapiDebug, 0, false},
      {10048, &Settings::autostart, 1, true},        {10048, &Settings::autostart, 0, false},
      {10050, &Settings::playerMode, 1, true},       {10050, &Settings::playerMode, 0, false},
      {10062, &Settings::renderTiming, 1, true},     {10063, &Settings::captureTiming, 1, true},
      {10063, &Settings::captureTiming, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Read afresh before each click, so a row is judged against what the earlier clicks left, and
    // a stray change is reported at the row that caused it.
    Settings expected = onUi(readSettings);
    expected.*c.field = c.value;
    program.clickControl(control(c.id));
    EXPECT_EQ(onUi(readSettings), expected);
    EXPECT_EQ(program.checked(control(c.id)), c.checked);
  }
  // The groups keep one mark.
  EXPECT_FALSE(program.checked(control(10027)));
  // The last clicks in these groups were 10026, 10059, 10064 and 10001, so the other boxes checked
  // here have to be clear.
  EXPECT_FALSE(program.checked(control(10056)));
  EXPECT_FALSE(program.checked(control(10065)));
  EXPECT_FALSE(program.checked(control(10003)));
}

TEST_F(PreferencesWindowTest, TypedTextIsStoredCutToItsLength) {
  open();
  // The expected state grows with each edit and is compared once at the end, so typing into one
  // box must not disturb a text stored earlier.
  Settings expected = onUi(readSettings);
  program.typeText(control(10028), "1234567890");
  // Ten characters were typed and nine are kept.
  expected.mlsDelay = "123456789";
  program.typeText(control(10158), "123456789");  // "Tweeter 1"
  // Port texts keep seven of the nine characters typed. That is the window's limit and not the
  // slot's, which holds the twelve characters of the project test.
  expected.ports[4] = "1234567";
  program.typeText(control(10043), "12");  // the "+" beside "Sub 2"
  expected.ports[9] = "12";
  program.typeText(control(10054), "");  // "Sub 1": its text selected, then deleted
  program.key(VK_BACK);
  expected.ports[10] = "";
  EXPECT_EQ(onUi(readSettings), expected);
  repaint();  // the focus walk stores nothing new
  EXPECT_EQ(onUi(readSettings), expected);
}

TEST_F(PreferencesWindowTest, ChoosingListItemsChangesTheirSettings) {
  open();
  // The address is taken once and used throughout, so the test relies on a rebuild clearing this
  // curve in place.
  float* curve = onUi([] { return gPlotCurves[5]; });
  // Plants a value in the curve that a rebuild wipes. Reading 0 afterwards shows that the choice
  // really rebuilt the data, even where the setting itself did not change.
  auto markCurve = [&] { program.run([curve] { curve[100] = 3.0f; }); };

  // The frequency step expected below only holds if the test starts from this block size.
  ASSERT_EQ(onUi([] { return gBlockSize; }), 1024);
  markCurve();
  program.chooseListItem(control(10120), 0);
  EXPECT_EQ(onUi([] { return pr_file->settings.OV_Sampling; }), 0);
  // The rate has to reach the current driver's own record as well as the project.
  EXPECT_EQ(onUi([] { return gCurrentDriver->dr.Sampling; }), 0);
  // The step is the rate divided by eight times the block size, here 8 * 1024. The quotient fits a
  // float exactly, so no tolerance is needed.
  EXPECT_EQ(onUi([] { return gLinearFreqGrid[1]; }), 5.38330078125f);  // 44100 / 8192
  EXPECT_EQ(onUi([curve] { return curve[100]; }), 0.0f);

  markCurve();
  program.chooseListItem(control(10120), 0);  // the rate already set still rebuilds
  EXPECT_EQ(onUi([curve] { return curve[100]; }), 0.0f);

  program.chooseListItem(control(10052), 3);
  EXPECT_EQ(onUi([] { return OV_Buffer_Size; }), 3);
  // Row 3 stands for 4096 samples, since the rows double from 512: 512, 1024, 2048, 4096.
  EXPECT_EQ(onUi([] { return gBlockSize; }), 4096);
  // With the larger block the divisor is 8 * 4096 = 32768, and 44100 / 32768 is again exact in a
  // float.
  EXPECT_EQ(onUi([] { return gLinearFreqGrid[1]; }), 1.3458251953125f);

  program.chooseListItem(control(10051), 4);
  EXPECT_EQ(onUi([] { return pr_file->settings.outputQueueBuffers; }), 4);
  program.chooseListItem(control(10029), 7);  // an empty row: its index is stored
  EXPECT_EQ(onUi([] { return gCaptureEndpointIndex; }), 7);
  repaint();  // the paint's listing takes no id for it: the one of row 0 stays in use
  EXPECT_EQ(std::wstring(onUi([] { return gCaptureEndpointId.load(); })), L"capture-Mic A");
  program.chooseListItem(control(10030), 1);
  EXPECT_EQ(onUi([] { return gRenderEndpointIndex; }), 1);

  // While audio runs the rate and block size stay.
  program.run([] { gAudioRunning.store(1); });
  program.chooseListItem(control(10120), 2);
  program.chooseListItem(control(10052), 0);
  program.run([] { gAudioRunning.store(0); });
  // Rows 2 and 0 were chosen above, yet the rate row 0 and the 4096 block from before must remain.
  EXPECT_EQ(onUi([] { return pr_file->settings.OV_Sampling; }), 0);
  EXPECT_EQ(onUi([] { return gBlockSize; }), 4096);

  program.chooseListItem(control(10036), 2);
  program.chooseListItem(control(10037), 1);
  // Row 2 was chosen, and rows count from 0, so the stored thickness is 3.
  EXPECT_EQ(onUi([] { return gPenTable[1].thickness; }), 3);
  EXPECT_EQ(onUi([] { return gPenTable[1].type; }), 2);
  // The working copy has to change along with the pen in the table.
  EXPECT_EQ(onUi([] { return gEditedPen.thickness; }), 3);
}

// Focus passing through the lists and the paint's walk through the edits choose nothing: the
// solved curves, the impulse responses and the format stay.
TEST_F(PreferencesWindowTest, FocusChangesAndRepaintsLeaveCurvesAndSettings) {
  open();
  program.run([] {
    // Marks put into a curve and an impulse response. If a focus change were taken for a choice of
    // rate or block size, the rebuild would wipe the curve's mark.
    gPlotCurves[0][10] = 1.0f;
    gIrBuffers[0][10] = 2.0f;
  });
  const Settings before = onUi(readSettings);
  // The rate list comes first and last, so it both loses the focus and gets it back.
  for (int id : {10120, 10052, 10051, 10029, 10036, 10152, 10120})
    program.run([this, id] { SetFocus(control(id)); });
  program.waitIdle();
  repaint();
  // The second paint starts from the focus and texts that the first one left behind.
  repaint();
  EXPECT_EQ(onUi([] { return gPlotCurves[0][10]; }), 1.0f);
  EXPECT_EQ(onUi([] { return gIrBuffers[0][10]; }), 2.0f);
  EXPECT_EQ(onUi(readSettings), before);
}

// A project applied while the window is open: the next paint shows its values and stores none of
// the window's old texts over them.
TEST_F(PreferencesWindowTest, ApplyingAProjectWhileOpenKeepsTheProjectsTexts) {
  open();
  // Gives the window a text of its own for entry 0, which the project's "14" must replace and not
  // be overwritten by.
  program.typeText(control(10152), "9");
  program.run([] {
    ProjectSettings& s = pr_file->settings;
    setPort(0, "14");
    setPort(9, "123456789012");  // longer than the window would store
    s.inputMode = 3;
    s.bassMode = kBassSummedLR;
    // The delay text is written after the project is applied, so nothing done while applying it
    // can replace the "77".
    ASSERT_EQ(applyProjectFile(), 0);
    std::strcpy(gMlsOutputDelayText, "77");
  });
  repaint();
  const Settings after = onUi(readSettings);
  EXPECT_EQ(after.ports[0], "14");
  // All twelve characters survive. Had the paint stored the edit's text back, the entry would have
  // been cut to seven.
  EXPECT_EQ(after.ports[9], "123456789012");
  EXPECT_EQ(after.mlsDelay, "77");
  EXPECT_EQ(program.text(control(10152)), "14");
  EXPECT_EQ(program.text(control(10028)), "77");
  // Input mode 3 is box 10004, and the bass mode set above is box 10058.
  EXPECT_TRUE(program.checked(control(10004)));
  EXPECT_TRUE(program.checked(control(10058)));
  EXPECT_EQ(onUi([] { return GetFocus(); }), control(10043));
}

TEST_F(PreferencesWindowTest, PenBoxesAndColourBarsEditOnePen) {
  // The fields are red, green, blue, thickness and type. Red lies within one page step of 255 and
  // blue is already 0, so the scrolling below runs into both ends of the range.
  program.run([] { gPenTable[6] = {250, 40, 0, 4, 3}; });
  open();
  program.clickControl(control(10014));  // "Driver Phase Curve"
  for (int pen = 0; pen < kPenCount; ++pen) {
    // Selecting pen 6 must also clear the flag of pen 1, which was selected at start.
    EXPECT_EQ(onUi([pen] { return gEditedPenFlags[pen]; }), pen == 6 ? 1 : 0) << pen;
    EXPECT_EQ(program.checked(control(penCheckBoxId(pen))), pen == 6) << pen;
  }
  EXPECT_EQ(onUi([this] { return GetScrollPos(control(10005), SB_CTL); }), 250);
  EXPECT_EQ(onUi([this] { return GetScrollPos(control(10006), SB_CTL); }), 40);
  // Thickness 4 is row 3, and type 3 is row 2 on the next line.
  EXPECT_EQ(program.listSelection(control(10036)), 3);
  EXPECT_EQ(program.listSelection(control(10037)), 2);

  HWND red = control(10005);
  HWND blue = control(10007);
  platform::clearRecordedTexts();
  program.send(window, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(red));  // 250 + 10
  program.click(blue, 3, 7);  // the left arrow at 0
  // A thumb message carries the position itself, so green goes from 40 straight to 128 without
  // stepping.
  program.send(window, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 128), reinterpret_cast<LPARAM>(control(10006)));
  const PenStyle pen6 = onUi([] { return gPenTable[6]; });
  EXPECT_EQ(pen6.red, 255);
  EXPECT_EQ(pen6.green, 128);
  EXPECT_EQ(pen6.blue, 0);
  EXPECT_EQ(onUi([red] { return GetScrollPos(red, SB_CTL); }), 255);
  // Red 255, green 128 and blue 0 make 0xFF8000, read in the row of pen 6 at y = 309 + 120 = 429.
  EXPECT_EQ(program.pixel(window, 270, 309 + 20 * 6), 0xFF8000u);  // the swatch drawn at once
  bool numberShown = false;
  // The trailing spaces are part of the drawn text, so the match needs them as well as the exact
  // position.
  for (const auto& t : platform::recordedTexts(window)) numberShown |= t.text == "255     " && t.x == 325 && t.y == 190;
  EXPECT_TRUE(numberShown);
}

TEST_F(PreferencesWindowTest, MovingAndSizingRememberThePlace) {
  open();
  program.run([this] { MoveWindow(window, 40, 30, 700, 500, TRUE); });
  program.waitIdle();
  // Slot 3 holds this window's remembered place and size.
  const WindowRect r = onUi([] { return gWindowRects[3]; });
  EXPECT_EQ(r.x, 40);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(r.width, 700);
  EXPECT_EQ(r.height, 500);
  EXPECT_EQ(program.text(window), "System-Wide Preferences");
  program.run([this] { MoveWindow(window, 5000, 30, 700, 500, TRUE); });  // beyond the usable screen
  program.waitIdle();
  // A left edge beyond the usable width is remembered as 0, so the window reopens where it can be
  // seen.
  EXPECT_EQ(onUi([] { return gWindowRects[3].x; }), 0);
}

// Minimised, the window is a title bar; maximised, it fills the frame's client area. Moving the bar,
// or closing the window while it is either, leaves the place and size of the normal window
// remembered, and the window reopens there as it was.
TEST_F(PreferencesWindowTest, MinimisedOrMaximisedWindowIsNotRemembered) {
  // Both states run in one program. Each pass closes the window at its end, so the next open()
  // creates a new one that is neither minimised nor maximised.
  for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
    SCOPED_TRACE(show == SW_MINIMIZE ? "minimised" : "maximised");
    open();
    program.run([this] { MoveWindow(window, 40, 30, 700, 500, TRUE); });
    program.waitIdle();
    program.run([this, show] {
      ShowWindow(window, show);
      if (show == SW_MINIMIZE) SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    program.waitIdle();
    // Makes sure the state was really taken. Otherwise the remembered place would be unchanged for
    // the wrong reason and the checks below would prove nothing.
    ASSERT_TRUE(onUi([this, show] { return (show == SW_MINIMIZE ? IsIconic(window) : IsZoomed(window)) != FALSE; }));
    const WindowRect r = onUi([] { return gWindowRects[3]; });
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(r.width, 700);
    EXPECT_EQ(r.height, 500);

    // Closes the window while it is still minimised or maximised, the moment at which a wrong
    // place could be stored.
    program.run([this] { SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); });
    program.waitIdle();
    open();
    const RECT outer = onUi([this] {
      RECT w{};
      GetWindowRect(window, &w);
      // GetWindowRect answers in screen coordinates, while the remembered place is relative to the
      // parent. The rectangle is converted as two points, its top left and bottom right corners.
      MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&w), 2);
      return w;
    });
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(outer.bottom - outer.top, 500);
    program.run([this] { SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); });
    program.waitIdle();
  }
}

// A right click copies the frame, not this window: the bitmap is screen-sized and its owner is the
// frame.
TEST_F(PreferencesWindowTest, RightClickCopiesTheFrameToTheClipboard) {
  open();
  // Emptied first, so a bitmap found afterwards comes from this click.
  platform::resetClipboard();
  // The answer is arranged before the click that brings the box up.
  program.expectMessageBox(IDOK, "Screen Copied");
  program.rightClick(window, 950, 600);
  // Checked with ASSERT because the next line takes the last box, which must exist and be the one
  // from this click.
  ASSERT_EQ(program.messageBoxes().size(), 2u);  // after the missing-preferences box
  EXPECT_EQ(program.messageBoxes().back().owner, program.frame());
  HBITMAP copy = platform::clipboardBitmap();
  ASSERT_NE(copy, nullptr);
  BITMAP description{};
  ASSERT_NE(GetObjectA(copy, sizeof description, &description), 0);
  // The size of the usable screen tells the frame's copy from one of this window alone.
  EXPECT_EQ(description.bmWidth, onUi([] { return gUsableScreenWidth; }));
  EXPECT_EQ(description.bmHeight, onUi([] { return gUsableScreenHeight; }));
}

TEST_F(PreferencesWindowTest, ClosingClearsTheHandleAndKeepsTheSettings) {
  open();
  // Turns the debug mode from 0 to 1, so the last check can tell a kept setting from the starting
  // one.
  program.clickControl(control(10035));
  command(kPreferencesCommand);  // open already: nothing new
  EXPECT_EQ(onUi([] { return gPreferencesWindow; }), window);
  program.run([this] { SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); });
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gPreferencesWindow; }), nullptr);
  // The list is a child and goes with its window, so its handle has to be cleared too.
  EXPECT_EQ(onUi([] { return gCaptureDeviceList; }), nullptr);
  EXPECT_EQ(onUi([] { return gWasapiDebugMode; }), 1);
}

}  // namespace
