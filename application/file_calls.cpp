// The real system calls behind the application file.
#include "application/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// open is variadic; the table holds a plain three-argument call.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int RealRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// access() asks for the real user; what counts for writing is the effective one.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

}  // namespace

const FileCallTable RealFileCalls = {
    RealOpen, ::write,    ::fsync,  ::close,  ::rename, RealRenameNoReplace, ::link, ::unlink,
    ::lstat,  RealAccess, ::fchmod, ::fchown, ::time,
};

FileCallTable FileCalls = RealFileCalls;
