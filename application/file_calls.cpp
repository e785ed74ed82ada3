// The real system calls behind the application file.
#include "application/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// open is variadic; the table holds a plain three-argument call.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// access() asks for the real user; what counts for writing is the effective one.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

}  // namespace

const FileCallTable RealFileCalls = {
    RealOpen, ::write, ::fsync, ::close, ::rename, ::unlink, ::lstat, RealAccess,
};

FileCallTable FileCalls = RealFileCalls;
