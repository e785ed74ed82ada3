// The real system calls behind the application file.
#include "application/file_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// open is variadic; the table holds a plain three-argument call.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

#ifdef __EMSCRIPTEN__
// A web page's file system has no renameat2; nothing but this program ever touches it, so a
// name that is free when looked at is still free at the rename.
int RealRenameNoReplace(const char* from, const char* to) {
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}
#else
int RealRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
#endif

// access() asks for the real user; what counts for writing is the effective one.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

}  // namespace

const FileCallTable RealFileCalls = {
    RealOpen, ::write,    ::fsync,  ::close,  ::rename, RealRenameNoReplace, ::link, ::unlink,
    ::lstat,  RealAccess, ::fchmod, ::fchown, ::time,
};

FileCallTable FileCalls = RealFileCalls;
