// The application file: the 128-byte buffer in front of the system's writes, and the safe
// placing of the new file, through a temporary file that is synced and then renamed over the
// target (or given a name of its own), so that the earlier file is replaced whole or not at all.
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

ApplicationFile OutputFile = {"", "", "", FilePlacing::kReplace, -1, {}, 0, {}};

namespace {

// The temporary file is ".ORV-PPE.APP.xxxxxx": hidden, beside the target, so that the rename
// stays within one directory and one file system.
constexpr char kTempSuffixLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempSuffixLength = 6;
constexpr int kTempNameTries = 100;
// What a temporary name holds beside the target's name: two dots, the suffix, the end byte.
constexpr size_t kTempNameExtraBytes = 2 + kTempSuffixLength + 1;
// The permission bits a new file takes from the file it replaces.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
// The temporary file's permissions while it is made: the owner's alone.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;
// What an ordinary new file asks for, less the umask.
constexpr mode_t kOrdinaryFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
// How many numbered names a file of its own tries before the save gives up.
constexpr int kNewNameTries = 9999;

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
    uint64_t mix = static_cast<uint64_t>(t.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid())
                                                                        << 16;
    for (int i = 0; i < length; ++i, mix = mix * 6364136223846793005u + 1442695040888963407u) {
      bytes[i] = static_cast<unsigned char>(mix >> 33);
    }
  }
  for (int i = 0; i < length; ++i) {
    out[i] = kTempSuffixLetters[bytes[i] % (sizeof kTempSuffixLetters - 1)];
  }
}

// Calls `call` again for as long as a signal interrupts it before it has done anything.
template <typename Call>
auto RetryOnSignal(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Holds every signal for the life of the object, so that the emergency cleanup never sees a
// temporary file that exists without its name noted, nor a name noted half-copied.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
  }
  ~SignalsHeld() {
    int saved_errno = errno;  // the held call's outcome outlives the hold
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
  }
};

// Creates the temporary file `name` and notes it for the emergency cleanup in one step that no
// signal can come between. Returns the descriptor, or -1 with errno set.
int CreateTempFile(const char* name) {
  SignalsHeld held;
  int fd = RetryOnSignal([name] {
    // O_EXCL: a new file of our own, never an existing one nor a link's target. Private from
    // its first moment: it is given its final permissions before the first byte is written, so
    // that nobody can open it meanwhile and read the application through that descriptor later.
    return FileCalls.open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  });
  if (fd >= 0) {
    std::strcpy(OutputFile.temp_name, name);
    SetEmergencyCleanup(RemoveTempFileOnSignal);
  }
  return fd;
}

// The temporary file is gone (renamed or removed): nothing left for the cleanup.
void ForgetTempFile() {
  OutputFile.temp_name[0] = '\0';
  SetEmergencyCleanup(nullptr);
}

// Refuses an existing regular file that counts as read-only: one without any write permission
// bit (which root could write, so the bits are checked apart from the system's own test) or one
// that the user may not write. Anything else of that name is replaced as a name by the rename.
// `existing` tells whether a regular file is there, `st` what it is.
int CheckTargetWritable(const std::string& name, struct stat* st, bool* existing) {
  *existing = false;
  if (RetryOnSignal([&] { return FileCalls.lstat(name.c_str(), st); }) != 0) {
    return errno == ENOENT ? 0 : FileErrorCode(errno, false);
  }
  if (!S_ISREG(st->st_mode)) return 0;
  if ((st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FileErrorCode(EACCES, false);
  if (RetryOnSignal([&] { return FileCalls.access(name.c_str(), W_OK); }) != 0) {
    return FileErrorCode(errno, false);
  }
  *existing = true;
  return 0;
}

// Gives the new file what the file it replaces had, as a careful editor does: its group, its
// owner when running as root, and its permission bits (read, write and execute for owner,
// group and others; no set-id bits). A group the user does not belong to cannot be given: the
// new file then grants its own group nothing, rather than what the old group had. Bits that
// cannot be set fail the save, so that a private file never comes back readable by others.
int CopyOwnerAndPermissions(int fd, const struct stat& old) {
  uid_t owner = geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  mode_t mode = old.st_mode & kPermissionBits;
  if (RetryOnSignal([&] { return FileCalls.fchown(fd, owner, old.st_gid); }) != 0) {
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  if (RetryOnSignal([&] { return FileCalls.fchmod(fd, mode); }) != 0) {
    return FileErrorCode(errno, false);
  }
  return 0;
}

// Gives a file that replaces none the permissions of any ordinary new file, 0666 less the umask,
// before anything is written to it. The owner's reading and writing always stay: a umask that
// took them (or one that is only a stand-in, as where the C library keeps a umask that its
// file system never applies) would leave a file that the next save could not replace. Where the
// file system cannot set the bits the file stays private, which loses nothing, and the save goes
// on.
void GiveOrdinaryPermissions(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = (kOrdinaryFileMode & ~mask) | kPrivateMode;
  RetryOnSignal([&] { return FileCalls.fchmod(fd, mode); });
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
  // Interrupted before storing anything: tried again.
  written = RetryOnSignal(
      [] { return FileCalls.write(OutputFile.handle, OutputFile.buffer, OutputFile.count); });
  if (written < 0) return FileErrorCode(errno, true);
  if (written < OutputFile.count) return kDiskFull;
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

// Syncs the current directory, so that the new name itself is on disk. The file stands under
// its name already and its own bytes are synced, so the application is saved whatever comes of
// this: a directory that may be written but not read cannot be opened for it, some file systems
// cannot sync a directory, and a failure here risks no more than the newest name after a crash.
void SyncDirectory() {
  int fd = RetryOnSignal([] { return FileCalls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return;
  RetryOnSignal([fd] { return FileCalls.fsync(fd); });
  FileCalls.close(fd);
}

// Starts a file of `placing` for `name`, ending any earlier one.
void BeginFile(const std::string& name, FilePlacing placing) {
  // Past a file-size limit a write then comes back short or with EFBIG, instead of the signal
  // ending the program with the earlier file's replacement half made.
  signal(SIGXFSZ, SIG_IGN);
  FileDiscard();
  OutputFile.name = name;
  OutputFile.placing = placing;
  OutputFile.count = 0;
}

// Creates a temporary file ".NAME.xxxxxx" beside `name`, under a random name no other save
// picks. Returns the descriptor, or -1 with errno set.
int CreateTempFileFor(const std::string& name) {
  if (name.size() + kTempNameExtraBytes > kTempNameSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  char candidate[kTempNameSize];
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    int length = std::snprintf(candidate, sizeof candidate, ".%s.", name.c_str());
    RandomLetters(candidate + length, kTempSuffixLength);
    candidate[length + kTempSuffixLength] = '\0';
    int fd = CreateTempFile(candidate);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Opens the existing regular file `name` emptied, for writing in place. O_NOFOLLOW and
// O_NONBLOCK: should the name have become a link or a pipe meanwhile, it fails instead of
// writing elsewhere or waiting.
int OpenInPlace(const std::string& name) {
  return RetryOnSignal([&] {
    return FileCalls.open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0);
  });
}

// The name of try `number` of a file of its own: stem and extension, then stem "-2" extension.
std::string NumberedName(int number) {
  if (number == 1) return OutputFile.stem + OutputFile.extension;
  return OutputFile.stem + "-" + std::to_string(number) + OutputFile.extension;
}

// Gives the synced temporary file the first free numbered name. Taking a name and failing on
// one that exists is a single call (a rename that does not replace, or a hard link where the
// file system has no such rename), so two saves can never take the same name.
int NameNewFile() {
  for (int number = 1; number <= kNewNameTries; ++number) {
    std::string candidate = NumberedName(number);
    const char* temp = OutputFile.temp_name;
    if (RetryOnSignal([&] { return FileCalls.rename_noreplace(temp, candidate.c_str()); }) == 0) {
      OutputFile.name = candidate;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return FileErrorCode(errno, false);
    if (RetryOnSignal([&] { return FileCalls.link(temp, candidate.c_str()); }) == 0) {
      FileCalls.unlink(temp);
      OutputFile.name = candidate;
      return 0;
    }
    if (errno != EEXIST) return FileErrorCode(errno, false);
  }
  return FileErrorCode(EEXIST, false);
}

}  // namespace

int FileCreate(const std::string& name) {
  BeginFile(name, FilePlacing::kReplace);
  struct stat old {};
  bool existing = false;
  int code = CheckTargetWritable(name, &old, &existing);
  if (code != 0) return code;
  int fd = CreateTempFileFor(name);
  if (fd < 0 && existing && (errno == EACCES || errno == EPERM)) {
    // No new file may be made here, but the existing one may be written: it is written in
    // place, and keeps its own permissions and owner.
    int create_errno = errno;
    fd = OpenInPlace(name);
    if (fd < 0) return FileErrorCode(create_errno, false);
    OutputFile.placing = FilePlacing::kInPlace;
  }
  if (fd < 0) return FileErrorCode(errno, false);
  OutputFile.handle = fd;
  if (OutputFile.placing == FilePlacing::kInPlace) return 0;
  if (!existing) {
    GiveOrdinaryPermissions(fd);
    return 0;
  }
  code = CopyOwnerAndPermissions(fd, old);
  if (code != 0) return FailFile(code);
  return 0;
}

int FileCreateNew(const std::string& stem, const std::string& extension) {
  BeginFile(stem + extension, FilePlacing::kNew);
  OutputFile.stem = stem;
  OutputFile.extension = extension;
  int fd = CreateTempFileFor(OutputFile.name);
  if (fd < 0) return FileErrorCode(errno, false);
  OutputFile.handle = fd;
  GiveOrdinaryPermissions(fd);
  return 0;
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
  if (code == 0 && RetryOnSignal([] { return FileCalls.fsync(OutputFile.handle); }) != 0) {
    code = FileErrorCode(errno, true);
  }
  // Closed whatever happened before, and not tried again: interrupted, the descriptor is
  // closed all the same, and a second close could end another's. A close that fails as well
  // is the failure reported.
  int closed = FileCalls.close(OutputFile.handle);
  int close_errno = errno;
  OutputFile.handle = -1;
  if (closed != 0 && close_errno != EINTR) code = FileErrorCode(close_errno, false);
  if (code != 0) return FailFile(code);
  if (OutputFile.placing == FilePlacing::kInPlace) return 0;  // its name never changed
  if (OutputFile.placing == FilePlacing::kNew) {
    code = NameNewFile();
  } else if (RetryOnSignal([] {
               return FileCalls.rename(OutputFile.temp_name, OutputFile.name.c_str());
             }) != 0) {
    code = FileErrorCode(errno, false);
  }
  if (code != 0) return FailFile(code);
  {
    SignalsHeld held;
    ForgetTempFile();
  }
  SyncDirectory();
  return 0;
}

void FileDiscard() {
  if (OutputFile.handle >= 0) FileCalls.close(OutputFile.handle);
  OutputFile.handle = -1;
  OutputFile.count = 0;
  SignalsHeld held;  // the name stays noted for as long as the file may exist
  if (OutputFile.temp_name[0] != '\0') FileCalls.unlink(OutputFile.temp_name);
  ForgetTempFile();
}

int FileErrorCode(int error_number, bool writing) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;  // as for a short write
    case EROFS:
      return kWriteProtected;
    case EIO:
      return writing ? kWriteFault : kGeneralFailure;
    case 0:
      return kGeneralFailure;  // a failure that gave no reason
    default:
      return error_number;
  }
}
