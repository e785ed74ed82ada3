// The command line: what each option gives, and the one line that refuses what does not belong,
// naming it.
#include "menu/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The descriptors the --socket cases name: a connected socket, a listening one, a pipe, a socket
// with no peer, and one that is not open. Made for the whole test program by SocketsForCases.
constexpr int kConnectedFd = 60, kListeningFd = 61, kPipeFd = 62, kUnconnectedFd = 63;
// The expected texts of CommandLineSockets spell out the numbers 61 to 64, so these constants and
// those texts change together.
constexpr int kClosedFd = 64;

// Puts fd at the descriptor the cases name, close-on-exec.
void PlaceAt(int fd, int at) {
  // Also checks the result of socket() for the caller that passes it straight in.
  ASSERT_GE(fd, 0);
  // Closes whatever was open at the target number before reusing it. The flag has to be given here
  // because a duplicate does not take over close-on-exec from the original, and dup3 fails if both
  // numbers are the same.
  ASSERT_EQ(dup3(fd, at, O_CLOEXEC), at);
  // Both numbers refer to the same open socket or pipe, so closing the first leaves the one at the
  // fixed number working.
  close(fd);
}

// GoogleTest calls SetUp once before the first test, so the descriptors exist when Read hands
// their numbers to ReadCommandLine. There is no TearDown: they stay open until the process ends.
class SocketsForCases : public ::testing::Environment {
 public:
  void SetUp() override {
    int pair[2], pipe_ends[2];
    // Gives two ends that are connected from the start, so a caller's socket can be had without
    // listening and accepting.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    PlaceAt(pair[1], kConnectedFd);
    peer_ = pair[0];
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;  // no name: the system binds it to an abstract one of its own
    // Passing only the size of the family field is what asks for the automatic name. With the full
    // size the zero bytes would themselves count as an abstract name, and a second run at the same
    // time would find it taken.
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
    // Makes it a listening socket, which the "Listening" refusal depends on. An unnamed Unix
    // socket cannot listen, so bind has to come first.
    ASSERT_EQ(listen(listening, 1), 0);
    PlaceAt(listening, kListeningFd);
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The read end is an open descriptor that is no socket, a different case from the closed one
    // although both refusals are worded alike.
    PlaceAt(pipe_ends[0], kPipeFd);
    close(pipe_ends[1]);
    // Neither connected nor listening, so it is a true socket that can only be refused for having
    // no caller.
    PlaceAt(socket(AF_UNIX, SOCK_STREAM, 0), kUnconnectedFd);
    // Frees the number in case the test program was started with something open there. Otherwise
    // close fails harmlessly and its result is ignored.
    close(kClosedFd);
  }

 private:
  int peer_ = -1;  // the connected socket's other end, open while the cases run
};

// The initialiser runs before main, which matters because an environment has to be registered
// before the tests start. GoogleTest takes ownership of the object, so it must not be deleted
// here.
const ::testing::Environment* const kSockets =
    ::testing::AddGlobalTestEnvironment(new SocketsForCases);

// Builds the argument array as main would get it, with the program's name first, so a test lists
// only what follows it.
CommandLine Read(std::vector<std::string> arguments) {
  std::vector<const char*> argv = {"orvapp"};
  // The pointers lead into the strings of arguments, a copy that lives until Read returns. No null
  // pointer is added after the last one, so the count passed below is what bounds the array.
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One accepted command line and the settings it must give. The last two fields have defaults, so
// rows that give neither a node nor a socket can stop before them.
struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  // False only for the empty command line; each place to run on, and --telnet alone, makes it
  // true.
  bool door;
  Connection connection;
  bool telnet;
  // Separate from telnet: --telnet alone sets both, while --socket sets telnet but leaves this
  // false.
  bool negotiate;
  GlyphEncoding glyphs;
  // 0 means no limit. Door runs default to 300, minutes are multiplied by 60, so "7" gives 420,
  // and when both idle options are given the later one counts: 2 seconds and then 1 minute gives
  // 60.
  int idle_seconds;
  // -1 stands for no node given, since 0 is a node that can be asked for. Leading zeros are
  // accepted: "0000007" is 7.
  int node = -1;
  // -1 when the line is not a socket, because 0 is a valid descriptor.
  int socket = -1;
};

class CommandLineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRuns, GiveTheSettings) {
  const RunCase& c = GetParam();
  CommandLine line = Read(c.arguments);
  // Stops here if the line was refused, as the settings would then mean nothing, and prints the
  // refusal to show why.
  ASSERT_EQ(line.action, CommandAction::kRun) << line.refusal;
  EXPECT_EQ(line.settings.door, c.door);
  EXPECT_EQ(line.settings.connection, c.connection);
  EXPECT_EQ(line.settings.telnet, c.telnet);
  EXPECT_EQ(line.settings.negotiate, c.negotiate);
  EXPECT_EQ(line.settings.glyphs, c.glyphs);
  EXPECT_EQ(line.settings.idle_seconds, c.idle_seconds);
  EXPECT_EQ(line.settings.node, c.node);
  EXPECT_EQ(line.settings.socket, c.socket);
}

constexpr Connection kTty = Connection::kTerminal, kStdio = Connection::kStandardIo;
constexpr Connection kSock = Connection::kSocket;
// The descriptor as text, since an option's value arrives as a string: 60 becomes "60".
const std::string kConnected = std::to_string(kConnectedFd);
constexpr GlyphEncoding kCp437 = GlyphEncoding::kCp437, kUtf8 = GlyphEncoding::kUtf8;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineRuns, ::testing::Values(
    RunCase{"NoArguments",        {},                                       false, kTty,   false, false, kCp437, 0},
    RunCase{"Stdio",              {"--stdio"},                              true,  kStdio, false, false, kCp437, 300},
    RunCase{"Telnet",             {"--telnet"},                             true,  kStdio, true,  true,  kCp437, 300},
    RunCase{"TelnetUtf8",         {"--utf8", "--telnet"},                   true,  kStdio, true,  true,  kUtf8,  300},
    RunCase{"IdleMinutes",        {"--stdio", "--idle-minutes", "7"},       true,  kStdio, false, false, kCp437, 420},
    RunCase{"IdleOff",            {"--idle-minutes", "0", "--telnet"},      true,  kStdio, true,  true,  kCp437, 0},
    RunCase{"IdleSeconds",        {"--stdio", "--idle-seconds", "2"},       true,  kStdio, false, false, kCp437, 2},
    RunCase{"LastIdleCounts",     {"--stdio", "--idle-seconds", "2", "--idle-minutes", "1"}, true, kStdio, false, false, kCp437, 60},
    RunCase{"IdleAtItsBound",     {"--stdio", "--idle-minutes", "1440"},    true,  kStdio, false, false, kCp437, 86400},
    RunCase{"DoorBeforeTheFile",  {"--door", "DOOR32.SYS"},                 true,  kTty,   false, false, kCp437, 300},
    RunCase{"Socket",             {"--socket", kConnected},                 true,  kSock,  true,  false, kCp437, 300, -1, kConnectedFd},
    RunCase{"SocketAndNode",      {"--socket", kConnected, "--node", "12"}, true,  kSock,  true,  false, kCp437, 300, 12, kConnectedFd},
    RunCase{"NodeFirst",          {"--node", "0", "--utf8", "--socket", kConnected}, true, kSock, true, false, kUtf8, 300, 0, kConnectedFd},
    RunCase{"NodeKeepsTheIdle",   {"--stdio", "--node", "3"},               true,  kStdio, false, false, kCp437, 300, 3},
    RunCase{"NodeAtItsBound",     {"--telnet", "--node", "999999"},         true,  kStdio, true,  true,  kCp437, 300, 999999},
    RunCase{"NodeWithZerosFirst", {"--telnet", "--node", "0000007"},        true,  kStdio, true,  true,  kCp437, 300, 7},
    RunCase{"NodeWithADropFile",  {"--door", "DORINFO1.DEF", "--node", "4"}, true, kTty,   false, false, kCp437, 300, 4},
    RunCase{"SocketIdleSeconds",  {"--socket", kConnected, "--idle-seconds", "9"}, true, kSock, true, false, kCp437, 9, -1, kConnectedFd}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Whether the line carries telnet: --telnet alone is a telnet service of its own; beside a place
// it says only that the line carries telnet, which a board has negotiated; --no-telnet that it
// carries none. Without either, whether the line is a socket tells (the connection's start).
struct TelnetCase {
  const char* name;
  std::vector<std::string> arguments;
  // Telnet options do not change the place: --telnet beside --door still leaves the connection on
  // the terminal.
  Connection connection;
  bool telnet;
  // Kept apart from telnet and not simply its opposite: --socket with --no-telnet leaves both
  // true.
  bool no_telnet;
  // True only for --telnet alone. Naming a place as well turns it off in either order, so it can
  // be settled only once all the arguments are known.
  bool negotiate;
};

class CommandLineTelnet : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(CommandLineTelnet, SaysWhatTheLineCarries) {
  const TelnetCase& c = GetParam();
  CommandLine line = Read(c.arguments);
  ASSERT_EQ(line.action, CommandAction::kRun) << line.refusal;
  // Expected of every row here, so it is written out once instead of being a column of the table.
  EXPECT_TRUE(line.settings.door);
  EXPECT_EQ(line.settings.connection, c.connection);
  EXPECT_EQ(line.settings.telnet, c.telnet);
  EXPECT_EQ(line.settings.no_telnet, c.no_telnet);
  EXPECT_EQ(line.settings.negotiate, c.negotiate);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTelnet, ::testing::Values(
    TelnetCase{"TelnetAlone",        {"--telnet"},                           kStdio, true,  false, true},
    TelnetCase{"StdioTelnet",        {"--stdio", "--telnet"},                kStdio, true,  false, false},
    TelnetCase{"TelnetStdio",        {"--telnet", "--stdio"},                kStdio, true,  false, false},
    TelnetCase{"DoorTelnet",         {"--door", "DOOR.SYS", "--telnet"},     kTty,   true,  false, false},
    TelnetCase{"TelnetDoor",         {"--telnet", "--door", "DORINFO1.DEF"}, kTty,   true,  false, false},
    TelnetCase{"SocketTelnet",       {"--socket", kConnected, "--telnet"},   kSock,  true,  false, false},
    TelnetCase{"StdioNoTelnet",      {"--stdio", "--no-telnet"},             kStdio, false, true,  false},
    TelnetCase{"NoTelnetDoor",       {"--no-telnet", "--door", "DOOR.SYS"},  kTty,   false, true,  false},
    TelnetCase{"SocketNoTelnet",     {"--socket", kConnected, "--no-telnet"}, kSock, true,  true,  false},
    TelnetCase{"NoTelnetUtf8Stdio",  {"--no-telnet", "--utf8", "--stdio"},   kStdio, false, true,  false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct MaxCase {
  const char* name;
  std::vector<std::string> arguments;
  // 10 when the option is not given, 0 for no limit, and 10000 at most; 10001 is among the
  // refusals below.
  int max_applications;
  int idle_seconds;  // the idle limit's default stays beside the option
};

class MaxApplications : public ::testing::TestWithParam<MaxCase> {};

TEST_P(MaxApplications, GiveTheSessionsLimit) {
  CommandLine line = Read(GetParam().arguments);
  ASSERT_EQ(line.action, CommandAction::kRun) << line.refusal;
  // This limit is a field of CommandLine itself, while the idle limit is part of its settings.
  EXPECT_EQ(line.max_applications, GetParam().max_applications);
  EXPECT_EQ(line.settings.idle_seconds, GetParam().idle_seconds);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MaxApplications, ::testing::Values(
    MaxCase{"TenWithoutIt",  {"--telnet"},                                              10,    300},
    MaxCase{"Given",         {"--telnet", "--max-applications", "3"},                   3,     300},
    MaxCase{"NoLimit",       {"--max-applications", "0", "--stdio"},                    0,     300},
    MaxCase{"AtItsBound",    {"--stdio", "--max-applications", "10000"},                10000, 300},
    MaxCase{"WithIdle",      {"--stdio", "--max-applications", "2", "--idle-seconds", "4"}, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CommandLineInfo, HelpAndVersionStandAlone) {
  // Each of these is accepted only as the sole argument; beside --stdio, in either order, --help
  // is refused.
  EXPECT_EQ(Read({"--help"}).action, CommandAction::kHelp);
  EXPECT_EQ(Read({"--version"}).action, CommandAction::kVersion);
  CommandLine door = Read({"--door", "x/DOOR.SYS"});
  EXPECT_TRUE(door.door_file);
  // The path is kept as typed, directory included.
  EXPECT_EQ(door.drop_file, "x/DOOR.SYS");
}

// One command line that must be refused and the argument the message has to blame.
struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  // The option itself when it is unknown, lacks its value or does not fit the others, but the
  // value when that is what is wrong: "--idle-minutes five" names "five". Control bytes appear as
  // "?", so a tab before 3 is expected as "?3".
  std::string named;  // what the line names, quoted
};

class CommandLineRefusals : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandLineRefusals, NameTheArgumentInOneLine) {
  CommandLine line = Read(GetParam().arguments);
  ASSERT_EQ(line.action, CommandAction::kRefuse);
  // The quotes are part of the search, so the argument must stand whole and by itself. They also
  // give the empty value something to match: the message must contain two quotes side by side.
  EXPECT_NE(line.refusal.find("'" + GetParam().named + "'"), std::string::npos) << line.refusal;
  // Even an argument holding control bytes must not break the message into several lines.
  EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << line.refusal;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineRefusals, ::testing::Values(
    RefusedCase{"Unknown",              {"--colour"},                           "--colour"},
    RefusedCase{"HelpAndMore",          {"--help", "--stdio"},                  "--stdio"},
    RefusedCase{"StdioThenHelp",        {"--stdio", "--help"},                  "--help"},
    RefusedCase{"DoorWithoutFile",      {"--door"},                             "--door"},
    RefusedCase{"TwoPlaces",            {"--stdio", "--door", "x"},             "--door"},
    RefusedCase{"TelnetAndNoTelnet",    {"--stdio", "--telnet", "--no-telnet"}, "--no-telnet"},
    RefusedCase{"NoTelnetFirst",        {"--no-telnet", "--telnet"},            "--no-telnet"},
    RefusedCase{"NoTelnetAlone",        {"--no-telnet"},                        "--no-telnet"},
    RefusedCase{"TwoDoors",             {"--door", "a", "--door", "b"},         "--door"},
    RefusedCase{"Utf8Alone",            {"--utf8"},                             "--utf8"},
    RefusedCase{"IdleAlone",            {"--idle-minutes", "3"},                "--idle-minutes"},
    RefusedCase{"IdleWithoutNumber",    {"--stdio", "--idle-minutes"},          "--idle-minutes"},
    RefusedCase{"IdleNotANumber",       {"--stdio", "--idle-minutes", "five"},  "five"},
    RefusedCase{"IdleNegative",         {"--stdio", "--idle-minutes", "-1"},    "-1"},
    RefusedCase{"IdleWithSign",         {"--stdio", "--idle-seconds", "+3"},    "+3"},
    RefusedCase{"IdleWithBlank",        {"--stdio", "--idle-seconds", " 3"},    " 3"},
    RefusedCase{"IdleWithBlankAfter",   {"--stdio", "--idle-seconds", "3 "},    "3 "},
    RefusedCase{"IdleWithTab",          {"--stdio", "--idle-seconds", "\t3"},   "?3"},
    RefusedCase{"IdleWithUnit",         {"--stdio", "--idle-minutes", "3m"},    "3m"},
    RefusedCase{"IdleEmpty",            {"--stdio", "--idle-minutes", ""},      ""},
    RefusedCase{"IdleTooLong",          {"--stdio", "--idle-minutes", "1441"},  "1441"},
    RefusedCase{"IdleHuge",             {"--stdio", "--idle-seconds", "99999999999999"}, "99999999999999"},
    RefusedCase{"MaxAlone",             {"--max-applications", "3"},            "--max-applications"},
    RefusedCase{"MaxTooMany",           {"--stdio", "--max-applications", "10001"}, "10001"},
    RefusedCase{"ControlBytesShown",    {"--stdio", "\x1b[2J"},                 "?[2J"},
    RefusedCase{"SocketWithoutNumber",  {"--socket"},                           "--socket"},
    RefusedCase{"SocketNotANumber",     {"--socket", "stdin"},                  "stdin"},
    RefusedCase{"SocketNegative",       {"--socket", "-3"},                     "-3"},
    RefusedCase{"SocketHuge",           {"--socket", "99999999999"},            "99999999999"},
    RefusedCase{"SocketAndStdio",       {"--socket", kConnected, "--stdio"},    "--stdio"},
    RefusedCase{"DoorAndSocket",        {"--door", "D", "--socket", kConnected}, "--socket"},
    RefusedCase{"NodeAlone",            {"--node", "3"},                        "--node"},
    RefusedCase{"NodeWithoutNumber",    {"--stdio", "--node"},                  "--node"},
    RefusedCase{"NodeTooLarge",         {"--stdio", "--node", "1000000"},       "1000000"},
    RefusedCase{"NodeNotANumber",       {"--stdio", "--node", "node1"},         "node1"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct SocketRefusal {
  const char* name;
  int fd;
  // Compared in full, because these messages give the descriptor's number without quotes and
  // differ only in the reason.
  std::string line;  // the whole refusal
};

class CommandLineSockets : public ::testing::TestWithParam<SocketRefusal> {};

// A --socket that names no caller's socket is refused, as a drop file's socket is.
TEST_P(CommandLineSockets, ThatAreNoCallersAreRefused) {
  // The --node after it is valid, so the refusal can only come from the descriptor.
  CommandLine line = Read({"--socket", std::to_string(GetParam().fd), "--node", "2"});
  ASSERT_EQ(line.action, CommandAction::kRefuse);
  EXPECT_EQ(line.refusal, GetParam().line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSockets, ::testing::Values(
    SocketRefusal{"Listening",   kListeningFd,   "--socket 61: descriptor 61 is a listening socket, not a caller's"},
    SocketRefusal{"Pipe",        kPipeFd,        "--socket 62: descriptor 62 is not an open socket"},
    SocketRefusal{"Unconnected", kUnconnectedFd, "--socket 63: descriptor 63 is a socket with no caller on it"},
    SocketRefusal{"Closed",      kClosedFd,      "--socket 64: descriptor 64 is not an open socket"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
