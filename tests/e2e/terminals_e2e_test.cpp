// The program on the terminals people run it in, read back through libvterm: the same cells
// under every TERM in the colours each one gets (sixteen colours, eight and bold, 24-bit, none),
// the ASCII stand-ins of a locale that is not UTF-8, the modes it sets and undoes, the terminal's
// size (too small, changed while running, not known), and keys as terminals really send them:
// a lone Esc, sequences split across writes, and reports the program never asked for.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "screens/screens.h"
#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;

// How the program should colour the cells under a given environment.
enum class Colors {
  k16,     // SGR 30-37, 90-97, 40-47
  k8Bold,  // SGR 30-37, 40-47; bright foregrounds as bold
  kTrue,   // 24-bit SGR of the VGA palette
  kNone,   // no colour at all; cells on a background other than black in reverse video
};

constexpr int kNameColumn = 57;  // the PPE and board forms' second field, on row 11

// A code page 437 byte as the terminal shows it: in UTF-8, or as its ASCII stand-in.
std::string GlyphText(unsigned char b, bool utf8) {
  if (!utf8) return Cp437Glyphs[b].ascii;
  return Glyph(b);
}

// Whether the terminal shows the cell as the PC would, in the colours of the mode. A blank's
// foreground (and boldness) cannot be seen, so it is not held against it.
bool Looks(const ShownCell& shown, DosCell want, Colors colors, bool utf8) {
  std::string text = GlyphText(want.glyph, utf8);
  if (shown.text != text || shown.blink != ((want.attr & 0x80) != 0)) return false;
  bool blank = text == " ";
  int fg = want.attr & 15, bg = want.attr >> 4 & 7;
  switch (colors) {
    case Colors::k16:
    case Colors::kTrue:
      return shown.bg == bg && (blank || shown.fg == fg) && !shown.bold && !shown.reverse;
    case Colors::k8Bold:
      return shown.bg == bg && (blank || (shown.fg == (fg & 7) && shown.bold == (fg >= 8))) &&
             !shown.reverse;
    case Colors::kNone:
      return shown.fg == 7 && shown.bg == 0 && !shown.bold && shown.reverse == (bg != 0);
  }
  return false;
}

// The cells that differ from what is expected, one line each (the first few), or "".
std::string Differences(const TerminalRun& run, const Expected& expected, Colors colors,
                        bool utf8 = true, int columns = 80, int rows = 25) {
  return ListDifferences(
      run, expected,
      [&](const ShownCell& shown, DosCell want) -> std::string {
        if (Looks(shown, want, colors, utf8)) return "";
        return "shows " + Describe(shown) + ", wants \"" + GlyphText(want.glyph, utf8) +
               "\" attr " + std::to_string(want.attr);
      },
      8, columns, rows);
}

bool WaitForScreen(TerminalRun* run, const Expected& expected, Colors colors, bool utf8 = true,
                   int columns = 80, int rows = 25) {
  return WaitFor(run,
                 [&] { return Differences(*run, expected, colors, utf8, columns, rows).empty(); });
}

// The parameters of every SGR the program sent, a 24-bit colour ("38;2;r;g;b") as one.
std::vector<std::string> SgrParameters(const std::string& out) {
  std::vector<std::string> parameters;
  for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    size_t end = i + 2;
    while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    std::vector<std::string> items;
    std::string all = out.substr(i + 2, end - i - 2);
    for (size_t start = 0;;) {
      size_t semi = all.find(';', start);
      items.push_back(all.substr(start, semi == std::string::npos ? semi : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    for (size_t k = 0; k < items.size(); ++k) {
      if ((items[k] == "38" || items[k] == "48") && k + 4 < items.size() && items[k + 1] == "2") {
        parameters.push_back(items[k] + ";2;" + items[k + 2] + ";" + items[k + 3] + ";" +
                             items[k + 4]);
        k += 4;
      } else {
        parameters.push_back(items[k]);
      }
    }
  }
  return parameters;
}

bool InRange(const std::string& p, int low, int high) {
  if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int n = std::stoi(p);
  return n >= low && n <= high;
}

// Whether an SGR parameter belongs to the colour mode: a reset and blink in every mode, and
// only the mode's own colour forms.
bool Belongs(const std::string& p, Colors colors) {
  if (p == "" || p == "0" || p == "5" || p == "25") return true;
  switch (colors) {
    case Colors::k16:
      return InRange(p, 30, 37) || InRange(p, 90, 97) || InRange(p, 40, 47);
    case Colors::k8Bold:
      return InRange(p, 30, 37) || InRange(p, 40, 47) || p == "1" || p == "22";
    case Colors::kTrue: {
      static const char* const Vga[16] = {"0;0;0",     "0;0;170",    "0;170;0",    "0;170;170",
                                          "170;0;0",   "170;0;170",  "170;85;0",   "170;170;170",
                                          "85;85;85",  "85;85;255",  "85;255;85",  "85;255;255",
                                          "255;85;85", "255;85;255", "255;255;85", "255;255;255"};
      for (const char* rgb : Vga) {
        if (p == std::string("38;2;") + rgb || p == std::string("48;2;") + rgb) return true;
      }
      return false;
    }
    case Colors::kNone:
      return p == "7" || p == "27";
  }
  return false;
}

// The SGR parameters sent that do not belong to the mode, or "" when all do.
std::string ForeignSgr(const std::string& out, Colors colors) {
  std::string foreign;
  for (const std::string& p : SgrParameters(out)) {
    if (!Belongs(p, colors) && foreign.find("[" + p + "]") == std::string::npos) {
      foreign += "[" + p + "]";
    }
  }
  return foreign;
}

// The TERM values of these tests whose terminfo entry has bce (back colour erase), as infocmp
// shows it: there an erase fills with the background colour set, as libvterm's own does.
const char* const BceEntries[] = {"xterm", "xterm-256color", "linux"};

bool HasBce(const RunOptions& options) {
  auto term = options.environment.find("TERM");
  if (term == options.environment.end()) return false;
  for (const char* entry : BceEntries) {
    if (term->second == entry) return true;
  }
  return false;
}

// The erases (ED, EL, ECH) sent while the colours last set were not the terminal's defaults,
// on a terminal without bce: an erase fills with its own background there, so every one must
// follow a reset. With bce the program erases in the frame's colours, which libvterm draws as
// such a terminal does: the screens read back check those erases.
std::string ErasesInColour(const std::string& out, const RunOptions& options) {
  std::string found;
  if (HasBce(options)) return found;
  bool reset = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
    if (end >= out.size()) break;
    std::string params = out.substr(i + 2, end - i - 2);
    char final = out[end];
    if (final == 'm') {
      reset = params.empty() || params == "0";  // "0;..." sets colours again after the reset
    } else if ((final == 'J' || final == 'K' || final == 'X') && !reset) {
      found += "ESC[" + params + final + " at byte " + std::to_string(i) + "\n";
    }
    i = end;
  }
  return found;
}

// The modes the program set or reset: DEC private modes ("?7l"), ANSI modes ("4h"), and the
// keyboard and keypad modes some terminals have ("=", ">...").
std::vector<std::string> ModesSent(const std::string& out) {
  std::vector<std::string> modes;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b') continue;
    if (out[i + 1] == '=' || out[i + 1] == '>') {
      modes.push_back(std::string("ESC") + out[i + 1]);  // DECKPAM, DECKPNM
      continue;
    }
    if (out[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
    if (end >= out.size()) break;
    std::string params = out.substr(i + 2, end - i - 2);
    char final = out[end];
    bool private_form = !params.empty() && (params[0] == '>' || params[0] == '<' ||
                                            params[0] == '=' || params[0] == '?');
    bool cursor_shape = final == 'q' && params.find(' ') != std::string::npos;  // DECSCUSR
    if (final == 'h' || final == 'l' || private_form || cursor_shape) {
      modes.push_back(params + final);
    }
    i = end;
  }
  return modes;
}

// A temporary working directory for each test, so that nothing it might save lands elsewhere.
class OnTerminal : public ProgramInTemporaryDirectory {
 protected:
  OnTerminal() : ProgramInTemporaryDirectory("/tmp/orvapp-terminals-XXXXXX") {}

  void Start() { ASSERT_TRUE(StartProgram(&run_, options_)); }

  // Starts the program and waits for the menu in the sixteen colours of the default.
  void StartAtMenu() {
    Start();
    ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16))
        << Differences(run_, Menu(1), Colors::k16) << StandardError(run_);
  }

  // From the menu into the PPE form, with the cursor in its first field.
  void OpenPpeForm() {
    StartAtMenu();
    SendKeys(&run_, "\r");
    ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kHandleColumn, kFieldRow); }))
        << "no PPE form: " << RowText(run_, kFieldRow);
  }

  // Ends a field with Enter and waits until the cursor stands in the next one, so that every
  // key before has been read.
  void EndFirstField() {
    SendKeys(&run_, "\r");
    ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kNameColumn, kFieldRow); }))
        << "the first field did not end: " << RowText(run_, kFieldRow);
  }
};

// ---------------------------------------------------------------------------------------------
// The same screens under every terminal type and colour setting.

struct TerminalCase {
  const char* name;
  std::map<std::string, std::string> environment;  // on top of the default one
  Colors colors;
};

class EveryTerminal : public OnTerminal, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(EveryTerminal, ShowsTheMenuAndTheCreditsCellForCellInItsColours) {
  const TerminalCase& c = GetParam();
  for (const auto& [name, value] : c.environment) options_.environment[name] = value;
  Start();
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), c.colors)) << Differences(run_, Menu(1), c.colors);
  // The take-over erases the display once: with bce in the first frame's own colours, without
  // it in the default ones.
  std::string first = run_.output;
  size_t erase = first.find("\x1b[2J");
  ASSERT_NE(erase, std::string::npos);
  EXPECT_EQ(first.find("\x1b[2J", erase + 1), std::string::npos) << "the display erased twice";

  SendKeys(&run_, "\x1b[B");  // the highlight moves in the same colours
  EXPECT_TRUE(WaitForScreen(&run_, Menu(2), c.colors)) << Differences(run_, Menu(2), c.colors);

  SendKeys(&run_, "\x1b[B\r");  // CREDITS: the light grey panel
  EXPECT_TRUE(WaitForScreen(&run_, CreditsCell, c.colors))
      << Differences(run_, CreditsCell, c.colors);

  EXPECT_EQ(ForeignSgr(run_.output, c.colors), "") << "SGR parameters outside the colour mode";
  if (c.colors == Colors::kTrue) {
    EXPECT_NE(run_.output.find("38;2;"), std::string::npos);
    EXPECT_NE(run_.output.find("48;2;"), std::string::npos);
  } else {
    EXPECT_EQ(run_.output.find(";2;"), std::string::npos) << "24-bit colours sent";
  }
  EXPECT_EQ(ErasesInColour(run_.output, options_), "");
  if (HasBce(options_) && c.colors != Colors::kNone) {
    EXPECT_NE(run_.output.find("m\x1b[2J"), std::string::npos) << "cleared in the frame's colours";
  }

  SendKeys(&run_, "\r");  // back to the menu, and QUIT
  ASSERT_TRUE(WaitForScreen(&run_, Menu(3), c.colors)) << Differences(run_, Menu(3), c.colors);
  SendKeys(&run_, "\x1b[B\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);
  EXPECT_EQ(StandardError(run_), "");
}

// The terminfo entries of xterm and linux know 8 colours: bright foregrounds come as bold there,
// but in mlterm (MLTERM set) and in xterm itself (XTERM_VERSION set), which show SGR 90-97
// whatever the entry says. Those of vt100 and vt220 know none: no colours at all, unless
// COLORTERM says the terminal has them. GNU screen (STY, or a TERM of screen* outside tmux) gets
// no 24-bit colours.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal, ::testing::Values(
    TerminalCase{"Xterm",                 {{"TERM", "xterm"}},                   Colors::k8Bold},
    TerminalCase{"Xterm256",              {{"TERM", "xterm-256color"}},          Colors::k16},
    TerminalCase{"MltermWithAnEightColourEntry", {{"TERM", "xterm"},
                                           {"MLTERM", "3.9.3"}},                 Colors::k16},
    TerminalCase{"RealXtermWithItsEightColourEntry", {{"TERM", "xterm"},
                                           {"XTERM_VERSION", "XTerm(379)"}},     Colors::k16},
    TerminalCase{"Screen256",             {{"TERM", "screen-256color"}},         Colors::k16},
    TerminalCase{"Tmux256",               {{"TERM", "tmux-256color"},
                                           {"TMUX", "/tmp/tmux-0/default,1,0"}}, Colors::k16},
    TerminalCase{"LinuxConsole",          {{"TERM", "linux"}},                   Colors::k8Bold},
    TerminalCase{"Vt220",                 {{"TERM", "vt220"}},                   Colors::kNone},
    TerminalCase{"Vt100",                 {{"TERM", "vt100"}},                   Colors::kNone},
    TerminalCase{"Vt220WithColorTerm",    {{"TERM", "vt220"}, {"COLORTERM", "yes"}}, Colors::k8Bold},
    TerminalCase{"UnknownTerm",           {{"TERM", "no-such-terminal"}},        Colors::k16},
    TerminalCase{"NoTerm",                {{"TERM", ""}},                        Colors::k16},
    TerminalCase{"TrueColor",             {{"COLORTERM", "truecolor"}},          Colors::kTrue},
    TerminalCase{"TwentyFourBit",         {{"COLORTERM", "24bit"}},              Colors::kTrue},
    TerminalCase{"TrueColorOnLinux",      {{"TERM", "linux"},
                                           {"COLORTERM", "truecolor"}},          Colors::kTrue},
    TerminalCase{"TrueColorInTmux",       {{"TERM", "tmux-256color"},
                                           {"TMUX", "/tmp/tmux-0/default,1,0"},
                                           {"COLORTERM", "truecolor"}},          Colors::kTrue},
    TerminalCase{"TrueColorInTmuxAsScreen", {{"TERM", "screen-256color"},
                                           {"TMUX", "/tmp/tmux-0/default,1,0"},
                                           {"COLORTERM", "truecolor"}},          Colors::kTrue},
    TerminalCase{"TrueColorInGnuScreen",  {{"TERM", "screen-256color"},
                                           {"COLORTERM", "truecolor"}},          Colors::k16},
    TerminalCase{"TrueColorUnderSty",     {{"STY", "4242.pts-0.host"},
                                           {"COLORTERM", "truecolor"}},          Colors::k16},
    TerminalCase{"OtherColorTerm",        {{"COLORTERM", "yes"}},                Colors::k16},
    TerminalCase{"NoColor",               {{"NO_COLOR", "1"}},                   Colors::kNone},
    TerminalCase{"NoColorOverTrueColor",  {{"NO_COLOR", "yes"},
                                           {"COLORTERM", "truecolor"}},          Colors::kNone},
    TerminalCase{"NoColorOnLinux",        {{"TERM", "linux"}, {"NO_COLOR", "1"}}, Colors::kNone},
    TerminalCase{"EmptyNoColor",          {{"NO_COLOR", ""}},                    Colors::k16}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class WithoutColours : public OnTerminal,
                       public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// NO_COLOR, or a terminfo entry without colours (vt100): the highlight and the credits' panel
// come in reverse video, and no colour is sent.
TEST_P(WithoutColours, TheHighlightAndTheCreditsPanelStillShow) {
  options_.environment[GetParam().first] = GetParam().second;
  Start();
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::kNone));
  for (int column = kCaptionColumn; column < kCaptionColumn + kCaptionLength; ++column) {
    EXPECT_TRUE(CellAt(run_, column, 15).reverse) << "highlight, column " << column;
    EXPECT_FALSE(CellAt(run_, column, 16).reverse) << "BOARD, column " << column;
  }
  SendKeys(&run_, "\x1b[B\x1b[B\r");
  ASSERT_TRUE(WaitForScreen(&run_, CreditsCell, Colors::kNone));
  int reversed = 0;
  for (int row = 1; row <= CreditsImage.rows; ++row) {
    for (int column = 1; column <= 80; ++column) reversed += CellAt(run_, column, row).reverse;
  }
  EXPECT_GE(reversed, 80 * 10) << "the panel spans the screen's width over many rows";
  EXPECT_EQ(ForeignSgr(run_.output, Colors::kNone), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, WithoutColours,
                         ::testing::Values(std::make_pair("NO_COLOR", "1"),
                                           std::make_pair("TERM", "vt100")),
                         [](const auto& info) { return std::string(info.param.first); });

// ---------------------------------------------------------------------------------------------
// Terminal descriptions of one's own: the colours come from the entry the terminfo search finds.

// A compiled terminfo entry for "orvtest": the legacy format (magic 0432, 16-bit numbers) or the
// extended one (01036, 32-bit numbers), with the given booleans and numbers, and of the strings
// only cursor addressing ("cup", string 10), or none at all.
std::string CompiledEntry(bool extended, int booleans, const std::vector<long>& numbers,
                          const std::string& names = "orvtest|a terminal of the tests",
                          bool cursor_addressing = true) {
  constexpr int kCupIndex = 10;
  const std::string cup = "\x1b[%i%p1%d;%p2%dH";
  std::string entry;
  auto put16 = [&](int v) {
    entry += static_cast<char>(v & 0xFF);
    entry += static_cast<char>((v >> 8) & 0xFF);
  };
  put16(extended ? 01036 : 0432);
  put16(static_cast<int>(names.size()) + 1);
  put16(booleans);
  put16(static_cast<int>(numbers.size()));
  put16(cursor_addressing ? kCupIndex + 1 : 0);                     // strings
  put16(cursor_addressing ? static_cast<int>(cup.size()) + 1 : 0);  // string table
  entry += names;
  entry += '\0';
  entry.append(static_cast<size_t>(booleans), '\1');
  if (entry.size() % 2) entry += '\0';  // the numbers start on an even byte
  for (long n : numbers) {
    if (extended) {
      for (int shift = 0; shift < 32; shift += 8) entry += static_cast<char>((n >> shift) & 0xFF);
    } else {
      put16(static_cast<int>(n));
    }
  }
  if (cursor_addressing) {
    for (int i = 0; i < kCupIndex; ++i) put16(-1);  // absent
    put16(0);
    entry += cup;
    entry += '\0';
  }
  return entry;
}

// Thirteen numbers before "colors", which is number 13.
std::vector<long> NumbersWithColors(long colors) {
  std::vector<long> numbers(13, 80);
  numbers.push_back(colors);
  numbers.push_back(64);  // pairs
  return numbers;
}

struct TerminfoCase {
  const char* name;
  std::string entry;
  const char* place;  // where the entry is put: "TERMINFO", "TERMINFO_DIRS", "HOME"
  const char* subdirectory;
  Colors colors;
};

class TerminfoEntries : public OnTerminal, public ::testing::WithParamInterface<TerminfoCase> {};

TEST_P(TerminfoEntries, GiveTheColourMode) {
  const TerminfoCase& c = GetParam();
  std::string database = dir_ + "/db";
  std::string place = c.place;
  if (place == "HOME") {
    options_.environment["HOME"] = dir_;
    database = dir_ + "/.terminfo";
  } else if (place == "TERMINFO_DIRS") {
    options_.environment["TERMINFO_DIRS"] = dir_ + "/nowhere::" + database;
  } else {
    options_.environment["TERMINFO"] = database;
  }
  std::filesystem::create_directories(database + "/" + c.subdirectory);
  std::ofstream(database + "/" + c.subdirectory + "/orvtest", std::ios::binary) << c.entry;
  options_.environment["TERM"] = "orvtest";
  Start();
  EXPECT_TRUE(WaitForScreen(&run_, Menu(1), c.colors)) << Differences(run_, Menu(1), c.colors);
  EXPECT_EQ(ForeignSgr(run_.output, c.colors), "");
}

// An entry that cannot be read counts as none found: the sixteen colours of the default. One
// without colours gets none.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoEntries, ::testing::Values(
    TerminfoCase{"EightColours",        CompiledEntry(false, 2, NumbersWithColors(8)),   "TERMINFO", "o", Colors::k8Bold},
    TerminfoCase{"SixteenColours",      CompiledEntry(false, 2, NumbersWithColors(16)),  "TERMINFO", "o", Colors::k16},
    TerminfoCase{"OddBooleans",         CompiledEntry(false, 3, NumbersWithColors(8)),   "TERMINFO", "o", Colors::k8Bold},
    TerminfoCase{"OddNames",            CompiledEntry(false, 2, NumbersWithColors(8), "orvtest|x"), "TERMINFO", "o", Colors::k8Bold},
    TerminfoCase{"Extended256",         CompiledEntry(true, 2, NumbersWithColors(256)),  "TERMINFO", "o", Colors::k16},
    TerminfoCase{"ExtendedEight",       CompiledEntry(true, 2, NumbersWithColors(8)),    "TERMINFO", "o", Colors::k8Bold},
    TerminfoCase{"DirectColour",        CompiledEntry(true, 2, NumbersWithColors(1L << 24)), "TERMINFO", "o", Colors::k16},
    TerminfoCase{"ColoursAbsent",       CompiledEntry(false, 2, NumbersWithColors(-1)),  "TERMINFO", "o", Colors::kNone},
    TerminfoCase{"ColoursCancelled",    CompiledEntry(false, 2, NumbersWithColors(-2)),  "TERMINFO", "o", Colors::kNone},
    TerminfoCase{"FewNumbers",          CompiledEntry(false, 2, {80, 0, 24}),            "TERMINFO", "o", Colors::kNone},
    TerminfoCase{"HexDirectory",        CompiledEntry(false, 2, NumbersWithColors(8)),   "TERMINFO", "6f", Colors::k8Bold},
    TerminfoCase{"InTerminfoDirs",      CompiledEntry(false, 2, NumbersWithColors(8)),   "TERMINFO_DIRS", "o", Colors::k8Bold},
    TerminfoCase{"InHome",              CompiledEntry(false, 2, NumbersWithColors(8)),   "HOME", "o", Colors::k8Bold},
    TerminfoCase{"Truncated",           CompiledEntry(false, 2, NumbersWithColors(8)).substr(0, 30), "TERMINFO", "o", Colors::k16},
    TerminfoCase{"NotTerminfo",         std::string("#!/bin/sh\necho not a terminal\n"), "TERMINFO", "o", Colors::k16},
    TerminfoCase{"Empty",               std::string(),                                   "TERMINFO", "o", Colors::k16}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------
// Locales.

struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> environment;  // replaces LANG and LC_ALL of the default
  bool utf8;
  const char* typed;  // into the board form's first field
  const char* shown;  // what it then shows
};

class Locales : public OnTerminal, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(Locales, GlyphsAndTypedCharactersFollowTheCodeSet) {
  const LocaleCase& c = GetParam();
  options_.environment.erase("LANG");
  options_.environment.erase("LC_ALL");
  for (const auto& [name, value] : c.environment) options_.environment[name] = value;
  Start();
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16, c.utf8))
      << Differences(run_, Menu(1), Colors::k16, c.utf8);

  // 0xD0 and 0xC8 are P and H with the top bit set: Down and Up if the bit were stripped.
  SendKeys(&run_, "\xd0\xd0\xc8\x1b[B");
  ASSERT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16, c.utf8))
      << Differences(run_, Menu(2), Colors::k16, c.utf8);
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kHandleColumn, kFieldRow); }));
  SendKeys(&run_, c.typed);
  EndFirstField();
  std::string shown = c.shown;
  int length = 0;
  for (int i = 0; i < static_cast<int>(shown.size()); ++length) DecodeUtf8(shown.data(), &i);
  EXPECT_EQ(TextAt(run_, kHandleColumn, kFieldRow, length + 1), shown + " ");

  // Outside UTF-8 the terminal gets ASCII only: the glyphs' stand-ins and the echo alike.
  if (!c.utf8) {
    size_t high = run_.output.size();
    for (size_t i = 0; i < run_.output.size() && high == run_.output.size(); ++i) {
      if (static_cast<unsigned char>(run_.output[i]) > 127) high = i;
    }
    EXPECT_EQ(high, run_.output.size()) << "a byte above 127 sent, at " << high;
  }
}

// "é" typed in UTF-8 is CP437's 0x82; a lone 0xE9 (Latin-1's é) is no character in UTF-8. Where
// the code set is not UTF-8 every byte above 127 is dropped. A locale the system lacks (only C,
// C.UTF-8 and POSIX are assumed installed) counts by the code set its name gives.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Locales, Locales, ::testing::Values(
    LocaleCase{"LangC",          {{"LANG", "C"}},                         false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LcAllC",         {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}},  false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LcAllPosix",     {{"LC_ALL", "POSIX"}},                   false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LcCtypeC",       {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}}, false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"NoLocaleAtAll",  {},                                      false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LangUtf8",       {{"LANG", "C.UTF-8"}},                   true,  "a\xe9\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"LcCtypeUtf8",    {{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, true, "a\xe9\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"AbsentLangUtf8", {{"LANG", "en_GB.UTF-8"}},               true,  "a\xe9\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"AbsentLangUtf8Lower", {{"LANG", "de_DE.utf8"}},           true,  "a\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"MacLcCtypeUtf8", {{"LC_CTYPE", "UTF-8"}},                 true,  "a\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"AbsentLcAllUtf8", {{"LANG", "C"}, {"LC_ALL", "xx_YY.UTF-8@euro"}}, true, "a\xc3\xa9" "b", "a\xc3\xa9" "b"},
    LocaleCase{"AbsentLatin1",   {{"LANG", "en_GB.ISO-8859-1"}},          false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LcCtypeCOverAbsentUtf8", {{"LANG", "en_GB.UTF-8"}, {"LC_CTYPE", "C"}}, false, "a\xe9\xc3\xa9" "b", "ab"},
    LocaleCase{"LcAllCOverAbsentUtf8", {{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "C"}}, false, "a\xe9\xc3\xa9" "b", "ab"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------
// The modes the program sets, and what it leaves behind.

TEST_F(OnTerminal, AutowrapIsOffWhileItRunsAndEveryModeIsUndoneAtTheEnd) {
  OpenPpeForm();
  EXPECT_FALSE(AutowrapOn(run_));
  EXPECT_EQ(run_.output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
  SendKeys(&run_, "\x03");  // Ctrl-C is a key here, not an end

  // Every field empty but the phone numbers, which need their digits; then the saved message
  // and the continue prompt, and QUIT.
  SendKeys(&run_, "\r\r\r\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return RowText(run_, 24).find("ORV-PPE.APP") != std::string::npos;
  })) << RowText(run_, 24);
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16));
  SendKeys(&run_, "\x1b[A\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);

  // Autowrap and the cursor back on, and no mode touched that is not given back: no mouse, no
  // bracketed paste, no focus events, no keypad or keyboard protocol, no cursor shape.
  for (const std::string& mode : ModesSent(run_.output)) {
    EXPECT_TRUE(mode == "?7l" || mode == "?7h" || mode == "?25l" || mode == "?25h")
        << "mode sent: " << mode;
  }
  size_t shown = run_.output.rfind("\x1b[?25h"), hidden = run_.output.rfind("\x1b[?25l");
  EXPECT_TRUE(hidden == std::string::npos || (shown != std::string::npos && shown > hidden));
  EXPECT_EQ(ErasesInColour(run_.output, options_), "");
  EXPECT_EQ(HandBackFaults(run_), "");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/ORV-PPE.APP"));
}

// ---------------------------------------------------------------------------------------------
// The terminal's size.

struct SizeCase {
  const char* name;
  int columns;
  int rows;
};

class TooSmall : public OnTerminal, public ::testing::WithParamInterface<SizeCase> {};

// The line that asks for a larger terminal: the size the menu needs (its 18 rows that show
// something), then the size there is.
bool AsksForRoom(const TerminalRun& run, int columns, int rows) {
  std::string line = RowText(run, 1);
  std::string has = std::to_string(columns) + "x" + std::to_string(rows);
  size_t needs = line.find("80x18");
  return needs != std::string::npos && line.find(has, needs + 5) != std::string::npos;
}

bool OnlyTheFirstRowWritten(const TerminalRun& run, int columns, int rows) {
  for (int row = 2; row <= rows; ++row) {
    if (RowText(run, row) != std::string(columns, ' ')) return false;
  }
  return true;
}

TEST_P(TooSmall, SaysSoHoldsTheKeysAndShowsTheMenuOnceLargeEnough) {
  const SizeCase& c = GetParam();
  options_.columns = c.columns;
  options_.rows = c.rows;
  Start();
  ASSERT_TRUE(WaitFor(&run_, [&] { return AsksForRoom(run_, c.columns, c.rows); }))
      << "row 1: " << RowText(run_, 1);
  EXPECT_TRUE(OnlyTheFirstRowWritten(run_, c.columns, c.rows));
  // In light grey on black, not in the terminal's own colours, and the display erased in them.
  EXPECT_NE(run_.output.find("\x1b[0;37;40m\x1b[2J" + RowText(run_, 1).substr(0, 5)),
            std::string::npos);

  // A Down typed now counts once the screen can be seen; meanwhile another size that is too
  // small gets its own line, and still nothing of the menu.
  SendKeys(&run_, "\x1b[B");
  int columns = c.columns > 1 ? c.columns - 1 : c.columns, rows = c.rows;
  ResizeTerminal(&run_, columns, rows);
  ASSERT_TRUE(WaitFor(&run_, [&] { return AsksForRoom(run_, columns, rows); }))
      << "row 1: " << RowText(run_, 1);
  EXPECT_TRUE(OnlyTheFirstRowWritten(run_, columns, rows));

  ResizeTerminal(&run_, 80, 25);
  EXPECT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16))
      << Differences(run_, Menu(2), Colors::k16);
  SendKeys(&run_, "\x1b[B");
  EXPECT_TRUE(WaitForScreen(&run_, Menu(3), Colors::k16))
      << Differences(run_, Menu(3), Colors::k16);
  EXPECT_EQ(ErasesInColour(run_.output, options_), "");
}

// The line fits the terminal, however narrow, as far as it can.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, TooSmall, ::testing::Values(
    SizeCase{"TooLowForTheMenu", 80, 17},
    SizeCase{"OneColumnShort",  79,  25},
    SizeCase{"WideButLow",      200, 17},
    SizeCase{"OneRowShortAndNarrow", 79, 24},
    SizeCase{"NarrowButTall",   79,  100},
    SizeCase{"Small",           40,  10},
    SizeCase{"Tiny",            20,  5},
    SizeCase{"Minute",          13,  2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class Resized : public OnTerminal, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Resized, DrawsTheWholeScreenAgain) {
  const SizeCase& c = GetParam();
  StartAtMenu();
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16));
  ClearBehindItsBack(&run_);
  ResizeTerminal(&run_, c.columns, c.rows);
  EXPECT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16, true, c.columns, c.rows))
      << Differences(run_, Menu(2), Colors::k16, true, c.columns, c.rows);
  EXPECT_FALSE(CursorOf(run_).visible);
  EXPECT_FALSE(AutowrapOn(run_));
  EXPECT_EQ(ErasesInColour(run_.output, options_), "");

  // Back to the usual size, and the keys go on working.
  ClearBehindItsBack(&run_);
  ResizeTerminal(&run_, 80, 25);
  EXPECT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16))
      << Differences(run_, Menu(2), Colors::k16);
  SendKeys(&run_, "\x1b[A");
  EXPECT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16))
      << Differences(run_, Menu(1), Colors::k16);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, Resized, ::testing::Values(
    SizeCase{"OneRowShort",  80,  24},
    SizeCase{"TwoRowsShort", 80,  23},
    SizeCase{"ThreeRowsShort", 80, 22},
    SizeCase{"Wider",        81,  25},
    SizeCase{"Taller",       80,  26},
    SizeCase{"Larger",       132, 43}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class Shrunk : public OnTerminal, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Shrunk, HidesTheScreenUntilItGrowsBackAndHoldsTheKeysMeanwhile) {
  const SizeCase& c = GetParam();
  StartAtMenu();
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16));
  ResizeTerminal(&run_, c.columns, c.rows);
  ASSERT_TRUE(WaitFor(&run_,
                      [&] {
                        return AsksForRoom(run_, c.columns, c.rows) &&
                               OnlyTheFirstRowWritten(run_, c.columns, c.rows);
                      }))
      << "row 1: " << RowText(run_, 1) << "\nrow 2: " << RowText(run_, 2);
  SendKeys(&run_, "\x1b[B");
  ClearBehindItsBack(&run_);
  ResizeTerminal(&run_, 80, 25);
  EXPECT_TRUE(WaitForScreen(&run_, Menu(3), Colors::k16))
      << Differences(run_, Menu(3), Colors::k16);
  EXPECT_FALSE(CursorOf(run_).visible);
  EXPECT_EQ(ErasesInColour(run_.output, options_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, Shrunk, ::testing::Values(
    SizeCase{"TooLow",       80,  17},
    SizeCase{"TooNarrow",    60,  25},
    SizeCase{"Tiny",         13,  3}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(OnTerminal, AResizeInAFormDrawsTheFormTheTextTypedAndTheCursorAgain) {
  OpenPpeForm();
  SendKeys(&run_, "abc");
  ASSERT_TRUE(WaitForText(&run_, kHandleColumn, kFieldRow, "abc"));
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kHandleColumn + 3, kFieldRow); }));
  ClearBehindItsBack(&run_);
  ResizeTerminal(&run_, 100, 30);
  EXPECT_TRUE(WaitFor(&run_, [&] {
    return Differences(run_, PpeForm("abc"), Colors::k16, true, 100, 30).empty() &&
           CursorAt(run_, kHandleColumn + 3, kFieldRow);
  })) << Differences(run_, PpeForm("abc"), Colors::k16, true, 100, 30);
  SendKeys(&run_, "d");
  EndFirstField();
  EXPECT_EQ(TextAt(run_, kHandleColumn, kFieldRow, 5), "abcd ");
}

// A terminal that does not know its size reports 0x0: the program takes it as large enough.
TEST_F(OnTerminal, ASizeOfNothingIsTakenAsLargeEnough) {
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "stty rows 0 cols 0 && exec \"$0\"", ORVAPP_BINARY};
  Start();
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16))
      << Differences(run_, Menu(1), Colors::k16) << StandardError(run_);
  SendKeys(&run_, "\x1b[B");
  EXPECT_TRUE(WaitForScreen(&run_, Menu(2), Colors::k16));
  SendKeys(&run_, "\x1b[B\x1b[B\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);
  EXPECT_EQ(TextAt(run_, 1, 24, 7), "ORVANTE");
}

// ---------------------------------------------------------------------------------------------
// Keys as terminals send them.

struct EscCase {
  const char* name;
  std::map<std::string, std::string> environment;
};

class LoneEsc : public OnTerminal, public ::testing::WithParamInterface<EscCase> {};

// In a line field Esc erases the line; the Esc is only known to be one once its delay is over,
// so the next keys wait until the field shows it erased.
TEST_P(LoneEsc, IsTheEscKeyAfterItsDelay) {
  for (const auto& [name, value] : GetParam().environment) options_.environment[name] = value;
  OpenPpeForm();
  SendKeys(&run_, "abc");
  ASSERT_TRUE(WaitForText(&run_, kHandleColumn, kFieldRow, "abc"));
  SendKeys(&run_, "\x1b");
  ASSERT_TRUE(WaitFor(&run_,
                      [&] {
                        return TextAt(run_, kHandleColumn, kFieldRow, 3) == "   " &&
                               CursorAt(run_, kHandleColumn, kFieldRow);
                      }))
      << "not erased: " << RowText(run_, kFieldRow);
  // The Esc has ended: what follows is no sequence of it but characters of their own.
  SendKeys(&run_, "[Bd");
  EndFirstField();
  EXPECT_EQ(TextAt(run_, kHandleColumn, kFieldRow, 4), "[Bd ");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Delays, LoneEsc, ::testing::Values(
    EscCase{"Default",      {}},
    EscCase{"EscDelay500",  {{"ESCDELAY", "500"}}},
    EscCase{"EscDelayZero", {{"ESCDELAY", "0"}}},
    EscCase{"OverSsh",      {{"SSH_CONNECTION", "10.0.0.1 50000 10.0.0.2 22"}}},
    EscCase{"OverSshTty",   {{"SSH_TTY", "/dev/pts/3"}}},
    EscCase{"BadEscDelay",  {{"ESCDELAY", "soon"}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct SplitCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::vector<std::string> parts;  // written one at a time
  int highlighted;
};

class SplitKeys : public OnTerminal, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitKeys, CountOnceHoweverTheBytesAreSplit) {
  const SplitCase& c = GetParam();
  for (const auto& [name, value] : c.environment) options_.environment[name] = value;
  StartAtMenu();
  for (size_t i = 0; i < c.parts.size(); ++i) {
    // Input pacing: the parts come apart as a slow link delivers them.
    if (i > 0) poll(nullptr, 0, 50);
    SendKeys(&run_, c.parts[i]);
  }
  ASSERT_TRUE(WaitForScreen(&run_, Menu(c.highlighted), Colors::k16))
      << Differences(run_, Menu(c.highlighted), Colors::k16);
  // One Up more: had any part counted twice, the highlight would now stand elsewhere.
  SendKeys(&run_, "\x1b[A");
  int above = c.highlighted == 1 ? 4 : c.highlighted - 1;
  EXPECT_TRUE(WaitForScreen(&run_, Menu(above), Colors::k16))
      << Differences(run_, Menu(above), Colors::k16);
}

// A sequence whose parts come within ESCDELAY of each other counts once; a lone ESC waits
// ESCDELAY. The delay is long here so that a slow machine cannot stretch a gap past it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, SplitKeys, ::testing::Values(
    SplitCase{"CsiThenFinal",        {{"ESCDELAY", "5000"}},    {"\x1b[", "B"},                  2},
    SplitCase{"Ss3ThenFinal",        {{"ESCDELAY", "5000"}},    {"\x1bO", "B"},                  2},
    SplitCase{"ModifierSplit",       {{"ESCDELAY", "5000"}},    {"\x1b[1;", "2B"},               2},
    SplitCase{"EveryByteOfCsi",      {{"ESCDELAY", "5000"}},    {"\x1b[", "1", ";", "2", "B"},   2},
    SplitCase{"TwoKeysAcrossWrites", {{"ESCDELAY", "5000"}},    {"\x1b[B\x1b[", "B"},            3},
    SplitCase{"EscWithinEscDelay",   {{"ESCDELAY", "5000"}},    {"\x1b", "[B"},                  2},
    SplitCase{"OscThenDown",         {{"ESCDELAY", "5000"}},    {"\x1b]0;P", "H\x07\x1b[B"},     2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct DroppedCase {
  const char* name;
  const char* typed;  // into the PPE form's first field
  const char* shown;
};

// What a field shows after the bytes typed into it.
class TypedInAField : public OnTerminal, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(TypedInAField, ShowsWhatWasTypedAroundThem) {
  OpenPpeForm();
  SendKeys(&run_, GetParam().typed);
  EndFirstField();
  std::string shown = GetParam().shown;
  EXPECT_EQ(TextAt(run_, kHandleColumn, kFieldRow, static_cast<int>(shown.size()) + 1),
            shown + " ");
}

// clang-format off
// Reports and markers that no one asked for never reach a field.
INSTANTIATE_TEST_SUITE_P(Unasked, TypedInAField, ::testing::Values(
    DroppedCase{"BracketedPaste",   "a\x1b[200~xy\x1b[201~" "b",            "axyb"},
    DroppedCase{"X10Mouse",         "a\x1b[M !!b",                          "ab"},
    DroppedCase{"X10MouseFarRight", "a\x1b[M#\xff\xff" "b",                 "ab"},
    DroppedCase{"SgrMouse",         "a\x1b[<0;10;5M\x1b[<0;10;5m" "b",      "ab"},
    DroppedCase{"UrxvtMouse",       "a\x1b[32;10;5M" "b",                   "ab"},
    DroppedCase{"FocusInAndOut",    "a\x1b[I\x1b[O" "b",                    "ab"},
    DroppedCase{"KittyKey",         "a\x1b[97;5u" "b",                      "ab"},
    DroppedCase{"ModifyOtherKeys",  "a\x1b[27;5;97~" "b",                   "ab"},
    DroppedCase{"DeviceAttributes", "a\x1b[?62;22c" "b",                    "ab"},
    DroppedCase{"ArrowKeys",        "a\x1b[D\x1b[C\x1bOA" "b",              "ab"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Alt with a key gives the PC's extended key or nothing, which a field ignores: never the Esc
// that would erase the field, nor a string that would swallow what is typed after it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(AltKeys, TypedInAField, ::testing::Values(
    DroppedCase{"AltBracketRight",  "c\x1b]d",                              "cd"},
    DroppedCase{"AltEnter",         "c\x1b\rd",                             "cd"},
    DroppedCase{"AltBackspace",     "c\x1b\x7f" "d",                        "cd"},
    DroppedCase{"AllThree",         "c\x1b]\x1b\r\x1b\x7f" "d",             "cd"},
    DroppedCase{"AltShiftPThenXyz", "\x1bPxyz",                             "xyz"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The same keys typed one at a time, each read before the next comes.
TEST_F(OnTerminal, AltKeysTypedOneByOneKeepTheLettersAround) {
  OpenPpeForm();
  for (const char* key : {"c", "\x1b]", "\x1b\r", "\x1b\x7f", "\x1bP", "d"}) {
    SendKeys(&run_, key);
    ASSERT_TRUE(WaitFor(&run_, [&] { return UnreadKeyBytes(run_) == 0; }));
  }
  EndFirstField();
  EXPECT_EQ(TextAt(run_, kHandleColumn, kFieldRow, 3), "cd ");
}

// A terminal whose terminfo entry has no cursor addressing (TERM=dumb, or an entry of one's own
// without it) is refused: one line on standard error naming TERM, status 1, and not one byte to
// the terminal.
TEST_F(OnTerminal, ATerminalWithoutCursorAddressingIsRefusedUntouched) {
  std::string database = dir_ + "/db";
  std::filesystem::create_directories(database + "/o");
  std::ofstream(database + "/o/orvtest", std::ios::binary)
      << CompiledEntry(false, 2, NumbersWithColors(8), "orvtest|x", false);
  for (const char* term : {"dumb", "orvtest"}) {
    SCOPED_TRACE(term);
    TerminalRun run;
    options_.environment["TERM"] = term;
    options_.environment["TERMINFO"] = database;
    ASSERT_TRUE(StartProgram(&run, options_));
    ASSERT_TRUE(WaitForExit(&run));
    EXPECT_EQ(ExitStatus(run), 1) << "signal " << ExitSignal(run);
    EXPECT_EQ(StandardError(run), "orvapp: TERM=" + std::string(term) +
                                      " has no cursor addressing; a terminal with it is needed\n");
    EXPECT_EQ(run.output, "") << "written to the terminal";
  }
}

// ---------------------------------------------------------------------------------------------
// Alt in terminals whose Meta sets the eighth bit.

struct MetaCase {
  const char* name;
  std::map<std::string, std::string> environment;
  bool told;       // the terminal is told to send Esc before a key Alt modifies
  int end_signal;  // 0: QUIT
};

class MetaKey : public OnTerminal, public ::testing::WithParamInterface<MetaCase> {};

constexpr std::string_view kSaveAndSetMeta = "\x1b[?1036s\x1b[?1036h";  // XTSAVE, then set
constexpr std::string_view kRestoreMeta = "\x1b[?1036r";                // XTRESTORE

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// xterm (XTERM_VERSION) and mlterm (MLTERM) are told before the first frame to send Esc before a
// key Alt modifies, their own setting saved, and it is put back at the end, QUIT or a signal;
// inside tmux, which inherits the variable, and elsewhere, nothing of it is sent.
TEST_P(MetaKey, TheSettingGoesWithTheTakeOverAndComesBackAtTheEnd) {
  const MetaCase& c = GetParam();
  for (const auto& [name, value] : c.environment) options_.environment[name] = value;
  StartAtMenu();
  size_t first_frame = run_.output.find("\x1b[2J");
  if (c.told) {
    EXPECT_LT(run_.output.find(kSaveAndSetMeta), first_frame) << "before the first frame";
  } else {
    EXPECT_EQ(run_.output.find("1036"), std::string::npos);
  }
  if (c.end_signal != 0) {
    SendSignal(&run_, c.end_signal);
    ASSERT_TRUE(WaitForExit(&run_));
    EXPECT_EQ(ExitSignal(run_), c.end_signal);
  } else {
    SendKeys(&run_, "\x1b[A\r");
    ASSERT_TRUE(WaitForExit(&run_));
    EXPECT_EQ(ExitStatus(run_), 0);
  }
  if (c.told) {
    EXPECT_EQ(Count(run_.output, kSaveAndSetMeta), 1u);
    EXPECT_EQ(Count(run_.output, kRestoreMeta), 1u);
    EXPECT_GT(run_.output.rfind(kRestoreMeta), run_.output.rfind("\x1b[?1036h")) << "put back";
  } else {
    EXPECT_EQ(run_.output.find("1036"), std::string::npos);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, MetaKey, ::testing::Values(
    MetaCase{"Xterm",           {{"XTERM_VERSION", "XTerm(379)"}},                  true,  0},
    MetaCase{"Mlterm",          {{"MLTERM", "3.9.3"}},                              true,  0},
    MetaCase{"XtermSigterm",    {{"XTERM_VERSION", "XTerm(379)"}},                  true,  SIGTERM},
    MetaCase{"XtermInTmux",     {{"XTERM_VERSION", "XTerm(379)"},
                                 {"TMUX", "/tmp/tmux-0/default,1,0"}},              false, 0},
    MetaCase{"MltermInScreen",  {{"MLTERM", "3.9.3"}, {"STY", "4242.pts-0.host"}},  false, 0},
    MetaCase{"OtherTerminals",  {},                                                 false, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A stop from outside hands the terminal back, its setting put back with it, and taking it again
// saves and sets it anew: the pairs stay matched.
TEST_F(OnTerminal, AStopFromOutsidePutsTheMetaSettingBackAndTakesItAgain) {
  options_.environment["XTERM_VERSION"] = "XTerm(379)";
  StartAtMenu();
  SendSignal(&run_, SIGTSTP);
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(run_.output, kRestoreMeta) == 1; }));
  // Outside a job shell the stop does not hold the program (its process group is orphaned).
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(run_.output, kSaveAndSetMeta) == 2; }));
  ASSERT_TRUE(WaitForScreen(&run_, Menu(1), Colors::k16))
      << Differences(run_, Menu(1), Colors::k16);
  SendKeys(&run_, "\x1b[A\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(Count(run_.output, kRestoreMeta), 2u);
  EXPECT_EQ(Count(run_.output, kSaveAndSetMeta), 2u);
}

}  // namespace
