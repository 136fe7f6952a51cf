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

// Runs `step` in a child process with the user and group ids given (as the test's own when they
// are its own), and gives its errno after the step failed, 0 when it succeeded.
int errnoOfChild(uid_t uid, gid_t gid, const std::function<bool()>& step) {
  const pid_t child = fork();
  if (child == 0) {
    if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(255);
    errno = 0;
    const bool done = step();
    _exit(done ? 0 : (errno > 0 && errno < 250 ? errno : 250));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool opensAs(uid_t uid, gid_t gid, const fs::path& path, int flags) {
  return errnoOfChild(uid, gid, [&path, flags] {
           const int fd = open(path.c_str(), flags);
           return fd >= 0 && close(fd) == 0;
         }) == 0;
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
    errno = 0;
    EXPECT_FALSE(saveWith(writer, run / "loop-a", "nowhere"));
    EXPECT_EQ(errno, ELOOP) << std::strerror(errno);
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

// A replaced file keeps its mode, a private one too (a read-only one where root may replace it);
// a new file gets 0666 less the umask, as a plain create would make it.
TEST_F(FileImage, ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask) {
  const mode_t umaskBefore = umask(022);
  for (Writer writer : {Writer::Whole, Writer::ByName}) {
    SCOPED_TRACE(nameOf(writer));
    for (mode_t mode : {0600, 0640, 0604, 0444, 0755}) {
      SCOPED_TRACE(mode);
      writeFile(file_, "the old project");
      ASSERT_EQ(chmod(file_.c_str(), mode), 0);
      const bool mayWrite = (mode & S_IWUSR) != 0 || geteuid() == 0;
      ASSERT_EQ(saveWith(writer, file_, "the new project"), mayWrite);
      EXPECT_EQ(bytesOf(file_), mayWrite ? "the new project" : "the old project");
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

// What guards a file besides its mode bits, saved by root and by an unprivileged user, each with
// both writers: its access list and its other attributes stay, a list that cannot be carried over
// (a group the user may not give) leaves the file to its owner, a list the folder would hand a new
// file is not added; a file its person may not write is not replaced (Permission denied), and a
// folder that refuses new files gets the save written over the file in place (the whole image,
// cut to size) where a save by name says why it cannot.
TEST_F(FileImage, SavesKeepWhatGuardsTheFileAsRootAndAsAUser) {
  const fs::path probe = folder_ / "probe";
  writeFile(probe, "");
  if (lsetxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 ||
      lsetxattr(probe.c_str(), kAccessList, kNobodyMayWrite.data(), kNobodyMayWrite.size(), 0) != 0)
    GTEST_SKIP() << folder_ << ": the file system keeps no extended attributes or access lists: " << std::strerror(errno);
  fs::remove(probe);
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);  // others reach the files in it
  const uid_t user = root ? 4244 : geteuid();  // a user in none of the file's groups
  const gid_t userGroup = root ? 4244 : getegid();
  constexpr gid_t kForeignGroup = 4243;
  constexpr gid_t kStranger = 4245;  // a user in the file's group only

  struct Outcome {
    int error;        // 0: saved; otherwise the errno of the failed save, and nothing changed
    mode_t mode;      // the file's mode afterwards
    bool keepsList;   // the file keeps its access list (otherwise it has none)
  };
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;     // as ls shows it (the list's mask in the group bits)
    bool accessList;     // the file has the list kNobodyMayWrite
    bool folderDefault;  // the folder hands new files the list kFolderLetsNobodyWrite
    bool foreignGroup;   // the file's group is one the user is not in
    Outcome asRoot, asUserWhole, asUserByName;
  };
  const Case cases[] = {
      {"access list and note", 0755, 0660, true, false, false, {0, 0660, true}, {0, 0660, true}, {0, 0660, true}},
      {"note on a plain file", 0755, 0640, false, false, false, {0, 0640, false}, {0, 0640, false}, {0, 0640, false}},
      {"folder's default list, file without one", 0755, 0660, false, true, false,
       {0, 0660, false}, {0, 0660, false}, {0, 0660, false}},
      {"list with a group the user may not give", 0755, 0660, true, false, true,
       {0, 0660, true}, {0, 0600, false}, {0, 0600, false}},
      {"read-only folder", 0555, 0660, true, false, false, {0, 0660, true}, {0, 0660, true}, {EACCES, 0660, true}},
      {"read-only file", 0755, 0444, false, false, false, {0, 0444, false}, {EACCES, 0444, false}, {EACCES, 0444, false}},
      {"read-only file with a list", 0755, 0460, true, false, false,
       {0, 0460, true}, {EACCES, 0460, true}, {EACCES, 0460, true}},
      {"read-only file in a read-only folder", 0555, 0444, false, false, false,
       {0, 0444, false}, {EACCES, 0444, false}, {EACCES, 0444, false}},
  };
  const std::string before = "the old guarded file, longer than the new one";
  const std::string after = "the new one";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 3; ++run) {
      const bool asRoot = run == 0;
      const Writer writer = run == 2 ? Writer::ByName : Writer::Whole;
      const Outcome& expected = asRoot ? c.asRoot : run == 1 ? c.asUserWhole : c.asUserByName;
      SCOPED_TRACE(std::string(asRoot ? "as root, " : "as a user, ") + nameOf(writer));
      if ((asRoot || c.foreignGroup) && !root) continue;  // needs root to hand files to others
      const uid_t owner = asRoot ? 0 : user;
      const gid_t group = c.foreignGroup ? kForeignGroup : asRoot ? 0 : userGroup;
      const fs::path folder = folder_ / "guarded";
      const fs::path file = folder / "OV_Preferences.pre";
      fs::create_directory(folder);
      writeFile(file, before);
      ASSERT_EQ(setxattr(file.c_str(), "user.note", "hi", 2, 0), 0);
      ASSERT_EQ(chown(folder.c_str(), owner, asRoot ? 0 : userGroup), 0);
      ASSERT_EQ(chown(file.c_str(), owner, group), 0);
      if (c.accessList) {
        ASSERT_EQ(setxattr(file.c_str(), kAccessList, kNobodyMayWrite.data(), kNobodyMayWrite.size(), 0), 0);
      }
      ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
      if (c.folderDefault) {
        ASSERT_EQ(setxattr(folder.c_str(), kDefaultList, kFolderLetsNobodyWrite.data(), kFolderLetsNobodyWrite.size(), 0),
                  0);
      }
      ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
      const std::optional<std::string> list = attributeOf(file, kAccessList);

      const int error = errnoOfChild(owner, asRoot ? 0 : userGroup, [&] { return saveWith(writer, file, after); });
      EXPECT_EQ(error, expected.error) << std::strerror(error);
      EXPECT_EQ(bytesOf(file), expected.error == 0 ? after : before);
      EXPECT_EQ(modeOf(file), expected.mode);
      if (expected.keepsList) {
        EXPECT_EQ(attributeOf(file, kAccessList), list);
        if (root) {
          EXPECT_TRUE(opensAs(kNobody, kNobody, file, O_RDONLY)) << "the user the list lets in";
          EXPECT_FALSE(opensAs(kStranger, group, file, O_RDONLY)) << "the owner's group, which the list keeps out";
        }
      } else {
        EXPECT_EQ(attributeOf(file, kAccessList), std::nullopt);
      }
      EXPECT_EQ(attributeOf(file, "user.note"), std::optional<std::string>("hi"));
      EXPECT_EQ(namesIn(folder), std::vector<std::string>{"OV_Preferences.pre"});
      chmod(folder.c_str(), 0755);
      fs::remove_all(folder);
    }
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

// A file that opens but cannot be read (a folder opens for reading on Linux) is told from a short
// one, with its reason.
TEST_F(FileImage, ReadThatFailsIsToldFromAShortFile) {
  std::string image(4, '\0');
  errno = 0;
  EXPECT_EQ(readFileImagePrefix(folder_.c_str(), std::as_writable_bytes(std::span(image))), ImageReadResult::Failed);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(readFileImagePrefix(file_.c_str(), std::as_writable_bytes(std::span(image))), ImageReadResult::Long);
}
