// The first run as a person makes it from a terminal: the program starts in an empty folder, says
// on standard error what nobody can answer (the missing preferences), reaches its message loop,
// ends with exit status 0 on Ctrl-C, and its next start finds the preferences it wrote.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using namespace programprocess;

// Waits until `errors` holds `line` (true) or 60 s have passed.
bool waitFor(const fs::path& errors, const std::string& line) {
  for (int i = 0; i < 600; ++i) {
    if (text(errors).find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orvanta-first-run-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(FirstRun, StartsSaysWhatItCannotAskEndsOnCtrlCAndKeepsItsPreferences) {
  const fs::path errors = folder / "first.txt";
  const pid_t first = startProgram(folder, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  const std::string said = text(errors);
  EXPECT_NE(said.find("orvanta: message box \"OV Message\": Unable To OPEN Preferences File [OK]"), std::string::npos)
      << said;
  EXPECT_NE(said.find("no preferences in"), std::string::npos) << said;
  EXPECT_EQ(endWith(first, SIGINT), 0) << text(errors);
  EXPECT_NE(text(errors).find("DO YOU WISH TO EXIT ? [Yes]"), std::string::npos) << text(errors);
  ASSERT_TRUE(fs::exists(folder / "OV_Preferences.pre"));
  EXPECT_EQ(fs::file_size(folder / "OV_Preferences.pre"), 63432u);

  // The next start reads them and asks nothing; SIGTERM ends it the same way.
  const fs::path again = folder / "second.txt";
  const pid_t second = startProgram(folder, again);
  ASSERT_TRUE(waitFor(again, "running in")) << text(again);
  EXPECT_NE(text(again).find("preferences read from"), std::string::npos) << text(again);
  EXPECT_EQ(text(again).find("Unable To OPEN"), std::string::npos) << text(again);
  EXPECT_EQ(endWith(second, SIGTERM), 0) << text(again);
}

TEST_F(FirstRun, QuietSaysOnlyTheBoxesAndVersionPrintsTheRelease) {
  const fs::path errors = folder / "quiet.txt";
  const pid_t pid = startProgram(folder, errors, "--quiet");
  ASSERT_TRUE(waitFor(errors, "Unable To OPEN Preferences File")) << text(errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(endWith(pid, SIGINT), 0);
  EXPECT_EQ(text(errors).find("running in"), std::string::npos) << text(errors);

  const fs::path out = folder / "version.txt";
  const fs::path program = besideTests("orvanta");
  ASSERT_EQ(std::system((program.string() + " --version > " + out.string()).c_str()), 0);
  EXPECT_EQ(text(out), "Orvanta V10.0 - DIGITAL - 8P\n");
}

}  // namespace
