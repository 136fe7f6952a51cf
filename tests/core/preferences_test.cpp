// The preferences record: defaults, the file image, sanitising a damaged file, and the mirrors.
// Expected values are checked at the documented byte offsets of "OV_Preferences.pre".
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "core/shared.h"

namespace fs = std::filesystem;

namespace {

// Tests the preferences record both as raw bytes and as the source of the live settings. Values
// are planted at byte offsets, applyPreferences checks them and copies them to global mirrors, and
// gatherPreferences brings the mirrors back into the record; the image functions move that record
// to and from disk. Both directions work on whatever gPreferences points to, so a test must set
// that pointer and the usable screen size first. Addressing bytes instead of fields means a change
// in the record's layout fails here even when the code still compiles.
constexpr int kScreenWidth = 1900;
constexpr int kScreenHeight = 1000;
// The file is the record's bytes with nothing around them, so this is also the exact size of a
// good file.
constexpr std::size_t kRecordSize = sizeof(PreferencesRecord);

std::int32_t intAt(const PreferencesRecord& r, std::size_t offset) {
  std::int32_t value;
  // Copied with memcpy, so the read does not depend on the alignment or the declared type of what
  // lies at the offset.
  std::memcpy(&value, reinterpret_cast<const char*>(&r) + offset, sizeof(value));
  return value;
}

void setIntAt(PreferencesRecord& r, std::size_t offset, std::int32_t value) {
  std::memcpy(reinterpret_cast<char*>(&r) + offset, &value, sizeof(value));
}

std::string textAt(const PreferencesRecord& r, std::size_t offset, std::size_t slot) {
  const char* text = reinterpret_cast<const char*>(&r) + offset;
  // strnlen stops at the slot's end, so a text without a terminator comes back as the whole slot
  // and does not run into the next field.
  return std::string(text, strnlen(text, slot));
}

void setTextAt(PreferencesRecord& r, std::size_t offset, std::size_t slot, const char* text) {
  char* at = reinterpret_cast<char*>(&r) + offset;
  // Clearing the slot first leaves no tail of an older, longer text, and copying at most slot - 1
  // bytes keeps a terminator in place.
  std::memset(at, 0, slot);
  std::strncpy(at, text, slot - 1);
}

// A file that cannot be opened yields an empty vector, the same as an empty file, so callers check
// existence or size separately where it matters.
std::vector<char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own temporary directory and a record holding the defaults, with the mirrors
// reset to match. record_ owns the memory that gPreferences borrows, and defaults_ is a second
// copy kept for comparison.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/app_preferences_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    // Set before the first apply, because rectangles are clamped against these globals.
    gUsableScreenWidth = kScreenWidth;
    gUsableScreenHeight = kScreenHeight;
    record_ = std::make_unique<PreferencesRecord>();
    defaults_ = std::make_unique<PreferencesRecord>();
    gPreferences = record_.get();
    // Start every test from the default mirrors.
    setDefaultPreferences(gPreferences);
    applyPreferences();
    // Set by hand after the apply, so that the empty-file test can watch it fall to 0.
    gCapture24Bit = 1;
    setDefaultPreferences(defaults_.get());
    // Filled again because applyPreferences also corrects parts of the record in place.
    setDefaultPreferences(gPreferences);
  }
  void TearDown() override {
    // Also drops a pointer to a record local to a test body, which is already destroyed by now.
    gPreferences = nullptr;
    fs::remove_all(directory_);
  }
  std::string path(const char* name = kPreferencesFileName) const { return (directory_ / name).string(); }

  fs::path directory_;
  std::unique_ptr<PreferencesRecord> record_;
  std::unique_ptr<PreferencesRecord> defaults_;
};

// A 32-bit value and its byte offset from the start of the record, used both to plant values and
// to check them.
struct IntField {
  std::size_t offset;
  std::int32_t value;
};

// slot is the full width of the text field in bytes, terminator included, so an 11-byte slot holds
// at most 10 characters.
struct TextField {
  std::size_t offset;
  std::size_t slot;
  const char* text;
};

}  // namespace

TEST_F(Preferences, DefaultsAreWrittenAtTheirOffsets) {
  const PreferencesRecord& r = *gPreferences;
  // clang-format off
  constexpr IntField kInts[] = {
      {0, 3},       {4, 6},       {16, 0},      {20, 1},      {72, 0},      {556, 1},     {564, 1},
      {568, 0},     {576, 0},     {580, 3},     {596, 1},     {600, 1},     {604, 1},     {608, 0},
      {612, 0},     {616, 0},     {4832, 0},    {4836, 0},    {4840, 2},    {4844, 0},    {4848, 2},
      {4860, 0},    {4864, 0},    {4868, 0},    {42612, 10},  {42620, 1},   {42624, 2},   {42628, 1},
      {42788, 1},   {42796, 0},   {42800, 1},   {42804, 1},   {42808, 2},   {42812, 2},   {42816, 1},
      {42820, 1},   {42824, 0},   {42884, 0},   {42888, 1},   {42892, 0},   {42896, 0},
  };
  // Expectations rather than assertions, so one run lists all the offsets that moved.
  for (const IntField& f : kInts) EXPECT_EQ(intAt(r, f.offset), f.value) << "offset " << f.offset;
  constexpr TextField kTexts[] = {
      {620, 11, "0.0"},     {642, 11, "200"},     {653, 11, "344.00"},  {664, 11, "10"},
      {675, 2048, "**"},    {2723, 2048, "**"},   {4771, 21, "0.0"},    {38472, 2048, ""},
      {42568, 11, "1000.0"}, {42579, 11, "4000.0"}, {42601, 11, "1000.0"}, {42636, 11, "180.0"},
      {42691, 11, "0.0"},   {42702, 11, "0.0"},   {42713, 11, "500.0"}, {42724, 11, "121"},
      {42768, 11, "0.0"},   {42828, 11, "0.0"},   {42839, 11, "30000"}, {42850, 11, ""},
      {42872, 11, "2.00"},  {42900, 5, "5"},      {42905, 10, "0.00"},  {42935, 5, "4"},
      {42945, 5, "5"},      {61382, 2048, ""},
  };
  // clang-format on
  for (const TextField& f : kTexts) EXPECT_EQ(textAt(r, f.offset, f.slot), f.text) << "offset " << f.offset;

  const PenStyle pen1{196, 0, 0, 1, 1};
  // Pens start at byte 76 and take 20 bytes each, five ints. Pen 1 is therefore at 96, and
  // comparing 20 bytes checks its colours, thickness and type together.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&r) + 76 + 20, &pen1, 20), 0);
  EXPECT_EQ(intAt(r, 76 + 18 * 20), 128);  // pen 18 "MLS Ref" red
  // Checked by name because intAt would return the float's bit pattern.
  EXPECT_EQ(r.mlsReservedFloat, 1.0f);
  // clang-format off
  constexpr IntField kRects[] = {{4872, 0}, {4880, 900}, {4872 + 6 * 16, 660}, {4872 + 6 * 16 + 12, 652},
                                 {4872 + 59 * 16 + 4, 350}, {4872 + 77 * 16, 400}, {4872 + 89 * 16 + 8, 0}};
  // clang-format on
  for (const IntField& f : kRects) EXPECT_EQ(intAt(r, f.offset), f.value) << "rectangle word at " << f.offset;

  // Stretches that no default names are zero.
  for (auto [from, to] : {std::pair{8, 16}, {456, 556}, {6312, 6392}, {6444, 38472}, {63430, 63432}})
    for (int i = from; i < to; ++i) ASSERT_EQ(reinterpret_cast<const char*>(&r)[i], 0) << "byte " << i;
}

TEST_F(Preferences, DefaultsResetTheLiveWindowRectangles) {
  // Filling in defaults has a side effect outside the record passed in: it also resets the live
  // rectangles, so calling it discards current window positions.
  gWindowRects[7] = {1, 2, 3, 4};
  setDefaultPreferences(gPreferences);
  EXPECT_EQ(gWindowRects[7].width, 900);
  EXPECT_EQ(gWindowRects[7].height, 500);
}

TEST_F(Preferences, SavedFileReadsBackByteForByte) {
  const std::string file = path();
  ASSERT_TRUE(writePreferencesImage(file.c_str(), *gPreferences));
  EXPECT_EQ(fs::file_size(file), kRecordSize);
  std::vector<char> written = fileBytes(file);
  // Comparing with memory as well as by size shows that the writer adds no header and converts
  // nothing.
  ASSERT_EQ(std::memcmp(written.data(), gPreferences, kRecordSize), 0);

  // Start, exit, start again: the record read, applied and gathered is the record written.
  PreferencesRecord& r = *gPreferences;
  // Overwrites the whole record, so any byte the read fails to fill shows up as 0x5C in the
  // comparison below.
  std::memset(&r, 0x5C, kRecordSize);
  ASSERT_EQ(readPreferencesImage(file.c_str(), r), ImageReadResult::Complete);
  applyPreferences();
  // Gathers into the record just applied. Defaults must pass through the checks unchanged, or
  // merely starting and exiting would alter the file.
  gatherPreferences();
  ASSERT_TRUE(writePreferencesImage(file.c_str(), r));
  EXPECT_EQ(fileBytes(file), written);
  // One directory entry means that the write left no temporary file beside the real one.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(Preferences, ReadReplacesOnlyWhatTheFileHolds) {
  struct Case {
    const char* name;
    long fileBytes;  // -1: no file
    ImageReadResult result;
  };
  const Case kCases[] = {
      {"missing", -1, ImageReadResult::NotOpened},
      {"empty", 0, ImageReadResult::Empty},
      {"short", 1000, ImageReadResult::Short},
      {"exact", static_cast<long>(kRecordSize), ImageReadResult::Complete},
      {"long", static_cast<long>(kRecordSize) + 100, ImageReadResult::Long},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.name);
    // 0x33 stands for file content, so each byte of the record shows whether it came from the file
    // or from the defaults.
    if (c.fileBytes >= 0) writeBytes(file, std::vector<char>(static_cast<std::size_t>(c.fileBytes), 0x33));
    PreferencesRecord& r = *gPreferences;
    // Restores the defaults, since the previous case may have overwritten them.
    setDefaultPreferences(&r);
    EXPECT_EQ(readPreferencesImage(file.c_str(), r), c.result);
    // The number of leading bytes that must come from the file: 0 when missing or empty, 1000 for
    // the short file, and the record size for the long one, whose extra 100 bytes are ignored.
    const std::size_t replaced = std::min<std::size_t>(c.fileBytes < 0 ? 0 : c.fileBytes, kRecordSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    const auto* defaults = reinterpret_cast<const unsigned char*>(defaults_.get());
    for (std::size_t i = 0; i < kRecordSize; ++i)
      ASSERT_EQ(bytes[i], i < replaced ? 0x33 : defaults[i]) << "byte " << i;
  }
}

TEST_F(Preferences, EmptyFileAppliesSixteenBitCapture) {
  const std::string file = path();
  writeBytes(file, {});
  // Confirms the starting value, without which the 0 expected below would prove nothing.
  ASSERT_EQ(gCapture24Bit, 1);
  ASSERT_EQ(readPreferencesImage(file.c_str(), *gPreferences), ImageReadResult::Empty);
  // An empty file replaces no bytes, so this applies a record of defaults and still switches the
  // capture mirror from 1 to 0.
  applyPreferences();
  EXPECT_EQ(gCapture24Bit, 0);
}

// A damaged or foreign file: every byte the same, so no text ends inside its slot and every
// number is far out of range. Nothing out of range may reach a mirror.
TEST_F(Preferences, DamagedFileStartsWithSaneValues) {
  struct Case {
    unsigned char fill;
    // A position outside the screen goes to 0, while a size that is too large shrinks to the
    // screen and a negative one becomes 50. That is why the two fills give different sizes but the
    // same corner.
    WindowRect rect;  // what every rectangle becomes
  };
  const Case kCases[] = {
      {0x7F, {0, 0, kScreenWidth, kScreenHeight}},  // huge positive numbers
      {0x80, {0, 0, 50, 50}},                       // huge negative numbers
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.fill));
    std::memset(gPreferences, c.fill, kRecordSize);
    applyPreferences();
    // An invalid range index falls back to its default, 3 and 6, and is not clamped to the nearest
    // end of 0 to 7.
    EXPECT_EQ(gPlotRangeStart, 3);
    EXPECT_EQ(gPlotRangeEnd, 6);
    EXPECT_EQ(gOutputMode, 1);
    EXPECT_EQ(gInputMode, 0);
    EXPECT_EQ(gCaptureEndpointIndex, 0);
    EXPECT_EQ(gRenderEndpointIndex, 0);
    EXPECT_EQ(gMlsDataPolarity, 1);
    EXPECT_EQ(gMlsReferencePolarity, 1);
    EXPECT_EQ(gCapture24Bit, 0);
    EXPECT_EQ(gMlsOutputLevel, 10);
    // Lowering 0x7F7F7F7F by four leaves it far out of range, so the rate index also ends at its
    // default of 1.
    EXPECT_EQ(gMlsRateIndex, 1);
    EXPECT_EQ(gMlsLengthIndex, 2);
    EXPECT_EQ(gMlsWindowType, 1);
    EXPECT_EQ(gImpulseZoomIndex, 0);
    EXPECT_EQ(gComplexSmoothingLevel, 1);
    // Every flag is invalid, so the selection falls back to pen 1 alone.
    for (int pen = 0; pen < kPenCount; ++pen) EXPECT_EQ(gEditedPenFlags[pen], pen == 1 ? 1 : 0) << "pen " << pen;
    for (const PenStyle& pen : gPenTable) {
      EXPECT_TRUE(pen.red >= 0 && pen.red <= 255 && pen.blue >= 0 && pen.blue <= 255);
      EXPECT_TRUE(pen.thickness >= 1 && pen.thickness <= 4);
      EXPECT_EQ(pen.type, 1);
    }
    for (int family = 0; family < kCurveFamilyCount; ++family) EXPECT_EQ(gCurveFamilyVisible[family], 0);
    for (const WindowRect& rect : gWindowRects) {
      ASSERT_EQ(rect.x, c.rect.x);
      ASSERT_EQ(rect.y, c.rect.y);
      ASSERT_EQ(rect.width, c.rect.width);
      ASSERT_EQ(rect.height, c.rect.height);
    }
    // The slots are 11, 10 and 5 bytes wide. Without a terminator in the file, each text is cut
    // one short of its slot to make room for one.
    EXPECT_EQ(std::strlen(gMlsOutputDelayText), 10u);
    EXPECT_EQ(std::strlen(gAddDbAmountText), 9u);
    EXPECT_EQ(std::strlen(gAddDiffractionTargetText), 4u);
    // Texts used in place end inside their slots.
    EXPECT_EQ(strnlen(gPreferences->lastDriverPath, kPathSize), static_cast<std::size_t>(kPathSize - 1));
    // The paths have no mirror here and are read from the record itself, so the apply has to
    // terminate them there.
    EXPECT_EQ(strnlen(gPreferences->lastProjectPath, kPathSize), static_cast<std::size_t>(kPathSize - 1));
    for (const auto& profile : gPreferences->profilePaths) EXPECT_LT(strnlen(profile, kPathSize), kPathSize + 0u);
    EXPECT_LT(strnlen(gPreferences->mikeCalFileName, kPathSize), kPathSize + 0u);
    EXPECT_LT(strnlen(gPreferences->preampCalFileName, kPathSize), kPathSize + 0u);
    // The last column format has limits of its own, 2 to 5, whereas the one before it is tested
    // just for not being negative.
    EXPECT_TRUE(gPreferences->importColumnFormat[6] >= 2 && gPreferences->importColumnFormat[6] <= 5);
    EXPECT_GE(gPreferences->importColumnFormat[5], 0);
  }
}

// Random files: whatever the bytes, the applied mirrors lie in their documented ranges and
// every text used in place ends inside its slot.
TEST_F(Preferences, RandomFilesAlwaysApplyInRange) {
  // Holds the address of a mirror, so one table can be checked again after each apply. Both limits
  // are inclusive.
  struct Range {
    const int* global;
    int low, high;
  };
  // clang-format off
  const Range kRanges[] = {
      {&gPlotRangeStart, 0, 7},   {&gPlotRangeEnd, 0, 7},         {&gOutputMode, 0, 2},
      {&gInputMode, 0, 3},        {&gCaptureEndpointIndex, 0, 99}, {&gRenderEndpointIndex, 0, 99},
      {&gCapture24Bit, 0, 1},     {&gWasapiDebugMode, 0, 1},      {&gMlsOutputLevel, 0, 100},
      {&gMlsRateIndex, 0, 2},     {&gMlsLengthIndex, 0, 5},       {&gSplSmoothingIndex, 0, 5},
      {&gMlsWindowType, 0, 9},    {&gImpulseZoomIndex, 0, 6},     {&gComplexSmoothingLevel, 0, 8},
      {&gUseMikeCal, 0, 1},       {&gShowPhase, 0, 1},
  };
  // clang-format on
  std::mt19937 random(2024);
  // The generator has a fixed seed, so a failing trial number fails again with the same bytes on
  // the next run.
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    // Half the words small (-2..12), so fields land in range or just outside; half noise.
    for (std::size_t offset = 0; offset < kRecordSize; offset += 4) {
      // The remainder is 0 to 14 and the subtraction is unsigned: a remainder of 0 wraps around,
      // and the cast to 32 bits turns it into -2.
      const auto word = static_cast<std::int32_t>(random() % 2 ? random() % 15 - 2 : random());
      setIntAt(*gPreferences, offset, word);
    }
    applyPreferences();
    for (const Range& r : kRanges) ASSERT_TRUE(*r.global >= r.low && *r.global <= r.high) << *r.global;
    // Tested apart from the table because 0 lies between the two legal values and is not allowed.
    ASSERT_TRUE(gMlsDataPolarity == 1 || gMlsDataPolarity == -1);
    int selected = 0;
    for (int flag : gEditedPenFlags) {
      ASSERT_TRUE(flag == 0 || flag == 1);
      selected += flag;
    }
    // No selected pen is as valid as one; two or more are not.
    ASSERT_LE(selected, 1);
    for (const WindowRect& rect : gWindowRects) {
      ASSERT_TRUE(rect.x >= 0 && rect.x <= kScreenWidth && rect.width >= 0 && rect.width <= kScreenWidth);
      // The limits are inclusive, since a value equal to the screen size is accepted as it is.
      ASSERT_TRUE(rect.y >= 0 && rect.y <= kScreenHeight && rect.height >= 0 && rect.height <= kScreenHeight);
    }
    ASSERT_LT(strnlen(gPreferences->lastProjectPath, kPathSize), static_cast<std::size_t>(kPathSize));
    ASSERT_LT(strnlen(gPreferences->profilePaths[9], kPathSize), static_cast<std::size_t>(kPathSize));
    // Measured against the mirror's own array, which must hold the text and its terminator.
    ASSERT_LT(std::strlen(gTimeWindowMsText), sizeof(gTimeWindowMsText));
  }
}

TEST_F(Preferences, MlsRateIndexAboveThreeIsReducedByFourThenChecked) {
  struct Case {
    std::int32_t stored;
    int applied;
  };
  // Stored 6 exceeds 3 and becomes 2, which is valid. Stored 7 becomes 3, which is not, and falls
  // back to 1. Stored 3 is not reduced, so it falls back too, and 9 is reduced once to 5 and then
  // rejected.
  constexpr Case kCases[] = {{0, 0}, {2, 2}, {3, 1}, {4, 0}, {5, 1}, {6, 2}, {7, 1}, {9, 1}, {-1, 1}};
  for (const Case& c : kCases) {
    setDefaultPreferences(gPreferences);
    // Written by offset after the defaults are restored, so the rate index is the one field that
    // differs between cases.
    setIntAt(*gPreferences, 42620, c.stored);
    applyPreferences();
    EXPECT_EQ(gMlsRateIndex, c.applied) << "stored " << c.stored;
  }
  gMlsRateIndex = 5;  // in memory: saved as 1
  // The outgoing direction checks the value as well, so a bad number in memory is not passed on to
  // the next start.
  gatherPreferences();
  EXPECT_EQ(intAt(*gPreferences, 42620), 1);
}

TEST_F(Preferences, EditedPenFlagsMustBeOneHotOrEmpty) {
  struct Case {
    int flagA, valueA, flagB, valueB;  // two flags to set after clearing all
    int selected;                      // the pen selected after applying, -1 none
  };
  constexpr Case kCases[] = {
      {7, 1, 0, 0, 7},   // one pen
      {0, 0, 0, 0, -1},  // none: allowed (a saved pen 15..18 restarts as no pen)
      {3, 1, 9, 1, 1},   // two pens: default
      {4, 2, 0, 0, 1},   // not a flag: default
  };
  for (const Case& c : kCases) {
    // Clears only the flags that the record stores, four bytes each from offset 16; the pen table
    // behind them stays intact.
    for (int pen = 0; pen < kPersistedPenFlags; ++pen) setIntAt(*gPreferences, 16 + 4 * pen, 0);
    setIntAt(*gPreferences, 16 + 4 * c.flagA, c.valueA);
    // Cases with a single flag use this second write to put a harmless 0 into pen 0.
    setIntAt(*gPreferences, 16 + 4 * c.flagB, c.valueB);
    applyPreferences();
    // Covers all the pens, including those without a stored flag. A selected value of -1 matches
    // no pen, so all flags must then be 0.
    for (int pen = 0; pen < kPenCount; ++pen)
      EXPECT_EQ(gEditedPenFlags[pen], pen == c.selected ? 1 : 0) << "case selecting " << c.selected << " pen " << pen;
  }
}

TEST_F(Preferences, GatherClampsWindowRectanglesToTheUsableScreen) {
  // Breaks each limit once: x and y are outside the screen and go to 0, the negative width becomes
  // 50, and the height of 1007 is cut to 1000.
  gWindowRects[3] = {-5, kScreenHeight + 1, -3, kScreenHeight + 7};
  gWindowRects[4] = {kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight};  // equal values stay
  // One pixel too far is enough: x = 1901 goes to 0, while width = 1901 becomes 1900.
  gWindowRects[5] = {kScreenWidth + 1, 10, kScreenWidth + 1, 20};
  gatherPreferences();
  const WindowRect expected[3] = {
      {0, 0, 50, kScreenHeight}, {kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight}, {0, 10, kScreenWidth, 20}};
  for (int i = 0; i < 3; ++i) {
    // Rectangles start at byte 4872 and take 16 bytes each as x, y, width and height, so rectangle
    // 3 begins at 4920.
    const std::size_t at = 4872 + 16 * (3 + i);
    EXPECT_EQ(intAt(*gPreferences, at), expected[i].x) << "rectangle " << 3 + i;
    EXPECT_EQ(intAt(*gPreferences, at + 4), expected[i].y);
    EXPECT_EQ(intAt(*gPreferences, at + 8), expected[i].width);
    EXPECT_EQ(intAt(*gPreferences, at + 12), expected[i].height);
  }
  EXPECT_EQ(gWindowRects[3].width, 50);  // clamped in place
}

// Every mirrored field travels file -> global -> file: values different from the defaults are
// applied from one record and gathered into another that holds the defaults.
TEST_F(Preferences, EveryMirrorIsAppliedAndGatheredBack) {
  // clang-format off
  constexpr IntField kInts[] = {
      {0, 1},         {4, 7},         {20, 0},        {44, 1},        {76 + 18 * 20 + 8, 77},
      {76 + 5 * 20 + 12, 3},          {596, -1},      {600, -1},      {604, 2},       {608, 3},
      {612, 4},       {616, 5},       {4860, 6},      {4864, 1},      {4868, 1},      {4872 + 16 * 89 + 8, 123},
      {6392 + 4 * 0, 1},              {6392 + 4 * 11, 1},             {42612, 55},    {42620, 2},
      {42796, 1},     {42800, 0},     {42804, 0},     {42808, 5},     {42812, 4},     {42816, 9},
      {42820, 0},     {42824, 1},     {42884, 6},     {42888, 8},     {42892, 1},     {42896, 1},
  };
  constexpr TextField kTexts[] = {
      {642, 11, "1234"},     {653, 11, "340.5"},   {42702, 11, "1.5"},  {42713, 11, "650.0"},
      {42828, 11, "3.5"},    {42839, 11, "12345"}, {42850, 11, "7.25"}, {42861, 11, "0.5"},
      {42872, 11, "4.00"},   {42900, 5, "1"},      {42905, 10, "-3.50"}, {42915, 5, "2"},
      {42920, 10, "1.25"},   {42930, 5, "3"},      {42935, 5, "1"},     {42940, 5, "2"},
      {42945, 5, "3"},
  };
  // clang-format on
  PreferencesRecord& source = *gPreferences;
  // The planted values lie inside their allowed ranges; one that the apply corrected could not
  // come back equal below.
  for (const IntField& f : kInts) setIntAt(source, f.offset, f.value);
  for (const TextField& f : kTexts) setTextAt(source, f.offset, f.slot, f.text);
  applyPreferences();

  // Starts from the defaults, so a field that gatherPreferences forgets keeps its default and
  // fails the comparison.
  auto target = std::make_unique<PreferencesRecord>(*defaults_);
  // gatherPreferences writes through this pointer. The planted record stays alive in record_, so
  // the two do not share memory.
  gPreferences = target.get();
  gatherPreferences();
  for (const IntField& f : kInts) EXPECT_EQ(intAt(*target, f.offset), f.value) << "offset " << f.offset;
  for (const TextField& f : kTexts) EXPECT_EQ(textAt(*target, f.offset, f.slot), f.text) << "offset " << f.offset;
  // The family flags are stored in an order of their own: the word at 6392 belongs to family 8 and
  // the one 11 places later, at 6436, to family 3. Indexing the file by family number would mix
  // them up.
  EXPECT_EQ(gCurveFamilyVisible[8], 1);  // stored first
  EXPECT_EQ(gCurveFamilyVisible[3], 1);  // stored last
}

TEST_F(Preferences, FailedWriteLeavesThePreviousFileAndNoTemporary) {
  const std::string file = path();
  ASSERT_TRUE(writePreferencesImage(file.c_str(), *gPreferences));
  const std::vector<char> before = fileBytes(file);
  // Makes the new record differ from the saved one, so a file that was replaced after all would
  // not match the earlier bytes.
  gPreferences->autostart = 1;

  // A disk that fills up after 10,000 bytes.
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  rlimit small = original;
  // Lowers just the soft limit, which can be raised again up to the untouched hard limit. 10000
  // bytes is less than the record, so the write fails partway through.
  small.rlim_cur = 10000;
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignoring it
  // turns the event into an ordinary write error.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = writePreferencesImage(file.c_str(), *gPreferences);
  // Limit and handler are restored before any expectation is checked, so a failure here cannot
  // leave later tests or their output under the limit.
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  // The earlier file survives byte for byte, so a failed save costs the new settings but not the
  // old ones.
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);

  const std::string missingDirectory = (directory_ / "no_such_folder" / kPreferencesFileName).string();
  // Here the failure comes at the start, because no file can be created in a folder that does not
  // exist.
  EXPECT_FALSE(writePreferencesImage(missingDirectory.c_str(), *gPreferences));
}

TEST(ClampWindowRect, AnUnknownScreenOnlyFixesNegativeValues) {
  WindowRect rect{-1, 5000, -2, 9000};
  // A screen size of 0 by 0 switches off the upper limits; otherwise 5000 and 9000 would be cut
  // down to nothing. The rules for negative values still hold: a position becomes 0 and a size 50.
  clampWindowRect(rect, 0, 0);
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 5000);
  EXPECT_EQ(rect.width, 50);
  EXPECT_EQ(rect.height, 9000);
}
