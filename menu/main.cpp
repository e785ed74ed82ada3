// The program's entry: the command line, the terminal, and the program itself.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "menu/menu.h"

namespace {

// Ends an informational option: its text must have reached standard output, or the status
// says it did not (as when output goes to a full disk or a closed descriptor).
int FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno;
  std::fprintf(stderr, "orvapp: cannot write to standard output: %s\n", std::strerror(error));
  return 1;
}

// The argument as it goes into the one-line message: a control byte in it (a newline, an
// escape) is shown as '?', so that it can neither break the line nor reach the terminal.
std::string Printable(const char* argument) {
  std::string shown = argument;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
      std::printf(
          "Usage: orvapp\n"
          "Fill in an application to the ORVANTE group, as a PPE coder or for a board,\n"
          "and save it as ORV-PPE.APP or ORV-BRD.APP in the current directory.\n"
          "Keys: Up and Down move the menu's highlight, Enter chooses; see orvapp(1).\n");
      return FinishOutput();
    }
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
      std::printf("orvapp %s\n", ORVAPP_VERSION);
      return FinishOutput();
    }
    // The argument named is the first one refused: after --help or --version, the one that
    // follows it.
    bool option_first =
        std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
    const char* refused = option_first ? argv[2] : argv[1];
    std::fprintf(stderr, "orvapp: takes no arguments (try --help): '%s'\n",
                 Printable(refused).c_str());
    return 1;
  }
  std::string error;
  if (!StartTerminalConsole(&error)) {
    std::fprintf(stderr, "orvapp: %s\n", error.c_str());
    return 1;
  }
  RunProgram();
  StopConsole();
  return 0;
}
