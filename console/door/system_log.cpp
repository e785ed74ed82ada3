// The system log's line and its bounded send on a Unix socket, and the check that tells a
// descriptor that is the caller's line.
#include "console/door/system_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/posix/fd_edges.h"

namespace {

// The month names of a syslog line's time stamp, in the C locale whatever the program's.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Sends the bytes on a new connection of the socket type to the log; EPROTOTYPE in *error when
// the log takes the other type.
bool SendOnSocket(const sockaddr_un& address, int type, const std::string& bytes, int* error) {
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    sent = WriteAll(fd, bytes.data(), bytes.size(), kSystemLogWithinMs, false) ==
           WriteResult::kWritten;
  } else {
    *error = errno;
  }
  close(fd);
  return sent;
}

}  // namespace

std::string FormatSystemLogLine(const std::string& message, time_t now, long pid) {
  tm local{};
  localtime_r(&now, &local);
  char head[64];
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d orvapp[%ld]: ", LOG_DAEMON | LOG_ERR,
                kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                pid);
  return head + message;
}

bool SendToSystemLog(const char* path, const std::string& message) {
  if (path == nullptr || path[0] == '\0') path = kSystemLogSocket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path);
  std::string line = FormatSystemLogLine(message, time(nullptr), static_cast<long>(getpid()));
  int error = 0;
  if (SendOnSocket(address, SOCK_DGRAM, line, &error)) return true;
  // A log that takes a stream tells the lines apart by the NUL after each, as syslog(3) sends.
  return error == EPROTOTYPE && SendOnSocket(address, SOCK_STREAM, line + '\0', &error);
}

bool IsTheLine(int fd, int line) {
  struct stat given {};
  struct stat caller {};
  return fstat(fd, &given) == 0 && fstat(line, &caller) == 0 && given.st_dev == caller.st_dev &&
         given.st_ino == caller.st_ino;
}
