// The Play check of the three player dialogs: for each configuration, input and bass mode, rate
// and block size, the first test that holds and its exact text, or none; and the message box it
// shows. The channel build order is tested through the Player dialog (player_dialog_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "player/play_sequence.h"
#include "testkit/testkit.h"

namespace {

// The texts as the user reads them.
const std::string kNone;
// Expected from all three dialogs, but only with two inputs: the rows with more inputs in Stereo
// expect an input text instead, or none in the file player.
const std::string kStereoQlm = "Unable To Run QLM/Summed In Stereo Mode";
// Also the expected answer of all three dialogs for 2.2 QLM with more than two inputs, so changing
// this text affects two configurations.
const std::string kStereoInputs = "Unable To Process More Than 2 Inputs In Stereo Mode";
const std::string kStereoEight = "Unable To Process 8 Inputs In Stereo Mode";
const std::string kHomeTheatreQlm = "Unable To Run QLM In 5.1HT Mode";
const std::string kQuadroQlm = "Unable To Run QLM/Summed In QUADRO Mode";
// Expected from the system design check alone; the player and the file player answer the same
// Quadro setup with kQuadroEight.
const std::string kQuadroSix = "Unable To Process 6 Inputs In QUADRO Mode";
const std::string kQuadroEight = "Unable To Process 8 Inputs In QUADRO Mode";
// Belongs to 5.2 QLM; the 7.2 QLM row with standard bass expects no failure.
const std::string kStandardBass = "Unable To Run Standard Bass In QLM Mode";
const std::string kQlmStereo = "Unable To Run QLM With Stereo Inputs";
// The line break is part of the text, since the test compares whole strings.
const std::string kRate = "Sampling Rate In This Release Must Be Set To\n44100 / 48000 / 96000 Samples/Second";
// At 96000 only buffer index 0 (512) is refused among the valid sizes tried; indices 1 and 3 pass.
// The line break at the end is compared too.
const std::string k96 = "For 96kHz Sampling Rate, Please select 1024 OR 2048 OR 4096 buffer Size\n";
const std::string k48 = "For 48kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
const std::string k44 = "For 44.1kHz Sampling Rate, Please select 512 OR 1024 OR 2048 buffer Size\n";
// Expected for a buffer index outside 0 to 3. Rate 2 with buffer -1 must give this text and not
// k96, so the range of the index has to be tested before the pairing of rate and size.
const std::string kBuffer = "Buffer Size In This Release Must Be Set To\n512 / 1024 / 2048 / 4096 Samples";

// One row of the table: five settings, then the text each dialog must give. The texts are
// references to the constants above, which are defined before the table in the same file and are
// therefore constructed before it.
struct CheckCase {
  // Here rate and buffer are indices, not hertz or frames, and are plain int so that a row can
  // hold values outside the valid range, such as 7 or -1.
  int configuration, inputMode, bassMode, rate, buffer;
  const std::string& systemDesign;
  const std::string& player;
  const std::string& filePlayer;
};

// Rates 0 44100, 1 48000, 2 96000; buffers 0 512 .. 3 4096.
const CheckCase kCases[] = {
    // Stereo: QLM/Summed with two inputs, more than two inputs (the file player: inputs 1-12 only).
    {kConfigStereo, kInputs1To2, kBassStandard, 1, 1, kNone, kNone, kNone},
    {kConfigStereo, kInputs1To2, kBassQlmInput, 1, 1, kStereoQlm, kStereoQlm, kStereoQlm},
    {kConfigStereo, kInputs1To2, kBassSummedLR, 1, 1, kStereoQlm, kStereoQlm, kStereoQlm},
    {kConfigStereo, kInputs1To2, kBassQlmOutput, 1, 1, kNone, kNone, kNone},
    {kConfigStereo, kInputs1To12, kBassStandard, 1, 1, kStereoInputs, kStereoInputs, kStereoEight},
    {kConfigStereo, kInputs1To8, kBassStandard, 1, 1, kStereoInputs, kStereoInputs, kNone},
    {kConfigStereo, kInputs1To6, kBassQlmInput, 1, 1, kStereoInputs, kStereoInputs, kNone},
    // A configuration test wins over a rate test.
    {kConfigStereo, kInputs1To12, kBassStandard, 2, 0, kStereoInputs, kStereoInputs, kStereoEight},
    // Home Theatre: only "QLM Input" fails (not in the file player).
    {kConfigHomeTheatre, kInputs1To2, kBassQlmInput, 1, 1, kHomeTheatreQlm, kHomeTheatreQlm, kNone},
    {kConfigHomeTheatre, kInputs1To2, kBassSummedLR, 1, 1, kNone, kNone, kNone},
    {kConfigHomeTheatre, kInputs1To12, kBassStandard, 1, 1, kNone, kNone, kNone},
    // Quadro: QLM/Summed with two inputs; inputs 1-12 with the dialog's own text.
    {kConfigQuadro, kInputs1To2, kBassQlmInput, 1, 1, kQuadroQlm, kQuadroQlm, kQuadroQlm},
    {kConfigQuadro, kInputs1To2, kBassSummedLR, 1, 1, kQuadroQlm, kQuadroQlm, kQuadroQlm},
    {kConfigQuadro, kInputs1To12, kBassStandard, 1, 1, kQuadroSix, kQuadroEight, kQuadroEight},
    {kConfigQuadro, kInputs1To12, kBassQlmInput, 1, 1, kQuadroSix, kQuadroEight, kQuadroEight},
    {kConfigQuadro, kInputs1To8, kBassStandard, 1, 1, kNone, kNone, kNone},
    {kConfigQuadro, kInputs1To6, kBassStandard, 1, 1, kNone, kNone, kNone},
    {kConfigQuadro, kInputs1To2, kBassQlmOutput, 1, 1, kNone, kNone, kNone},
    // 5.2 QLM: standard bass before any input test; QLM Input with two inputs.
    {kConfigQlm52, kInputs1To2, kBassStandard, 1, 1, kStandardBass, kStandardBass, kStandardBass},
    {kConfigQlm52, kInputs1To12, kBassStandard, 1, 1, kStandardBass, kStandardBass, kStandardBass},
    {kConfigQlm52, kInputs1To2, kBassQlmInput, 1, 1, kQlmStereo, kQlmStereo, kNone},
    {kConfigQlm52, kInputs1To2, kBassSummedLR, 1, 1, kNone, kNone, kNone},
    {kConfigQlm52, kInputs1To12, kBassQlmInput, 1, 1, kNone, kNone, kNone},
    {kConfigQlm52, kInputs1To2, kBassQlmOutput, 1, 1, kNone, kNone, kNone},
    // 7.2 QLM (with or without CABS) passes every mode test.
    {kConfigQlm72, kInputs1To2, kBassStandard, 1, 1, kNone, kNone, kNone},
    {kConfigQlm72, kInputs1To2, kBassQlmInput, 1, 1, kNone, kNone, kNone},
    {kConfigQlm72Cabs, kInputs1To12, kBassSummedLR, 1, 1, kNone, kNone, kNone},
    // 2.2 QLM: more than two inputs only.
    {kConfigQlm22, kInputs1To2, kBassQlmInput, 1, 1, kNone, kNone, kNone},
    {kConfigQlm22, kInputs1To6, kBassStandard, 1, 1, kStereoInputs, kStereoInputs, kStereoInputs},
    {kConfigQlm22, kInputs1To12, kBassSummedLR, 1, 1, kStereoInputs, kStereoInputs, kStereoInputs},
    // Rate against block size, in every configuration alike.
    {kConfigHomeTheatre, kInputs1To2, kBassStandard, 2, 0, k96, k96, k96},
    {kConfigHomeTheatre, kInputs1To2, kBassStandard, 2, 1, kNone, kNone, kNone},
    {kConfigHomeTheatre, kInputs1To2, kBassStandard, 2, 3, kNone, kNone, kNone},
    {kConfigQuadro, kInputs1To2, kBassStandard, 1, 3, k48, k48, k48},
    {kConfigQuadro, kInputs1To2, kBassStandard, 1, 0, kNone, kNone, kNone},
    {kConfigQlm72, kInputs1To2, kBassStandard, 0, 3, k44, k44, k44},
    {kConfigQlm72, kInputs1To2, kBassStandard, 0, 0, kNone, kNone, kNone},
    {kConfigStereo, kInputs1To2, kBassStandard, 0, 2, kNone, kNone, kNone},
    // Indices only a project file can bring: refused, after the configuration tests.
    {kConfigStereo, kInputs1To2, kBassStandard, 3, 1, kRate, kRate, kRate},
    {kConfigStereo, kInputs1To2, kBassStandard, -1, 1, kRate, kRate, kRate},
    {kConfigStereo, kInputs1To12, kBassStandard, 7, 1, kStereoInputs, kStereoInputs, kStereoEight},
    {kConfigStereo, kInputs1To2, kBassStandard, 1, 4, kBuffer, kBuffer, kBuffer},
    {kConfigStereo, kInputs1To2, kBassStandard, 2, -1, kBuffer, kBuffer, kBuffer},
};

// Holds no state of its own: the tests work on the program's globals, which keep their values from
// one row or test to the next. That is harmless only as long as set writes every setting the check
// depends on.
class PlayCheck : public ::testing::Test {
 protected:
  // The records must exist before the first test, because set writes through pr_file.
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  // Copies only the five settings and ignores the row's expected texts, which is why the message
  // box test can pass kNone three times even for a setup that fails.
  static void set(const CheckCase& c) {
    pr_file->settings.systemConfiguration = c.configuration;
    gInputMode = c.inputMode;
    gBassMode = c.bassMode;
    pr_file->settings.OV_Sampling = c.rate;
    OV_Buffer_Size = c.buffer;
  }
  // Turns the null pointer that means "no failure" into an empty string equal to kNone; building a
  // std::string from a null pointer would be undefined.
  static std::string failure(const PlayCheckVariant& variant) {
    const char* text = playCheckFailure(variant);
    return text == nullptr ? std::string() : std::string(text);
  }
};

// Asks playCheckFailure directly, so no message box appears and no user-interface thread is
// needed.
TEST_F(PlayCheck, FirstFailingTestAndItsTextForEachDialog) {
  for (const CheckCase& c : kCases) {
    // All rows share the same three expectations, so without this trace a failure would not tell
    // which row it came from.
    SCOPED_TRACE(testing::Message() << "configuration " << c.configuration << " input mode " << c.inputMode
                                    << " bass mode " << c.bassMode << " rate " << c.rate << " buffer " << c.buffer);
    set(c);
    // The three variants run on one call of set, so they must see the same settings and differ
    // only by their own rules.
    EXPECT_EQ(failure(kSystemDesignPlayCheck), c.systemDesign);
    EXPECT_EQ(failure(kPlayerPlayCheck), c.player);
    EXPECT_EQ(failure(kFilePlayerPlayCheck), c.filePlayer);
  }
}

// Goes through passPlayCheck, which shows the text and returns whether playing may go on; one
// refused and one accepted setup are tried in turn.
TEST_F(PlayCheck, AFailureShowsAWarningOwnedByTheFrameAndAPassShowsNothing) {
  testkit::UiThread ui;
  ui.start();
  HWND owner = nullptr;
  ui.run([&] {
    // Created on the user-interface thread because a window belongs to the thread that creates it.
    // It has no WS_VISIBLE, and the predefined STATIC class needs no registration.
    owner = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    gFrameWindow = owner;
  });
  set({kConfigQuadro, kInputs1To12, kBassStandard, 1, 1, kNone, kNone, kNone});
  // The answer is scripted first, since the box opens inside the passPlayCheck call below.
  ui.expectMessageBox(IDOK, kQuadroSix);
  // Starts as true so that the false expected below can only come from the check.
  bool passed = true;
  ui.run([&] { passed = passPlayCheck(kSystemDesignPlayCheck); });
  EXPECT_FALSE(passed);
  // ASSERT stops the test here if no box was recorded, as back() on an empty list would be
  // undefined.
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  const testkit::MessageBoxRecord& box = ui.messageBoxes().back();
  EXPECT_EQ(box.text, kQuadroSix);
  EXPECT_EQ(box.caption, "OV Message");
  EXPECT_EQ(box.owner, owner);
  // The mask keeps only the icon bits, so the box's buttons and other flags are not tested.
  EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

  set({kConfigQuadro, kInputs1To8, kBassStandard, 1, 1, kNone, kNone, kNone});
  // The variable still holds false from the refused setup, so true proves that this call passed.
  ui.run([&] { passed = passPlayCheck(kSystemDesignPlayCheck); });
  EXPECT_TRUE(passed);
  // The list still holds the first box; a count of 1 therefore means the passing check added none.
  EXPECT_EQ(ui.messageBoxes().size(), 1u);
  ui.expectScriptsUsed();
  // DestroyWindow works only on the thread that created the window, so this must come before
  // ui.stop. Clearing gFrameWindow keeps a dead handle from reaching later tests.
  ui.run([&] {
    DestroyWindow(owner);
    gFrameWindow = nullptr;
  });
  ui.stop();
}

}  // namespace
