// The first run as a person makes it from a terminal: the program starts in an empty folder, says
// on standard error what nobody can answer (the missing preferences), reaches its message loop,
// ends with exit status 0 on Ctrl-C, and its next start finds the preferences it wrote.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
  EXPECT_EQ(said.find("audio backend"), std::string::npos) << "a --verbose line by default\n" << said;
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

// A start directory as faults leave it: half a preferences file (a disk that filled up under
// another program) and a save temporary of a run that was killed while it saved. The person is
// told, the half file survives the start and the exit byte for byte, and the temporary is gone.
TEST_F(FirstRun, KeepsADamagedPreferencesFileAndRemovesWhatAKilledSaveLeft) {
  std::string half(31716, '\0');
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(folder / "OV_Preferences.pre", std::ios::binary) << half;
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string stale = "two-way.hif.orvanta-save-" + std::to_string(ended) + "-q7Zx0a";
  std::ofstream(folder / stale) << "part of a project";
  std::ofstream(folder / "two-way.hif.q7Zx0a") << "not the program's";

  const fs::path errors = folder / "damaged.txt";
  const pid_t pid = startProgram(folder, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  EXPECT_NE(text(errors).find("orvanta: message box \"OV Message\": preferences file damaged: 31,716 bytes, 63,432 "
                              "expected; starting with defaults; the damaged file is kept as "
                              "OV_Preferences.pre.damaged [OK]"),
            std::string::npos)
      << text(errors);
  EXPECT_FALSE(fs::exists(folder / stale));
  EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
  EXPECT_EQ(text(folder / "OV_Preferences.pre.damaged"), half);
  EXPECT_EQ(fs::file_size(folder / "OV_Preferences.pre"), 63432u);
  EXPECT_EQ(text(folder / "two-way.hif.q7Zx0a"), "not the program's");
}

// Preferences kept elsewhere behind a link, in a private file: the exit saves them through the
// link into that file, which stays private, and the link stays.
TEST_F(FirstRun, PreferencesBehindALinkAreSavedIntoTheFileItNames) {
  const fs::path start = folder / "start";
  fs::create_directories(start);
  fs::create_directories(folder / "kept");
  fs::create_symlink("../kept/mine.pre", start / "OV_Preferences.pre");
  const fs::path errors = folder / "link.txt";
  const pid_t first = startProgram(start, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  EXPECT_EQ(endWith(first, SIGINT), 0) << text(errors);
  ASSERT_EQ(fs::file_size(folder / "kept" / "mine.pre"), 63432u) << "a link that names no file: made where it points";
  fs::permissions(folder / "kept" / "mine.pre", fs::perms::owner_read | fs::perms::owner_write);

  const pid_t second = startProgram(start, errors);
  ASSERT_TRUE(waitFor(errors, "preferences read from")) << text(errors);
  EXPECT_EQ(endWith(second, SIGTERM), 0) << text(errors);
  EXPECT_EQ(fs::read_symlink(start / "OV_Preferences.pre"), "../kept/mine.pre");
  EXPECT_EQ(fs::status(folder / "kept" / "mine.pre").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(folder / "kept" / "mine.pre"), 63432u);
}

// A preferences file and an audio settings file that are there but cannot be read (here links that
// go round in a loop, which root cannot read either): each is said with its reason at start, the
// preferences are not written over at exit, and the exit says why.
TEST_F(FirstRun, UnreadablePreferencesAndAudioSettingsAreSaidAndKept) {
  fs::create_symlink("loop.pre", folder / "OV_Preferences.pre");
  fs::create_symlink("OV_Preferences.pre", folder / "loop.pre");
  fs::create_symlink("loop.conf", folder / "orvanta-audio.conf");
  fs::create_symlink("orvanta-audio.conf", folder / "loop.conf");
  const fs::path errors = folder / "unreadable.txt";
  const pid_t pid = startProgram(folder, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  const std::string reason = "Too many levels of symbolic links";
  const std::string path = (folder / "OV_Preferences.pre").string();
  std::string said = text(errors);
  EXPECT_NE(said.find("orvanta: message box \"OV Message\": Unable To OPEN Preferences File  " + path + ": " + reason +
                      "  Starting with defaults; the file is kept as it is and not written over at exit. [OK]"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("could not be read: defaults, not saved at exit"), std::string::npos) << said;
  EXPECT_EQ(said.find("no preferences in"), std::string::npos) << said;
  EXPECT_NE(said.find("audio settings: cannot open orvanta-audio.conf: " + reason + "\n"), std::string::npos) << said;
  EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
  said = text(errors);
  EXPECT_NE(said.find("orvanta: preferences not saved: " + path + " could not be read at start (" + reason +
                      "); it is kept as it is\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("Unable To SAVE Preferences File  The preferences were not saved: " + path +
                      " could not be read at start (" + reason + "), so it is kept as it is. [OK]"),
            std::string::npos)
      << said;
  EXPECT_EQ(fs::read_symlink(folder / "OV_Preferences.pre"), "loop.pre");
  EXPECT_EQ(fs::read_symlink(folder / "loop.pre"), "OV_Preferences.pre");
}

// A preferences file that is a named pipe: the start does not wait on it (it would wait until
// something wrote to the pipe, and Ctrl-C could not end it) but says why it cannot be read, and
// the exit leaves the pipe as it is. If the start waits, the test writes nothing to the pipe and
// fails once "running in" has not come within 60 s; the program is then killed.
TEST_F(FirstRun, APreferencesFileThatIsANamedPipeIsSaidAndKept) {
  const fs::path pipe = folder / "OV_Preferences.pre";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const fs::path errors = folder / "pipe.txt";
  const pid_t pid = startProgram(folder, errors);
  const bool running = waitFor(errors, "running in");
  const int status = endWith(pid, SIGINT);
  ASSERT_TRUE(running) << text(errors);
  EXPECT_EQ(status, 0) << text(errors);
  const std::string said = text(errors);
  EXPECT_NE(said.find("orvanta: message box \"OV Message\": Unable To OPEN Preferences File  " + pipe.string() +
                      ": Operation not supported  Starting with defaults; the file is kept as it is and not "
                      "written over at exit. [OK]"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("orvanta: preferences not saved: " + pipe.string() + " could not be read at start"),
            std::string::npos)
      << said;
  struct stat after{};
  EXPECT_TRUE(stat(pipe.c_str(), &after) == 0 && S_ISFIFO(after.st_mode)) << "the pipe is kept";
}

// Everything under `root` as a list of lines, each a path with what it is (a folder, a link and
// where it points, a file and its bytes) and the folder's or file's inode and modification time:
// two lists are equal only when nothing under `root` was made, removed, renamed or written.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> lines;
  const auto line = [&root](const fs::path& path) {
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0) return path.string() + " gone";
    std::string kind = S_ISLNK(status.st_mode)  ? " -> " + fs::read_symlink(path).string()
                       : S_ISDIR(status.st_mode) ? std::string("/")
                                                 : " = " + text(path);
    return fs::relative(path, root.parent_path()).string() + kind + " (inode " + std::to_string(status.st_ino) +
           ", modified " + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + ")";
  };
  lines.push_back(line(root));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) lines.push_back(line(entry.path()));
  std::sort(lines.begin() + 1, lines.end());
  return lines;
}

// A folder where the preferences file would be, right at the name or through a link to a folder
// elsewhere that holds the person's files: the start says why it cannot be read and starts with
// the defaults; nothing is moved aside, and the exit writes nothing, neither over the folder nor
// over the link, and says why. The folder, its name and its files are exactly as before.
TEST_F(FirstRun, APreferencesFolderAtTheNameOrBehindALinkIsSaidAndKept) {
  struct Case {
    const char* name;
    bool linked;
  };
  for (const Case& c : {Case{"a folder at the name", false}, Case{"a link to a folder elsewhere", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path start = folder / (c.linked ? "linked" : "direct");
    fs::create_directories(start);
    const fs::path name = start / "OV_Preferences.pre";
    const fs::path held = c.linked ? folder / "shared" / "settings" : name;
    fs::create_directories(held / "older");
    std::ofstream(held / "notes.txt") << "the person's notes";
    std::ofstream(held / "older" / "OV_Preferences.pre", std::ios::binary) << std::string(63432, '\x11');
    if (c.linked) fs::create_symlink("../shared/settings", name);
    const std::vector<std::string> before = treeOf(c.linked ? folder / "shared" : held);
    const std::string link = c.linked ? fs::read_symlink(name).string() : "";

    const fs::path errors = folder / (std::string(c.linked ? "linked" : "direct") + ".txt");
    const pid_t pid = startProgram(start, errors);
    const bool running = waitFor(errors, "running in");
    const int status = endWith(pid, SIGTERM);
    ASSERT_TRUE(running) << text(errors);
    EXPECT_EQ(status, 0) << text(errors);
    const std::string said = text(errors);
    EXPECT_NE(said.find("orvanta: message box \"OV Message\": Unable To OPEN Preferences File  " + name.string() +
                        ": Is a directory  Starting with defaults; the file is kept as it is and not written over "
                        "at exit. [OK]"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("could not be read: defaults, not saved at exit"), std::string::npos) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("orvanta: preferences not saved: " + name.string() +
                        " could not be read at start (Is a directory); it is kept as it is\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(treeOf(c.linked ? folder / "shared" : held), before);
    if (c.linked) {
      EXPECT_EQ(fs::read_symlink(name).string(), link);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(start), fs::directory_iterator()), 1) << "nothing beside it";
  }
}

// Preferences that cannot be saved at exit (the name became a link that goes round in a loop while
// the program ran): the box keeps its text on the first line and says the path and why below it,
// and standard error says the same on one line.
TEST_F(FirstRun, AFailedPreferencesSaveSaysWhy) {
  const fs::path errors = folder / "loop.txt";
  const pid_t pid = startProgram(folder, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  fs::create_symlink("loop.pre", folder / "OV_Preferences.pre");
  fs::create_symlink("OV_Preferences.pre", folder / "loop.pre");
  EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
  const std::string why = (folder / "OV_Preferences.pre").string() + ": Too many levels of symbolic links";
  const std::string said = text(errors);
  EXPECT_NE(said.find("orvanta: Unable To SAVE Preferences File: " + why + "\n"), std::string::npos) << said;
  EXPECT_NE(said.find("orvanta: message box \"OV Message\": Unable To SAVE Preferences File  " + why + " [OK]\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::is_symlink(folder / "OV_Preferences.pre"));
}

// Lines of `said` that read "orvanta: <line>" in full (`prefix`: that start so).
int lines(const std::string& said, const std::string& line, bool prefix = false) {
  int n = 0;
  const std::string start = "orvanta: " + line + (prefix ? "" : "\n");
  for (std::size_t at = 0; (at = said.find(start, at)) != std::string::npos; at += start.size())
    if (at == 0 || said[at - 1] == '\n') ++n;
  return n;
}

// The example start directory (its project plays at start) with --verbose: what a person debugging
// a start wants, one line each: the backends and what each lists, the project's solves and filter
// synthesis with their times, and the endpoint and format each stream of the engine asks for.
TEST_F(FirstRun, VerboseSaysTheBackendsTheirEndpointsTheSolvesAndTheStreams) {
  ASSERT_EQ(std::system((besideTests("make_examples").string() + " " + folder.string() + " > /dev/null").c_str()), 0);
  const fs::path errors = folder / "verbose.txt";
  const pid_t pid = startProgram(folder, errors, "--verbose");
  const bool played = waitFor(errors, "orvanta: engine started:");
  EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
  ASSERT_TRUE(played) << text(errors);
  const std::string said = text(errors);
  for (const char* line :
       {"audio backends, in order: virtual",
        "audio backend virtual capture endpoints: \"Virtual Capture\" {0.0.1.00000000}.{virtual-capture}",
        "audio backend virtual render endpoints: \"Virtual Output\" {0.0.0.00000000}.{virtual-output}",
        "project read from two-way.hif", "engine started: blocks of 1024 frames",
        "engine capture: endpoint 1 \"Virtual Capture\" {0.0.1.00000000}.{virtual-capture}; 2 channels (mask 0x3), "
        "24 bits in 32, 48000 Hz",
        "engine render: endpoint 1 \"Virtual Output\" {0.0.0.00000000}.{virtual-output}; 8 channels (mask 0x63F), "
        "24 bits in 32, 48000 Hz",
        "engine output queue: 0 blocks; capture timing 0, render timing 0"})
    EXPECT_EQ(lines(said, line), 1) << line << "\n" << said;
  // Front Left and Front Right, each once; then the filters of every output.
  EXPECT_EQ(lines(said, "channel 1 solved in ", true), 1) << said;
  EXPECT_EQ(lines(said, "channel 3 solved in ", true), 1) << said;
  EXPECT_EQ(lines(said, "filters of 16 outputs synthesised (8192 taps each) in ", true), 1) << said;
  // Stopped by Ctrl-C, or (on a machine too loaded to wake a stream thread in time) by itself.
  EXPECT_EQ(lines(said, "engine stopped", true), 1) << said;
}

// A settings file that is a directory is said to be one, and no stream starts until it is mended,
// as for a settings file with an error.
TEST_F(FirstRun, AnAudioSettingsFileThatIsADirectoryIsSaidToBeOne) {
  fs::create_directory(folder / "orvanta-audio.conf");
  const fs::path errors = folder / "directory.txt";
  const pid_t pid = startProgram(folder, errors);
  ASSERT_TRUE(waitFor(errors, "running in")) << text(errors);
  EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
  const std::string said = text(errors);
  EXPECT_NE(said.find("audio settings: orvanta-audio.conf is a directory, not a settings file\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("audio settings read"), std::string::npos) << said;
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
