// The manual page and --help name every option the command line takes and every environment
// variable the program reads. Both lists come from the program itself (the option names in the
// command line's table, the names handed to getenv in the sources, the table of terminals told
// by a variable), so that an option or a variable added without its documentation fails here,
// and so does a manual page entry for one that is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "console/terminal/color_terminals.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The folders of the program's own code (the tests are not the program).
constexpr const char* kProgramFolders[] = {"console", "menu", "application", "screens"};

// Read by the program for its tests alone, and left out of the manual page and --help on
// purpose: the first shortens the two minutes a stalled caller is given, the second names
// another socket for the system log. A sysop has no use for either, and a shortened limit would
// drop slow callers.
constexpr const char* kTestOnlyVariables[] = {"ORVAPP_STALLED_CALLER_MS", "ORVAPP_SYSTEM_LOG"};

// Through setlocale(LC_ALL, ""): the variables that choose the character set.
constexpr const char* kLocaleVariables[] = {"LANG", "LC_ALL", "LC_CTYPE"};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every match of the pattern's first group in the text.
std::set<std::string> Captures(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m) {
    found.insert((*m)[1].str());
  }
  return found;
}

// The sources of the program's own code, each as its path under the source tree and its text.
std::vector<std::pair<std::string, std::string>> ProgramSources() {
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* folder : kProgramFolders) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(ORVAPP_SOURCE_DIR) / folder)) {
      std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      sources.emplace_back(fs::relative(entry.path(), ORVAPP_SOURCE_DIR).string(),
                           ReadWhole(entry.path()));
    }
  }
  return sources;
}

// The options the command line takes: the names in its table, and --help and --version.
std::set<std::string> ProgramOptions() {
  std::string source = ReadWhole(fs::path(ORVAPP_SOURCE_DIR) / "menu/command_line.cpp");
  return Captures(source, std::regex("\"(--[a-z0-9][a-z0-9-]*)\""));
}

// What the program reads of the environment, found in its sources. `ways_in` gets each other
// argument handed to getenv, with the file it is in: a name passed on by a helper.
std::set<std::string> ProgramVariables(std::set<std::string>* ways_in) {
  const std::regex by_name(R"re(\b(?:getenv|EnvSet)\("([A-Za-z_][A-Za-z0-9_]*)"\))re");
  const std::regex constant(R"re(\bk\w*Variable\[\]\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)")re");
  const std::regex any_argument(R"re(\bgetenv\(([^)]*)\))re");
  const std::regex constant_argument(R"re(k\w*Variable)re");
  std::set<std::string> names;
  for (const auto& [path, text] : ProgramSources()) {
    for (const std::string& name : Captures(text, by_name)) names.insert(name);
    for (const std::string& name : Captures(text, constant)) names.insert(name);
    for (const std::string& argument : Captures(text, any_argument)) {
      if (argument.front() == '"' || std::regex_match(argument, constant_argument)) continue;
      ways_in->insert(path + ": getenv(" + argument + ")");
    }
    if (text.find("setlocale(LC_ALL, \"\")") != std::string::npos) {
      names.insert(std::begin(kLocaleVariables), std::end(kLocaleVariables));
    }
  }
  for (const BrightColorTerminal& terminal : BrightColorTerminals) names.insert(terminal.variable);
  return names;
}

// The manual page as plain text: roff's minus signs, font changes and quotes undone.
std::string ManualPage() {
  std::string page = ReadWhole(fs::path(ORVAPP_SOURCE_DIR) / "orvapp.1");
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"(\\\(dq)"), "\"");
  return page;
}

// One section of the manual page, from its .SH line to the next.
std::string Section(const std::string& page, const std::string& name) {
  size_t start = page.find("\n.SH " + name + "\n");
  if (start == std::string::npos) return "";
  start += 5 + name.size();
  size_t end = page.find("\n.SH ", start);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether the word stands in the text on its own (not as a part of a longer name).
bool HasWord(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_-])" + word + "($|[^A-Za-z0-9_-])"));
}

std::string HelpText() {
  RunOptions options;
  options.arguments = {"--help"};
  DetachedResult result = RunWithoutTerminal(options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(ExitStatus(result), 0);
  return result.standard_output;
}

// The options that the manual page's OPTIONS section gives a paragraph of its own.
std::set<std::string> ManualOptionParagraphs(const std::string& options_section) {
  return Captures(options_section, std::regex(R"re(\n\.TP\n\.BI? (--[a-z0-9-]+))re"));
}

TEST(ManualPage, DescribesEveryOptionInItsOwnParagraphAndNoOther) {
  std::set<std::string> options = ProgramOptions();
  ASSERT_TRUE(options.count("--door") == 1 && options.count("--help") == 1)
      << "the command line's table was not found in menu/command_line.cpp";
  std::string page = ManualPage();
  std::set<std::string> described = ManualOptionParagraphs(Section(page, "OPTIONS"));
  std::string synopsis = Section(page, "SYNOPSIS");
  for (const std::string& option : options) {
    EXPECT_EQ(described.count(option), 1u) << option << ": no paragraph under OPTIONS";
    EXPECT_TRUE(HasWord(synopsis, option)) << option << ": not in the SYNOPSIS";
  }
  for (const std::string& option : described) {
    EXPECT_EQ(options.count(option), 1u) << option << ": described, but the program takes none";
  }
}

TEST(ManualPage, NamesEveryVariableTheProgramReadsUnderEnvironment) {
  std::set<std::string> ways_in;
  std::set<std::string> variables = ProgramVariables(&ways_in);
  ASSERT_TRUE(variables.count("TERM") == 1) << "no getenv found in the sources";
  std::string environment = Section(ManualPage(), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty());
  for (const std::string& variable : variables) {
    bool test_only = std::find(std::begin(kTestOnlyVariables), std::end(kTestOnlyVariables),
                               variable) != std::end(kTestOnlyVariables);
    EXPECT_NE(HasWord(environment, variable), test_only)
        << variable << (test_only ? ": a test's variable in the manual page" : ": not described");
  }
  // The names each entry is headed with are all read.
  for (const std::string& line :
       Captures(environment, std::regex(R"re(\n\.TP\n(\.BR? [^\n]*))re"))) {
    for (const std::string& name : Captures(line, std::regex(R"re(\b([A-Z][A-Z0-9_]{2,})\b)re"))) {
      EXPECT_EQ(variables.count(name), 1u) << name << ": described, but the program reads none";
    }
  }
  // Every other way a name reaches getenv is a helper whose callers the scan above reads: the
  // terminal options' EnvSet and the lookup through the table of terminals.
  for (const std::string& way : ways_in) {
    EXPECT_TRUE(way == "console/terminal/terminal_options.cpp: getenv(name)")
        << way << ": a name reaches getenv another way; read its callers' names above";
  }
}

TEST(ManualPage, TestOnlyVariablesAreStillRead) {
  std::set<std::string> ways_in;
  std::set<std::string> variables = ProgramVariables(&ways_in);
  for (const char* variable : kTestOnlyVariables) {
    EXPECT_EQ(variables.count(variable), 1u) << variable << ": no longer read; drop it here";
  }
}

TEST(Help, NamesEveryOptionAndEveryVariable) {
  std::string help = HelpText();
  for (const std::string& option : ProgramOptions()) {
    EXPECT_TRUE(HasWord(help, option)) << option << ": not in --help\n" << help;
  }
  std::set<std::string> ways_in;
  for (const std::string& variable : ProgramVariables(&ways_in)) {
    bool test_only = std::find(std::begin(kTestOnlyVariables), std::end(kTestOnlyVariables),
                               variable) != std::end(kTestOnlyVariables);
    EXPECT_NE(HasWord(help, variable), test_only)
        << variable << (test_only ? ": a test's variable in --help" : ": not in --help");
  }
}

}  // namespace
