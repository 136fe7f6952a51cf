// "OV_Preferences.pre" in the start directory: the start-up read and the exit write with their
// messages to the user, and the start-directory path helpers they rely on.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "core/shared.h"
#include "platform/run_mode.h"
#include "platform/ui_automation.h"
#include "testkit/testkit.h"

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

  fs::path file() const { return directory_ / "OV_Preferences.pre"; }

  fs::path directory_;
  std::unique_ptr<PreferencesRecord> record_;
  std::vector<platform::MessageBoxRequest> boxes_;
};

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes no record would hold, of the given length.
std::string noise(std::size_t length) {
  std::string bytes(length, '\0');
  unsigned state = 12345;
  for (char& b : bytes) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  return bytes;
}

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

TEST_F(PreferencesFile, FailedSaveIsReportedToTheOwnerWithThePathAndWhy) {
  ASSERT_TRUE(setBasePath((directory_ / "removed").c_str()));
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(savePreferencesFile(owner), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unable To SAVE Preferences File\n\n" + (directory_ / "removed" / "OV_Preferences.pre").string() +
                                ": No such file or directory");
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

// A file that cannot be the record is named with its fault, kept aside byte for byte, and the
// defaults are applied; the exit then writes a fresh file and leaves the kept one alone.
TEST_F(PreferencesFile, DamagedFileIsReportedKeptAsideAndNeverWrittenOver) {
  struct Case {
    const char* name;
    std::size_t bytes;
    const char* damage;
  };
  const Case kCases[] = {
      {"empty", 0, "0 bytes, 63,432 expected"},
      {"half", 31716, "31,716 bytes, 63,432 expected"},
      {"1,000 bytes over", 64432, "64,432 bytes, 63,432 expected"},
  };
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = noise(c.bytes);
    writeFile(file(), damaged);
    setDefaultPreferences(gPreferences);
    gCapture24Bit = 1;
    gPreferences->capture24Bit = 0;
    boxes_.clear();
    EXPECT_EQ(loadPreferencesFile(), -1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, std::string("preferences file damaged: ") + c.damage +
                                  "; starting with defaults; the damaged file is kept as OV_Preferences.pre.damaged");
    EXPECT_EQ(boxes_[0].caption, "OV Message");
    EXPECT_EQ(boxes_[0].owner, nullptr);
    EXPECT_EQ(gCapture24Bit, 0);  // the defaults were applied, not the file
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(bytesOf(directory_ / "OV_Preferences.pre.damaged"), damaged);

    ASSERT_EQ(savePreferencesFile(owner), 1);
    EXPECT_EQ(fs::file_size(file()), sizeof(PreferencesRecord));
    EXPECT_EQ(bytesOf(directory_ / "OV_Preferences.pre.damaged"), damaged);
    fs::remove(directory_ / "OV_Preferences.pre.damaged");
  }
  gCapture24Bit = 1;
}

// A file kept from an earlier start already under the first name: the new damaged file gets a
// name of its own, and the kept one stays as it was.
TEST_F(PreferencesFile, DamageKeptEarlierIsNotReplaced) {
  writeFile(directory_ / "OV_Preferences.pre.damaged", "kept from before");
  writeFile(file(), noise(100));
  EXPECT_EQ(loadPreferencesFile(), -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "preferences file damaged: 100 bytes, 63,432 expected; starting with defaults; the damaged file is kept as "
            "OV_Preferences.pre.damaged-2");
  EXPECT_EQ(bytesOf(directory_ / "OV_Preferences.pre.damaged"), "kept from before");
  EXPECT_EQ(bytesOf(directory_ / "OV_Preferences.pre.damaged-2"), noise(100));
  ASSERT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 1);
  EXPECT_TRUE(fs::is_regular_file(file()));
}

// A folder at the preferences name, or a link there to a folder elsewhere, holding the person's
// files: it is no file of the program's, so it is refused as a named pipe is, with its reason;
// nothing is moved, renamed or written, and the exit leaves the folder, the link and every file
// in it as they were, and says why.
TEST_F(PreferencesFile, AFolderAtTheNameOrBehindALinkIsSaidAndKeptAsItIs) {
  const fs::path elsewhere = directory_ / "elsewhere";
  struct Case {
    const char* name;
    fs::path folder;  // the folder the name leads to
    bool linked;
  };
  for (const Case& c : {Case{"a folder at the name", file(), false}, Case{"a link to a folder", elsewhere, true}}) {
    SCOPED_TRACE(c.name);
    fs::create_directory(c.folder);
    writeFile(c.folder / "note.txt", "the person's");
    fs::create_directory(c.folder / "inner");
    writeFile(c.folder / "inner" / "OV_Preferences.pre", noise(100));
    if (c.linked) fs::create_symlink("elsewhere", file());
    struct stat before{};
    ASSERT_EQ(stat(c.folder.c_str(), &before), 0);
    const auto entries = [&] {
      std::vector<std::string> names;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory_))
        names.push_back(fs::relative(entry.path(), directory_).string() +
                        (entry.is_symlink() ? " -> " + fs::read_symlink(entry.path()).string()
                         : entry.is_regular_file() ? " = " + bytesOf(entry.path())
                                                   : "/"));
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> kept = entries();
    boxes_.clear();
    setDefaultPreferences(gPreferences);
    gCapture24Bit = 1;
    gPreferences->capture24Bit = 0;

    EXPECT_EQ(loadPreferencesFile(), -2);
    EXPECT_EQ(gCapture24Bit, 1) << "nothing is applied, as for a file that cannot be read";
    std::string said;
    {
      testkit::ReportCapture capture;
      EXPECT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 0);
      said = capture.text();
    }

    const std::string path = file().string();
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, "Unable To OPEN Preferences File\n\n" + path +
                                  ": Is a directory\n\nStarting with defaults; the file is kept as it is and not "
                                  "written over at exit.");
    EXPECT_EQ(boxes_[0].owner, nullptr);
    EXPECT_EQ(boxes_[1].text, "Unable To SAVE Preferences File\n\nThe preferences were not saved: " + path +
                                  " could not be read at start (Is a directory), so it is kept as it is.");
    EXPECT_EQ(said, "orvanta: preferences not saved: " + path +
                        " could not be read at start (Is a directory); it is kept as it is\n");
    EXPECT_EQ(entries(), kept);
    struct stat after{};
    ASSERT_EQ(stat(c.folder.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "something was made or removed in the folder";
    if (c.linked) fs::remove(file());
    fs::remove_all(c.folder);
  }
  gCapture24Bit = 1;
}

// When no name is free to keep it under, the damaged file stays in place and the exit leaves it.
TEST_F(PreferencesFile, DamagedFileThatCannotBeMovedIsNotWrittenOver) {
  writeFile(directory_ / "OV_Preferences.pre.damaged", "1");
  for (int n = 2; n <= 99; ++n) writeFile(directory_ / ("OV_Preferences.pre.damaged-" + std::to_string(n)), "n");
  const std::string damaged = noise(100);
  writeFile(file(), damaged);
  EXPECT_EQ(loadPreferencesFile(), -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "preferences file damaged: 100 bytes, 63,432 expected; starting with defaults; the damaged file is left as "
            "it is and not written over at exit");
  EXPECT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 0);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(bytesOf(file()), damaged);

  // A later start that finds a good file writes it again.
  fs::remove(file());
  EXPECT_EQ(loadPreferencesFile(), 0);
  EXPECT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 1);
}

// A preferences file that is there but may not be read (mode 000, read by a user who is not root)
// is named with its reason at start, the defaults stay, and the exit writes nothing over it but
// says so, on standard error and in its box. Once readable again, it is read and saved as before.
TEST_F(PreferencesFile, UnreadableFileIsSaidAndNotWrittenOverAtExit) {
  gPreferences->outputMode = kOutputs8PlusSpdif;
  ASSERT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 1);
  const std::string saved = bytesOf(file());
  setDefaultPreferences(gPreferences);
  ASSERT_EQ(chmod(file().c_str(), 0), 0);
  constexpr uid_t kUser = 4245;  // root passes every permission check: the start runs as another user
  if (geteuid() == 0) {
    ASSERT_EQ(chown(directory_.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(file().c_str(), kUser, kUser), 0);
  }

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0)) _exit(1);
    gOutputMode = kOutputs16;
    std::string report = "load " + std::to_string(loadPreferencesFile());
    report += " output mode " + std::to_string(gOutputMode);
    platform::setReportLevel(platform::ReportLevel::Normal);
    testing::internal::CaptureStderr();
    report += " save " + std::to_string(savePreferencesFile(reinterpret_cast<HWND>(0x1234)));
    report += "\n" + testing::internal::GetCapturedStderr();
    for (const platform::MessageBoxRequest& box : boxes_)
      report +=
          box.caption + " (" + std::to_string(reinterpret_cast<std::uintptr_t>(box.owner)) + "): " + box.text + "|";
    const bool sent = write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string report;
  char chunk[512];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;

  const std::string path = file().string();
  EXPECT_EQ(report, "load -2 output mode " + std::to_string(kOutputs16) + " save 0\n" +
                        "orvanta: preferences not saved: " + path +
                        " could not be read at start (Permission denied); it is kept as it is\n"
                        "OV Message (0): Unable To OPEN Preferences File\n\n" + path +
                        ": Permission denied\n\nStarting with defaults; the file is kept as it is and not written "
                        "over at exit.|"
                        "OV Message (4660): Unable To SAVE Preferences File\n\nThe preferences were not saved: " +
                        path + " could not be read at start (Permission denied), so it is kept as it is.|");
  struct stat kept{};
  ASSERT_EQ(stat(file().c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0u);
  ASSERT_EQ(chmod(file().c_str(), 0600), 0);
  EXPECT_EQ(bytesOf(file()), saved);

  // The next start that can read it applies it, and its exit saves again.
  EXPECT_EQ(loadPreferencesFile(), 1);
  EXPECT_EQ(gOutputMode, kOutputs8PlusSpdif);
  EXPECT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 1);
  gOutputMode = kOutputs16;
}

// Behind a link, the damaged file the link names is moved aside in its own folder; the link stays
// and the exit writes a fresh file where it points.
TEST_F(PreferencesFile, DamagedFileBehindALinkIsMovedAsideWhereItIs) {
  fs::create_directory(directory_ / "kept");
  const fs::path real = directory_ / "kept" / "mine.pre";
  writeFile(real, noise(100));
  fs::create_symlink("kept/mine.pre", file());
  EXPECT_EQ(loadPreferencesFile(), -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "preferences file damaged: 100 bytes, 63,432 expected; starting with defaults; the damaged file is kept as "
            "mine.pre.damaged");
  EXPECT_EQ(bytesOf(directory_ / "kept" / "mine.pre.damaged"), noise(100));
  ASSERT_EQ(savePreferencesFile(reinterpret_cast<HWND>(0x1234)), 1);
  EXPECT_EQ(fs::read_symlink(file()), "kept/mine.pre");
  EXPECT_EQ(fs::file_size(real), sizeof(PreferencesRecord));
}
