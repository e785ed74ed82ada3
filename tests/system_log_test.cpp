// The system log's lines as syslog(3) sends them, their send on a datagram and on a stream log,
// bounded in time where the log does not take them, and the check that tells the caller's line.
#include "console/door/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "tests/test_helpers.h"

namespace {

class SystemLog : public ::testing::Test {
 protected:
  TempCurrentDir dir;
  std::string path = (dir.path / "log").string();

  // A log socket of the given type bound at path; for a stream one, listening.
  int BindLog(int type) {
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (type == SOCK_STREAM) {
      EXPECT_EQ(listen(fd, 1), 0);
    }
    return fd;
  }
};

struct StampCase {
  const char* name;
  time_t when;  // seconds since the epoch, read in UTC
  std::string head;
};
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class SystemLogStamps : public ::testing::TestWithParam<StampCase> {};

// Priority 27 (daemon, err); the month in English whatever the locale, the day padded with a
// blank to two places, the time to the second.
TEST_P(SystemLogStamps, AreAsSyslogWritesThem) {
  const char* zone = getenv("TZ");
  std::string saved = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::string line =
      FormatSystemLogLine("node 3: Runtime error 005 at 0001:0002.", GetParam().when, 42);
  if (zone != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(line, GetParam().head + " orvapp[42]: node 3: Runtime error 005 at 0001:0002.");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SystemLogStamps, ::testing::Values(
    StampCase{"TwoDigitDay", 1767225599, "<27>Dec 31 23:59:59"},
    StampCase{"PaddedDay",   1767571200, "<27>Jan  5 00:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SystemLog, ALineIsOneDatagram) {
  int log = BindLog(SOCK_DGRAM);
  ASSERT_TRUE(SendToSystemLog(path.c_str(), "node 3: hello"));
  char buffer[512];
  ssize_t n = recv(log, buffer, sizeof buffer, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  std::string line(buffer, static_cast<size_t>(n));
  std::string tail = " orvapp[" + std::to_string(getpid()) + "]: node 3: hello";
  EXPECT_EQ(line.rfind("<27>", 0), 0u) << line;
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_LT(recv(log, buffer, sizeof buffer, MSG_DONTWAIT), 0) << "one datagram";
  close(log);
}

// A log that takes a stream (as some daemons' /dev/log): the line ends in a NUL.
TEST_F(SystemLog, AStreamLogGetsTheLineAndANul) {
  int log = BindLog(SOCK_STREAM);
  ASSERT_TRUE(SendToSystemLog(path.c_str(), "hello"));
  int taken = accept4(log, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(taken, 0);
  std::string got;
  char buffer[512];
  ssize_t n;
  while ((n = read(taken, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  const std::string end = std::string("hello") + '\0';
  ASSERT_GE(got.size(), end.size());
  EXPECT_EQ(got.substr(got.size() - end.size()), end);
  EXPECT_EQ(got.rfind("<27>", 0), 0u) << got;
  close(taken);
  close(log);
}

TEST_F(SystemLog, NoLogIsNoSendAndNoWait) {
  EXPECT_FALSE(SendToSystemLog(path.c_str(), "hello"));
  EXPECT_FALSE(SendToSystemLog(std::string(200, 'x').c_str(), "a path too long"));
}

// A log daemon that has stopped reading: its queue full, the send gives up after its limit
// instead of waiting for ever.
TEST_F(SystemLog, AFullLogIsGivenUp) {
  int log = BindLog(SOCK_DGRAM);
  int filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  while (send(filler, "x", 1, 0) == 1) {
  }
  EXPECT_FALSE(SendToSystemLog(path.c_str(), "hello"));
  close(filler);
  close(log);
}

TEST(CallersLine, IsTheSameOpenSocketOrFileOnly) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int copy = fcntl(ends[1], F_DUPFD_CLOEXEC, 0);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_TRUE(IsTheLine(copy, ends[1])) << "a copy, as inetd gives standard error";
  EXPECT_FALSE(IsTheLine(ends[0], ends[1])) << "the other end";
  EXPECT_FALSE(IsTheLine(null, ends[1]));
  EXPECT_FALSE(IsTheLine(-1, ends[1]));
  for (int fd : {ends[0], ends[1], copy, null}) close(fd);
}

}  // namespace
