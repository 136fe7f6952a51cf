// ShellExecuteA ("open" without a command shell) and GetProfileStringA.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell_automation.h"
#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

// Checks ShellExecuteA by what the started process writes down, and GetProfileStringA by its
// return value and the bytes it leaves in the buffer. The Shell fixture installs a small shell
// script as the open command; the script, or a test program made on the spot, writes its arguments
// to the record file, and slurp reads that back whole. A started child runs alongside the test, so
// each test waits for the children before it looks at the record. The open command, configured
// result, call log and profile strings are process-wide, so they are set up or reset around their
// use.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir = fs::temp_directory_path() / ("shell_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    record = dir / "args.txt";
    // A stand-in for the desktop's open command that writes each argument it got on a line.
    platform::setShellOpenCommand({"/bin/sh", "-c", "printf '%s\\n' \"$@\" > '" + record.string() + "'", "opener"});
    // With no configured result, calls really start something; a value left by an earlier test
    // would be returned in place of that.
    platform::setShellExecuteResult(std::nullopt);
    platform::clearShellExecuteLog();
  }
  void TearDown() override {
    // Children write into dir, so they have to finish before it is removed.
    platform::waitForShellChildren(10000);
    platform::setShellOpenCommand({});
    fs::remove_all(dir);
  }
  fs::path dir;
  fs::path record;
};

TEST_F(Shell, OpenPassesTheDocumentAsOneUninterpretedArgument) {
  // Blanks, a semicolon, a command substitution, backquotes and both kinds of quote: a shell that
  // read this name would split it or run parts of it.
  fs::path doc = dir / "help file; $(touch PWNED) 'q\" `id`.chm";
  std::ofstream(doc) << "ITSF";
  chmod(doc.c_str(), 0755);  // still a document, not a program to start
  HINSTANCE r = ShellExecuteA(nullptr, "open", doc.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
  ASSERT_TRUE(platform::waitForShellChildren(10000));
  // printf ends each argument with a newline, so the name followed by one newline means exactly
  // one argument arrived, unchanged.
  EXPECT_EQ(slurp(record), doc.string() + "\n");
  // An interpreted touch would create its file in the child's current folder, so both the test
  // folder and the test's own current folder are looked at.
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
  EXPECT_FALSE(fs::exists("PWNED"));

  auto log = platform::shellExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].verb, "open");
  EXPECT_EQ(log[0].file, doc.string());
  EXPECT_EQ(log[0].parameters, "");
  EXPECT_EQ(log[0].showCommand, SW_SHOWNORMAL);
}

TEST_F(Shell, FailuresReturnSmallValuesAndStartNothing) {
  fs::path doc = dir / "present.chm";
  std::ofstream(doc) << "x";
  // ShellExecuteA reports failure as a value of 32 or less. The two HILBERT.CHM cases differ only
  // in whether the parent folder exists, which decides between SE_ERR_FNF and SE_ERR_PNF. The
  // "print" case uses a document that does exist, so only its verb can fail.
  struct Case {
    const char* what;
    const char* verb;
    std::string file;
    INT_PTR expected;
  } cases[] = {
      {"missing file", "open", (dir / "HILBERT.CHM").string(), SE_ERR_FNF},
      {"missing folder", "open", (dir / "nowhere" / "HILBERT.CHM").string(), SE_ERR_PNF},
      {"no file name", "open", "", SE_ERR_FNF},
      {"a verb with no handler", "print", doc.string(), SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_EQ(r, c.expected) << c.what;
  }
  ASSERT_TRUE(platform::waitForShellChildren(10000));
  EXPECT_FALSE(fs::exists(record));
  // Failed calls are logged too: four cases, four entries.
  EXPECT_EQ(platform::shellExecuteLog().size(), std::size(cases));

  // No open command on the system: the document cannot be opened.
  platform::setShellOpenCommand({(dir / "no-such-opener").string()});
  INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", doc.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  EXPECT_LE(r, 32);
}

TEST_F(Shell, ProgramsGetTheParametersAsArgumentsInTheGivenFolder) {
  // The first redirection creates the record with the working folder in it, and the second appends
  // the arguments. The record's path is absolute because the tool runs in another folder.
  fs::path prog = dir / "tool";
  std::ofstream(prog) << "#!/bin/sh\npwd > '" << record.string() << "'\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  chmod(prog.c_str(), 0755);
  fs::create_directories(dir / "work");
  // "../tool" leads to the program only when resolved from the work folder. The parameters split
  // into three arguments: the quotes keep "two three" together and are dropped, and the two blanks
  // before "four" yield no empty argument.
  HINSTANCE r = ShellExecuteA(nullptr, "open", "../tool", "one \"two three\"  four", (dir / "work").c_str(), SW_SHOW);
  EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
  ASSERT_TRUE(platform::waitForShellChildren(10000));
  EXPECT_EQ(slurp(record), (dir / "work").string() + "\none\ntwo three\nfour\n");
}

TEST_F(Shell, AConfiguredResultIsReturnedAndRecorded) {
  platform::setShellExecuteResult(SE_ERR_FNF);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "/x/HILBERT.CHM", nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_FNF);
  // 33 is the smallest value that means success, yet nothing is started for it either, as the
  // missing record shows at the end.
  platform::setShellExecuteResult(33);
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(owner, nullptr, "doc", "p", "d", SW_SHOW)), 33);
  auto log = platform::shellExecuteLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].file, "/x/HILBERT.CHM");
  EXPECT_EQ(log[1].hwnd, owner);
  // A null verb is logged as an empty string.
  EXPECT_EQ(log[1].verb, "");
  EXPECT_EQ(log[1].parameters, "p");
  EXPECT_EQ(log[1].directory, "d");
  EXPECT_FALSE(fs::exists(record));
}

TEST(Profile, StringsDefaultsTruncationAndNameLists) {
  platform::resetProfileStrings();
  char buf[80];
  // The filler makes a missing terminator or an untouched buffer show up in the comparisons.
  std::memset(buf, 'z', sizeof buf);
  // No printer configured: the "device" entry is there and empty.
  EXPECT_EQ(GetProfileStringA("windows", "device", "fallback", buf, 80), 0u);
  EXPECT_STREQ(buf, "");

  platform::setProfileString("Windows", "Device", "HP LaserJet,winspool,LPT1:");
  // The result counts characters without the terminator: the device text has 26, and a buffer of 8
  // holds 7 of them plus the terminator. A null default acts as an empty one.
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
    const char* text;
    DWORD result;
  } cases[] = {
      {"windows", "device", "", 80, "HP LaserJet,winspool,LPT1:", 26},
      {"WINDOWS", "DEVICE", "", 80, "HP LaserJet,winspool,LPT1:", 26},  // names ignore case
      {"windows", "device", "", 8, "HP Lase", 7},                       // cut to the buffer
      {"windows", "nokey", "dflt  ", 80, "dflt", 4},                    // default, trailing blanks dropped
      {"nosection", "device", nullptr, 80, "", 0},
  };
  for (const Case& c : cases) {
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(GetProfileStringA(c.section, c.key, c.def, buf, c.size), c.result) << c.section << "/" << c.key;
    EXPECT_STREQ(buf, c.text) << c.section << "/" << c.key;
  }

  // Name lists: each name terminated, the list ended by an extra terminator.
  platform::setProfileString("windows", "load", "x");
  char list[32];
  // A null key asks for the names in the section. "device" and "load" with their terminators take
  // 7 + 5 = 12 characters; the extra terminator is not counted, so n + 1 characters are compared.
  DWORD n = GetProfileStringA("windows", nullptr, "", list, sizeof list);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(std::string(list, n + 1), std::string("device\0load\0", 12) + '\0');
  // Two of the 9 characters are kept for the ending, which leaves 7: "device" and its terminator.
  // Nothing of "load" fits.
  n = GetProfileStringA("windows", nullptr, "", list, 9);  // too small: cut, still double-terminated
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(std::string(list, 9), std::string("device\0\0\0", 9));

  platform::removeProfileString("WINDOWS", "LOAD");
  EXPECT_EQ(GetProfileStringA("windows", "load", "gone", buf, 80), 4u);
  // Drops the printer text set above, so later tests in this process do not see it.
  platform::resetProfileStrings();
  EXPECT_EQ(GetProfileStringA("windows", "device", "", buf, 80), 0u);
}

}  // namespace
