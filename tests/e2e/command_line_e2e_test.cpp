// The command line of the real program: --help and --version on standard output with status 0,
// anything else refused in one line on standard error with status 1, all of it without a byte
// to the terminal or a change to its modes; and `cmake --install` of the build tree, with a
// prefix and with DESTDIR.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;

// The number of lines in a text, each ended by a newline; -1 if the last one is not ended.
int EndedLines(const std::string& text) {
  if (!text.empty() && text.back() != '\n') return -1;
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// ---------------------------------------------------------------------------------------------
// --help and --version.

struct InfoCase {
  const char* name;
  const char* option;
  const char* pattern;  // what standard output must match, whole
};

class InfoOptions : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOptions, PrintToStandardOutputAndLeaveTheTerminalAlone) {
  RunOptions options;
  options.arguments = {GetParam().option};
  TerminalRun run;
  ASSERT_TRUE(StartProgram(&run, options));
  ASSERT_TRUE(WaitForExit(&run));
  EXPECT_EQ(ExitStatus(run), 0) << "signal " << ExitSignal(run);
  EXPECT_TRUE(std::regex_match(StandardOutput(run), std::regex(GetParam().pattern)))
      << StandardOutput(run);
  EXPECT_EQ(StandardError(run), "");
  EXPECT_EQ(run.output, "") << "bytes sent to the terminal";
  EXPECT_EQ(ModesChanged(run), "");
}

TEST_P(InfoOptions, NeedNoTerminal) {
  RunOptions options;
  options.arguments = {GetParam().option};
  DetachedResult result = RunWithoutTerminal(options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(ExitStatus(result), 0) << "signal " << ExitSignal(result);
  EXPECT_TRUE(std::regex_match(result.standard_output, std::regex(GetParam().pattern)))
      << result.standard_output;
  EXPECT_EQ(result.standard_error, "");
}

// A text that standard output cannot take is a failure, not a success: status 1 and a line on
// standard error.
TEST_P(InfoOptions, FailWhenStandardOutputCannotTakeThem) {
  for (const char* redirect : {">/dev/full", ">&-"}) {
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("\"$0\" \"$1\" ") + redirect + "; echo \"status $?\"",
                         ORVAPP_BINARY, GetParam().option};
    DetachedResult result = RunWithoutTerminal(options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.standard_output, "status 1\n") << redirect;
    EXPECT_EQ(EndedLines(result.standard_error), 1) << redirect << ": " << result.standard_error;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, InfoOptions, ::testing::Values(
    InfoCase{"Help",    "--help",    "Usage: orvapp\n(.+\n)+"},
    InfoCase{"Version", "--version", "orvapp [0-9]+\\.[0-9]+\\.[0-9]+\n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------
// Anything else.

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string named;  // the argument the message names
};

class RefusedArguments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArguments, GiveOneLineOnStandardErrorAndStatusOneBeforeTheTerminalIsTouched) {
  RunOptions options;
  options.arguments = GetParam().arguments;
  TerminalRun run;
  ASSERT_TRUE(StartProgram(&run, options));
  ASSERT_TRUE(WaitForExit(&run));
  EXPECT_EQ(ExitStatus(run), 1) << "signal " << ExitSignal(run);
  std::string err = StandardError(run);
  EXPECT_EQ(EndedLines(err), 1) << err;
  EXPECT_EQ(err.rfind("orvapp: ", 0), 0u) << err;
  EXPECT_NE(err.find("'" + GetParam().named + "'"), std::string::npos) << err;
  EXPECT_EQ(StandardOutput(run), "");
  EXPECT_EQ(run.output, "") << "bytes sent to the terminal";
  EXPECT_EQ(ModesChanged(run), "");
}

TEST_P(RefusedArguments, AreRefusedTheSameWithoutATerminal) {
  RunOptions options;
  options.arguments = GetParam().arguments;
  DetachedResult result = RunWithoutTerminal(options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(ExitStatus(result), 1) << "signal " << ExitSignal(result);
  EXPECT_EQ(EndedLines(result.standard_error), 1) << result.standard_error;
  EXPECT_NE(result.standard_error.find("'" + GetParam().named + "'"), std::string::npos)
      << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
}

// A control byte in an argument is shown as '?', so the message stays one line and sends the
// terminal nothing.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArguments, ::testing::Values(
    RefusedCase{"ShortHelp",          {"-h"},                    "-h"},
    RefusedCase{"UnknownOption",      {"--colour"},              "--colour"},
    RefusedCase{"Word",               {"menu"},                  "menu"},
    RefusedCase{"Empty",              {""},                      ""},
    RefusedCase{"DoubleDash",         {"--"},                    "--"},
    RefusedCase{"Dash",               {"-"},                     "-"},
    RefusedCase{"HelpWithValue",      {"--help=yes"},            "--help=yes"},
    RefusedCase{"HelpPrefix",         {"--hel"},                 "--hel"},
    RefusedCase{"VersionInCapitals",  {"--VERSION"},             "--VERSION"},
    RefusedCase{"HelpAndMore",        {"--help", "extra"},       "extra"},
    RefusedCase{"VersionAndHelp",     {"--version", "--help"},   "--help"},
    RefusedCase{"TwoWords",           {"a", "b"},                "a"},
    RefusedCase{"Newline",            {"a\nb"},                  "a?b"},
    RefusedCase{"Escape",             {"\x1b[2J"},               "?[2J"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------
// Installation.

struct InstallCase {
  const char* name;
  const char* prefix;   // under the temporary directory unless absolute
  const char* destdir;  // under the temporary directory; empty: not set
  const char* root;     // where the files then land, under the temporary directory
};

class Install : public WithTemporaryDirectory, public ::testing::WithParamInterface<InstallCase> {
 protected:
  Install() : WithTemporaryDirectory("/tmp/orvapp-install-XXXXXX") {}
};

// The build tree is where the program was built: the executable stands at its top.
TEST_P(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
  const InstallCase& c = GetParam();
  std::string build_tree = std::filesystem::path(ORVAPP_BINARY).parent_path();
  ASSERT_TRUE(std::filesystem::exists(build_tree + "/cmake_install.cmake")) << build_tree;

  std::string prefix = c.prefix[0] == '/' ? c.prefix : dir_ + "/" + c.prefix;
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec cmake --install \"$0\" --prefix \"$1\"", build_tree, prefix};
  if (const char* path = std::getenv("PATH")) options.environment["PATH"] = path;
  if (c.destdir[0] != '\0') options.environment["DESTDIR"] = dir_ + "/" + c.destdir;
  DetachedResult result = RunWithoutTerminal(options, 120000);
  ASSERT_TRUE(result.exited) << "cmake --install did not end";
  ASSERT_EQ(ExitStatus(result), 0) << result.standard_output << result.standard_error;

  std::string root = dir_ + "/" + c.root;
  std::string program = root + "/bin/orvapp";
  std::string manual = root + "/share/man/man1/orvapp.1";
  struct stat st {};
  ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " not installed:\n"
                                           << result.standard_output;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0111, 0111u) << "not executable by everyone";
  std::ifstream page(manual);
  std::string first_line;
  ASSERT_TRUE(std::getline(page, first_line)) << manual << " not installed";
  EXPECT_EQ(first_line.rfind(".TH ORVAPP 1", 0), 0u) << first_line;

  // With DESTDIR nothing lands under the prefix itself (one that exists nowhere else); and
  // what was installed is the program.
  if (c.destdir[0] != '\0') {
    EXPECT_FALSE(std::filesystem::exists(prefix));
  }
  RunOptions run;
  run.program = program;
  run.arguments = {"--version"};
  DetachedResult version = RunWithoutTerminal(run);
  EXPECT_EQ(ExitStatus(version), 0);
  RunOptions built;
  built.arguments = {"--version"};
  EXPECT_EQ(version.standard_output, RunWithoutTerminal(built).standard_output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Install, Install, ::testing::Values(
    InstallCase{"Prefix",          "usr/local", "",      "usr/local"},
    InstallCase{"DestdirAndPrefix", "/opt/orvapp-e2e", "stage", "stage/opt/orvapp-e2e"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
