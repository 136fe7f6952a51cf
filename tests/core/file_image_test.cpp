// Whole-file saves: a save killed part-way leaves the old file whole and, by the next save or
// start, nothing else; the clean-up touches only the program's own save temporaries.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The two ways a writer saves: the whole image at once, or by name through a save temporary.
enum class Writer { Whole, ByName };

bool saveWith(Writer writer, const fs::path& path, const std::string& bytes) {
  if (writer == Writer::Whole) return writeFileImageAtomically(path.c_str(), std::as_bytes(std::span(bytes)));
  std::string temporary;
  const int fd = createSaveTemporary(path.c_str(), temporary);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    return false;
  }
  return finishSaveTemporary(temporary);
}

const char* nameOf(Writer writer) { return writer == Writer::Whole ? "whole image" : "by name"; }

mode_t modeOf(const fs::path& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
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

// A save through a symbolic link replaces the file the link names, beside it, and leaves the link
// as it was; a link that names no file yet gets the file where it points. A loop of links is
// refused and changes nothing.
TEST_F(FileImage, SaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  const fs::path sources = folder_ / "fsrc";
  const fs::path run = folder_ / "run";
  fs::create_directories(sources);
  fs::create_directories(run);
  for (Writer writer : {Writer::Whole, Writer::ByName}) {
    SCOPED_TRACE(nameOf(writer));
    writeFile(sources / "real.hif", "the old project");
    fs::create_symlink("../fsrc/real.hif", run / "link.hif");         // relative, into another folder
    fs::create_symlink((run / "link.hif").string(), run / "chain.hif");  // absolute, to that link
    fs::create_symlink("../fsrc/new.hif", run / "dangling.hif");

    ASSERT_TRUE(saveWith(writer, run / "link.hif", "saved through the link"));
    EXPECT_EQ(bytesOf(sources / "real.hif"), "saved through the link");
    ASSERT_TRUE(saveWith(writer, run / "chain.hif", "saved through two links"));
    EXPECT_EQ(bytesOf(sources / "real.hif"), "saved through two links");
    ASSERT_TRUE(saveWith(writer, run / "dangling.hif", "a new file"));
    EXPECT_EQ(bytesOf(sources / "new.hif"), "a new file");

    EXPECT_EQ(fs::read_symlink(run / "link.hif"), "../fsrc/real.hif");
    EXPECT_EQ(fs::read_symlink(run / "chain.hif"), run / "link.hif");
    EXPECT_EQ(fs::read_symlink(run / "dangling.hif"), "../fsrc/new.hif");
    EXPECT_EQ(namesIn(sources), (std::vector<std::string>{"new.hif", "real.hif"}));
    EXPECT_EQ(namesIn(run), (std::vector<std::string>{"chain.hif", "dangling.hif", "link.hif"}));

    fs::create_symlink("loop-b", run / "loop-a");
    fs::create_symlink("loop-a", run / "loop-b");
    EXPECT_FALSE(saveWith(writer, run / "loop-a", "nowhere"));
    EXPECT_TRUE(fs::is_symlink(run / "loop-a"));
    EXPECT_EQ(namesIn(run).size(), 5u);
    fs::remove_all(sources);
    fs::remove_all(run);
    fs::create_directories(sources);
    fs::create_directories(run);
  }
}

// The program names its files in its 8-bit code page; on disk they are UTF-8. A save through a
// link of such a name follows the UTF-8 link to its UTF-8 target, and the name it reports and the
// temporary it hands out are again in the program's form.
TEST_F(FileImage, SaveThroughALinkWithANameBeyondAsciiFindsTheFilesOnDisk) {
  const fs::path sources = folder_ / "fsrc" / "Ordner \u00c4";  // UTF-8 on disk
  const fs::path run = folder_ / "run";
  fs::create_directories(sources);
  fs::create_directories(run);
  fs::create_symlink("../fsrc/Ordner \u00c4/real.hif", run / "K\u00fcche.hif");
  const std::string held = (run / "K").string() + "\xfc" + "che.hif";  // the program's form
  for (Writer writer : {Writer::Whole, Writer::ByName}) {
    SCOPED_TRACE(nameOf(writer));
    writeFile(sources / "real.hif", "the old project");
    ASSERT_TRUE(saveWith(writer, held, std::string("saved by ") + nameOf(writer)));
    EXPECT_EQ(bytesOf(sources / "real.hif"), std::string("saved by ") + nameOf(writer));
    EXPECT_TRUE(fs::is_symlink(run / "K\u00fcche.hif"));
    EXPECT_EQ(namesIn(run), (std::vector<std::string>{"K\u00fcche.hif"}));
    EXPECT_EQ(namesIn(sources), (std::vector<std::string>{"real.hif"}));
  }
  EXPECT_EQ(saveTargetOf(held.c_str()), run.string() + "/../fsrc/Ordner \xc4/real.hif");
}

// A replaced file keeps its mode, a private one too; a new file gets 0666 less the umask, as a
// plain create would make it.
TEST_F(FileImage, ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask) {
  const mode_t umaskBefore = umask(022);
  for (Writer writer : {Writer::Whole, Writer::ByName}) {
    SCOPED_TRACE(nameOf(writer));
    for (mode_t mode : {0600, 0640, 0604, 0444, 0755}) {
      SCOPED_TRACE(mode);
      writeFile(file_, "the old project");
      ASSERT_EQ(chmod(file_.c_str(), mode), 0);
      ASSERT_TRUE(saveWith(writer, file_, "the new project"));
      EXPECT_EQ(bytesOf(file_), "the new project");
      EXPECT_EQ(modeOf(file_), mode);
      fs::remove(file_);
    }
    for (mode_t mask : {022, 077, 002, 0}) {
      SCOPED_TRACE(mask);
      umask(mask);
      ASSERT_TRUE(saveWith(writer, file_, "a new project"));
      EXPECT_EQ(modeOf(file_), 0666 & ~mask);
      fs::remove(file_);
      umask(022);
    }
  }
  umask(umaskBefore);
}

// The owner and group of a replaced file stay where the process may set them (as root here); a
// user who may not give the file its group leaves that group no more access than everybody.
TEST_F(FileImage, ReplacedFileKeepsItsOwnerAndGroupAsFarAsAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  constexpr uid_t kOwner = 4242;
  constexpr gid_t kGroup = 4243;
  constexpr uid_t kUser = 4244;  // a user in none of the file's groups
  for (Writer writer : {Writer::Whole, Writer::ByName}) {
    SCOPED_TRACE(nameOf(writer));
    writeFile(file_, "the old project");
    ASSERT_EQ(chown(file_.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    ASSERT_TRUE(saveWith(writer, file_, "saved by root"));
    struct stat status{};
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOwner);
    EXPECT_EQ(status.st_gid, kGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    ASSERT_EQ(chown(folder_.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(file_.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0664), 0);
    const pid_t child = fork();
    if (child == 0) {
      const bool saved = setgroups(0, nullptr) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0 &&
                         saveWith(writer, file_, "saved by its owner");
      _exit(saved ? 0 : 1);
    }
    int exit = -1;
    waitpid(child, &exit, 0);
    ASSERT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    EXPECT_EQ(bytesOf(file_), "saved by its owner");
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kUser);
    EXPECT_EQ(status.st_gid, kUser);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ASSERT_EQ(chown(folder_.c_str(), 0, 0), 0);
  }
}

// A file that opens but cannot be read (a folder opens for reading on Linux) is told from a short
// one, with its reason.
TEST_F(FileImage, ReadThatFailsIsToldFromAShortFile) {
  std::string image(4, '\0');
  errno = 0;
  EXPECT_EQ(readFileImagePrefix(folder_.c_str(), std::as_writable_bytes(std::span(image))), ImageReadResult::Failed);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(readFileImagePrefix(file_.c_str(), std::as_writable_bytes(std::span(image))), ImageReadResult::Long);
}
