// ShellExecuteA: "open" hands a document to the desktop's open command, or starts a program,
// with the arguments passed as a list (no command shell is involved).
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/shell_automation.h"
#include "platform/win_shell.h"

extern char** environ;

namespace {

constexpr INT_PTR kStarted = 42;

struct Shell {
  std::mutex lock;
  std::optional<INT_PTR> forced;
  std::vector<platform::ShellExecuteCall> log;
  std::vector<std::string> openCommand{"xdg-open"};
  int running = 0;
  std::condition_variable allEnded;
};

Shell& shell() {
  static Shell* s = new Shell;
  return *s;
}

HINSTANCE result(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

// Splits a parameter string into arguments: blanks separate, double quotes group.
std::vector<std::string> splitParameters(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string current;
  bool inQuotes = false;
  bool have = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if ((*p == ' ' || *p == '\t') && !inQuotes) {
      if (have) out.push_back(current);
      current.clear();
      have = false;
    } else {
      current += *p;
      have = true;
    }
  }
  if (have) out.push_back(current);
  return out;
}

// A program is an executable file in a format the system starts: a binary or a script with an
// interpreter line. Anything else (a help file that merely has the executable bit) is a document.
bool isProgram(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return false;
  char magic[4] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  size_t n = std::fread(magic, 1, sizeof magic, f);
  std::fclose(f);
  return (n >= 2 && magic[0] == '#' && magic[1] == '!') || (n == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0);
}

bool isUrl(const std::string& s) { return s.find("://") != std::string::npos || s.rfind("mailto:", 0) == 0; }

INT_PTR spawnError(int e, bool opener) {
  switch (e) {
    case ENOENT:
      return opener ? SE_ERR_NOASSOC : SE_ERR_FNF;
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOMEM:
      return SE_ERR_OOM;
    default:
      return SE_ERR_NOASSOC;
  }
}

INT_PTR spawn(const std::vector<std::string>& args, const char* directory, bool opener) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory && *directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  // The child gets the standard streams only, none of our other files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return spawnError(rc, opener);

  auto& s = shell();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.running;
  }
  // Reap the child so it does not stay behind as a zombie.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto& s = shell();
    std::lock_guard<std::mutex> hold(s.lock);
    --s.running;
    s.allEnded.notify_all();
  }).detach();
  return kStarted;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCommand) {
  auto& s = shell();
  std::vector<std::string> openCommand;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.log.push_back({hwnd, operation ? operation : "", file ? file : "", parameters ? parameters : "",
                     directory ? directory : "", showCommand});
    if (s.forced) return result(*s.forced);
    openCommand = s.openCommand;
  }
  const bool open = !operation || !*operation || strcasecmp(operation, "open") == 0 ||
                    strcasecmp(operation, "explore") == 0;
  if (!open) return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);

  std::string target = file;
  if (isUrl(target)) {
    openCommand.push_back(target);
    return result(spawn(openCommand, directory, true));
  }
  if (target[0] != '/' && directory && *directory) target = std::string(directory) + "/" + target;
  target = platform::nativePath(target);
  const std::string nativeDirectory = directory ? platform::nativePath(directory) : std::string();
  directory = directory ? nativeDirectory.c_str() : nullptr;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      std::string parent = target.substr(0, target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/'));
      struct stat dir;
      if (!parent.empty() && stat(parent.c_str(), &dir) != 0) return result(SE_ERR_PNF);
      return result(SE_ERR_FNF);
    }
    if (errno == ENOTDIR) return result(SE_ERR_PNF);
    return result(errno == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  }
  if (isProgram(target, st)) {
    // A program: started with the parameters as its arguments.
    std::vector<std::string> args{target};
    for (auto& a : splitParameters(parameters)) args.push_back(a);
    return result(spawn(args, directory, false));
  }
  openCommand.push_back(target);
  return result(spawn(openCommand, directory, true));
}

namespace platform {

void setShellExecuteResult(std::optional<INT_PTR> forced) {
  std::lock_guard<std::mutex> hold(shell().lock);
  shell().forced = forced;
}

std::vector<ShellExecuteCall> shellExecuteLog() {
  std::lock_guard<std::mutex> hold(shell().lock);
  return shell().log;
}

void clearShellExecuteLog() {
  std::lock_guard<std::mutex> hold(shell().lock);
  shell().log.clear();
}

void setShellOpenCommand(std::vector<std::string> command) {
  std::lock_guard<std::mutex> hold(shell().lock);
  shell().openCommand = command.empty() ? std::vector<std::string>{"xdg-open"} : std::move(command);
}

bool waitForShellChildren(int timeoutMs) {
  auto& s = shell();
  std::unique_lock<std::mutex> lk(s.lock);
  return s.allEnded.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return s.running == 0; });
}

}  // namespace platform
