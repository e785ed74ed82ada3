// The program's entry: the command line, the terminal, and the program itself.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "menu/menu.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
      std::printf(
          "Usage: orvapp\n"
          "Fill in an application to the ORVANTE group, as a PPE coder or for a board,\n"
          "and save it as ORV-PPE.APP or ORV-BRD.APP in the current directory.\n"
          "Keys: Up and Down move the menu's highlight, Enter chooses; see orvapp(1).\n");
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
      std::printf("orvapp %s\n", ORVAPP_VERSION);
      return 0;
    }
    std::fprintf(stderr, "orvapp: takes no arguments (try --help): %s\n", argv[1]);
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
