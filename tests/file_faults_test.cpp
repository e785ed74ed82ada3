// Saves that fail: each in a child process, which must end with the error code as its exit
// status and the one report line on standard output, the earlier file left exactly as it was
// and no temporary file behind. The faults are real wherever the system can make them (a
// file-size limit, permissions, an unprivileged user, a vanished directory); only a read-only
// file system and an I/O error come from a failing call put into the file layer.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <set>
#include <sstream>
#include <vector>

#include "application/application.h"
#include "application/application_file.h"
#include "application/file_calls.h"
#include "tests/test_helpers.h"

namespace {

constexpr uid_t kNobody = 65534;
const std::string kEarlier = "the earlier application\r\n";

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

struct ChildEnd {
  int status;       // the exit status, or 1000 + the signal that ended it
  std::string out;  // what it wrote to standard output
};

// Runs `fn` in a child with standard output into a pipe. A child whose fn returns ends with
// 0, one whose script ran out with 200.
ChildEnd RunInChild(const std::function<void()>& fn) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    try {
      fn();
    } catch (const ScriptEnded&) {
      _exit(200);
    }
    _exit(0);
  }
  close(out[1]);
  ChildEnd end{-1, ""};
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) end.out.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return end;
}

// In a child: gives up root for the unprivileged user, so that permissions bind.
void BecomeNobody() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(201);
}

class FileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedConsole();
    FileCalls = RealFileCalls;
    KindName = "PPE CODER";
    const char* answers[12] = {"Quill",
                               "Sam Sample",
                               "19",
                               "Springfield",
                               "OH",
                               "(555) 123-4567",
                               "(555) 765-3200",
                               "none",
                               "Wrote two door games",
                               "",
                               "",
                               "none yet"};
    for (int i = 1; i <= 12; ++i) Answers[i] = answers[i - 1];
    ScriptKeys("x");  // for the prompt, should a save that ought to fail get that far
  }
  void TearDown() override {
    FileCalls = RealFileCalls;
    chmod(dir.path.c_str(), 0700);  // so that the directory can be removed
  }
  // Saves the PPE coder application in a child, after `prepare` has run there.
  ChildEnd SaveInChild(const std::function<void()>& prepare = [] {}) {
    return RunInChild([&] {
      prepare();
      SaveApplication(kPpeCoder);
    });
  }
  void PutEarlierFile(mode_t mode = 0644) {
    WriteWholeFile("ORV-PPE.APP", kEarlier);
    chmod("ORV-PPE.APP", mode);
  }
  // The earlier file as it was, and nothing else in the directory.
  void ExpectEarlierFileKept(mode_t mode = 0644) {
    EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kEarlier);
    struct stat st {};
    ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"}) << "no temporary left";
  }
  static std::string Report(const char* code, const char* location) {
    return std::string("Runtime error ") + code + " at " + location + ".\r\n";
  }
  TempCurrentDir dir;
};

// The worked example, 515 bytes, reaches the system as writes of 128 bytes at file offsets 0,
// 128, 256 and 384 (the first in step 6, the others in step 9) and 3 bytes at close (step 10).
struct SizeLimitCase {
  rlim_t limit;
  const char* location;
};
void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << "limit " << c.limit; }

class FileSizeLimit : public FileFaultTest, public ::testing::WithParamInterface<SizeLimitCase> {};

TEST_P(FileSizeLimit, CutsAWriteShortAsAFullDisk) {
  PutEarlierFile();
  ChildEnd end = SaveInChild([] {
    rlimit limit{GetParam().limit, GetParam().limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(end.status, 101) << "not killed by SIGXFSZ, not saved";
  EXPECT_EQ(end.out, Report("101", GetParam().location));
  ExpectEarlierFileKept();
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(SizeLimitCase{0, "0001:0006"},      // nothing stored
                                           SizeLimitCase{100, "0001:0006"},    // 100 of 128
                                           SizeLimitCase{128, "0001:0009"},    // EFBIG at 128
                                           SizeLimitCase{300, "0001:0009"},    // 44 of 128
                                           SizeLimitCase{512, "0001:000A"}));  // at close

class NoWriteBits : public FileFaultTest, public ::testing::WithParamInterface<mode_t> {};

// A file without write bits is read-only, as the DOS attribute was, for root too: the name is
// not replaced even though the directory would allow it.
TEST_P(NoWriteBits, ExistingFileIsAccessDenied) {
  PutEarlierFile(GetParam());
  ChildEnd end = SaveInChild();
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, Report("005", "0001:0002"));
  ExpectEarlierFileKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, NoWriteBits, ::testing::Values(0444, 0400, 0555, 0000),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << "Mode" << std::oct << std::setfill('0') << std::setw(4)
                                << info.param;
                           return name.str();
                         });

// A file with write bits, but none for this user (as root: for the user the child becomes).
TEST_F(FileFaultTest, ExistingFileTheUserMayNotWriteIsAccessDenied) {
  chmod(dir.path.c_str(), 0777);
  PutEarlierFile(0464);
  ChildEnd end = SaveInChild(BecomeNobody);
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, Report("005", "0001:0002"));
  ExpectEarlierFileKept(0464);
}

// A directory that may not be written: not even a file that anyone may write can be replaced.
TEST_F(FileFaultTest, DirectoryTheUserMayNotWriteIsAccessDenied) {
  PutEarlierFile(0666);
  chmod(dir.path.c_str(), 0555);
  ChildEnd end = SaveInChild(BecomeNobody);
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, Report("005", "0001:0002"));
  chmod(dir.path.c_str(), 0700);
  ExpectEarlierFileKept(0666);
}

TEST_F(FileFaultTest, VanishedDirectoryIsPathNotFound) {
  ChildEnd end = SaveInChild([] {
    mkdir("gone", 0700);
    if (chdir("gone") != 0 || rmdir("../gone") != 0) _exit(202);
  });
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(end.out, Report("003", "0001:0002"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});
}

// The descriptor limit as it was before the child lowered it.
rlimit SavedFileLimit;

TEST_F(FileFaultTest, NoDescriptorLeftIsTooManyOpenFiles) {
  PutEarlierFile();
  ChildEnd end = SaveInChild([] {
    getrlimit(RLIMIT_NOFILE, &SavedFileLimit);
    // The exit's own housekeeping (a sanitizer's report) gets its descriptors back.
    atexit([] { setrlimit(RLIMIT_NOFILE, &SavedFileLimit); });
    rlimit none = SavedFileLimit;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
  });
  EXPECT_EQ(end.status, 4);
  EXPECT_EQ(end.out, Report("004", "0001:0002"));
  ExpectEarlierFileKept();
}

// A directory named like the file cannot be renamed over: EISDIR gives its own number.
TEST_F(FileFaultTest, DirectoryNamedLikeTheFileGivesItsOwnErrorNumber) {
  mkdir("ORV-PPE.APP", 0755);
  ChildEnd end = SaveInChild();
  EXPECT_EQ(end.status, EISDIR);
  EXPECT_EQ(end.out, Report("021", "0001:000A"));
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"}) << "no temporary left";
}

// A symbolic link named like the file is replaced as a name; what it points to is not touched,
// even where that is read-only or does not exist.
struct LinkCase {
  const char* name;
  const char* target_contents;  // nullptr: a dangling link
  mode_t target_mode;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkNamedLikeTheFile : public FileFaultTest,
                             public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkNamedLikeTheFile, IsReplacedNotWrittenThrough) {
  const LinkCase& c = GetParam();
  if (c.target_contents != nullptr) {
    WriteWholeFile("target.txt", c.target_contents);
    chmod("target.txt", c.target_mode);
  }
  ASSERT_EQ(symlink("target.txt", "ORV-PPE.APP"), 0);
  ChildEnd end = SaveInChild();
  EXPECT_EQ(end.status, 0) << "saved";
  EXPECT_EQ(end.out, "");
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 515);
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP").rfind("\xDA\xC4", 0), 0u);
  if (c.target_contents != nullptr) {
    EXPECT_EQ(ReadWholeFile("target.txt"), c.target_contents);
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"ORV-PPE.APP", "target.txt"}));
  } else {
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"}) << "nothing created";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkNamedLikeTheFile,
                         ::testing::Values(LinkCase{"ToAFile", "keep me\r\n", 0644},
                                           LinkCase{"ToAReadOnlyFile", "keep me too\r\n", 0444},
                                           LinkCase{"Dangling", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Failing calls in place of the real ones, for faults that a test cannot make.
struct InjectedCase {
  const char* name;
  void (*inject)();
  int status;
  const char* report;
};
void PrintTo(const InjectedCase& c, std::ostream* os) { *os << c.name; }

int FailReadOnly() {
  errno = EROFS;
  return -1;
}
int FailIo() {
  errno = EIO;
  return -1;
}

// Only the file's own descriptor fails; the directory's sync at the end opens ".".
int OpenFailingReadOnly(const char* path, int flags, mode_t mode) {
  return (flags & O_CREAT) ? FailReadOnly() : RealFileCalls.open(path, flags, mode);
}
int AccessFailingReadOnly(const char*, int) { return FailReadOnly(); }
ssize_t WriteFailingIo(int, const void*, size_t) { return FailIo(); }
int FsyncFailingIo(int) { return FailIo(); }
int CloseFailingIo(int fd) {
  RealFileCalls.close(fd);
  return FailIo();
}
int RenameFailingIo(const char*, const char*) { return FailIo(); }

class Injected : public FileFaultTest, public ::testing::WithParamInterface<InjectedCase> {};

TEST_P(Injected, FailureEndsTheSaveAndKeepsTheEarlierFile) {
  PutEarlierFile();
  ChildEnd end = SaveInChild(GetParam().inject);
  EXPECT_EQ(end.status, GetParam().status);
  EXPECT_EQ(end.out, GetParam().report);
  ExpectEarlierFileKept();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Injected,
    ::testing::Values(InjectedCase{"ReadOnlyFileSystemAtCreate",
                                   [] { FileCalls.open = OpenFailingReadOnly; }, 150,
                                   "Runtime error 150 at 0001:0002.\r\n"},
                      InjectedCase{"ReadOnlyFileSystemAtTheCheck",
                                   [] { FileCalls.access = AccessFailingReadOnly; }, 150,
                                   "Runtime error 150 at 0001:0002.\r\n"},
                      InjectedCase{"IoErrorWhileWriting", [] { FileCalls.write = WriteFailingIo; },
                                   160, "Runtime error 160 at 0001:0006.\r\n"},
                      InjectedCase{"IoErrorWhileSyncing", [] { FileCalls.fsync = FsyncFailingIo; },
                                   160, "Runtime error 160 at 0001:000A.\r\n"},
                      InjectedCase{"IoErrorWhileClosing", [] { FileCalls.close = CloseFailingIo; },
                                   162, "Runtime error 162 at 0001:000A.\r\n"},
                      InjectedCase{"IoErrorWhileRenaming",
                                   [] { FileCalls.rename = RenameFailingIo; }, 162,
                                   "Runtime error 162 at 0001:000A.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The close comes even after the hand-over has failed, and the hand-over's failure is the one
// reported; each failure takes the temporary file away.
std::vector<int> ClosedHandles;
int CountingClose(int fd) {
  ClosedHandles.push_back(fd);
  return RealFileCalls.close(fd);
}
int CountingCloseFailingIo(int fd) {
  CountingClose(fd);
  return FailIo();
}
ssize_t ShortWrite(int fd, const void* bytes, size_t count) {
  return RealFileCalls.write(fd, bytes, count / 2);
}

struct CloseCase {
  const char* name;
  ssize_t (*write)(int, const void*, size_t);
  int (*close)(int);
  int code;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Close : public FileFaultTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Close, ClosesWhateverFailedAndReportsTheFirstFailure) {
  PutEarlierFile();
  ClosedHandles.clear();
  ASSERT_EQ(FileCreate("ORV-PPE.APP"), 0);
  int handle = OutputFile.handle;
  ASSERT_EQ(FileWriteText("the new application"), 0);
  FileCalls.write = GetParam().write;
  FileCalls.close = GetParam().close;
  EXPECT_EQ(FileClose(), GetParam().code);
  EXPECT_EQ(ClosedHandles, std::vector<int>{handle}) << "closed once, the file's own handle";
  EXPECT_EQ(OutputFile.handle, -1);
  EXPECT_EQ(fcntl(handle, F_GETFD), -1) << "the descriptor is really closed";
  ExpectEarlierFileKept();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Close,
    ::testing::Values(CloseCase{"WriteFails", WriteFailingIo, CountingClose, 160},
                      CloseCase{"WriteAndCloseFail", WriteFailingIo, CountingCloseFailingIo, 160},
                      CloseCase{"WriteComesShort", ShortWrite, CountingCloseFailingIo, 101},
                      CloseCase{"CloseFails", RealFileCalls.write, CountingCloseFailingIo, 162}),
    [](const auto& info) { return std::string(info.param.name); });

// A temporary name that is taken is never opened; another is tried.
std::vector<std::string> TriedNames;
int OpenTakenThrice(const char* path, int flags, mode_t mode) {
  TriedNames.push_back(path);
  if (TriedNames.size() <= 3) {
    errno = EEXIST;
    return -1;
  }
  return RealFileCalls.open(path, flags, mode);
}

TEST_F(FileFaultTest, TakenTemporaryNameIsTriedAgainUnderAnother) {
  TriedNames.clear();
  FileCalls.open = OpenTakenThrice;
  ASSERT_EQ(FileCreate("ORV-PPE.APP"), 0);
  ASSERT_EQ(TriedNames.size(), 4u);
  EXPECT_EQ(std::set<std::string>(TriedNames.begin(), TriedNames.end()).size(), 4u);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{TriedNames[3]});
  ASSERT_EQ(FileClose(), 0);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"});
}

// After a failed write the file is done with: nothing more reaches the system.
TEST_F(FileFaultTest, OperationsAfterAFailureGiveInvalidHandle) {
  PutEarlierFile();
  ASSERT_EQ(FileCreate("ORV-PPE.APP"), 0);
  FileCalls.write = WriteFailingIo;
  EXPECT_EQ(FileWriteText(std::string(200, 'x')), 160);
  FileCalls.write = RealFileCalls.write;
  EXPECT_EQ(FileWriteText(std::string(200, 'x')), 6);
  EXPECT_EQ(FileClose(), 6);
  ExpectEarlierFileKept();
}

}  // namespace
