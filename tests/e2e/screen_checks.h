// What the end-to-end tests hold the terminal against: cells as the program means them (a code
// page 437 byte and a DOS attribute), the main menu and the other stored screens, the listing of
// the cells that differ, the terminal's modes and colours after the end, and test fixtures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "screens/screens.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/fixtures.h"

namespace e2e {

// A cell as the program means it: a code page 437 byte and a DOS attribute.
struct DosCell {
  unsigned char glyph;
  unsigned char attr;
};

constexpr unsigned char kLightGrey = 0x07;    // light grey on black: cleared cells, the echo
constexpr unsigned char kWhite = 0x0F;        // white on black
constexpr unsigned char kHighlighted = 0x1F;  // white on blue

// The menu's captions (item 1 to 4, on rows 15 to 18) and where they stand.
using fixtures::Captions;
constexpr int kCaptionColumn = 15;
constexpr int kCaptionLength = 13;
constexpr int kSignOffRow = 24;    // the line the program leaves on ending from the menu
constexpr int kHandleColumn = 14;  // the PPE and board forms' first field, on row 11
constexpr int kFieldRow = 11;

// What a screen should hold at (column, row); nothing where the test does not care.
using Expected = std::function<std::optional<DosCell>(int column, int row)>;

// The cell of a stored image, in its own colours.
DosCell ImageCell(const ScreenImage& image, int column, int row);
// The menu with the given item highlighted: the logo, the captions, blank rows below (and blank
// beyond 80x25).
DosCell MenuCell(int column, int row, int highlighted);
Expected Menu(int highlighted);
// The credits screen's picture; the prompt below it turns, so it is left out.
std::optional<DosCell> CreditsCell(int column, int row);
// The PPE form as it stands while its first field holds `handle`.
Expected PpeForm(const std::string& handle);

// A code page 437 byte as the terminal shows it in UTF-8.
std::string Glyph(unsigned char b);
// Whether the byte shows as a blank.
bool IsBlank(unsigned char b);
// Whether the terminal shows the cell as the PC would, in the sixteen-colour SGR the program
// sends by default. A blank's foreground cannot be seen, so it is not held against it.
bool Looks(const ShownCell& shown, DosCell want);
// A shown cell and a wanted one, for a failure's message.
std::string Describe(const ShownCell& c);
std::string Describe(DosCell c);

// How a shown cell differs from the wanted one ("shows ..., wants ..."), or "" when it does not.
using CellMismatch = std::function<std::string(const ShownCell& shown, DosCell want)>;
// How a cell differs on an ANSI-BBS terminal (a caller's line), which shows the bright
// foregrounds as bold and draws them bright.
std::string BoldBrightMismatch(const ShownCell& shown, DosCell want);
// The cells of the first `columns` x `rows` that differ from what is expected, one line each for
// the first `listed` and a count of the rest, or "" when none do.
std::string ListDifferences(const TerminalRun& run, const Expected& expected,
                            const CellMismatch& mismatch, int listed, int columns = 80,
                            int rows = 25);
// The cells that differ by Looks, the first twelve listed with both cells described.
std::string Differences(const TerminalRun& run, const Expected& expected);
// The cells that differ from the menu screen; the sign-off row is left out once the program has
// ended.
std::string MenuDifferences(const TerminalRun& run, int highlighted, bool signed_off = false);
// Waits until the menu stands on the screen with the item highlighted and the cursor hidden, as
// it is while the menu waits for a key.
bool WaitForMenu(TerminalRun* run, int highlighted);

// Whether the cursor shows at (column, row).
bool CursorAt(const TerminalRun& run, int column, int row);
// Forgets what the terminal shows, as a terminal cleared behind the program's back; the cursor
// and colours are saved around the erase, so only the cells are lost.
void ClearBehindItsBack(TerminalRun* run);
// Whether the last SGR sent resets every attribute ("\x1b[0m" or "\x1b[m") and nothing is
// printed after it, so that the shell gets its own colours back.
bool EndsInColourReset(const std::string& out);
// What the terminal's modes differ in from what they were before the program, or "".
std::string ModesChanged(const TerminalRun& run);
// What of the terminal the program has not handed back as it found it: the modes changed, line
// editing, echo or signals from keys still off, the cursor hidden, autowrap off, the colours not
// reset at the end; "" when all is back.
std::string HandBackFaults(const TerminalRun& run);

// A fresh directory from the mkdtemp pattern for each test, removed with all it holds after it.
class WithTemporaryDirectory : public ::testing::Test {
 protected:
  explicit WithTemporaryDirectory(std::string pattern) : pattern_(std::move(pattern)) {}
  void SetUp() override;
  void TearDown() override;

  std::string dir_;

 private:
  std::string pattern_;
};

// A program run whose working directory is the test's temporary directory.
class ProgramInTemporaryDirectory : public WithTemporaryDirectory {
 protected:
  using WithTemporaryDirectory::WithTemporaryDirectory;
  void SetUp() override;

  RunOptions options_;
  TerminalRun run_;
};

// The wall clock to the minute, as the program reads it for a file's date line.
struct ClockReading {
  int year, month, day, hour, minute;
};
ClockReading ReadLocalClock();
// Line 3 of an application file at that time (month-day-year, hour:minute, no leading zeros),
// without its line end.
std::string DateLine(const ClockReading& c);

}  // namespace e2e
