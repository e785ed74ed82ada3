// ReadLineInput: the DOS line editor. Its buffer keeps the previous line, which the recall keys
// bring back as far as the new line has not typed over it.
#include "console/console_state.h"

namespace {

constexpr unsigned char kCtrlA = 1;  // erases the whole line, as Esc does
constexpr unsigned char kCtrlD = 4;  // brings back the previous line's next character
constexpr unsigned char kCtrlF = 6;  // brings back the rest of the previous line
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kEnter = 13;
constexpr unsigned char kCtrlS = 19;  // erases the last character, as Backspace does
constexpr unsigned char kEsc = 27;

// Takes one character into the line at *length and echoes it.
void Take(unsigned char c, int* length) {
  Console.line[(*length)++] = c;
  WriteText(std::string(1, static_cast<char>(c)));
}

void EraseLast(int* length) {
  --*length;
  WriteText("\b \b");
}

}  // namespace

std::string ReadLineInput() {
  int previous = Console.line_length;  // what the recall keys may bring back
  int length = 0;
  for (;;) {
    unsigned char key = ReadKeyByte();
    if (key == 0) {
      ReadKeyByte();  // an extended key: its scan code goes with it, ignored
    } else if (key == kEnter) {
      WriteLineEnd();
      Console.line_length = length;
      return std::string(reinterpret_cast<const char*>(Console.line), length);
    } else if (key == kBackspace || key == kCtrlS) {
      if (length > 0) EraseLast(&length);
    } else if (key == kEsc || key == kCtrlA) {
      while (length > 0) EraseLast(&length);
    } else if (key == kCtrlD) {
      if (length < previous) Take(Console.line[length], &length);
    } else if (key == kCtrlF) {
      while (length < previous) Take(Console.line[length], &length);
    } else if (key >= 32 && length < kLineCapacity) {
      Take(key, &length);
    }
    // Ctrl-Z, the other control keys and characters past the limit are ignored.
  }
}
