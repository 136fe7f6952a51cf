// A screen the pictures cannot be put on (no 24-bit TrueColor visual): the presenter refuses it
// and says why, naming what the screen offers and what the program needs. Each case starts an
// Xvfb of its own at the depth under test (not the test's DISPLAY); skips without Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/presenter.h"

extern char** environ;

namespace {

// An Xvfb whose one screen has the given depth, on a display number it picks itself.
class OwnScreen {
 public:
  explicit OwnScreen(int depth) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]), screen = "800x600x" + std::to_string(depth);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd in{fds[0], POLLIN, 0};
    char c;
    while (pid_ && poll(&in, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~OwnScreen() { stop(); }

  void stop() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

bool haveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

TEST(PresenterScreen, AScreenWithoutA24BitTrueColorVisualIsRefusedSayingWhatItOffers) {
  if (!haveXvfb()) GTEST_SKIP() << "no Xvfb";
  struct Case {
    int depth;
    const char* offers;
  };
  for (const Case& c : {Case{16, "depth 16 TrueColor"}, Case{8, "depth 8 PseudoColor"}, Case{30, "depth 30 TrueColor"}}) {
    SCOPED_TRACE(c.depth);
    OwnScreen screen(c.depth);
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    std::string why;
    EXPECT_FALSE(platform::startPresenter(screen.name().c_str(), &why));
    EXPECT_FALSE(platform::presenterRunning());
    EXPECT_EQ(why, std::string("it offers ") + c.offers + ", and the program needs a 24-bit TrueColor visual");
  }

  OwnScreen usable(24);
  ASSERT_FALSE(usable.name().empty());
  std::string why;
  EXPECT_TRUE(platform::startPresenter(usable.name().c_str(), &why));
  EXPECT_EQ(why, "");
  platform::stopPresenter();
  usable.stop();
  EXPECT_FALSE(platform::startPresenter(usable.name().c_str(), &why));
  EXPECT_EQ(why, "it cannot be opened");
}

}  // namespace
