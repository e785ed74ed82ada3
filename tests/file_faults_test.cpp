// Saves that fail: each in a child process, which must end with the error code as its exit
// status and the one report line on standard output, the earlier file left exactly as it was
// and no temporary file behind; the faults that a save survives (an interrupted call, a
// directory that cannot be synced, one that may not be written); and signals that land in the
// middle of a save. The faults are real wherever the system can make them (a file-size limit,
// permissions, an unprivileged user, a vanished directory, an append-only directory); only a
// read-only file system, an I/O error and an interrupted call come from the file layer.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <set>
#include <sstream>
#include <vector>

#include "application/application.h"
#include "application/application_file.h"
#include "application/file_calls.h"
#include "console/console_state.h"
#include "tests/fixtures.h"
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
  std::string err;  // and to standard error
};

// Everything that comes through `fd` until its end.
std::string ReadToEnd(int fd) {
  std::string all;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
  close(fd);
  return all;
}

// Runs `fn` in a child with standard output and standard error into pipes. A child whose fn
// returns ends with 0, one whose script ran out with 200.
ChildEnd RunInChild(const std::function<void()>& fn) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[1]);
    close(err[1]);
    try {
      fn();
    } catch (const ScriptEnded&) {
      _exit(200);
    }
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  ChildEnd end{-1, ReadToEnd(out[0]), ReadToEnd(err[0])};  // small: neither pipe fills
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
    for (int i = 1; i <= 12; ++i) Answers[i] = fixtures::PpeAnswers[i - 1];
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
    struct stat st {};
    ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode);
    chmod("ORV-PPE.APP", mode | S_IRUSR);  // readable for the check when not run as root
    EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kEarlier);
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
                         ::testing::Values(SizeLimitCase{0, "0001:0006"},     // nothing stored
                                           SizeLimitCase{100, "0001:0006"},   // 100 of 128
                                           SizeLimitCase{128, "0001:0009"},   // EFBIG at 128
                                           SizeLimitCase{300, "0001:0009"},   // 44 of 128
                                           SizeLimitCase{512, "0001:000A"}),  // at close
                         [](const auto& info) {
                           return "Bytes" + std::to_string(info.param.limit);
                         });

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

// A directory that may not be written: no new file can be made there.
TEST_F(FileFaultTest, DirectoryTheUserMayNotWriteIsAccessDenied) {
  chmod(dir.path.c_str(), 0555);
  ChildEnd end = SaveInChild(BecomeNobody);
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, Report("005", "0001:0002"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});
}

// A file that the user may write, in a directory where no file may be made: it is emptied and
// written again in place, the same file with its own mode and owner.
TEST_F(FileFaultTest, WritableFileInADirectoryTheUserMayNotWriteIsRewrittenInPlace) {
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += kEarlier;
  WriteWholeFile("ORV-PPE.APP", longer);
  chmod("ORV-PPE.APP", 0666);
  struct stat before {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &before), 0);
  chmod(dir.path.c_str(), 0555);
  ChildEnd end = SaveInChild(BecomeNobody);
  EXPECT_EQ(end.status, 0) << end.out;
  EXPECT_EQ(end.out, "");
  std::string file = ReadWholeFile("ORV-PPE.APP");
  EXPECT_EQ(file.size(), 515u) << "nothing of the longer earlier file";
  EXPECT_EQ(file.rfind("\xDA\xC4", 0), 0u);
  struct stat after {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"});
}

// Where a name may be made but none removed (chattr +a), the rename cannot take the temporary
// file's name away: the save fails with 5 and the temporary file stays, the earlier file kept.
TEST_F(FileFaultTest, AppendOnlyDirectoryKeepsTheTemporaryFileAfterAFailure) {
  PutEarlierFile();
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    close(fd);
    GTEST_SKIP() << "no file attributes here: " << std::strerror(errno);
  }
  int append_only = flags | FS_APPEND_FL;
  if (ioctl(fd, FS_IOC_SETFLAGS, &append_only) != 0) {
    close(fd);
    GTEST_SKIP() << "cannot make the directory append-only: " << std::strerror(errno);
  }
  ChildEnd end = SaveInChild();
  ioctl(fd, FS_IOC_SETFLAGS, &flags);  // so that the directory can be removed
  close(fd);
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, Report("005", "0001:000A"));
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kEarlier);
  std::vector<std::string> names = DirectoryNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(".ORV-PPE.APP.", 0), 0u) << names[0];
  EXPECT_EQ(ReadWholeFile(names[0]).size(), 515u);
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
int FchmodFailingIo(int, mode_t) { return FailIo(); }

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
    ::testing::Values(
        InjectedCase{"ReadOnlyFileSystemAtCreate", [] { FileCalls.open = OpenFailingReadOnly; },
                     150, "Runtime error 150 at 0001:0002.\r\n"},
        InjectedCase{"ReadOnlyFileSystemAtTheCheck",
                     [] { FileCalls.access = AccessFailingReadOnly; }, 150,
                     "Runtime error 150 at 0001:0002.\r\n"},
        InjectedCase{"IoErrorWhileWriting", [] { FileCalls.write = WriteFailingIo; }, 160,
                     "Runtime error 160 at 0001:0006.\r\n"},
        InjectedCase{"IoErrorWhileSyncing", [] { FileCalls.fsync = FsyncFailingIo; }, 160,
                     "Runtime error 160 at 0001:000A.\r\n"},
        InjectedCase{"IoErrorWhileClosing", [] { FileCalls.close = CloseFailingIo; }, 162,
                     "Runtime error 162 at 0001:000A.\r\n"},
        InjectedCase{"IoErrorWhileRenaming", [] { FileCalls.rename = RenameFailingIo; }, 162,
                     "Runtime error 162 at 0001:000A.\r\n"},
        // The earlier file's mode cannot be given: not saved with a wider one.
        InjectedCase{"IoErrorWhileTakingTheMode", [] { FileCalls.fchmod = FchmodFailingIo; }, 162,
                     "Runtime error 162 at 0001:0002.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The close comes even after the hand-over has failed, and the hand-over's failure is the one
// reported, unless the close fails too: then the close's is. Each failure takes the temporary
// file away.
std::vector<int> ClosedHandles;
int CountingClose(int fd) {
  ClosedHandles.push_back(fd);
  return RealFileCalls.close(fd);
}
int CountingCloseFailingIo(int fd) {
  CountingClose(fd);
  return FailIo();
}
int CountingCloseFailingBadHandle(int fd) {
  CountingClose(fd);
  errno = EBADF;
  return -1;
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

TEST_P(Close, ClosesWhateverFailedAndReportsTheHandOverOrTheClose) {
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
    ::testing::Values(
        CloseCase{"WriteFails", WriteFailingIo, CountingClose, 160},
        CloseCase{"WriteAndCloseFail", WriteFailingIo, CountingCloseFailingBadHandle, 6},
        CloseCase{"WriteComesShort", ShortWrite, CountingClose, 101},
        CloseCase{"WriteComesShortAndCloseFails", ShortWrite, CountingCloseFailingIo, 162},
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

// Calls that a signal interrupts before they do anything are made again, never reported; a
// close that a signal interrupts has closed the file all the same and is not made again.
int Interruptions;  // how many calls are still to come back interrupted
bool Interrupted() {
  if (Interruptions <= 0) return false;
  --Interruptions;
  errno = EINTR;
  return true;
}
int OpenInterrupted(const char* path, int flags, mode_t mode) {
  return Interrupted() ? -1 : RealFileCalls.open(path, flags, mode);
}
ssize_t WriteInterrupted(int fd, const void* bytes, size_t count) {
  return Interrupted() ? -1 : RealFileCalls.write(fd, bytes, count);
}
int FsyncInterrupted(int fd) { return Interrupted() ? -1 : RealFileCalls.fsync(fd); }
int LstatInterrupted(const char* path, struct stat* st) {
  return Interrupted() ? -1 : RealFileCalls.lstat(path, st);
}
int FchmodInterrupted(int fd, mode_t mode) {
  return Interrupted() ? -1 : RealFileCalls.fchmod(fd, mode);
}
int RenameInterrupted(const char* from, const char* to) {
  return Interrupted() ? -1 : RealFileCalls.rename(from, to);
}
int Closes;
int CloseInterruptedAfterClosing(int fd) {
  ++Closes;
  RealFileCalls.close(fd);
  errno = EINTR;
  return -1;
}

struct InterruptedCase {
  const char* name;
  void (*inject)();
};
void PrintTo(const InterruptedCase& c, std::ostream* os) { *os << c.name; }

class InterruptedCall : public FileFaultTest,
                        public ::testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedCall, IsNotAFailure) {
  PutEarlierFile(0640);
  ChildEnd end = SaveInChild([] {
    Interruptions = 2;
    Closes = 0;
    GetParam().inject();
    atexit([] {
      if (Closes > 1) _exit(203);  // the file's close was made again
    });
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out, "");
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP").size(), 515u);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InterruptedCall,
    ::testing::Values(InterruptedCase{"Open", [] { FileCalls.open = OpenInterrupted; }},
                      InterruptedCase{"Write", [] { FileCalls.write = WriteInterrupted; }},
                      InterruptedCase{"Fsync", [] { FileCalls.fsync = FsyncInterrupted; }},
                      InterruptedCase{"Lstat", [] { FileCalls.lstat = LstatInterrupted; }},
                      InterruptedCase{"Fchmod", [] { FileCalls.fchmod = FchmodInterrupted; }},
                      InterruptedCase{"Rename", [] { FileCalls.rename = RenameInterrupted; }},
                      InterruptedCase{"Close",
                                      [] {
                                        Interruptions = 0;
                                        FileCalls.close = CloseInterruptedAfterClosing;
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the new file stands under its name the application is saved: a directory that cannot
// be synced afterwards ends nothing and reports nothing.
bool IsDirectory(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
int OpenFailingIoForDirectories(const char* path, int flags, mode_t mode) {
  return (flags & O_DIRECTORY) ? FailIo() : RealFileCalls.open(path, flags, mode);
}
int FsyncFailingIoForDirectories(int fd) {
  return IsDirectory(fd) ? FailIo() : RealFileCalls.fsync(fd);
}

struct DirectorySyncCase {
  const char* name;
  void (*inject)();
};
void PrintTo(const DirectorySyncCase& c, std::ostream* os) { *os << c.name; }

class DirectorySync : public FileFaultTest,
                      public ::testing::WithParamInterface<DirectorySyncCase> {};

TEST_P(DirectorySync, FailingAfterTheRenameLeavesTheApplicationSaved) {
  PutEarlierFile();
  ChildEnd end = SaveInChild(GetParam().inject);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out, "") << "no report";
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP").size(), 515u) << "the new application";
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DirectorySync,
    ::testing::Values(
        DirectorySyncCase{"OpenFails", [] { FileCalls.open = OpenFailingIoForDirectories; }},
        DirectorySyncCase{"FsyncFails", [] { FileCalls.fsync = FsyncFailingIoForDirectories; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Where standard output is a caller's connection, the report goes to standard error.
TEST_F(FileFaultTest, ReportGoesToStandardErrorWhenSetSo) {
  chmod(dir.path.c_str(), 0555);
  ChildEnd end = SaveInChild([] {
    SaveSettings.report = ReportStream::kStandardError;
    BecomeNobody();
  });
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(end.out, "");
  EXPECT_EQ(end.err, Report("005", "0001:0002"));
}

// Where an open file of another process leads.
std::string PathOfFd(pid_t pid, unsigned long long fd) {
  char path[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// What the terminal's handlers do for an ending signal: the program's emergency cleanup, then
// death by the same signal.
void EndOnSignal(int sig) {
  if (Console.cleanup != nullptr) Console.cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

class SignalAtTheCreate : public FileFaultTest, public ::testing::WithParamInterface<int> {};

// The save is held by a trace at the moment the create of the temporary file returns, the
// signal is sent there, and the trace let go: whenever the signal comes, no temporary file that
// the save made may stay behind.
TEST_P(SignalAtTheCreate, LeavesNoTemporaryFile) {
  PutEarlierFile();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    signal(GetParam(), EndOnSignal);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(204);
    raise(SIGSTOP);
    SaveApplication(kPpeCoder);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (!WIFSTOPPED(status)) GTEST_SKIP() << "cannot trace a child here";
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr), 0);
  std::string temporary;
  unsigned long long entered = 0;  // the call whose return comes next
  while (temporary.empty()) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the save ended without a temporary file";
    int inject = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info), 0);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        entered = info.entry.nr;
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered == SYS_openat &&
                 info.exit.rval >= 0) {
        std::string path = PathOfFd(pid, static_cast<unsigned long long>(info.exit.rval));
        if (path.find("/.ORV-PPE.APP.") != std::string::npos) {
          temporary = path;
          break;
        }
      }
    } else {
      inject = WSTOPSIG(status);  // a signal on its way to the child: let it through
    }
    ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, inject), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(temporary));
  kill(pid, GetParam());  // pending until the child runs on: it comes as the create returns
  ASSERT_EQ(ptrace(PTRACE_DETACH, pid, nullptr, nullptr), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  ExpectEarlierFileKept();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheCreate, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
