// The program's 8-bit texts against UTF-8: every code of the page both ways (checked against the
// C library's own Windows-1252 converter), and file names, which must lead back to the very file
// the program was shown: names outside the page, bytes that are not UTF-8, and names an older
// version of the program wrote as raw 8-bit bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <string>

#include "platform/code_page.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// The C library's conversion of one Windows-1252 code; "" for a code it leaves undefined.
std::string iconvUtf8Of(unsigned char code) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t done = iconv(cd, &from, &inLeft, &to, &outLeft);
  iconv_close(cd);
  return done == static_cast<size_t>(-1) ? std::string() : std::string(out, sizeof out - outLeft);
}

void touch(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(CodePage, EveryCodeOfThePageGoesToUtf8AndBack) {
  int undefined = 0;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string ansi(1, static_cast<char>(code));
    const std::string utf8 = platform::utf8FromAnsi(ansi);
    std::string expected = iconvUtf8Of(static_cast<unsigned char>(code));
    if (expected.empty()) {
      // 81, 8D, 8F, 90 and 9D: the control characters of the same number.
      ++undefined;
      expected = {static_cast<char>(0xC2), static_cast<char>(code)};
    }
    EXPECT_EQ(utf8, expected);
    EXPECT_EQ(platform::ansiFromUtf8(utf8), ansi);
    // As a file name: the UTF-8 name on disk is the one the program's name stands for.
    EXPECT_EQ(platform::programPath(utf8), ansi);
    EXPECT_EQ(platform::nativePath("/nonexistent/" + ansi), "/nonexistent/" + utf8);
  }
  EXPECT_EQ(undefined, 5);
  EXPECT_EQ(platform::ansiFromUtf8("\xE6\x84\x9B \xF0\x9F\x98\x80 \xFF"), "? ? ?");
}

// Names the page cannot hold are shown with the stand-in and lead back to their file.
TEST(CodePage, EveryFileNameHasOneFormThatLeadsBackToIt) {
  const struct {
    const char* what;
    std::string native;
    std::string program;
  } cases[] = {
      {"German", "Wohnzimmer \xC3\x9C Lautsprecher 2.hif", "Wohnzimmer \xDC Lautsprecher 2.hif"},
      {"the euro sign of 80-9F", "\xE2\x82\xAC 5.wav", "\x80 5.wav"},
      {"a character the page lacks", "\xE6\x84\x9B.hif", "\xA4" "611B.hif"},
      {"one beyond 16 bits", "\xF0\x9F\x98\x80.wav", "\xA4" "D83D\xA4" "DE00.wav"},
      {"a control of 80-9F the page lacks", "a\xC2\x80", "a\xA4" "0080"},
      {"a byte that is not UTF-8", "K\xFC" "che.hif", "K\xA4" "DCFCche.hif"},
      {"a cut sequence", "x\xE6\x84", "x\xA4" "DCE6\xA4" "DC84"},
      {"an overlong form", "\xC0\xAF", "\xA4" "DCC0\xA4" "DCAF"},
      {"a stand-in of its own", "Preis \xC2\xA4.txt", "Preis \xA4.txt"},
      {"a stand-in of its own before digits", "\xC2\xA4" "4E2D.txt", "\xA4" "00A44E2D.txt"},
      {"a stand-in before small digits", "\xC2\xA4" "4e2d", "\xA4" "4e2d"},
      {"two stand-ins", "\xC2\xA4\xC2\xA4" "0041", "\xA4\xA4" "00A40041"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::programPath(c.native), c.program);
    const std::string native = dir.path().string() + "/" + c.native;
    const std::string held = dir.path().string() + "/" + c.program;
    EXPECT_EQ(platform::nativePath(held), native) << "a new file";
    touch(native, c.what);
    EXPECT_EQ(platform::nativePath(held), native) << "an existing file";
  }
  // Forms this side never writes are the characters they are.
  EXPECT_EQ(platform::nativePath("/x/\xA4" "0041"), "/x/\xC2\xA4" "0041");
  EXPECT_EQ(platform::nativePath("/x/\xA4" "D83D.wav"), "/x/\xC2\xA4" "D83D.wav");
  EXPECT_EQ(platform::nativePath("/x/\xA4" "61"), "/x/\xC2\xA4" "61");
}

// A name an older version wrote byte for byte ("K\xFC" "che.hif") still opens under the name the
// program stored; where the UTF-8 name exists too, that one is meant.
TEST(CodePage, APathStoredByAnOlderVersionStillFindsItsFile) {
  testkit::TempDir dir;
  const std::string held = dir.path().string() + "/K\xFC" "che.hif";
  const std::string proper = dir.path().string() + "/K\xC3\xBC" "che.hif";
  touch(held, "old");
  EXPECT_EQ(platform::nativePath(held), held);
  char buffer[8] = "";
  HMMIO file = mmioOpenA(const_cast<char*>(held.c_str()), nullptr, MMIO_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(mmioRead(file, buffer, sizeof buffer), 3);
  mmioClose(file, 0);
  EXPECT_EQ(std::string(buffer), "old");
  touch(proper, "new");
  EXPECT_EQ(platform::nativePath(held), proper);
  // An older version's listing gave the program the UTF-8 bytes as they stand ("\xC3\x9C" for Ü).
  const std::string stored = dir.path().string() + "/\xC3\x9C.hif";
  touch(dir.path() / "\xC3\x9C.hif", "listed");
  EXPECT_EQ(platform::nativePath(stored), stored);
}

// The current directory and the module's own name come in the program's code page, and a folder
// of such a name can be entered again.
TEST(CodePage, TheCurrentDirectoryIsHeldInTheCodePage) {
  testkit::TempDir dir;
  const fs::path folder = dir.path() / "Ordner \xC3\x84 \xE6\x84\x9B";
  fs::create_directory(folder);
  const fs::path before = fs::current_path();
  const std::string held = dir.path().string() + "/Ordner \xC4 \xA4" "611B";
  ASSERT_TRUE(SetCurrentDirectoryA(held.c_str()));
  char text[1024] = "";
  const DWORD length = GetCurrentDirectoryA(sizeof text, text);
  fs::current_path(before);
  EXPECT_EQ(std::string(text, length), held);
}

}  // namespace
