// The command line: what each option gives, and the one line that refuses what does not belong,
// naming it.
#include "menu/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine Read(std::vector<std::string> arguments) {
  std::vector<const char*> argv = {"orvapp"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  bool door;
  Connection connection;
  bool telnet;
  bool negotiate;
  GlyphEncoding glyphs;
  int idle_seconds;
};

class CommandLineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRuns, GiveTheSettings) {
  const RunCase& c = GetParam();
  CommandLine line = Read(c.arguments);
  ASSERT_EQ(line.action, CommandAction::kRun) << line.refusal;
  EXPECT_EQ(line.settings.door, c.door);
  EXPECT_EQ(line.settings.connection, c.connection);
  EXPECT_EQ(line.settings.telnet, c.telnet);
  EXPECT_EQ(line.settings.negotiate, c.negotiate);
  EXPECT_EQ(line.settings.glyphs, c.glyphs);
  EXPECT_EQ(line.settings.idle_seconds, c.idle_seconds);
}

constexpr Connection kTty = Connection::kTerminal, kStdio = Connection::kStandardIo;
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
    RunCase{"DoorBeforeTheFile",  {"--door", "DOOR32.SYS"},                 true,  kTty,   false, false, kCp437, 300}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct MaxCase {
  const char* name;
  std::vector<std::string> arguments;
  int max_applications;
  int idle_seconds;  // the idle limit's default stays beside the option
};

class MaxApplications : public ::testing::TestWithParam<MaxCase> {};

TEST_P(MaxApplications, GiveTheSessionsLimit) {
  CommandLine line = Read(GetParam().arguments);
  ASSERT_EQ(line.action, CommandAction::kRun) << line.refusal;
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
  EXPECT_EQ(Read({"--help"}).action, CommandAction::kHelp);
  EXPECT_EQ(Read({"--version"}).action, CommandAction::kVersion);
  CommandLine door = Read({"--door", "x/DOOR.SYS"});
  EXPECT_TRUE(door.door_file);
  EXPECT_EQ(door.drop_file, "x/DOOR.SYS");
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string named;  // what the line names, quoted
};

class CommandLineRefusals : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandLineRefusals, NameTheArgumentInOneLine) {
  CommandLine line = Read(GetParam().arguments);
  ASSERT_EQ(line.action, CommandAction::kRefuse);
  EXPECT_NE(line.refusal.find("'" + GetParam().named + "'"), std::string::npos) << line.refusal;
  EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << line.refusal;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineRefusals, ::testing::Values(
    RefusedCase{"Unknown",              {"--colour"},                           "--colour"},
    RefusedCase{"HelpAndMore",          {"--help", "--stdio"},                  "--stdio"},
    RefusedCase{"StdioThenHelp",        {"--stdio", "--help"},                  "--help"},
    RefusedCase{"DoorWithoutFile",      {"--door"},                             "--door"},
    RefusedCase{"TwoPlaces",            {"--stdio", "--telnet"},                "--telnet"},
    RefusedCase{"TwoDoors",             {"--door", "a", "--door", "b"},         "--door"},
    RefusedCase{"Utf8Alone",            {"--utf8"},                             "--utf8"},
    RefusedCase{"IdleAlone",            {"--idle-minutes", "3"},                "--idle-minutes"},
    RefusedCase{"IdleWithoutNumber",    {"--stdio", "--idle-minutes"},          "--idle-minutes"},
    RefusedCase{"IdleNotANumber",       {"--stdio", "--idle-minutes", "five"},  "five"},
    RefusedCase{"IdleNegative",         {"--stdio", "--idle-minutes", "-1"},    "-1"},
    RefusedCase{"IdleWithSign",         {"--stdio", "--idle-seconds", "+3"},    "+3"},
    RefusedCase{"IdleWithBlank",        {"--stdio", "--idle-seconds", " 3"},    " 3"},
    RefusedCase{"IdleTooLong",          {"--stdio", "--idle-minutes", "1441"},  "1441"},
    RefusedCase{"IdleHuge",             {"--stdio", "--idle-seconds", "99999999999999"}, "99999999999999"},
    RefusedCase{"MaxAlone",             {"--max-applications", "3"},            "--max-applications"},
    RefusedCase{"MaxTooMany",           {"--stdio", "--max-applications", "10001"}, "10001"},
    RefusedCase{"ControlBytesShown",    {"--stdio", "\x1b[2J"},                 "?[2J"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
