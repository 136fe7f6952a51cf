// The built program as a separate process, started the way a person starts it from a terminal:
// in a start directory of its own, headless, with its standard error kept in a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace programprocess {

// A program built beside the test programs.
inline std::filesystem::path besideTests(const char* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

inline std::string text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program started in `folder` with its standard error in `errors` and `option`, if any, as
// its one argument. No audio settings file named in the environment, and no display unless
// onDisplay (then the one in DISPLAY).
inline pid_t startProgram(const std::filesystem::path& folder, const std::filesystem::path& errors,
                          const char* option = nullptr, bool onDisplay = false) {
  const std::filesystem::path program = besideTests("orvanta");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    if (!onDisplay) unsetenv("DISPLAY");
    unsetenv("ORVANTA_AUDIO_CONFIG");
    execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Exit status after `signal` (128 + the signal's number when one ended it), or -1 when the
// program has not ended within 60 s; it is then killed.
inline int endWith(pid_t pid, int signal) {
  kill(pid, signal);
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace programprocess
