// "OV_Preferences.pre" in the start directory: the start-up read and the exit write with their
// messages to the user, and the start-directory path helpers they rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "core/shared.h"
#include "platform/ui_automation.h"

namespace fs = std::filesystem;

namespace {

class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/app_preferences_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ASSERT_TRUE(setBasePath(directory_.c_str()));
    record_ = std::make_unique<PreferencesRecord>();
    gPreferences = record_.get();
    setDefaultPreferences(gPreferences);
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& request) {
      boxes_.push_back(request);
      return IDOK;
    });
  }
  void TearDown() override {
    platform::setMessageBoxAnswerer(nullptr);
    gPreferences = nullptr;
    fs::remove_all(directory_);
  }

  fs::path directory_;
  std::unique_ptr<PreferencesRecord> record_;
  std::vector<platform::MessageBoxRequest> boxes_;
};

}  // namespace

TEST_F(PreferencesFile, MissingFileIsReportedWithoutOwnerAndKeepsTheDefaults) {
  gOutputMode = 2;
  EXPECT_EQ(loadPreferencesFile(), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unable To OPEN Preferences File");
  EXPECT_EQ(boxes_[0].caption, "OV Message");
  EXPECT_EQ(boxes_[0].owner, nullptr);
  EXPECT_EQ(boxes_[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(gOutputMode, 2);  // not applied
  gOutputMode = kOutputs16;
}

TEST_F(PreferencesFile, SavedFileIsLoadedAndAppliedWithoutMessage) {
  gPreferences->outputMode = kOutputs8PlusSpdif;
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  ASSERT_EQ(savePreferencesFile(owner), 1);
  EXPECT_EQ(fs::file_size(directory_ / "OV_Preferences.pre"), sizeof(PreferencesRecord));
  setDefaultPreferences(gPreferences);
  EXPECT_EQ(loadPreferencesFile(), 1);
  EXPECT_EQ(gOutputMode, kOutputs8PlusSpdif);
  EXPECT_TRUE(boxes_.empty());
  gOutputMode = kOutputs16;
}

TEST_F(PreferencesFile, FailedSaveIsReportedToTheOwner) {
  ASSERT_TRUE(setBasePath((directory_ / "removed").c_str()));
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(savePreferencesFile(owner), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unable To SAVE Preferences File");
  EXPECT_EQ(boxes_[0].caption, "OV Message");
  EXPECT_EQ(boxes_[0].owner, owner);
}

TEST(Paths, FileNamePartAcceptsBothSeparators) {
  struct Case {
    const char* path;
    const char* name;
  };
  // clang-format off
  constexpr Case kCases[] = {
      {"C:\\Projects\\Living Room.HIF", "Living Room.HIF"}, {"/home/me/projects/den.hif", "den.hif"},
      {"mixed/dir\\file.wfr", "file.wfr"},                  {"plain.hif", "plain.hif"},
      {"ends/with/", ""},                                   {"", ""},
  };
  // clang-format on
  for (const Case& c : kCases) EXPECT_STREQ(fileNamePart(c.path), c.name) << c.path;
}

TEST(Paths, FullPathIsBuiltOnlyWhenItFits) {
  ASSERT_TRUE(setBasePath("/tmp/start"));
  EXPECT_STREQ(gBasePath, "/tmp/start/");
  ASSERT_TRUE(buildFullPath("OV_Preferences.pre"));
  EXPECT_STREQ(gFullPath, "/tmp/start/OV_Preferences.pre");

  const std::string longName(kPathSize, 'a');
  EXPECT_FALSE(buildFullPath(longName.c_str()));
  EXPECT_STREQ(gFullPath, "");
  EXPECT_FALSE(setBasePath(longName.c_str()));
  EXPECT_STREQ(gBasePath, "./");

  char small[8];
  EXPECT_FALSE(copyBounded(small, sizeof(small), "0123456789"));
  EXPECT_STREQ(small, "0123456");
  EXPECT_TRUE(copyBounded(small, sizeof(small), "short"));
  EXPECT_STREQ(small, "short");
}
