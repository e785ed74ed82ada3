// The system log, for the lines a sysop must see and a caller must not: one line a datagram on
// the log's socket, as syslog(3) sends it ("<PRI>Mmm dd hh:mm:ss orvapp[PID]: message", facility
// daemon). Sent here rather than through syslog(3) so that the send is bounded in time (a log
// daemon that has stopped reading must not hold up the program's end) and the socket may be named.
#pragma once

#include <time.h>

#include <string>

// The log's socket where nothing else is named.
constexpr char kSystemLogSocket[] = "/dev/log";
// The environment variable through which the tests name another socket; read by the door only.
constexpr char kSystemLogVariable[] = "ORVAPP_SYSTEM_LOG";
// How long a line may take to reach the log.
constexpr int kSystemLogWithinMs = 1000;

// The line as it goes on the log's socket: priority daemon.err, the local time `now`, the
// program's name and process id `pid`, then the message.
std::string FormatSystemLogLine(const std::string& message, time_t now, long pid);

// Sends the message to the log's socket at `path` (nullptr: kSystemLogSocket) within the limit;
// false when it did not go.
bool SendToSystemLog(const char* path, const std::string& message);

// True when descriptor `fd` is the caller's line `line` itself: the same socket, pipe or file (as
// inetd gives the connection on standard input, output and error alike).
bool IsTheLine(int fd, int line);
