// The application file: its labels, the 128-byte buffer in front of the system's writes, and the
// safe replacement of the target, through a temporary file that is synced and then renamed over
// it, so that the earlier file is replaced whole or not at all.
#include "application/application_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "application/file_calls.h"

// clang-format off
const std::string Labels[3][kMaxAnswers + 1] = {
    {},
    {"",                   // PPE coder
     "      Handle: ",
     "   Real Name: ",
     " Current Age: ",
     "        City: ",
     "       State: ",
     "  Data Phone: ",
     " Voice Phone: ",
     "Prior Groups: ",
     "Experience: 1> ",
     "            2> ",
     "            3> ",
     "Released PPE: ",
     ""},                  // never written
    {"",                   // board
     "      Handle: ",
     "   Real Name: ",
     " Current Age: ",
     "        City: ",
     "       State: ",
     "  BBS Number: ",
     "     Affil's: ",
     "       Meg's: ",
     "       Nodes: ",
     "Comments: 1> ",
     "          2> ",
     "          3> ",
     "          4> "},
};
// clang-format on

ApplicationFile OutputFile = {"", -1, {}, 0, {}};

namespace {

// The temporary file is ".ORV-PPE.APP.xxxxxx": hidden, beside the target, so that the rename
// stays within one directory and one file system.
constexpr char kTempSuffixLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempSuffixLength = 6;
constexpr int kTempNameTries = 100;

// The emergency cleanup: removes the temporary file when a signal ends the program in the
// middle of a save. Only async-signal-safe calls here.
void RemoveTempFileOnSignal() {
  if (OutputFile.temp_name[0] != '\0') unlink(OutputFile.temp_name);
}

// Fills `out` with random letters for a temporary name that no other process will pick.
void RandomLetters(char* out, int length) {
  unsigned char bytes[kTempSuffixLength];
  if (getrandom(bytes, length, 0) != length) {
    // No random source: the clock and the process id still differ from one try to the next.
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    unsigned long mix = static_cast<unsigned long>(t.tv_nsec) * 2654435761u ^
                        static_cast<unsigned long>(getpid()) << 16;
    for (int i = 0; i < length; ++i, mix = mix * 6364136223846793005u + 1442695040888963407u) {
      bytes[i] = static_cast<unsigned char>(mix >> 33);
    }
  }
  for (int i = 0; i < length; ++i) {
    out[i] = kTempSuffixLetters[bytes[i] % (sizeof kTempSuffixLetters - 1)];
  }
}

// Notes the temporary file for the emergency cleanup. Signals are held meanwhile, so that the
// cleanup never reads a half-copied name.
void RememberTempFile(const char* name) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  std::strcpy(OutputFile.temp_name, name);
  SetEmergencyCleanup(RemoveTempFileOnSignal);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The temporary file is gone (renamed or removed): nothing left for the cleanup.
void ForgetTempFile() {
  OutputFile.temp_name[0] = '\0';
  SetEmergencyCleanup(nullptr);
}

// Refuses an existing regular file that counts as read-only: one without any write permission
// bit (which root could write, so the bits are checked apart from the system's own test) or one
// that the user may not write. Anything else of that name is replaced as a name by the rename.
int CheckTargetWritable(const std::string& name) {
  struct stat st {};
  if (FileCalls.lstat(name.c_str(), &st) != 0) {
    return errno == ENOENT ? 0 : FileErrorCode(errno, false);
  }
  if (!S_ISREG(st.st_mode)) return 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FileErrorCode(EACCES, false);
  if (FileCalls.access(name.c_str(), W_OK) != 0) return FileErrorCode(errno, false);
  return 0;
}

// Ends the file after a failure and hands the code on.
int FailFile(int code) {
  FileDiscard();
  return code;
}

// Hands the waiting bytes to the system in one write. A write that stores fewer bytes than it
// was handed means the disk is full; it is not tried again.
int FlushBuffer() {
  if (OutputFile.count == 0) return 0;
  ssize_t written;
  do {
    written = FileCalls.write(OutputFile.handle, OutputFile.buffer, OutputFile.count);
  } while (written < 0 && errno == EINTR);  // interrupted before storing anything
  if (written < 0) return FileErrorCode(errno, true);
  if (written < OutputFile.count) return 101;
  OutputFile.count = 0;
  return 0;
}

// Appends bytes to the buffer, handing it over each time it is full.
int AppendBytes(const unsigned char* bytes, size_t size) {
  if (OutputFile.handle < 0) return FileErrorCode(EBADF, false);
  while (size > 0) {
    size_t room = kFileBufferSize - OutputFile.count;
    size_t n = std::min(room, size);
    std::memcpy(OutputFile.buffer + OutputFile.count, bytes, n);
    OutputFile.count += static_cast<int>(n);
    bytes += n;
    size -= n;
    if (OutputFile.count == kFileBufferSize) {
      int code = FlushBuffer();
      if (code != 0) return FailFile(code);
    }
  }
  return 0;
}

// Syncs the current directory, so that the rename itself is on disk. A directory that may be
// written but not read cannot be opened for this, and some file systems cannot sync a
// directory at all; the file's own bytes are synced already, so both are let pass.
int SyncDirectory() {
  int fd = FileCalls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno == EACCES ? 0 : FileErrorCode(errno, false);
  int code = 0;
  if (FileCalls.fsync(fd) != 0 && errno != EINVAL) code = FileErrorCode(errno, false);
  FileCalls.close(fd);
  return code;
}

}  // namespace

int FileCreate(const std::string& name) {
  // Past a file-size limit a write then comes back short or with EFBIG, instead of the signal
  // ending the program with the earlier file's replacement half made.
  signal(SIGXFSZ, SIG_IGN);
  FileDiscard();
  OutputFile.name = name;
  int code = CheckTargetWritable(name);
  if (code != 0) return code;
  if (name.size() + kTempSuffixLength + 3 > kTempNameSize) {
    return FileErrorCode(ENAMETOOLONG, false);
  }
  char candidate[kTempNameSize];
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    int length = std::snprintf(candidate, sizeof candidate, ".%s.", name.c_str());
    RandomLetters(candidate + length, kTempSuffixLength);
    candidate[length + kTempSuffixLength] = '\0';
    // O_EXCL: a new file of our own, never an existing one nor a link's target. 0666 leaves
    // the permissions to the umask, as for any ordinary file.
    int fd = FileCalls.open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      RememberTempFile(candidate);
      OutputFile.handle = fd;
      OutputFile.count = 0;
      return 0;
    }
    if (errno != EEXIST) return FileErrorCode(errno, false);
  }
  return FileErrorCode(EEXIST, false);
}

int FileWriteText(const std::string& text) {
  return AppendBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

int FileWriteChar(unsigned char byte) { return AppendBytes(&byte, 1); }

int FileWriteNumber(uint32_t value) {
  unsigned char digits[10];
  int start = sizeof digits;
  do {
    digits[--start] = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return AppendBytes(digits + start, sizeof digits - start);
}

int FileWriteLineEnd() {
  static const unsigned char kLineEnd[2] = {13, 10};
  return AppendBytes(kLineEnd, 2);
}

int FileClose() {
  if (OutputFile.handle < 0) return FileErrorCode(EBADF, false);
  int code = FlushBuffer();
  if (code == 0 && FileCalls.fsync(OutputFile.handle) != 0) code = FileErrorCode(errno, true);
  // Closed whatever happened before; the first failure is the one reported.
  int closed = FileCalls.close(OutputFile.handle);
  int close_errno = errno;
  OutputFile.handle = -1;
  if (closed != 0 && code == 0) code = FileErrorCode(close_errno, false);
  if (code != 0) return FailFile(code);
  if (FileCalls.rename(OutputFile.temp_name, OutputFile.name.c_str()) != 0) {
    return FailFile(FileErrorCode(errno, false));
  }
  ForgetTempFile();
  return SyncDirectory();
}

void FileDiscard() {
  if (OutputFile.handle >= 0) FileCalls.close(OutputFile.handle);
  OutputFile.handle = -1;
  OutputFile.count = 0;
  if (OutputFile.temp_name[0] != '\0') FileCalls.unlink(OutputFile.temp_name);
  ForgetTempFile();
}

int FileErrorCode(int error_number, bool writing) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
      return 5;  // access denied
    case EBADF:
      return 6;  // invalid handle
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 101;  // disk full, as for a short write
    case EROFS:
      return 150;  // write-protected disk
    case EIO:
      return writing ? 160 : 162;  // write fault; general failure
    case 0:
      return 162;  // a failure that gave no reason
    default:
      return error_number;
  }
}
