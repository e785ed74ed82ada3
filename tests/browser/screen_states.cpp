// What the terminal program shows for the same keys as the browser test types: the whole
// program on the scripted console, run once for each stage with the keys of every stage up to
// it, prints the screen where it waits. Usage: orvapp_screen_states [--json] DIR HEX... (the keys
// of each stage as hexadecimal terminal bytes; the saved file goes into DIR). One line per stage:
// the 4000 bytes of cells in hexadecimal, the cursor's column and row, and 1 when it is visible.
// With --json, the page's constants come first, as the page is given them, and each stage is a
// JSON object that adds the screen's rows as the page reads them as text.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/browser/page_screen.h"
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

void PrintCells() {
  for (int i = 0; i < kScreenBytes; ++i) std::printf("%02x", Console.cells[i]);
}

void PrintScreen() {
  PrintCells();
  std::printf(" %d %d %d\n", CursorColumn(), CursorRow(), CursorVisible() ? 1 : 0);
}

// The screen as a JSON object: cells in hexadecimal, the rows as text, the cursor.
void PrintScreenJson() {
  std::printf("{\"cells\":\"");
  PrintCells();
  static char text[kScreenTextCapacity];
  PageScreenText(Console.cells, text);
  std::string rows = "[\"";
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      rows += p[1] == '\0' ? "\"]" : "\",\"";
    } else {
      if (*p == '"' || *p == '\\') rows += '\\';
      rows += *p;
    }
  }
  std::printf("\",\"rows\":%s,\"column\":%d,\"row\":%d,\"cursorVisible\":%s}\n", rows.c_str(),
              CursorColumn(), CursorRow(), CursorVisible() ? "true" : "false");
}

}  // namespace

int main(int argc, char** argv) {
  bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  int first = json ? 2 : 1;
  if (argc < first + 2 || chdir(argv[first]) != 0) {
    std::fprintf(stderr, "usage: orvapp_screen_states [--json] DIR HEX...\n");
    return 2;
  }
  if (json) std::printf("%s\n", PageConstantsJson());
  std::string keys;
  for (int stage = first + 1; stage < argc; ++stage) {
    keys += FromHex(argv[stage]);
    StartScriptedConsole();
    ScriptKeys(keys);
    try {
      RunProgram();
    } catch (const ScriptEnded&) {
      // The program waits for a key that the stage does not give: the screen stands.
    }
    if (json) {
      PrintScreenJson();
    } else {
      PrintScreen();
    }
  }
  return 0;
}
