// The telnet layer: commands taken out of the caller's bytes whole, line ends folded, window
// sizes read, option requests answered once, every state ended in bytes and in time, the same
// result however the bytes are split, and the escape of the output.
#include "console/door/telnet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/door/connection.h"
#include "tests/test_helpers.h"

using namespace std::string_literals;

namespace {

// As the README says: a command that falls silent for 2 s ends; an overlong subnegotiation is
// dropped up to its end or to 4096 bytes.
constexpr long long kCommandSilenceMs = 2000;
constexpr int kSubnegotiationDropBytes = 4096;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0";
const std::string ECHO = "\x01", SGA = "\x03", NAWS = "\x1f", TTYPE = "\x18";

// A NAWS report of the given size, with 255 doubled as the protocol wants.
std::string Naws(int columns, int rows) {
  std::string payload;
  for (int v : {columns >> 8, columns & 255, rows >> 8, rows & 255}) {
    payload.push_back(static_cast<char>(v));
    if (v == 255) payload.push_back(static_cast<char>(v));
  }
  return IAC + SB + NAWS + payload + IAC + SE;
}

// A filter fed in one go, or piece by piece, with what came out of it.
struct Fed {
  TelnetFilter filter;
  std::string data;
  std::string replies;
  explicit Fed(bool commands = true, bool opened = false) {
    ResetTelnetFilter(&filter, commands);
    if (opened) OpenTelnetNegotiation(&filter);
  }
  Fed& Feed(const std::string& bytes, long long at = 0) {
    FeedTelnetBytes(&filter, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()), at, &data, &replies);
    return *this;
  }
};

// ---- What the caller's bytes give ----

struct FilterCase {
  const char* name;
  bool commands;  // telnet, or a raw connection
  std::string bytes;
  std::string data;
};

class TelnetInput : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TelnetInput, GivesTheCallersBytes) {
  Fed fed(GetParam().commands);
  fed.Feed(GetParam().bytes);
  EXPECT_EQ(Printable(fed.data), Printable(GetParam().data)) << Printable(GetParam().bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TelnetInput, ::testing::Values(
    FilterCase{"PlainBytes",              true,  "abc\x1b[A\x82",                "abc\x1b[A\x82"},
    FilterCase{"IacIacIsByte255",         true,  "a" + IAC + IAC + "b",          "a\xff" "b"},
    FilterCase{"TwoByteCommandsRemoved",  true,  "a\xff\xf1" "b\xff\xf9" "c\xff\xf6" "d", "abcd"},
    FilterCase{"NegotiationRemoved",      true,  "a" + IAC + WILL + TTYPE + "b" + IAC + DO + ECHO, "ab"},
    FilterCase{"NawsRemoved",             true,  "a" + Naws(80, 25) + "b",       "ab"},
    FilterCase{"NawsWith255Removed",      true,  "a" + Naws(255, 255) + "b",     "ab"},
    FilterCase{"UnknownSubRemoved",       true,  "a" + IAC + SB + TTYPE + "\x00xterm"s + IAC + SE + "b", "ab"},
    FilterCase{"SubCutOffByACommand",     true,  "a" + IAC + SB + NAWS + "\x00"s + IAC + WILL + ECHO + "b", "ab"},
    FilterCase{"StraySeRemoved",          true,  "a" + IAC + SE + "b",           "ab"},
    FilterCase{"CrLfIsOneEnter",          true,  "a\r\nb",                       "a\rb"},
    FilterCase{"CrNulIsOneEnter",         true,  "a\r\0b"s,                      "a\rb"},
    FilterCase{"CrThenAKey",              true,  "a\rb",                         "a\rb"},
    FilterCase{"TwoEnters",               true,  "\r\n\r\0\r\r\n"s,              "\r\r\r\r"},
    FilterCase{"CrThenIac",               true,  "\r" + IAC + IAC + "\n",        "\r\xff\n"},
    FilterCase{"CrThenCommandThenLf",     true,  "\r" + IAC + DO + ECHO + "\n",  "\r\n"},
    FilterCase{"LoneLfStays",             true,  "a\nb",                         "a\nb"},
    FilterCase{"NulAloneStays",           true,  "a\0b"s,                        "a\0b"s},
    FilterCase{"OverlongSubDroppedWhole", true,  "a" + IAC + SB + TTYPE + std::string(100, 'x') + IAC + SE + "b", "ab"},
    FilterCase{"EndlessSubEndsInBytes",   true,  "a" + IAC + SB + TTYPE + std::string(63 + kSubnegotiationDropBytes, 'x') + "yz", "az"},
    FilterCase{"SubAtTheLimitKept",       true,  "a" + IAC + SB + TTYPE + std::string(63, 'x') + IAC + SE + "b", "ab"},
    FilterCase{"RawKeeps255",             false, "a\xff\xfb\x01" "b",            "a\xff\xfb\x01" "b"},
    FilterCase{"RawFoldsCrLf",            false, "a\r\nb\r\0c"s,                 "a\rb\rc"},
    FilterCase{"RawLoneLfIsEnter",        false, "a\nb\n\nc",                   "a\rb\r\rc"},
    FilterCase{"RawCrLfThenLfIsTwo",      false, "\r\n\n\r\0\n"s,              "\r\r\r\r"},
    FilterCase{"RawLfCrIsTwo",            false, "\n\r",                         "\r\r"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TelnetWindow, NawsGivesTheSizeAndEveryReportCounts) {
  Fed fed(true, true);
  fed.Feed(IAC + WILL + NAWS + Naws(80, 25));
  EXPECT_EQ(fed.filter.window_columns, 80);
  EXPECT_EQ(fed.filter.window_rows, 25);
  EXPECT_EQ(fed.filter.window_reports, 1);
  fed.Feed(Naws(255, 300));
  EXPECT_EQ(fed.filter.window_columns, 255);
  EXPECT_EQ(fed.filter.window_rows, 300);
  EXPECT_EQ(fed.filter.window_reports, 2);
  fed.Feed(Naws(132, 43));
  EXPECT_EQ(fed.filter.window_columns, 132);
  EXPECT_EQ(fed.filter.window_reports, 3);
}

TEST(TelnetWindow, MalformedReportsAreIgnored) {
  Fed fed(true, true);
  fed.Feed(IAC + SB + NAWS + "\x00\x50\x00"s + IAC + SE);          // one byte short
  fed.Feed(IAC + SB + NAWS + "\x00\x50\x00\x19\x00"s + IAC + SE);  // one byte long
  fed.Feed(IAC + SB + NAWS + "\x00\x50" + IAC + WILL + ECHO);      // cut off
  EXPECT_EQ(fed.filter.window_reports, 0);
  EXPECT_EQ(fed.data, "");
}

TEST(TelnetWindow, RefusedNawsLeavesTheSizeUnknown) {
  Fed fed(true, true);
  fed.Feed(IAC + WILL + NAWS + Naws(100, 40));
  fed.Feed(IAC + WONT + NAWS);
  EXPECT_EQ(fed.filter.window_columns, 0);
  EXPECT_EQ(fed.filter.window_rows, 0);
  EXPECT_EQ(Printable(fed.replies), Printable(IAC + DONT + NAWS)) << "the change acknowledged";
}

// ---- Negotiation ----

struct NegotiationCase {
  const char* name;
  bool opened;  // the opening negotiation was sent first
  std::string bytes;
  std::string replies;
};

class TelnetNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(TelnetNegotiation, AnswersOnlyAChangeOfState) {
  Fed fed(true, GetParam().opened);
  fed.Feed(GetParam().bytes);
  EXPECT_EQ(Printable(fed.replies), Printable(GetParam().replies));
  EXPECT_EQ(fed.data, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TelnetNegotiation, ::testing::Values(
    NegotiationCase{"AgreementToTheOpeningIsNotAnswered", true,
                    IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + NAWS, ""},
    NegotiationCase{"RepeatedAgreementIsNotAnswered", true,
                    IAC + DO + ECHO + IAC + DO + ECHO + IAC + WILL + NAWS + IAC + WILL + NAWS, ""},
    NegotiationCase{"RequestForWhatWeDoIsAgreedOnce", false,
                    IAC + DO + ECHO + IAC + DO + ECHO + IAC + WILL + NAWS, IAC + WILL + ECHO + IAC + DO + NAWS},
    NegotiationCase{"UnknownOptionsAreRefused", true,
                    IAC + DO + TTYPE + IAC + WILL + TTYPE, IAC + WONT + TTYPE + IAC + DONT + TTYPE},
    NegotiationCase{"TheirEchoIsRefused", true, IAC + WILL + ECHO, IAC + DONT + ECHO},
    NegotiationCase{"RefusalOfTheOpeningIsNotAnswered", true,
                    IAC + DONT + ECHO + IAC + WONT + NAWS, ""},
    NegotiationCase{"TurningOffWhatIsOnIsAcknowledged", true,
                    IAC + DO + ECHO + IAC + DONT + ECHO + IAC + DONT + ECHO, IAC + WONT + ECHO},
    NegotiationCase{"TurningOffWhatIsOffIsNotAnswered", false, IAC + DONT + SGA + IAC + WONT + NAWS, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TelnetOpening, AsksForEchoSuppressGoAheadAndTheWindowSize) {
  TelnetFilter filter;
  ResetTelnetFilter(&filter, true);
  EXPECT_EQ(Printable(OpenTelnetNegotiation(&filter)),
            Printable(IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS));
}

// ---- Splits and time ----

// A raw line's line ends, CR LF, CR NUL and LF alone, one Enter each however they are split.
TEST(TelnetSplits, RawLineEndsAreOneEnterEachHoweverSplit) {
  const std::string stream = "a\r\nb\nc\r\0d\r\n\ne\r"s;
  Fed whole(false);
  whole.Feed(stream);
  ASSERT_EQ(Printable(whole.data), Printable("a\rb\rc\rd\r\re\r"));
  for (size_t i = 0; i <= stream.size(); ++i) {
    for (size_t j = i; j <= stream.size(); ++j) {
      Fed split(false);
      split.Feed(stream.substr(0, i), 0).Feed(stream.substr(i, j - i), 150);
      split.Feed(stream.substr(j), 300);  // at a person's pace
      ASSERT_EQ(Printable(split.data), Printable(whole.data)) << "split at " << i << ", " << j;
    }
  }
}

// A stream with a bit of everything, after the opening; the same result however it is split.
TEST(TelnetSplits, SameResultHoweverTheBytesAreSplit) {
  const std::string stream = "a" + IAC + DO + ECHO + "b\r\n" + IAC + WILL + NAWS + Naws(255, 40) +
                             "c" + IAC + IAC + "\r\0"s + IAC + SB + TTYPE + std::string(70, 'x') +
                             "d" + IAC + DO + TTYPE + "\r" + IAC + "\xf1" + "\n" + Naws(81, 26) +
                             "e\r";
  Fed whole(true, true);
  whole.Feed(stream);
  // The overlong subnegotiation is dropped whole, its "d" too, up to the command that cuts it off.
  ASSERT_EQ(Printable(whole.data), Printable("ab\rc\xff\r\r\ne\r"));
  ASSERT_EQ(Printable(whole.replies), Printable(IAC + WONT + TTYPE));
  for (size_t i = 0; i <= stream.size(); ++i) {
    for (size_t j = i; j <= stream.size(); ++j) {
      Fed split(true, true);
      split.Feed(stream.substr(0, i)).Feed(stream.substr(i, j - i)).Feed(stream.substr(j));
      ASSERT_EQ(Printable(split.data), Printable(whole.data)) << "split at " << i << ", " << j;
      ASSERT_EQ(Printable(split.replies), Printable(whole.replies))
          << "split at " << i << ", " << j;
      ASSERT_EQ(split.filter.window_columns, 81) << "split at " << i << ", " << j;
      ASSERT_EQ(split.filter.window_reports, 2) << "split at " << i << ", " << j;
    }
  }
  Fed bytewise(true, true);
  for (char c : stream) bytewise.Feed(std::string(1, c));
  EXPECT_EQ(Printable(bytewise.data), Printable(whole.data)) << "one byte a feed";
}

struct TimeCase {
  const char* name;
  std::string first;
  long long gap_ms;  // before the rest comes
  std::string rest;
  std::string data;
  bool commands = true;  // telnet, or a raw connection
};

class TelnetTime : public ::testing::TestWithParam<TimeCase> {};

// A command whose rest is late is dropped, and what comes then is the caller's; a CR's LF or NUL
// belongs to it for as long.
TEST_P(TelnetTime, AnUnfinishedCommandEndsInTime) {
  Fed fed(GetParam().commands);
  fed.Feed(GetParam().first, 1000).Feed(GetParam().rest, 1000 + GetParam().gap_ms);
  EXPECT_EQ(Printable(fed.data), Printable(GetParam().data));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TelnetTime, ::testing::Values(
    TimeCase{"IacInTime",       IAC,               kCommandSilenceMs - 1, WILL + ECHO + "a", "a"},
    TimeCase{"IacLate",         IAC,               kCommandSilenceMs,     "ab",              "ab"},
    TimeCase{"OptionLate",      IAC + DO,          kCommandSilenceMs,     "\x01" "a",        "\x01" "a"},
    TimeCase{"SubInTime",       IAC + SB + NAWS,   kCommandSilenceMs - 1, "abcd" + IAC + SE + "e", "e"},
    TimeCase{"SubLate",         IAC + SB + NAWS,   kCommandSilenceMs,     "abcd",            "abcd"},
    TimeCase{"LfAfterCrInTime", "\r",              kCommandSilenceMs - 1, "\na",             "\ra"},
    TimeCase{"LfAfterCrLate",   "\r",              kCommandSilenceMs,     "\na",             "\r\na"},
    TimeCase{"NulAfterCrLate",  "\r",              kCommandSilenceMs,     "\0a"s,            "\r\0a"s},
    TimeCase{"RawLfAfterCrAtAPersonsPace", "\r",   300,                   "\na",             "\ra",   false},
    TimeCase{"RawLfAfterCrInTime", "\r",           kCommandSilenceMs - 1, "\na",             "\ra",   false},
    TimeCase{"RawLfAfterCrLate",   "\r",           kCommandSilenceMs,     "\na",             "\r\ra", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A command that keeps coming, however slowly, is one command: its time is the silence after
// its last byte, not its age.
TEST(TelnetTimes, ASubnegotiationThatKeepsComingStaysOne) {
  Fed fed;
  fed.Feed(IAC + SB + TTYPE + "ab", 1000)
      .Feed("cd", 1000 + kCommandSilenceMs - 1)
      .Feed("ef" + IAC + SE + "g", 1000 + 2 * (kCommandSilenceMs - 1));
  EXPECT_EQ(Printable(fed.data), "g");
}

// ---- Output ----

struct OutputCase {
  const char* name;
  std::string bytes;
  std::string sent;
};

class TelnetOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(TelnetOutput, IsEscapedForTheLine) {
  std::string out = "x";
  AppendTelnetOutput(GetParam().bytes.data(), GetParam().bytes.size(), &out);
  EXPECT_EQ(Printable(out), Printable("x" + GetParam().sent));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TelnetOutput, ::testing::Values(
    OutputCase{"PlainBytes",    "\x1b[1;1H\xdb\xb0 a",  "\x1b[1;1H\xdb\xb0 a"},
    OutputCase{"Byte255Doubled", "a\xff" "b\xff",        "a\xff\xff" "b\xff\xff"},
    OutputCase{"CrLfStays",      "a\r\nb",               "a\r\nb"},
    OutputCase{"BareCrGetsNul",  "a\rb",                 "a\r\0b"s},
    OutputCase{"CrAtTheEnd",     "a\r",                  "a\r\0"s},
    OutputCase{"Nothing",        "",                     ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Which lines carry telnet ----

// A socket from a board carries the caller's telnet as it came; a pipe or a terminal what the
// board let through; either choice on the command line says otherwise.
TEST(LineSpeaksTelnet, WhereItIsASocketUnlessTold) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  struct Line {
    const char* name;
    int fd;
    bool socket;
  };
  for (Line line : {Line{"socket", sockets[1], true}, Line{"pipe", pipe_ends[0], false},
                    Line{"terminal", terminal, false}, Line{"closed", -1, false}}) {
    EXPECT_EQ(LineSpeaksTelnet(LineTelnet::kWhereSocket, line.fd), line.socket) << line.name;
    EXPECT_TRUE(LineSpeaksTelnet(LineTelnet::kYes, line.fd)) << line.name;
    EXPECT_FALSE(LineSpeaksTelnet(LineTelnet::kNo, line.fd)) << line.name;
  }
  for (int fd : {sockets[0], sockets[1], pipe_ends[0], pipe_ends[1], terminal}) close(fd);
}

}  // namespace
