// The system calls that the application file is written through, gathered in one table so that
// a test can put a failing call in place of a real one (a read-only file system, an I/O error,
// an interrupted call: faults that a test cannot make for real), and the clock that names a
// file of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

struct FileCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  // A rename that fails with EEXIST instead of replacing an existing name.
  int (*rename_noreplace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*lstat)(const char* path, struct stat* st);
  // Checked against the effective user, as an open would be.
  int (*access)(const char* path, int mode);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  // The wall clock, for the time in a file's own name.
  time_t (*time)(time_t* out);
};

// The calls in use; the real ones unless a test has changed them.
extern FileCallTable FileCalls;
// The real calls, for putting back.
extern const FileCallTable RealFileCalls;
