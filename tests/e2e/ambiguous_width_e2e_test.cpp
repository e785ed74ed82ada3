// The question the program asks a terminal at the start: how wide it draws ambiguous-width
// glyphs. Terminals of three kinds, modelled by the test: one that answers with the wide column,
// one that never answers, one whose answer comes late, in pieces, between typed keys; and the
// same for a caller's terminal on a UTF-8 line. In each
// the screen is right and no key is lost or invented. Where the answer says wide, no ambiguous
// glyph is sent any more: each is drawn as a narrow one of the same look, every cell of the
// screen is drawn again, and every glyph lands where the program means it. (libvterm draws
// ambiguous glyphs one cell wide, so the bytes themselves are followed as a wide terminal would.)
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tests/e2e/line_peer.h"
#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;

constexpr std::string_view kProbe = "\x1b[6n";  // DSR: the cursor position request
constexpr std::string_view kPromptText = "Press Enter to Continue";
constexpr int kSpinnerColumn = 25;

bool IsAmbiguous(char32_t c) {
  for (const Cp437Glyph& g : Cp437Glyphs) {
    if (g.unicode == c) return g.width == kAmbiguous;
  }
  return false;
}

// Where a glyph landed in a terminal that draws ambiguous glyphs two cells wide.
struct Placed {
  char32_t glyph;
  int column;
  int row;
};

// Follows the bytes as two terminals would, one drawing ambiguous glyphs one cell wide and one
// drawing them two cells wide, autowrap off; `misplaced` tells the first glyph that lands in
// different columns in the two, and `wide_placed` where each glyph landed in the wide one.
struct WidthModel {
  std::string misplaced;
  std::string not_readdressed;  // an ambiguous glyph followed by a relative motion or a glyph
  std::string ambiguous_sent;   // the first ambiguous glyph sent, where it was
  std::vector<Placed> wide_placed;
  bool drawn[25][80] = {};  // the cells a glyph or an erase covered, in the wide terminal
  int CellsNotDrawn() const {
    int n = 0;
    for (const auto& row : drawn) n += static_cast<int>(std::count(row, row + 80, false));
    return n;
  }
};

WidthModel FollowBytes(const std::string& bytes) {
  WidthModel m;
  int narrow = 0, wide = 0, row = 0;  // 0: not known yet
  bool after_ambiguous = false;
  auto relative_after_ambiguous = [&](const std::string& what, size_t at) {
    if (after_ambiguous && m.not_readdressed.empty()) {
      m.not_readdressed = what + " right after an ambiguous glyph, at byte " + std::to_string(at);
    }
  };
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = bytes[i];
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      if (end == bytes.size()) break;
      std::string params = bytes.substr(i + 2, end - i - 2);
      int first = std::atoi(params.c_str());
      size_t semicolon = params.find(';');
      int second = semicolon == std::string::npos ? 0 : std::atoi(params.c_str() + semicolon + 1);
      int n = std::max(first, 1);
      switch (bytes[end]) {
        case 'H':  // CUP
          row = std::max(first, 1);
          narrow = wide = std::max(second, 1);
          after_ambiguous = false;
          break;
        case 'G':  // CHA
          narrow = wide = n;
          after_ambiguous = false;
          break;
        case 'C':  // CUF
          relative_after_ambiguous("CUF", i);
          if (narrow > 0) narrow = std::min(narrow + n, 80), wide = std::min(wide + n, 80);
          break;
        case 'D':  // CUB
          relative_after_ambiguous("CUB", i);
          if (narrow > 0) narrow = std::max(narrow - n, 1), wide = std::max(wide - n, 1);
          break;
        case 'A':
          if (row > 0) row = std::max(row - n, 1);
          break;
        case 'B':
          if (row > 0) row = std::min(row + n, 25);
          break;
        case 'K':  // EL: erase to the end of the line
          if (row > 0 && wide > 0 && first == 0) {
            for (int c = wide; c <= 80; ++c) m.drawn[row - 1][c - 1] = true;
          }
          break;
        case 'X':  // ECH: erase n cells
          if (row > 0 && wide > 0) {
            for (int c = wide; c < wide + n && c <= 80; ++c) m.drawn[row - 1][c - 1] = true;
          }
          break;
        case 'J':  // ED 2: erase the whole display
          if (first == 2) {
            for (auto& r : m.drawn) std::fill(r, r + 80, true);
          }
          break;
        default:
          break;
      }
      i = end + 1;
      continue;
    }
    if (b == 0x1b) {
      i += 2;
      continue;
    }
    if (b == '\r') {
      narrow = wide = 1;
      after_ambiguous = false;
    } else if (b == '\n') {
      if (row > 0) row = std::min(row + 1, 25);
    } else if (b == '\b') {
      relative_after_ambiguous("BS", i);
      if (narrow > 0) narrow = std::max(narrow - 1, 1), wide = std::max(wide - 1, 1);
    } else if (b >= 0x20) {
      int at = static_cast<int>(i);
      char32_t c = DecodeUtf8(bytes.c_str(), &at);
      relative_after_ambiguous("a glyph", i);
      if (narrow > 0 && narrow != wide && m.misplaced.empty()) {
        m.misplaced = "a glyph at byte " + std::to_string(i) + " lands in column " +
                      std::to_string(wide) + " instead of " + std::to_string(narrow);
      }
      m.wide_placed.push_back({c, wide, row});
      bool ambiguous = IsAmbiguous(c);
      if (ambiguous && m.ambiguous_sent.empty()) {
        m.ambiguous_sent = "U+" + std::to_string(c) + " at byte " + std::to_string(i);
      }
      if (row > 0 && wide > 0) {
        for (int k = 0; k < (ambiguous ? 2 : 1) && wide + k <= 80; ++k) {
          m.drawn[row - 1][wide + k - 1] = true;
        }
      }
      if (narrow > 0)
        narrow = std::min(narrow + 1, 80), wide = std::min(wide + (ambiguous ? 2 : 1), 80);
      after_ambiguous = ambiguous;
      i = static_cast<size_t>(at);
      continue;
    }
    ++i;
  }
  return m;
}

// How a cell shows in a terminal told that ambiguous glyphs are two cells wide (read through
// libvterm, which draws the narrow glyphs sent as they are): a block as a blank in its
// foreground colour, the dark shade as the light one in the other colours, the medium shade as
// the light one, any other ambiguous glyph as its ASCII stand-in.
std::string NarrowMismatch(const ShownCell& shown, DosCell want) {
  std::string text = Glyph(want.glyph);
  bool blank = IsBlank(want.glyph);
  int fg = want.attr & 15, bg = want.attr >> 4 & 7;
  if (Cp437Glyphs[want.glyph].width == kAmbiguous) {
    text = Cp437Glyphs[want.glyph].ascii;
    switch (want.glyph) {
      case 0xDB:  // full block
      case 0xDC:  // lower half block
      case 0xDD:  // left half block
      case 0xDF:  // upper half block
      case 0xFE:  // black square
        text = " ";
        blank = true;
        bg = fg;
        break;
      case 0xB2:  // dark shade
        text = "░";
        std::swap(fg, bg);
        break;
      case 0xB1:  // medium shade
        text = "░";
        break;
      default:
        break;
    }
  }
  bool looks = shown.text == text && shown.bg == bg && (blank || shown.fg == fg) && !shown.bold &&
               !shown.blink && !shown.reverse;
  if (looks) return "";
  return "shows " + Describe(shown) + ", wants \"" + text + "\" fg " + std::to_string(fg) + " bg " +
         std::to_string(bg);
}

std::string NarrowDifferences(const TerminalRun& run, const Expected& expected) {
  return ListDifferences(run, expected, NarrowMismatch, 12);
}

// Waits until the menu stands drawn narrow, the item highlighted and the cursor hidden.
bool WaitForNarrowMenu(TerminalRun* run, int highlighted) {
  return WaitFor(run, [&] {
    return !CursorOf(*run).visible && NarrowDifferences(*run, Menu(highlighted)).empty();
  });
}

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AmbiguousWidth : public ProgramInTemporaryDirectory {
 protected:
  AmbiguousWidth() : ProgramInTemporaryDirectory("/tmp/orvapp-width-XXXXXX") {
    options_.answer_queries = false;  // the test answers, or does not, itself
    // Pieces of a report come a few milliseconds apart, well inside the Esc delay however slow
    // the machine.
    options_.environment["ESCDELAY"] = "1000";
  }

  // Starts the program and waits for the first menu and the probe sent with it.
  void StartAtMenu() {
    ASSERT_TRUE(StartProgram(&run_, options_));
    ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1);
    ASSERT_TRUE(WaitFor(&run_, [&] { return run_.output.find(kProbe) != std::string::npos; }));
  }

  // Sends bytes and waits until the program has read them.
  void SendAndRead(std::string_view bytes) {
    SendKeys(&run_, bytes);
    ASSERT_TRUE(WaitFor(&run_, [&] { return UnreadKeyBytes(run_) == 0; }));
  }

  // Waits for a full redraw after `from` (the whole screen sent again) and then for quiet.
  bool WaitForRedraw(size_t from) {
    return WaitFor(&run_, [&] { return run_.output.size() > from + 2000; });
  }

  int PromptRow() const {
    for (int row = 1; row <= 25; ++row) {
      if (RowText(run_, row).find(kPromptText) == 0) return row;
    }
    return 0;
  }
};

TEST_F(AmbiguousWidth, AWideAnswerRedrawsTheScreenNarrowAndTheSpinnerStandsStill) {
  StartAtMenu();
  EXPECT_EQ(Count(run_.output, kProbe), 1u);
  size_t answered = run_.output.size();
  SendKeys(&run_, "\x1b[25;3R");  // CPR: the probe's glyph took two cells
  ASSERT_TRUE(WaitForRedraw(answered));
  ASSERT_TRUE(WaitForNarrowMenu(&run_, 1)) << NarrowDifferences(run_, Menu(1));
  WidthModel redraw = FollowBytes(run_.output.substr(answered));
  EXPECT_EQ(redraw.CellsNotDrawn(), 0) << "the whole screen drawn again";

  // To the credits, and the spinner turns for a while.
  SendKeys(&run_, "\x1b[B\x1b[B\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return PromptRow() != 0; }));
  size_t turning = run_.output.size();
  ASSERT_TRUE(WaitFor(&run_, [&] { return run_.output.size() > turning + 40; }));
  int prompt_row = PromptRow();
  ASSERT_TRUE(WaitFor(&run_, [&] { return NarrowDifferences(run_, CreditsCell).empty(); }))
      << NarrowDifferences(run_, CreditsCell);
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForNarrowMenu(&run_, 3)) << NarrowDifferences(run_, Menu(3));

  std::string redrawn = run_.output.substr(answered);
  WidthModel m = FollowBytes(redrawn);
  EXPECT_EQ(m.ambiguous_sent, "");
  EXPECT_EQ(m.not_readdressed, "");
  EXPECT_EQ(m.misplaced, "");
  int spinner_frames = 0;
  for (const Placed& p : m.wide_placed) {
    bool spinner = p.glyph == U'|' || p.glyph == U'/' || p.glyph == U'-' || p.glyph == U'\\';
    if (!spinner || p.row != prompt_row) continue;
    ++spinner_frames;
    EXPECT_EQ(p.column, kSpinnerColumn) << "spinner frame " << spinner_frames;
  }
  EXPECT_GT(spinner_frames, 8);
  EXPECT_EQ(Count(run_.output, kProbe), 1u) << "asked once";
}

// On a window of 24 rows the probe stands on that window's bottom row, and a report for row 24
// answers it: the screen is drawn narrow, without its blank row 23, and no cell of the probe is
// left.
TEST_F(AmbiguousWidth, OnAWindowOf24RowsTheProbeStandsOnItsBottomRow) {
  constexpr int kRows = 24;
  options_.rows = kRows;
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return run_.output.find("\x1b[24;1H\u2588\x1b[6n") != std::string::npos;
  })) << "the probe's glyph at column 1 of row 24";
  size_t answered = run_.output.size();
  SendKeys(&run_, "\x1b[24;3R");  // CPR: the glyph took two cells
  ASSERT_TRUE(WaitForRedraw(answered));
  auto faults = [&] { return ListDifferences(run_, Menu(1), NarrowMismatch, 12, 80, kRows); };
  EXPECT_TRUE(WaitFor(&run_, [&] { return faults().empty(); })) << faults();
  EXPECT_EQ(FollowBytes(run_.output.substr(answered)).ambiguous_sent, "");
}

TEST_F(AmbiguousWidth, ATerminalThatNeverAnswersKeepsOneCellAndEveryKey) {
  StartAtMenu();
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitForMenu(&run_, 2)) << MenuDifferences(run_, 2);
  SendKeys(&run_, "\x1b[A\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, PpeForm("")).empty(); }))
      << Differences(run_, PpeForm(""));
  SendKeys(&run_, "abc");
  ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, PpeForm("abc")).empty(); }))
      << Differences(run_, PpeForm("abc"));
  EXPECT_TRUE(CursorAt(run_, kHandleColumn + 3, kFieldRow));
  EXPECT_EQ(Count(run_.output, kProbe), 1u);
  // No redraw for the wide form: relative motions after ambiguous glyphs, as for one cell.
  EXPECT_NE(FollowBytes(run_.output).not_readdressed, "");
}

// The answer comes after the person has started typing, in three reads, the first and the last
// sharing a read with a typed key.
TEST_F(AmbiguousWidth, ALateAnswerInPiecesBetweenTypedKeys) {
  StartAtMenu();
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, PpeForm("")).empty(); }));
  SendAndRead("a");
  size_t answered = run_.output.size();
  SendAndRead("b\x1b[2");
  SendAndRead("5;3");
  SendAndRead("Rc");
  SendKeys(&run_, "d");
  ASSERT_TRUE(WaitForRedraw(answered));
  ASSERT_TRUE(WaitFor(&run_, [&] { return NarrowDifferences(run_, PpeForm("abcd")).empty(); }))
      << NarrowDifferences(run_, PpeForm("abcd"));
  EXPECT_TRUE(CursorAt(run_, kHandleColumn + 4, kFieldRow));
  // The answer's last piece came with "c": what was sent after the first may still be wide.
  // The redraw starts with the clear in the frame's colours (the terminal has bce) or at the
  // top left.
  size_t redrawn =
      std::min(run_.output.find("\x1b[2J", answered), run_.output.find("\x1b[H", answered));
  ASSERT_NE(redrawn, std::string::npos) << "no redraw from the top";
  WidthModel m = FollowBytes(run_.output.substr(redrawn));
  EXPECT_EQ(m.ambiguous_sent, "");
  EXPECT_EQ(m.CellsNotDrawn(), 0);
  EXPECT_EQ(m.not_readdressed, "");
  EXPECT_EQ(m.misplaced, "");
}

// An answer still on its way when the program ends is taken by the program, not left for the
// shell to read as typed text.
TEST_F(AmbiguousWidth, AnAnswerThatComesAsTheProgramEndsDoesNotReachTheShell) {
  StartAtMenu();
  SendKeys(&run_, "\x1b[A\r");  // QUIT
  ASSERT_TRUE(WaitForText(&run_, 1, kSignOffRow, "ORVANTE Application Generator"));
  // The last frame is out; the answer comes once the program waits, or has ended.
  ASSERT_TRUE(WaitFor(&run_, [&] { return run_.exited || ProcessState(run_.pid) == 'S'; }));
  SendKeys(&run_, "\x1b[25;2R");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0);
  // In the cooked mode the program left, bytes short of a line end do not count as readable:
  // what a shell would read next shows in the raw mode.
  termios raw = TerminalModes(run_);
  raw.c_lflag &= ~ICANON;
  ASSERT_EQ(tcsetattr(run_.slave, TCSANOW, &raw), 0);
  EXPECT_EQ(UnreadKeyBytes(run_), 0);
}

// A continue after a stop is a new take-over: the terminal (perhaps another one by now) is
// asked again, and its answer holds from there on.
TEST_F(AmbiguousWidth, AContinueAsksAgain) {
  StartAtMenu();
  SendAndRead("\x1b[25;2R");
  SendSignal(&run_, SIGSTOP);
  ASSERT_TRUE(WaitFor(&run_, [&] { return ProcessState(run_.pid) == 'T'; }));
  SendSignal(&run_, SIGCONT);
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(run_.output, kProbe) == 2; }));
  size_t answered = run_.output.size();
  SendKeys(&run_, "\x1b[25;3R");
  ASSERT_TRUE(WaitForRedraw(answered));
  ASSERT_TRUE(WaitForNarrowMenu(&run_, 1)) << NarrowDifferences(run_, Menu(1));
  EXPECT_EQ(FollowBytes(run_.output.substr(answered)).ambiguous_sent, "");
}

// A stop sent from outside hands the terminal back and takes it again: a take-over too, with
// its question. (With no shell above it in its session the system does not stop the program,
// which takes the terminal again at once.) The first question is left unanswered, so that the
// answer can only be the second one's.
TEST_F(AmbiguousWidth, AStopFromOutsideAsksAgain) {
  StartAtMenu();
  SendSignal(&run_, SIGTSTP);
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(run_.output, kProbe) == 2; }))
      << "asked " << Count(run_.output, kProbe) << " times";
  size_t answered = run_.output.size();
  SendKeys(&run_, "\x1b[25;3R");
  ASSERT_TRUE(WaitForRedraw(answered));
  ASSERT_TRUE(WaitForNarrowMenu(&run_, 1)) << NarrowDifferences(run_, Menu(1));
}

// A terminal that answers with one cell (libvterm's own answer) keeps the one-cell frames.
TEST_F(AmbiguousWidth, AnAnswerOfOneCellChangesNothing) {
  options_.answer_queries = true;
  StartAtMenu();
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitForMenu(&run_, 2)) << MenuDifferences(run_, 2);
  EXPECT_LT(run_.output.size() - run_.output.find(kProbe), 500u) << "no second full frame";
}

// ---- A caller's terminal on a UTF-8 line ----

class AmbiguousWidthOnALine : public ProgramInTemporaryDirectory {
 protected:
  AmbiguousWidthOnALine() : ProgramInTemporaryDirectory("/tmp/orvapp-width-XXXXXX") {
    options_.arguments = {"--telnet", "--utf8"};
    peer_.telnet = true;
    peer_.cp437 = false;
  }

  LinePeer peer_;

  std::string MenuFaults(int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12);
  }
  std::string FormFaults(const std::string& handle) {
    return ListDifferences(run_, PpeForm(handle), BoldBrightMismatch, 12);
  }

  // Starts the program and waits for the first menu and the probe sent with it.
  void StartAtMenu() {
    ASSERT_TRUE(StartOnSocket(&run_, options_));
    AttachPeer(&run_, &peer_);
    ASSERT_TRUE(WaitFor(&run_, [&] { return MenuFaults(1).empty() && !run_.cursor_visible; }))
        << MenuFaults(1);
    ASSERT_TRUE(WaitFor(&run_, [&] { return peer_.plain.find(kProbe) != std::string::npos; }));
  }

  // Sends bytes and waits until the program has read them: none left on the line.
  void SendAndRead(std::string_view bytes) {
    SendKeys(&run_, bytes);
    ASSERT_TRUE(WaitFor(&run_, [&] {
      int unread = -1;
      return ioctl(run_.master, SIOCOUTQ, &unread) == 0 && unread == 0;
    }));
  }

  // Waits until the screen has been drawn whole again after `from`, on a clear.
  bool WaitForRedraw(size_t from) {
    return WaitFor(&run_, [&] {
      size_t clear = peer_.plain.find("\x1b[2J", from);
      return clear != std::string::npos &&
             FollowBytes(peer_.plain.substr(clear)).CellsNotDrawn() == 0;
    });
  }
};

TEST_F(AmbiguousWidthOnALine, AWideAnswerRedrawsTheScreenNarrow) {
  StartAtMenu();
  size_t answered = peer_.plain.size();
  SendKeys(&run_, "\x1b[25;3R");  // CPR: the probe's glyph took two cells
  ASSERT_TRUE(WaitForRedraw(answered));
  SendKeys(&run_, "\x1b[B\r");  // Down, Enter: the second form
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorOf(run_).visible; }));
  SendKeys(&run_, "abc");
  ASSERT_TRUE(WaitForText(&run_, kHandleColumn, kFieldRow, "abc"));
  WidthModel m = FollowBytes(peer_.plain.substr(answered));
  EXPECT_EQ(m.ambiguous_sent, "");
  EXPECT_EQ(m.misplaced, "");
  EXPECT_EQ(m.not_readdressed, "");
  EXPECT_EQ(Count(peer_.plain, kProbe), 1u) << "asked once";
}

TEST_F(AmbiguousWidthOnALine, ACallerThatNeverAnswersKeepsOneCell) {
  StartAtMenu();
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitFor(&run_, [&] { return MenuFaults(2).empty(); })) << MenuFaults(2);
  SendKeys(&run_, "\x1b[A\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return FormFaults("").empty(); })) << FormFaults("");
  SendKeys(&run_, "abc");
  ASSERT_TRUE(WaitFor(&run_, [&] { return FormFaults("abc").empty(); })) << FormFaults("abc");
  EXPECT_TRUE(CursorAt(run_, kHandleColumn + 3, kFieldRow));
  EXPECT_EQ(Count(peer_.plain, kProbe), 1u);
  // The form in one-cell glyphs, with relative motions after them.
  size_t form = peer_.plain.find("\x1b[2J", peer_.plain.find(kProbe));
  ASSERT_NE(form, std::string::npos);
  WidthModel m = FollowBytes(peer_.plain.substr(form));
  EXPECT_NE(m.ambiguous_sent, "");
}

// The answer comes after the caller has started typing, in three reads, the first and the last
// sharing a read with a typed key.
TEST_F(AmbiguousWidthOnALine, ALateAnswerInPiecesBetweenTypedKeys) {
  StartAtMenu();
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return FormFaults("").empty(); })) << FormFaults("");
  SendAndRead("a");
  size_t answered = peer_.plain.size();
  SendAndRead("b\x1b[2");
  SendAndRead("5;3");
  SendAndRead("Rc");
  SendKeys(&run_, "d");
  ASSERT_TRUE(WaitForRedraw(answered));
  ASSERT_TRUE(WaitForText(&run_, kHandleColumn, kFieldRow, "abcd"));
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kHandleColumn + 4, kFieldRow); }));
  size_t redrawn = peer_.plain.find("\x1b[2J", answered);
  WidthModel m = FollowBytes(peer_.plain.substr(redrawn));
  EXPECT_EQ(m.ambiguous_sent, "");
  EXPECT_EQ(m.CellsNotDrawn(), 0);
  EXPECT_EQ(m.not_readdressed, "");
  EXPECT_EQ(m.misplaced, "");
}

// ---- A caller's terminal on a UTF-8 line with no window report ----

// A board's socket on standard input and output: no NAWS report comes, so the program asks the
// caller's terminal its size, the width probe in the same question, before the first frame.
class AmbiguousWidthAskedWithTheSize : public AmbiguousWidthOnALine {
 protected:
  AmbiguousWidthAskedWithTheSize() { options_.arguments = {"--stdio", "--utf8"}; }

  void Start() {
    ASSERT_TRUE(StartOnSocket(&run_, options_));
    AttachPeer(&run_, &peer_);
  }
  // The first frame's bytes, from its clear, once every cell is drawn.
  std::string FirstFrame() {
    size_t clear = peer_.plain.find("\x1b[2J");
    return clear == std::string::npos ? "" : peer_.plain.substr(clear);
  }
};

// Both answers in one read, the width's saying two cells: the first frame is drawn narrow, and
// nothing is asked again.
TEST_F(AmbiguousWidthAskedWithTheSize, BothAnswersInOneReadGiveTheWidthAndTheSize) {
  Start();
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(peer_.plain, kProbe) == 2; }))
      << "the width and the size in one question";
  EXPECT_EQ(peer_.plain.find("\x1b[2J"), std::string::npos) << "no frame before the answers";
  SendKeys(&run_, "\x1b[25;3R\x1b[25;80R");
  ASSERT_TRUE(WaitFor(&run_, [&] {
    std::string frame = FirstFrame();
    return !frame.empty() && FollowBytes(frame).CellsNotDrawn() == 0;
  }));
  WidthModel m = FollowBytes(FirstFrame());
  EXPECT_EQ(m.ambiguous_sent, "") << "the first frame already narrow";
  EXPECT_EQ(m.misplaced, "");
  SendKeys(&run_, "\x1b[B");  // the answers were no keys: Down moves to BOARD and no further
  ASSERT_TRUE(WaitFor(&run_, [&] { return CellAt(run_, 15, 16).bg == 1; })) << "no highlight";
  EXPECT_EQ(FollowBytes(FirstFrame()).ambiguous_sent, "") << "narrow after the move too";
  EXPECT_EQ(Count(peer_.plain, kProbe), 2u) << "asked once";
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one screen";
}

// A terminal that answers one cell (libvterm's own answers): the glyphs as they are, the menu
// right, nothing asked again.
TEST_F(AmbiguousWidthAskedWithTheSize, AOneCellAnswerKeepsTheGlyphs) {
  Start();
  run_.answer_queries = true;
  ASSERT_TRUE(WaitFor(&run_, [&] { return MenuFaults(1).empty() && !run_.cursor_visible; }))
      << MenuFaults(1);
  EXPECT_NE(FollowBytes(FirstFrame()).ambiguous_sent, "");
  EXPECT_EQ(Count(peer_.plain, kProbe), 2u) << "asked once";
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one screen";
}

}  // namespace
