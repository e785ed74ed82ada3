// The cells, screens and checks the end-to-end tests share: the expected menu, credits and form
// screens, the listing of the cells that differ, and what the terminal is left with.
#include "tests/e2e/screen_checks.h"

#include <stdlib.h>
#include <termios.h>
#include <time.h>

#include <filesystem>
#include <system_error>

#include "console/cp437.h"
#include "console/dos.h"

namespace e2e {

// Stored images hold two bytes a cell, the glyph and then the attribute. Nothing is checked here,
// so callers first make sure that the column is at most 80 and the row is within image.rows.
DosCell ImageCell(const ScreenImage& image, int column, int row) {
  const unsigned char* cell = image.bytes + CellOffset(column, row);
  return DosCell{cell[0], cell[1]};
}

// The order of the cases matters: the captions are tested before the logo, because they replace
// whatever the image holds in their cells.
DosCell MenuCell(int column, int row, int highlighted) {
  if (column > 80 || row > 25) return DosCell{' ', kLightGrey};
  // Rows 15 to 18 give items 1 to 4; other rows fall outside the range tested next.
  int item = row - 14;
  if (item >= 1 && item <= 4 && column >= kCaptionColumn &&
      column < kCaptionColumn + kCaptionLength) {
    // Column 15 reads index 0 and column 27 index 12, so a caption has to fill all 13 characters.
    return DosCell{static_cast<unsigned char>(Captions[item][column - kCaptionColumn]),
                   item == highlighted ? kHighlighted : kWhite};
  }
  if (row <= MenuImage.rows) return ImageCell(MenuImage, column, row);
  return DosCell{' ', kLightGrey};
}

Expected Menu(int highlighted) {
  // The item is captured by value, as the function returned is called after this one has ended.
  return [highlighted](int column, int row) -> std::optional<DosCell> {
    return MenuCell(column, row, highlighted);
  };
}

std::optional<DosCell> CreditsCell(int column, int row) {
  // The rows below the picture give nothing, which makes ListDifferences skip them.
  if (column > 80 || row > CreditsImage.rows) return std::nullopt;
  return ImageCell(CreditsImage, column, row);
}

Expected PpeForm(const std::string& handle) {
  // The handle is copied into the function, which may outlive the string it was made from.
  return [handle](int column, int row) -> std::optional<DosCell> {
    if (column > 80 || row > PpeFormImage.rows) return std::nullopt;
    // "abc" covers columns 14 to 16. An empty handle covers none, and the stored form shows
    // unchanged.
    if (row == kFieldRow && column >= kHandleColumn &&
        column < kHandleColumn + static_cast<int>(handle.size())) {
      return DosCell{static_cast<unsigned char>(handle[column - kHandleColumn]), kLightGrey};
    }
    return ImageCell(PpeFormImage, column, row);
  };
}

std::string Glyph(unsigned char b) {
  // Four bytes are the longest UTF-8 sequence. The encoder's return value gives the length, so no
  // terminator is needed.
  char bytes[4];
  return std::string(bytes, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[b].unicode, bytes)));
}

// Decided by the glyph's code point and not by the byte, so a byte other than 0x20 that maps to a
// space counts as well.
bool IsBlank(unsigned char b) { return Cp437Glyphs[b].unicode == U' '; }

// The attribute holds the foreground in its low four bits and the background in the next three:
// 0x1F is foreground 15 on background 1. The top bit is left out. Bold must be off even for bright
// colours, which are expected as colour numbers 8 to 15.
bool Looks(const ShownCell& shown, DosCell want) {
  return shown.text == Glyph(want.glyph) && shown.bg == (want.attr >> 4 & 7) &&
         (IsBlank(want.glyph) || shown.fg == (want.attr & 15)) && !shown.bold && !shown.blink &&
         !shown.reverse;
}

std::string Describe(const ShownCell& c) {
  return "\"" + c.text + "\" fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
         (c.bold ? " bold" : "") + (c.blink ? " blink" : "") + (c.reverse ? " reverse" : "");
}

// Worded like the description of a shown cell, so that the two halves of a message can be compared
// directly.
std::string Describe(DosCell c) {
  return "\"" + Glyph(c.glyph) + "\" fg " + std::to_string(c.attr & 15) + " bg " +
         std::to_string(c.attr >> 4 & 7);
}

std::string BoldBrightMismatch(const ShownCell& shown, DosCell want) {
  int fg = want.attr & 15, bg = want.attr >> 4 & 7;
  // Here bold has to agree with the colour: foreground 15 wants it on, 7 wants it off. On a blank
  // neither is looked at.
  bool looks = shown.text == Glyph(want.glyph) && shown.bg == bg &&
               (IsBlank(want.glyph) || (shown.fg == fg && shown.bold == (fg >= 8))) &&
               !shown.blink && !shown.reverse;
  return looks ? "" : "shows " + Describe(shown) + ", wants " + Describe(want);
}

std::string ListDifferences(const TerminalRun& run, const Expected& expected,
                            const CellMismatch& mismatch, int listed, int columns, int rows) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      std::optional<DosCell> want = expected(column, row);
      if (!want) continue;
      std::string how = mismatch(CellAt(run, column, row), *want);
      if (how.empty()) continue;
      // The count goes on past the limit, which gives the closing line its number: 15 differences
      // with 12 listed end in "... 3 more cells".
      if (++count <= listed) {
        differences +=
            "column " + std::to_string(column) + ", row " + std::to_string(row) + ": " + how + "\n";
      }
    }
  }
  if (count > listed) differences += "... " + std::to_string(count - listed) + " more cells\n";
  return differences;
}

std::string Differences(const TerminalRun& run, const Expected& expected) {
  return ListDifferences(
      run, expected,
      [](const ShownCell& shown, DosCell want) {
        return Looks(shown, want) ? std::string()
                                  : "shows " + Describe(shown) + ", wants " + Describe(want);
      },
      12);
}

std::string MenuDifferences(const TerminalRun& run, int highlighted, bool signed_off) {
  return Differences(run, [=](int column, int row) -> std::optional<DosCell> {
    if (signed_off && row == kSignOffRow) return std::nullopt;
    return MenuCell(column, row, highlighted);
  });
}

bool WaitForMenu(TerminalRun* run, int highlighted) {
  // The cursor is tested first, so the cells are compared only when it is hidden.
  return WaitFor(
      run, [&] { return !CursorOf(*run).visible && MenuDifferences(*run, highlighted).empty(); });
}

bool CursorAt(const TerminalRun& run, int column, int row) {
  ShownCursor c = CursorOf(run);
  return c.visible && c.column == column && c.row == row;
}

void ClearBehindItsBack(TerminalRun* run) {
  // What the program has already written is taken in first; read later, it would draw over the
  // erased screen.
  PumpOutput(run);
  // The literal is split because a hex escape takes in every hex digit after it, so "\x1b7" would
  // be one number. Colours are reset before the erase, which would otherwise fill the cells with
  // the current background.
  const char erase[] =
      "\x1b"
      "7\x1b[0m\x1b[H\x1b[2J\x1b"
      "8";
  // Written straight to libvterm, so it does not enter run->output, where the program's last
  // colour reset is looked for. The size leaves out the terminator.
  vterm_input_write(run->vt, erase, sizeof erase - 1);
}

bool EndsInColourReset(const std::string& out) {
  // A placeholder that is no reset, so output without any SGR fails; an empty string stands for
  // "\x1b[m".
  std::string last_sgr = "(none)";
  bool printed_after = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
      if (end < out.size() && out[end] == 'm') {
        // Only the parameters are kept: "\x1b[1;31m" gives "1;31". A new SGR also clears the flag,
        // as only text after the last one matters.
        last_sgr = out.substr(i + 2, end - i - 2);
        printed_after = false;
      }
      // Stops on the final byte, which the loop's own step then passes, so it is not taken for
      // printed text.
      i = end;
    } else if (out[i] == '\x1b') {
      // The cast makes UTF-8 bytes from 0x80 up count as printed. Carriage returns and line feeds
      // do not, so "\x1b[0m\r\n" still ends in a reset.
      ++i;  // a two-byte escape sequence
    } else if (static_cast<unsigned char>(out[i]) >= 0x20 && out[i] != 0x7F) {
      printed_after = true;
    }
  }
  return (last_sgr == "0" || last_sgr.empty()) && !printed_after;
}

std::string ModesChanged(const TerminalRun& run) {
  termios before = run.modes_before;
  termios now = TerminalModes(run);
  std::string changed;
  if (now.c_iflag != before.c_iflag) changed += "c_iflag ";
  if (now.c_oflag != before.c_oflag) changed += "c_oflag ";
  if (now.c_cflag != before.c_cflag) changed += "c_cflag ";
  if (now.c_lflag != before.c_lflag) changed += "c_lflag ";
  // These include VMIN and VTIME, which govern reads while line editing is off.
  for (int i = 0; i < NCCS; ++i) {
    if (now.c_cc[i] != before.c_cc[i]) changed += "c_cc[" + std::to_string(i) + "] ";
  }
  return changed;
}

std::string HandBackFaults(const TerminalRun& run) {
  std::string faults = ModesChanged(run);
  termios now = TerminalModes(run);
  // Checked apart from ModesChanged, which reports nothing if a flag was already off before the
  // program started.
  if (!(now.c_lflag & ICANON)) faults += "ICANON off ";
  if (!(now.c_lflag & ECHO)) faults += "ECHO off ";
  if (!(now.c_lflag & ISIG)) faults += "ISIG off ";
  if (!CursorOf(run).visible) faults += "cursor hidden ";
  if (!AutowrapOn(run)) faults += "autowrap off ";
  if (!EndsInColourReset(run.output)) faults += "colours not reset ";
  return faults;
}

void WithTemporaryDirectory::SetUp() {
  // mkdtemp writes the final name over the X's, so it gets a copy and the pattern stays as given.
  std::string name = pattern_;
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  dir_ = name;
}

void WithTemporaryDirectory::TearDown() {
  // Passing an error code keeps remove_all from throwing when something cannot be removed.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void ProgramInTemporaryDirectory::SetUp() {
  WithTemporaryDirectory::SetUp();
  // A failed ASSERT in the base's SetUp returns only from that function, so the failure has to be
  // asked for here.
  if (HasFatalFailure()) return;
  options_.directory = dir_;
}

ClockReading ReadLocalClock() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so January comes out as 1.
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min};
}

std::string DateLine(const ClockReading& c) {
  // The line starts with a raw code page 437 byte, not UTF-8, and 11 spaces, which puts "on" at
  // column 13. Numbers are not padded: five past nine reads "9:5".
  return "\xB3" + std::string(11, ' ') + "on " + std::to_string(c.month) + "-" +
         std::to_string(c.day) + "-" + std::to_string(c.year) + " at " + std::to_string(c.hour) +
         ":" + std::to_string(c.minute) + ".....";
}

}  // namespace e2e
