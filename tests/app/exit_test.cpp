// Closing the program: refused while audio runs, the preferences written before the question,
// No keeps the program, Yes ends the loop; and the preferences file across start, exit and start.

#include "../core/program_fixture.h"
#include "app/frame.h"
#include "app/window_management.h"

using namespace programtest;

namespace {

fs::path preferencesPath(const testkit::Program& program) { return program.startDirectory() / kPreferencesFileName; }

}  // namespace

// Covers both ways to ask for closing, the frame's WM_CLOSE and the menu's Exit. A refusal answers
// 1 on both routes, whereas Exit answered with No gives 0 in the next test.
TEST_F(ProgramTest, CloseIsRefusedWhileAudioRuns) {
  startFresh();
  program.run([] { gAudioRunning = 1; });
  EXPECT_EQ(program.send(program.frame(), WM_CLOSE), 1);
  EXPECT_EQ(command(kCmdExit), 1);
  program.run([] { gAudioRunning = 0; });
  EXPECT_EQ(program.messageBoxes().size(), 1u);  // only the start-up box
  // The refusal has to come before the preferences are gathered and written, so a fresh start
  // directory still has no file here.
  EXPECT_FALSE(fs::exists(preferencesPath(program)));
  EXPECT_TRUE(program.running());
}

TEST_F(ProgramTest, AnsweringNoKeepsTheProgramWithTheFileAlreadyWritten) {
  startFresh();
  // Two values lie outside the screen: x of -40 must become 0 and the width of 100000 must become
  // gUsableScreenWidth, in the file and in gWindowRects alike.
  program.run([] { gWindowRects[3] = {-40, 20, 100000, 300}; });
  closeFrame(IDNO);
  ASSERT_TRUE(program.running());
  const std::vector<char> written = fileBytes(preferencesPath(program));
  // This must stop the test on a mismatch, because the memcpy below reads a whole record from the
  // vector and would run past the end of a shorter one.
  ASSERT_EQ(written.size(), sizeof(PreferencesRecord));
  PreferencesRecord record;
  std::memcpy(&record, written.data(), sizeof(record));
  // Gathered with the rectangles clamped to the usable screen, also in the live table.
  EXPECT_EQ(record.windowRects[3].x, 0);
  EXPECT_EQ(record.windowRects[3].width, gUsableScreenWidth);
  EXPECT_EQ(gWindowRects[3].width, gUsableScreenWidth);

  const testkit::MessageBoxRecord& question = program.messageBoxes().back();
  EXPECT_EQ(question.text, "Last chance to save data !\n\nDO YOU WISH TO EXIT ?");
  EXPECT_EQ(question.caption, "OV Message");
  EXPECT_EQ(question.owner, program.frame());
  EXPECT_EQ(question.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));

  // The menu's Exit asks the same question.
  program.expectMessageBox(IDNO, "DO YOU WISH TO EXIT ?");
  EXPECT_EQ(command(kCmdExit), 0);  // the default frame processing's result
  EXPECT_TRUE(program.running());
}

TEST_F(ProgramTest, ExitFromTheMenuEndsTheLoopWithCodeZero) {
  startFresh();
  program.expectMessageBox(IDYES, "DO YOU WISH TO EXIT ?");
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdExit));
  // The exit code, pr_file and the file are checked after the wait, since the menu choice merely
  // starts the closing.
  waitForExit();
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(pr_file, nullptr);
  EXPECT_TRUE(fs::exists(preferencesPath(program)));
}

TEST_F(ProgramTest, FailedPreferencesWriteIsReportedAndTheQuestionStillComes) {
  startFresh();
  // Something that is not a file already holds the name: the new file cannot replace it.
  fs::create_directory(preferencesPath(program));
  program.expectMessageBox(IDOK, "Unable To SAVE Preferences File");
  closeFrame(IDNO);
  const auto& boxes = program.messageBoxes();
  // The three boxes are the start-up one, the failed write and the exit question, in that order.
  // The assert also guards the boxes[1] lookups below.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text,
            "Unable To SAVE Preferences File\n\n" + preferencesPath(program).string() + ": Is a directory");
  EXPECT_EQ(boxes[1].owner, program.frame());
  EXPECT_EQ(boxes[1].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_TRUE(fs::is_directory(preferencesPath(program)));
  // The single entry is the directory made above, so the failed write leaves no half-written or
  // temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(program.startDirectory()), fs::directory_iterator()), 1);
}

TEST_F(ProgramTest, PreferencesReadBackByteForByteAcrossStartExitStart) {
  startFresh();
  program.run([] {
    gOutputMode = kOutputs8PlusSpdif;
    gWindowRects[6] = {400, 50, 0, 0};
    std::strcpy(gMlsOutputDelayText, "123");
  });
  closeFrame(IDYES);
  const std::vector<char> first = fileBytes(preferencesPath(program));
  ASSERT_EQ(first.size(), sizeof(PreferencesRecord));

  testkit::Program again(directory.path());
  again.start();  // no box: the file is there
  EXPECT_TRUE(again.messageBoxes().empty());
  EXPECT_EQ(std::memcmp(gPreferences, first.data(), first.size()), 0);
  EXPECT_EQ(gOutputMode, kOutputs8PlusSpdif);
  EXPECT_STREQ(gMlsOutputDelayText, "123");
  RECT design{};
  GetWindowRect(gSystemDesignDialog, &design);
  // The dialog's left edge comes from gWindowRects[6].x, set to 400 before the first exit, which
  // shows that the stored position reaches the real window.
  EXPECT_EQ(design.left, 400);

  again.expectMessageBox(IDYES, "DO YOU WISH TO EXIT ?");
  again.post(again.frame(), WM_CLOSE);
  for (int i = 0; i < 5000 && again.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Nothing was changed in the second run, so its exit must write the same bytes again; a value
  // altered by loading or gathering would show up here.
  EXPECT_EQ(fileBytes(preferencesPath(program)), first);
}

// What the preferences file holds at start, and what the program starts with.
struct PreferencesFileCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and hold nothing
  // but letters, digits or underscores.
  const char* name;
  std::size_t size;    // bytes of the default record written (more: zero bytes appended)
  bool damage;         // indices out of range, texts without NUL, absurd rectangles
  // The written record holds 1 and the global is set to 1 before the start, so a 0 afterwards
  // shows that defaults were applied.
  int capture24Bit;    // gCapture24Bit after start-up
  const char* told;    // a file of the wrong size: what the start says of it (it starts with defaults)
};

class PreferencesFileCases : public ProgramTest, public ::testing::WithParamInterface<PreferencesFileCase> {};

TEST_P(PreferencesFileCases, StartWithSaneValues) {
  const PreferencesFileCase& c = GetParam();
  auto record = std::make_unique<PreferencesRecord>();
  setDefaultPreferences(record.get());
  record->capture24Bit = 1;
  if (c.damage) {
    // Filling the whole array leaves no NUL in it, so a reader that trusts the text would run on
    // into whatever follows.
    std::memset(record->lastDriverPath, 'D', sizeof(record->lastDriverPath));
    std::memset(record->lastProjectPath, 'P', sizeof(record->lastProjectPath));
    record->outputMode = 77;
    record->plotRangeStart = -3;
    record->windowRects[6] = {-500, 99999, -1, 99999};
  }
  std::vector<char> bytes(c.size, 0);
  // Short copies the first 4,000 bytes of the record; Long copies all 63,432 and keeps 5,000 zero
  // bytes behind them. Empty skips the call because an empty vector's data() may be null, which
  // memcpy does not allow.
  if (c.size > 0) std::memcpy(bytes.data(), record.get(), std::min(c.size, sizeof(PreferencesRecord)));
  writeBytes(directory.path() / kPreferencesFileName, bytes.data(), bytes.size());

  gCapture24Bit = 1;  // the value a fresh process starts with
  if (c.told != nullptr) program.expectMessageBox(IDOK, c.told);
  program.start();
  EXPECT_EQ(program.messageBoxes().size(), c.told != nullptr ? 1u : 0u);
  if (c.told != nullptr) {
    EXPECT_EQ(fileBytes(directory.path() / "OV_Preferences.pre.damaged"), bytes);
  }
  EXPECT_EQ(gCapture24Bit, c.capture24Bit);
  EXPECT_GE(gOutputMode, 0);
  EXPECT_LE(gOutputMode, 2);
  EXPECT_GE(gPlotRangeStart, 0);
  EXPECT_GE(gWindowRects[6].x, 0);
  EXPECT_LE(gWindowRects[6].y, gUsableScreenHeight);
  const std::string driverItem = program.menuText(gFileMenu, kCmdLastDriver);
  EXPECT_LT(driverItem.size(), static_cast<std::size_t>(kPathSize));
  if (c.damage) {
    // Any other character would mean that the menu text ran past the end of lastDriverPath.
    EXPECT_EQ(driverItem.find_first_not_of('D'), std::string::npos);
    EXPECT_EQ(gPreferences->lastProjectPath[kPathSize - 1], '\0');
  }
  EXPECT_NE(gSystemDesignDialog, nullptr);
}

// Size alone decides whether the file is rejected as a whole. Damaged has the right size, so it
// expects no box and keeps its capture24Bit of 1 while the bad fields are brought into range.
INSTANTIATE_TEST_SUITE_P(
    Start, PreferencesFileCases,
    ::testing::Values(PreferencesFileCase{"Empty", 0, false, 0,
                                          "preferences file damaged: 0 bytes, 63,432 expected; starting with defaults; "
                                          "the damaged file is kept as OV_Preferences.pre.damaged"},
                      PreferencesFileCase{"Short", 4000, false, 0,
                                          "preferences file damaged: 4,000 bytes, 63,432 expected; starting with "
                                          "defaults; the damaged file is kept as OV_Preferences.pre.damaged"},
                      PreferencesFileCase{"Exact", sizeof(PreferencesRecord), false, 1, nullptr},
                      PreferencesFileCase{"Long", sizeof(PreferencesRecord) + 5000, false, 0,
                                          "preferences file damaged: 68,432 bytes, 63,432 expected; starting with "
                                          "defaults; the damaged file is kept as OV_Preferences.pre.damaged"},
                      PreferencesFileCase{"Damaged", sizeof(PreferencesRecord), true, 1, nullptr}),
    [](const ::testing::TestParamInfo<PreferencesFileCase>& info) { return std::string(info.param.name); });

TEST(LongStartDirectory, PreferencesStillGoToTheStartDirectory) {
  platform::resetSystemMetrics();
  testkit::TempDir parent;
  // Grows by components of 200 characters, each within the usual 255-byte limit for one name,
  // until the whole path is longer than kPathSize.
  fs::path deep = parent.path();
  while (deep.string().size() <= kPathSize) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  testkit::Program program(deep);
  program.expectMessageBox(IDOK, "Unable To OPEN Preferences File");
  program.start();
  // The start directory's full path does not fit in kPathSize, so the base path is relative to the
  // current directory.
  EXPECT_STREQ(gBasePath, "./");
  program.expectMessageBox(IDYES, "DO YOU WISH TO EXIT ?");
  program.post(program.frame(), WM_CLOSE);
  // Polls for at least 5 seconds before giving up, and ends as soon as the program stops; the file
  // is checked after that.
  for (int i = 0; i < 5000 && program.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(program.running());
  // Looking the file up by its full path proves that the relative base path led to the start
  // directory.
  EXPECT_EQ(fs::file_size(deep / kPreferencesFileName), sizeof(PreferencesRecord));
  program.expectScriptsUsed();
}
