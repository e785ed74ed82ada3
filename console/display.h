// One display that a realisation draws on: what the renderer knows of it, the bells sent, the
// bytes that go before the next frame, the frame being made, and the window size acted on, with
// a window too small for the screen. The terminal and a caller's connection keep one each; how
// the bytes reach the display is theirs.
#pragma once

#include <string>

#include "console/render.h"

struct Display {
  RenderOptions options{};
  RenderState render{};
  int bells_sent = 0;
  std::string take_over;  // the bytes that take the display over, before a whole screen
  std::string hand_back;  // the bytes that hand it back at the end; read by the restores in haste
  std::string prelude;    // bytes that go out at the start of the next frame, in its write
  std::string frame;      // the bytes to send next; the realisation empties it
  int columns = 0;        // the window size acted on last; 0 where it is not known
  int rows = 0;
  bool too_small = false;        // one line says so, and the keys are held
  bool too_small_shown = false;  // the line (or the last words in its place) has gone out
  // On a window with fewer rows than the screen: the screen's rows left out, top to bottom, and
  // the rows shown, the screen's without them.
  int left_out_count = 0;
  int left_out[kScreenRows] = {};
  unsigned char shown_rows[kScreenBytes];
  // The cells that may differ from what the display shows, in the rows shown, and the rows left
  // out when they were last drawn (as bits, ScreenChanges' rows): the next frame looks at those
  // cells alone.
  ScreenChanges changes;
  unsigned drawn_left_out = 0;
};

// How a display is taken over before a whole screen, and handed back at the end.
enum class TakeOver {
  kWithAutowrap,  // a terminal: colours reset, autowrap off so that the bottom-right cell never
                  // scrolls, the display erased; at the end autowrap on and the cursor shown
  kEraseOnly,     // an ANSI-BBS terminal, which knows no modes: colours reset and the erase
                  // (before a whole screen only where the renderer does not clear it itself);
                  // at the end the cursor shown
  kNone,          // a display that starts blank and is never handed back (the scripted one)
};

// A display of which nothing is known yet, drawn with `options`; its first frame comes after its
// take-over bytes.
void StartDisplay(Display* display, const RenderOptions& options, TakeOver take_over);

// Appends to the frame what brings the display up to date with the console's cells, cursor and
// bells, after the prelude (which goes first, in the same write). Does nothing on a display too
// small, and makes one too small as FitDisplay does.
void RenderDisplay(Display* display);

// Acts on the window's size, which a dimension of 0 does not know (taken as large enough): the
// next frame draws the whole screen after the take-over bytes. A window narrower than the screen
// holds the keys at once; the next frame is the take-over and one line saying so. A window with
// fewer rows than the screen shows it without as many rows that show nothing as it lacks
// (FitDisplay).
void ResizeDisplay(Display* display, int columns, int rows);

// On a window with fewer rows than the screen, chooses the rows to leave out of the screen as it
// stands now: row 23 while it shows nothing, then the lowest rows that show nothing. Where there
// are too few such rows the display turns too small as a narrower window does: the keys held and
// the frame given the line that names the size the screen needs. A row shows nothing where every
// cell is a blank (space, NUL or 255) on black and the cursor, if visible, stands on another
// row. False while the display is too small.
bool FitDisplay(Display* display);

// At the end, on a display too small for the screen: appends to the frame the take-over and the
// row the cursor stands on (where the program's last words are, a limit's notice), in place of
// the line that says the display is too small, cut to the width it has.
void RenderEndWhileTooSmall(Display* display);

// The line shown on a display too small for a screen that needs `needed_rows` rows: the longest
// wording that fits its width, since with autowrap off the end of a longer one, the size it has,
// would be lost.
std::string TooSmallLine(int needed_rows, int columns, int rows);

// The rows the screen as it stands needs: those that show something (FitDisplay).
int NeededRows();
