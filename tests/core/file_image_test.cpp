// Whole-file saves: a save killed part-way leaves the old file whole and, by the next save or
// start, nothing else; the clean-up touches only the program's own save temporaries.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/file_image.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes the process `pid` has written so far (its wchar in /proc).
long long bytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// The id of a process that has ended.
pid_t endedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class FileImage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanta-file-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    file_ = folder_ / "two-way.hif";
    writeFile(file_, "the saved project");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path file_;
};

}  // namespace

// A child process saving 128 MB is killed once 16 MB are written: the old file is whole and no
// other file is left, at once (the bytes went to an unnamed file) and after the next save.
TEST_F(FileImage, SaveKilledMidWriteLeavesTheOldFileAndNothingElse) {
  const pid_t saver = fork();
  if (saver == 0) {
    std::vector<std::byte> image(128u << 20, std::byte{0x5A});
    (void)writeFileImageAtomically(file_.c_str(), image);
    _exit(0);
  }
  ASSERT_GT(saver, 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (bytesWrittenBy(saver) < (16 << 20) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(saver, SIGKILL);
  int status = 0;
  waitpid(saver, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it could be killed";

  EXPECT_EQ(bytesOf(file_), "the saved project");
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"two-way.hif"});
  const std::string next = "the next save";
  ASSERT_TRUE(writeFileImageAtomically(file_.c_str(), std::as_bytes(std::span(next))));
  EXPECT_EQ(bytesOf(file_), next);
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"two-way.hif"});
}

// A writer that must write by name (a named save temporary) crashes part-way: the next save beside
// it, or the start's clean-up of the folder, removes what it left; nothing else is touched.
TEST_F(FileImage, StaleSaveTemporariesAreRemovedByTheNextSaveOrStartAndOnlyThey) {
  const auto crashedSave = [](const fs::path& target) {
    const pid_t saver = fork();
    if (saver == 0) {
      std::string temporary;
      const int fd = createSaveTemporary(target.c_str(), temporary);
      if (fd >= 0 && write(fd, "half a fi", 9) == 9) raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    waitpid(saver, &status, 0);
    return WIFSIGNALED(status);
  };
  const std::string dead = std::to_string(endedProcess());
  const std::string live = std::to_string(getppid());
  const std::vector<std::string> others = {
      "two-way.hif.Ab3dE9",                        // another program's name, or an old save's
      "two-way.hif.orvanta-save-" + live + "-Ab3dE9",  // a save still under way in a running program
      "two-way.hif.orvanta-save-" + dead + "-Ab3dE",   // not quite the pattern
      "two-way.hif.orvanta-save-x" + dead + "-Ab3dE9",
      "notes.orvanta-save-" + dead + "-Ab3dE9.txt",
  };
  for (const std::string& name : others) writeFile(folder_ / name, "someone's");
  fs::create_directory(folder_ / ("folder.orvanta-save-" + dead + "-Ab3dE9"));
  fs::create_symlink(file_, folder_ / ("link.orvanta-save-" + dead + "-Ab3dE9"));
  const std::vector<std::string> kept = namesIn(folder_);

  ASSERT_TRUE(crashedSave(file_));
  EXPECT_EQ(namesIn(folder_).size(), kept.size() + 1);
  // The next save of another file in the folder removes it, and is killed in turn.
  ASSERT_TRUE(crashedSave(folder_ / "other.wfr"));
  EXPECT_EQ(namesIn(folder_).size(), kept.size() + 1);
  const std::string next = "the next save";
  ASSERT_TRUE(writeFileImageAtomically(file_.c_str(), std::as_bytes(std::span(next))));
  EXPECT_EQ(namesIn(folder_), kept);
  for (const std::string& name : others) EXPECT_EQ(bytesOf(folder_ / name), "someone's") << name;

  ASSERT_TRUE(crashedSave(folder_ / "OV_Preferences.pre"));
  EXPECT_EQ(namesIn(folder_).size(), kept.size() + 1);
  removeStaleSaveTemporariesBeside((folder_ / "OV_Preferences.pre").c_str());
  EXPECT_EQ(namesIn(folder_), kept);
  EXPECT_EQ(bytesOf(file_), next);
}
