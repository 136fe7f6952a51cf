// Whole-file saves: a save killed part-way leaves the old file whole and, by the next save or
// start, nothing else; the clean-up touches only the program's own save temporaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/file_image.h"
#include "testkit/testkit.h"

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

bool save(const fs::path& path, const std::string& bytes) {
  return writeFileImageAtomically(path.c_str(), std::as_bytes(std::span(bytes)));
}

mode_t modeOf(const fs::path& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A user's attribute, or the file's access list, as the kernel hands it out; nullopt: it has none.
std::optional<std::string> attributeOf(const fs::path& path, const char* name) {
  char value[1024];
  const ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// An access list in the kernel's extended-attribute form: version 2, then per entry its tag, its
// permissions (4 read, 2 write, 1 execute) and the user or group it names.
enum AclTag : std::uint16_t { kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };
struct AclEntry {
  AclTag tag;
  std::uint16_t permissions;
  std::uint32_t id = 0xFFFFFFFFu;
};
std::string aclAttribute(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{2});
  for (const AclEntry& entry : entries) {
    put(static_cast<std::uint16_t>(entry.tag));
    put(entry.permissions);
    put(entry.id);
  }
  return bytes;
}

constexpr uid_t kNobody = 65534;
// The list a person sets with `setfacl -m u:nobody:rw,g::--- file` on a 0600 file: nobody may read
// and write it, the owner's group nothing; ls shows 0660 (the mask).
const std::string kNobodyMayWrite = aclAttribute(
    {{kUserObj, 6}, {kNamedUser, 6, kNobody}, {kGroupObj, 0}, {kMask, 6}, {kOther, 0}});
// A folder's default list that lets nobody read and write every new file in it.
const std::string kFolderLetsNobodyWrite = aclAttribute(
    {{kUserObj, 7}, {kNamedUser, 6, kNobody}, {kGroupObj, 5}, {kMask, 7}, {kOther, 5}});

// Runs `step` in a child process once `become` has taken its identity, and gives its errno after
// the step failed, 0 when it succeeded (255: the identity could not be taken).
int errnoOfChild(const std::function<bool()>& become, const std::function<bool()>& step) {
  const pid_t child = fork();
  if (child == 0) {
    if (!become()) _exit(255);
    errno = 0;
    const bool done = step();
    _exit(done ? 0 : (errno > 0 && errno < 250 ? errno : 250));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with the user and group ids given (as the test's own when they are its own).
int errnoOfChild(uid_t uid, gid_t gid, const std::function<bool()>& step) {
  return errnoOfChild(
      [uid, gid] { return uid == geteuid() || (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0); },
      step);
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

// Save temporaries that killed saves left (named as the program names them, the part taken from
// a long name cut to fit the folder's limit): the next save beside them, or the start's clean-up
// of the folder, removes them; nothing else is touched.
TEST_F(FileImage, StaleSaveTemporariesAreRemovedByTheNextSaveOrStartAndOnlyThey) {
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

  const auto stale = [&dead](const std::string& name) { return name + ".orvanta-save-" + dead + "-q7Zx0a"; };
  const std::string longName(250, 'x');
  const std::vector<std::string> left = {stale("two-way.hif"), stale("other.wfr"),
                                         stale(longName.substr(0, 255 - stale("").size()))};
  for (const std::string& name : left) writeFile(folder_ / name, "half a fi");
  EXPECT_EQ(namesIn(folder_).size(), kept.size() + left.size());
  ASSERT_TRUE(save(file_, "the next save"));
  EXPECT_EQ(namesIn(folder_), kept);
  for (const std::string& name : others) EXPECT_EQ(bytesOf(folder_ / name), "someone's") << name;

  for (const std::string& name : left) writeFile(folder_ / name, "half a fi");
  removeStaleSaveTemporariesBeside((folder_ / "OV_Preferences.pre").c_str());
  EXPECT_EQ(namesIn(folder_), kept);
  EXPECT_EQ(bytesOf(file_), "the next save");
}

// A file whose name takes the folder's whole limit but a few bytes is saved, new and again, and
// nothing is left beside it: the temporary's name is cut, not the save refused. The last name is
// 247 bytes as the program holds it and 254 on disk (seven 'ä' of two bytes in UTF-8).
TEST_F(FileImage, ANameNearTheFoldersLimitIsSaved) {
  struct Name {
    std::string held;  // as the program names it
    std::string disk;  // as the folder lists it
  };
  const Name names[] = {{std::string(250, 'x'), std::string(250, 'x')},
                        {std::string(255, 'y'), std::string(255, 'y')},
                        {std::string(240, 'z') + std::string(7, '\xe4'), std::string(240, 'z') + "\u00e4\u00e4\u00e4"
                                                                                                   "\u00e4\u00e4\u00e4\u00e4"}};
  for (const Name& name : names) {
    SCOPED_TRACE(name.disk.size());
    const fs::path file = folder_ / name.disk;
    const fs::path held = folder_ / name.held;
    ASSERT_TRUE(save(held, "a new playlist")) << std::strerror(errno);
    ASSERT_TRUE(save(held, "the saved playlist")) << std::strerror(errno);
    EXPECT_EQ(bytesOf(file), "the saved playlist");
    fs::remove(file);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"two-way.hif"});
  }
}

// A save through a symbolic link replaces the file the link names, beside it, and leaves the link
// as it was; a link that names no file yet gets the file where it points. A loop of links is
// refused and changes nothing.
TEST_F(FileImage, SaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  const fs::path sources = folder_ / "fsrc";
  const fs::path run = folder_ / "run";
  fs::create_directories(sources);
  fs::create_directories(run);
  writeFile(sources / "real.hif", "the old project");
  fs::create_symlink("../fsrc/real.hif", run / "link.hif");         // relative, into another folder
  fs::create_symlink((run / "link.hif").string(), run / "chain.hif");  // absolute, to that link
  fs::create_symlink("../fsrc/new.hif", run / "dangling.hif");

  ASSERT_TRUE(save(run / "link.hif", "saved through the link"));
  EXPECT_EQ(bytesOf(sources / "real.hif"), "saved through the link");
  ASSERT_TRUE(save(run / "chain.hif", "saved through two links"));
  EXPECT_EQ(bytesOf(sources / "real.hif"), "saved through two links");
  ASSERT_TRUE(save(run / "dangling.hif", "a new file"));
  EXPECT_EQ(bytesOf(sources / "new.hif"), "a new file");

  EXPECT_EQ(fs::read_symlink(run / "link.hif"), "../fsrc/real.hif");
  EXPECT_EQ(fs::read_symlink(run / "chain.hif"), run / "link.hif");
  EXPECT_EQ(fs::read_symlink(run / "dangling.hif"), "../fsrc/new.hif");
  EXPECT_EQ(namesIn(sources), (std::vector<std::string>{"new.hif", "real.hif"}));
  EXPECT_EQ(namesIn(run), (std::vector<std::string>{"chain.hif", "dangling.hif", "link.hif"}));

  fs::create_symlink("loop-b", run / "loop-a");
  fs::create_symlink("loop-a", run / "loop-b");
  errno = 0;
  EXPECT_FALSE(save(run / "loop-a", "nowhere"));
  EXPECT_EQ(errno, ELOOP) << std::strerror(errno);
  EXPECT_TRUE(fs::is_symlink(run / "loop-a"));
  EXPECT_EQ(namesIn(run).size(), 5u);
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
  writeFile(sources / "real.hif", "the old project");
  ASSERT_TRUE(save(held, "saved through the link"));
  EXPECT_EQ(bytesOf(sources / "real.hif"), "saved through the link");
  EXPECT_TRUE(fs::is_symlink(run / "K\u00fcche.hif"));
  EXPECT_EQ(namesIn(run), (std::vector<std::string>{"K\u00fcche.hif"}));
  EXPECT_EQ(namesIn(sources), (std::vector<std::string>{"real.hif"}));
  EXPECT_EQ(saveTargetOf(held.c_str()), run.string() + "/../fsrc/Ordner \xc4/real.hif");
}

// A replaced file keeps its mode, a private one too (a read-only one where root may replace it);
// a new file gets 0666 less the umask, as a plain create would make it.
TEST_F(FileImage, ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask) {
  const mode_t umaskBefore = umask(022);
  for (mode_t mode : {0600, 0640, 0604, 0444, 0755}) {
    SCOPED_TRACE(mode);
    writeFile(file_, "the old project");
    ASSERT_EQ(chmod(file_.c_str(), mode), 0);
    const bool mayWrite = (mode & S_IWUSR) != 0 || geteuid() == 0;
    ASSERT_EQ(save(file_, "the new project"), mayWrite);
    EXPECT_EQ(bytesOf(file_), mayWrite ? "the new project" : "the old project");
    EXPECT_EQ(modeOf(file_), mode);
    fs::remove(file_);
  }
  for (mode_t mask : {022, 077, 002, 0}) {
    SCOPED_TRACE(mask);
    umask(mask);
    ASSERT_TRUE(save(file_, "a new project"));
    EXPECT_EQ(modeOf(file_), 0666 & ~mask);
    fs::remove(file_);
    umask(022);
  }
  umask(umaskBefore);
}

// Who is who in the table below: the saver (in its own group and the shared one), a colleague,
// and people who only read or write what the file's bits and list let them.
constexpr uid_t kSaver = 4244;
constexpr gid_t kSaverGroup = 4244;
constexpr uid_t kColleague = 4242;
constexpr gid_t kColleagueGroup = 4242;
constexpr gid_t kForeignGroup = 4243;  // "staff": a group the saver is not in
constexpr gid_t kSharedGroup = 4246;   // a group the saver and the colleague share
// The list `setfacl -m u:<saver>:rw` sets on another's 0644 file: the saver may write it.
const std::string kSaverMayWrite = aclAttribute(
    {{kUserObj, 6}, {kNamedUser, 6, kSaver}, {kGroupObj, 4}, {kMask, 6}, {kOther, 4}});

struct Identity {
  const char* name;
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
const Identity kPeople[] = {
    {"the saver", kSaver, kSaverGroup, {kSaverGroup, kSharedGroup}},
    {"the colleague", kColleague, kColleagueGroup, {kColleagueGroup, kSharedGroup}},
    {"a member of staff", 4247, kForeignGroup, {kForeignGroup}},
    {"a member of the shared group", 4248, kSharedGroup, {kSharedGroup}},
    {"a stranger", 4245, 4245, {4245}},
    {"nobody", kNobody, kNobody, {kNobody}},
};

// Runs `step` in a child process as `who` (its groups too) and gives its errno after the step
// failed, 0 when it succeeded.
int errnoAs(const Identity& who, const std::function<bool()>& step) {
  return errnoOfChild(
      [&who] {
        return setgroups(who.groups.size(), who.groups.data()) == 0 && setgid(who.gid) == 0 && setuid(who.uid) == 0;
      },
      step);
}

// Who may read and who may write `path`: one letter pair per person ("rw", "r-", "--").
std::string accessOf(const fs::path& path) {
  std::string access;
  for (const Identity& who : kPeople) {
    for (int flags : {O_RDONLY, O_WRONLY})
      access += errnoAs(who, [&] {
                  const int fd = open(path.c_str(), flags);
                  return fd >= 0 && close(fd) == 0;
                }) == 0
                    ? (flags == O_RDONLY ? 'r' : 'w')
                    : '-';
    access += ' ';
  }
  return access;
}

struct FileState {
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
  nlink_t links;
  std::optional<std::string> list;
  std::optional<std::string> note;
};

FileState stateOf(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return {status.st_ino, status.st_uid,         status.st_gid, status.st_mode & 07777, status.st_nlink,
          attributeOf(path, kAccessList), attributeOf(path, "user.note")};
}

// What a save must keep of a file, whoever saves it, on either road: owner, group, mode, access
// list, attributes, links, and so who may read and write it. Saved by root and by an unprivileged
// user (who may write the file: it is theirs, a list lets them, or its group bits do). A new file
// renamed over the old one (a new inode) only where it can be all of that; otherwise the file is
// written in place (the inode stays), its second name showing the new bytes too; a file its person
// may not write is not replaced (Permission denied).
TEST_F(FileImage, SavesKeepWhoseFileItIsWhoMayUseItAndEveryNameAsRootAndAsAUser) {
  const fs::path probe = folder_ / "probe";
  writeFile(probe, "");
  if (lsetxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 ||
      lsetxattr(probe.c_str(), kAccessList, kNobodyMayWrite.data(), kNobodyMayWrite.size(), 0) != 0)
    GTEST_SKIP() << folder_ << ": the file system keeps no extended attributes or access lists: " << std::strerror(errno);
  fs::remove(probe);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files and folders to the people of the table";
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);  // others reach the files in it

  enum class Road { Renamed, InPlace, Refused };
  struct Case {
    const char* name;
    uid_t folderOwner;
    gid_t folderGroup;
    mode_t folderMode;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;           // as ls shows it (the list's mask in the group bits)
    const std::string* list;   // the file's access list, if any
    bool folderDefault;        // the folder hands new files the list kFolderLetsNobodyWrite
    bool secondName;           // the file has a second hard link in the folder
    std::size_t nameBytes;     // the file's name: "OV_Preferences.pre", or this many bytes
    Road asRoot, asUser;
  };
  const Case cases[] = {
      {"access list and note", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0660, &kNobodyMayWrite, false, false,
       0, Road::Renamed, Road::Renamed},
      {"note on a plain file", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0640, nullptr, false, false, 0,
       Road::Renamed, Road::Renamed},
      {"folder's default list, file without one", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0660, nullptr, true,
       false, 0, Road::Renamed, Road::Renamed},
      {"a group the saver is not in, 0604", kSaver, kSaverGroup, 0755, kSaver, kForeignGroup, 0604, nullptr, false,
       false, 0, Road::Renamed, Road::InPlace},
      {"a list with a group the saver is not in", kSaver, kSaverGroup, 0755, kSaver, kForeignGroup, 0660,
       &kNobodyMayWrite, false, false, 0, Road::Renamed, Road::InPlace},
      {"another's file the list lets the saver write", kSaver, kSaverGroup, 0755, kNobody, kNobody, 0664,
       &kSaverMayWrite, false, false, 0, Road::Renamed, Road::InPlace},
      {"a colleague's file in a shared setgid folder", kColleague, kSharedGroup, 02775, kColleague, kSharedGroup,
       0664, nullptr, false, false, 0, Road::Renamed, Road::InPlace},
      {"the saver's file in a shared setgid folder", kColleague, kSharedGroup, 02775, kSaver, kSharedGroup, 0664,
       nullptr, false, false, 0, Road::Renamed, Road::Renamed},
      {"a second hard link", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0644, nullptr, false, true, 0,
       Road::InPlace, Road::InPlace},
      {"another's file in a sticky folder", 0, 0, 01777, kColleague, kColleagueGroup, 0666, nullptr, false, false, 0,
       Road::Renamed, Road::InPlace},
      {"the saver's file in a sticky folder", 0, 0, 01777, kSaver, kSaverGroup, 0644, nullptr, false, false, 0,
       Road::Renamed, Road::Renamed},
      {"a name of 250 bytes", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0644, nullptr, false, false, 250,
       Road::Renamed, Road::Renamed},
      {"read-only folder", kSaver, kSaverGroup, 0555, kSaver, kSaverGroup, 0660, &kNobodyMayWrite, false, false, 0,
       Road::Renamed, Road::InPlace},
      {"read-only file", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0444, nullptr, false, false, 0,
       Road::Renamed, Road::Refused},
      {"read-only file with a list", kSaver, kSaverGroup, 0755, kSaver, kSaverGroup, 0460, &kNobodyMayWrite, false,
       false, 0, Road::Renamed, Road::Refused},
      {"read-only file in a read-only folder", kSaver, kSaverGroup, 0555, kSaver, kSaverGroup, 0444, nullptr, false,
       false, 0, Road::Renamed, Road::Refused},
  };
  const std::string before = "the old guarded file, longer than the new one";
  const std::string after = "the new one";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool asRoot : {true, false}) {
      SCOPED_TRACE(asRoot ? "as root" : "as the saver");
      const fs::path folder = folder_ / "guarded";
      const fs::path file = folder / (c.nameBytes > 0 ? std::string(c.nameBytes, 'p') : "OV_Preferences.pre");
      const fs::path second = folder / "second name.pre";
      fs::create_directory(folder);
      writeFile(file, before);
      ASSERT_EQ(setxattr(file.c_str(), "user.note", "hi", 2, 0), 0);
      if (c.secondName) fs::create_hard_link(file, second);
      ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
      if (c.list != nullptr) {
        ASSERT_EQ(setxattr(file.c_str(), kAccessList, c.list->data(), c.list->size(), 0), 0);
      }
      ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
      ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderGroup), 0);
      if (c.folderDefault) {
        ASSERT_EQ(setxattr(folder.c_str(), kDefaultList, kFolderLetsNobodyWrite.data(), kFolderLetsNobodyWrite.size(), 0),
                  0);
      }
      ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
      const FileState was = stateOf(file);
      const std::string access = accessOf(file);
      const std::vector<std::string> names = namesIn(folder);

      const Identity root{"root", 0, 0, {0}};
      const int error = errnoAs(asRoot ? root : kPeople[0], [&] { return save(file, after); });
      const Road expected = asRoot ? c.asRoot : c.asUser;
      EXPECT_EQ(error, expected == Road::Refused ? EACCES : 0) << std::strerror(error);
      EXPECT_EQ(bytesOf(file), expected == Road::Refused ? before : after);
      const FileState is = stateOf(file);
      EXPECT_EQ(is.inode != was.inode, expected == Road::Renamed) << "a new file where the road keeps the old";
      EXPECT_EQ(is.owner, was.owner);
      EXPECT_EQ(is.group, was.group);
      EXPECT_EQ(is.mode, was.mode) << std::oct << is.mode << " was " << was.mode;
      EXPECT_EQ(is.links, was.links);
      EXPECT_EQ(is.list, was.list);
      EXPECT_EQ(is.note, was.note);
      if (c.secondName) {
        EXPECT_EQ(bytesOf(second), bytesOf(file)) << "the second name is the same file";
      }
      EXPECT_EQ(accessOf(file), access) << "who may read and write it, saver first";
      EXPECT_EQ(namesIn(folder), names);
      chmod(folder.c_str(), 0755);
      fs::remove_all(folder);
    }
  }
}

// The same as an unprivileged process that cannot hand files to others: a file of its own, with
// an access list and an attribute, in its own folder and in a read-only one, is saved keeping them.
TEST_F(FileImage, AUsersOwnFileKeepsItsListAndAttributes) {
  const fs::path probe = folder_ / "probe";
  writeFile(probe, "");
  if (lsetxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 ||
      lsetxattr(probe.c_str(), kAccessList, kNobodyMayWrite.data(), kNobodyMayWrite.size(), 0) != 0)
    GTEST_SKIP() << folder_ << ": the file system keeps no extended attributes or access lists: " << std::strerror(errno);
  fs::remove(probe);
  for (const mode_t folderMode : {0755, 0555}) {
    SCOPED_TRACE(folderMode);
    writeFile(file_, "the old guarded file");
    ASSERT_EQ(setxattr(file_.c_str(), "user.note", "hi", 2, 0), 0);
    ASSERT_EQ(setxattr(file_.c_str(), kAccessList, kNobodyMayWrite.data(), kNobodyMayWrite.size(), 0), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0660), 0);
    ASSERT_EQ(chmod(folder_.c_str(), folderMode), 0);
    const FileState was = stateOf(file_);
    const bool saved = save(file_, "the new one");
    chmod(folder_.c_str(), 0755);
    ASSERT_TRUE(saved) << std::strerror(errno);
    EXPECT_EQ(bytesOf(file_), "the new one");
    const FileState is = stateOf(file_);
    EXPECT_EQ(is.mode, was.mode);
    EXPECT_EQ(is.list, was.list);
    EXPECT_EQ(is.note, was.note);
    EXPECT_EQ(is.inode != was.inode, folderMode == 0755 || geteuid() == 0) << "written in place";
    fs::remove(file_);
  }
}

// A disk that fills up under a save: the save fails with ENOSPC and the old file stays whole with
// nothing beside it; in a folder that refuses new files the save in place says the same. Needs a
// small file system of its own (root, where mounting is allowed).
TEST_F(FileImage, SaveOntoAFullDiskSaysNoSpaceLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const fs::path small = folder_ / "small";
  fs::create_directory(small);
  if (mount("orvanta-full", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  constexpr uid_t kUser = 4244;
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const fs::path file = small / "two-way.hif";
  const std::string old(1000, 'o');
  const std::vector<std::byte> large(256 << 10, std::byte{0x5A});
  writeFile(file, old);
  errno = 0;
  EXPECT_FALSE(writeFileImageAtomically(file.c_str(), large));
  EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
  EXPECT_EQ(bytesOf(file), old);
  EXPECT_EQ(namesIn(small), std::vector<std::string>{"two-way.hif"});

  // A user's file in the user's read-only folder on it: written in place.
  ASSERT_EQ(chown(small.c_str(), kUser, kUser), 0);
  ASSERT_EQ(chown(file.c_str(), kUser, kUser), 0);
  ASSERT_EQ(chmod(small.c_str(), 0555), 0);
  const std::string fits = "fits in place";
  EXPECT_EQ(errnoOfChild(kUser, kUser,
                         [&] { return writeFileImageAtomically(file.c_str(), std::as_bytes(std::span(fits))); }),
            0);
  EXPECT_EQ(bytesOf(file), fits);
  EXPECT_EQ(errnoOfChild(kUser, kUser, [&] { return writeFileImageAtomically(file.c_str(), large); }), ENOSPC);
  EXPECT_EQ(namesIn(small), std::vector<std::string>{"two-way.hif"});
}

// A name that is there but cannot be read as a file is told from a short one, with its reason: a
// folder, a named pipe nobody writes to (refused at once, never waited on: the reader runs in a
// child that an alarm ends after 10 s), a device that would never end, a socket (which no open
// opens; it gives the pipe's reason, not the open's own).
TEST_F(FileImage, ReadOfWhatIsNoRegularFileFailsAtOnceWithItsReason) {
  const fs::path pipe = folder_ / "playlist.lst";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const fs::path socket = folder_ / "playlist.sock";
  ASSERT_TRUE(testkit::makeSocket(socket)) << std::strerror(errno);
  struct Case {
    fs::path path;
    int reason;
  };
  for (const Case& c :
       {Case{folder_, EISDIR}, Case{pipe, ENOTSUP}, Case{"/dev/zero", ENOTSUP}, Case{socket, ENOTSUP}}) {
    SCOPED_TRACE(c.path);
    const pid_t reader = fork();
    if (reader == 0) {
      alarm(10);
      std::string image(4, '\x5A');
      errno = 0;
      const bool failed = readFileImagePrefix(c.path.c_str(), std::as_writable_bytes(std::span(image))) ==
                          ImageReadResult::Failed;
      _exit(failed && image == "ZZZZ" ? errno : 255);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader waited until the alarm ended it";
    EXPECT_EQ(WEXITSTATUS(status), c.reason) << std::strerror(WEXITSTATUS(status));
  }
  std::string image(4, '\0');
  EXPECT_EQ(readFileImagePrefix(file_.c_str(), std::as_writable_bytes(std::span(image))), ImageReadResult::Long);
}
