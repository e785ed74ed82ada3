// ContinuePrompt: the shaded "Press Enter to Continue" and its spinner.
#include <string>

#include "console/dos.h"
#include "screens/screens.h"

namespace {

constexpr char kPrompt[] = "Press Enter to Continue";

// The colour set before writing a position of the prompt (from 1), or -1 where the colour
// before it goes on: white at both ends shading to dark grey in the middle.
// clang-format off
constexpr int PromptColors[24] = {
    -1,                                                  // (positions count from 1)
    kWhite, kLightGrey, kDarkGrey,                       // P r e
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // s s _ E n t e r _ t o _ C
    -1, -1, -1, -1,                                      // o n t i
    kDarkGrey, kLightGrey, kWhite,                       // n u e
};
// clang-format on

// The spinner's frames: vertical line, slash, horizontal line, backslash.
constexpr unsigned char SpinnerFrames[4] = {179, '/', 196, '\\'};

constexpr int kSpinnerColumn = 25;
constexpr int kFrameMs = 50;

}  // namespace

void ContinuePrompt() {
  WriteLineEnd();
  for (int position = 1; position <= 23; ++position) {
    if (PromptColors[position] >= 0) SetTextColor(PromptColors[position]);
    WriteText(std::string(1, kPrompt[position - 1]));
  }
  int frame = 0;
  bool done = false;
  while (!done) {
    if (KeyWaiting()) {
      ReadKeyByte();  // only this byte: the scan code of an extended key stays for the next reader
      done = true;
    }
    MoveCursor(kSpinnerColumn, CursorRow());
    WriteText(std::string(1, static_cast<char>(SpinnerFrames[frame])));
    frame = (frame + 1) % 4;
    DelayMs(kFrameMs);
  }
}
