// ReadLineInput: the DOS line editor. Its buffer keeps the previous line, which the recall keys
// bring back as far as the new line has not typed over it.
#include "console/console_state.h"
#include "console/dos.h"

namespace {

// Puts one character into the line at *length and echoes it.
void PutInLine(unsigned char c, int* length) {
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
    if (key == kKeyExtended) {
      ReadKeyByte();  // an extended key: its scan code goes with it, ignored
    } else if (key == kKeyEnter) {
      WriteLineEnd();
      Console.line_length = length;
      return std::string(reinterpret_cast<const char*>(Console.line), length);
    } else if (key == kKeyBackspace || key == kKeyCtrlS) {
      if (length > 0) EraseLast(&length);
    } else if (key == kKeyEsc || key == kKeyCtrlA) {
      while (length > 0) EraseLast(&length);
    } else if (key == kKeyCtrlD) {
      if (length < previous) PutInLine(Console.line[length], &length);
    } else if (key == kKeyCtrlF) {
      while (length < previous) PutInLine(Console.line[length], &length);
    } else if (key >= 32 && length < kLineCapacity) {
      PutInLine(key, &length);
    }
    // Ctrl-Z, the other control keys and characters past the limit are ignored.
  }
}
