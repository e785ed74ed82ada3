// What the terminal program shows for the same keys as the browser test types: the whole
// program on the scripted console, run once for each stage with the keys of every stage up to
// it, prints the screen where it waits. Usage: orvapp_screen_states DIR HEX... (the keys of each
// stage as hexadecimal terminal bytes; the saved file goes into DIR). One line per stage: the
// 4000 bytes of cells in hexadecimal, the cursor's column and row, and 1 when it is visible.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console_state.h"
#include "console/scripted/scripted.h"
#include "menu/menu.h"

namespace {

std::string FromHex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return bytes;
}

void PrintScreen() {
  for (int i = 0; i < kScreenBytes; ++i) std::printf("%02x", Console.cells[i]);
  std::printf(" %d %d %d\n", CursorColumn(), CursorRow(), CursorVisible() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: orvapp_screen_states DIR HEX...\n");
    return 2;
  }
  std::string keys;
  for (int stage = 2; stage < argc; ++stage) {
    keys += FromHex(argv[stage]);
    StartScriptedConsole();
    ScriptKeys(keys);
    try {
      RunProgram();
    } catch (const ScriptEnded&) {
      // The program waits for a key that the stage does not give: the screen stands.
    }
    PrintScreen();
  }
  return 0;
}
