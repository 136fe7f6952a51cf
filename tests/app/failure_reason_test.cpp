// Boxes about a file that could not be saved or opened say why, as a person meets them: each of
// the program's writers and readers is pointed at a name that is a symbolic link going round in a
// loop (which root cannot open either), and its box keeps its own text on the first line and gives
// the system's reason below it; standard error says the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "../core/program_fixture.h"
#include "../measure/box_picture.h"

#include "core/ir_buffers.h"
#include "files/ir_file_writer.h"
#include "measure/impulse_files.h"
#include "measure/measurement_threads.h"
#include "player/playlist.h"
#include "resources/main_menu.h"

using namespace programtest;

namespace {

constexpr const char* kLoopReason = "Too many levels of symbolic links";

class FailureReasons : public ProgramTest {
 public:
  // The failure box the next step brings: the path, and the reason below it.
  static std::string failureText(const std::string& path, const char* reason = kLoopReason) {
    return path + "\n\n" + reason;
  }
  void expectFailure(const std::string& path) { program.expectMessageBox(IDOK, failureText(path, reason_)); }
  const char* reason_ = kLoopReason;  // the reason the next failure box gives

  // `name` in the start directory as a link to a link back to it.
  std::string loop(const std::string& name) {
    const fs::path path = program.startDirectory() / name;
    fs::create_symlink(name + ".back", path);
    fs::create_symlink(name, program.startDirectory() / (name + ".back"));
    return path.string();
  }

  void saveProject(const std::string& path) {
    program.expectFileDialog(path);
    expectFailure(path);
    program.chooseMenu(program.frame(), kCmdSaveProject);
  }
  void saveDriver(const std::string& path) {
    program.expectFileDialog(path);
    expectFailure(path);
    program.chooseMenu(program.frame(), kCmdSaveDriver);
  }
  void exportSplPhase(const std::string& path) {
    program.run([] { gCurrentDriver->linSplDb[10] = 70.0f; });  // a response to export
    program.expectFileDialog(path);
    expectFailure(path);
    program.chooseMenu(program.frame(), kCmdExportSplPhase);
  }
  void savePlaylist(const std::string& path) {
    program.chooseMenu(program.frame(), kCmdWavePlayerMode);
    program.expectFileDialog(path);
    expectFailure(path);
    program.clickControl(gPlaylistDialog, playlist_dialog::kSavePlaylistCommand);
  }
  void exportImpulseResponse(const std::string& path, int format) {
    program.expectFileDialog(path);
    program.run([&] {
      gIrExportFormat = format;
      initIrSaveDialog(program.frame());
      chooseIrSaveFile(program.frame(), gIrSavePath, gIrSaveFileTitle);
    });
  }
  void saveMlsCapture(const std::string& path) {
    std::vector<unsigned char> capture(kRawCaptureBytes);
    program.expectFileDialog(path);
    expectFailure(path);
    program.run([&] {
      gSavedCapture = capture.data();
      gMlsCaptureValid = 1;
      saveImpulseFile();
      gSavedCapture = nullptr;
      gMlsCaptureValid = 0;
    });
  }
  void openProject(const std::string& path) {
    program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW PROJECT ?");
    program.expectFileDialog(path);
    expectFailure(path);
    program.chooseMenu(program.frame(), kCmdOpenProject);
  }
  void openDriver(const std::string& path) {
    program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW DRIVER ?");
    program.expectFileDialog(path);
    expectFailure(path);
    program.chooseMenu(program.frame(), kCmdOpenDriver);
  }
  void loadPlaylist(const std::string& path) {
    program.chooseMenu(program.frame(), kCmdWavePlayerMode);
    program.expectFileDialog(path);
    expectFailure(path);
    program.clickControl(gPlaylistDialog, playlist_dialog::kLoadPlaylistCommand);
  }
  void loadMlsCapture(const std::string& path) {
    program.expectFileDialog(path);
    expectFailure(path);
    program.run([] { loadImpulseFile(); });
  }
};

TEST_F(FailureReasons, EveryWriterAndReaderSaysWhyBelowThePath) {
  struct Case {
    const char* name;
    const char* file;
    void (FailureReasons::*operate)(const std::string& path);
    const char* caption;
  };
  // clang-format off
  const Case kCases[] = {
      {"Save Project As",  "save.hif",   &FailureReasons::saveProject,    "OV Message"},
      {"Save Driver As",   "save.wfr",   &FailureReasons::saveDriver,     "OV Message"},
      {"Export SPL/Phase", "export.trg", &FailureReasons::exportSplPhase, "OV Message"},
      {"Save MLS capture", "save.res",   &FailureReasons::saveMlsCapture, "OV Message"},
      {"Open Project",     "open.hif",   &FailureReasons::openProject,    "OV Message"},
      {"Open Driver",      "open.wfr",   &FailureReasons::openDriver,     "OV Message"},
      {"Load MLS capture", "load.res",   &FailureReasons::loadMlsCapture, "Unable To Open"},
      // Last: the frame refuses its file commands while the player windows are open.
      {"Save Playlist",    "save.ply",   &FailureReasons::savePlaylist,   "OV Message"},
      {"Load Playlist",    "load.ply",   &FailureReasons::loadPlaylist,   "OV Message"},
  };
  // clang-format on
  startFresh();
  testkit::ReportCapture said;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = loop(c.file);
    const std::string expected = failureText(path);
    (this->*c.operate)(path);
    program.waitIdle();
    ASSERT_FALSE(program.messageBoxes().empty());
    const testkit::MessageBoxRecord& box = program.messageBoxes().back();
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_NE(said.text().find("orvanta: " + path + ": " + kLoopReason + "\n"), std::string::npos) << said.text();
    EXPECT_TRUE(fs::is_symlink(path));
  }
}

// Keeps a reader from waiting on the named pipe `pipe` for ever: after `limitMs` it opens the
// pipe's writing end (which lets an open for reading return and its read end), again and again
// until it is stopped, and says whether it had to. A reader that never waits finds it unused.
class PipeWatch {
 public:
  PipeWatch(const fs::path& pipe, int limitMs) : thread_([this, pipe, limitMs] { watch(pipe, limitMs); }) {}
  ~PipeWatch() { stop(); }
  bool releasedAReader() {
    stop();
    return released_;
  }

 private:
  void watch(const fs::path& pipe, int limitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return stop_; })) return;
    while (!stop_) {
      // ENXIO while nobody holds the reading end.
      const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        released_ = true;
        close(fd);
      }
      stopped_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
    }
  }
  void stop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  bool released_ = false;
  std::thread thread_;
};

// A named pipe or a socket chosen where a file is read: refused at once with the same reason below
// the path, and the project, driver and playlist loaded before are kept. A reader that waited on
// the pipe is let go after 5 s (before the testkit's 10 s wait for idle), so the test fails instead
// of hanging.
TEST_F(FailureReasons, ANamedPipeOrASocketIsRefusedAtOnceWithOneReasonAndWhatWasLoadedIsKept) {
  struct Case {
    const char* name;
    const char* file;
    void (FailureReasons::*operate)(const std::string& path);
  };
  const Case kCases[] = {
      {"Open Project", "refused.hif", &FailureReasons::openProject},
      {"Open Driver", "refused.wfr", &FailureReasons::openDriver},
      {"Load MLS capture", "refused.res", &FailureReasons::loadMlsCapture},
      {"Load Playlist", "refused.ply", &FailureReasons::loadPlaylist},  // last: the player windows stay open
  };
  struct Kind {
    const char* name;
    const char* prefix;
    bool (*make)(const fs::path& path);
    bool (*is)(mode_t mode);
  };
  const Kind kKinds[] = {
      {"named pipe", "pipe-", [](const fs::path& path) { return mkfifo(path.c_str(), 0644) == 0; },
       [](mode_t mode) { return S_ISFIFO(mode); }},
      {"socket", "socket-", testkit::makeSocket, [](mode_t mode) { return S_ISSOCK(mode); }},
  };
  startFresh();
  reason_ = "Operation not supported";
  program.run([] {
    pr_file->settings.OV_Sampling = 2;
    gCurrentDriver->linSplDb[10] = 70.0f;
    std::strcpy(gPlaylist->songs[5].title, "a song of the playlist loaded before");
  });
  const auto loaded = [this] {
    std::string bytes;
    program.run([&bytes] {
      bytes.append(reinterpret_cast<const char*>(&pr_file->settings), sizeof pr_file->settings);
      bytes.append(reinterpret_cast<const char*>(gCurrentDriver), sizeof *gCurrentDriver);
      bytes.append(reinterpret_cast<const char*>(gPlaylist), sizeof *gPlaylist);
    });
    return bytes;
  };
  const std::string before = loaded();
  for (const Case& c : kCases) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
      const fs::path refused = program.startDirectory() / (std::string(kind.prefix) + c.file);
      ASSERT_TRUE(kind.make(refused)) << std::strerror(errno);
      PipeWatch watch(refused, 5000);
      (this->*c.operate)(refused.string());
      program.waitIdle();
      EXPECT_FALSE(watch.releasedAReader()) << "the reader waited on the pipe";
      ASSERT_FALSE(program.messageBoxes().empty());
      EXPECT_EQ(program.messageBoxes().back().text, failureText(refused.string(), reason_));
      EXPECT_TRUE(loaded() == before) << "what was loaded changed";
      struct stat status{};
      EXPECT_TRUE(stat(refused.c_str(), &status) == 0 && kind.is(status.st_mode)) << "it is kept as it was";
    }
  }
}

// The impulse-response export keeps its two texts: the path for the text formats, and "Failed To
// Open WAV File" for a WAV file that could not be made, with the path and the reason below.
TEST_F(FailureReasons, ImpulseResponseExportsSayWhy) {
  startFresh();
  const std::string text = loop("ir.txt");
  expectFailure(text);
  exportImpulseResponse(text, kIrExportRawText);
  const std::string wav = loop("ir.wav");
  program.expectMessageBox(IDOK, "Failed To Open WAV File\n\n" + wav + ": " + kLoopReason);
  exportImpulseResponse(wav, kIrExportWavMono);
  ASSERT_EQ(program.messageBoxes().size(), 3u);
  EXPECT_EQ(program.messageBoxes()[1].text, failureText(text));
  EXPECT_EQ(program.messageBoxes()[2].text, "Failed To Open WAV File\n\n" + wav + ": " + kLoopReason);
}

// As a person sees it: the project's path on the first line and the reason below it, both inside
// the box.
TEST_F(FailureReasons, TheBoxShowsThePathAndTheReasonInsideIt) {
  startFresh();
  const std::string path = loop("a project with a rather long name for the box.hif");
  saveProject(path);
  std::vector<std::string> problems;
  EXPECT_TRUE(boxpicture::write(program, program.messageBoxes().back(),
                                testkit::pictureFolder() / "save_failure_reason_box.png", &problems));
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
