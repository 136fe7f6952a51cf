// Driver and project files are read and written on a user-interface thread of the testkit, with
// the shared records allocated as at start-up, so their message boxes and dialogs are scripted.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "testkit/testkit.h"

namespace filestest {

namespace fs = std::filesystem;

inline std::vector<char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file of `size` bytes that takes no disk space (all zero).
inline void makeSparseFile(const fs::path& path, std::uintmax_t size) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, size);
}

// Runs `write` on a disk that is full after `limitBytes` of any one file.
template <class Write>
auto withFullDisk(rlim_t limitBytes, Write write) {
  rlimit original{};
  getrlimit(RLIMIT_FSIZE, &original);
  rlimit small = original;
  small.rlim_cur = limitBytes;
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = write();
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previousHandler);
  return result;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    int failed = 1;
    ui.run([&] { failed = initialiseSharedRecords(); });
    ASSERT_EQ(failed, 0);
  }
  void TearDown() override {
    ui.run([] { releaseSharedRecords(); });
    ui.expectScriptsUsed();
    ui.stop();
  }

  // Runs a file operation on the UI thread and returns its result.
  template <class Fn>
  int onUi(Fn fn) {
    int result = -1;
    ui.run([&] { result = fn(); });
    return result;
  }

  const testkit::MessageBoxRecord& lastBox() { return ui.messageBoxes().back(); }

  testkit::TempDir directory;
  testkit::UiThread ui;
};

}  // namespace filestest
