// The console's tables for particular terminals: the glyphs drawn instead where a Linux console
// font lacks some (from recorded font maps), the terminals known to show the bright colours, and
// what the terminfo reader finds in compiled entries.
#include <gtest/gtest.h>
#include <linux/kd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal/color_terminals.h"
#include "console/terminal/font_fallback.h"
#include "console/terminal/linux_font.h"
#include "console/terminal/terminfo.h"
#include "tests/test_helpers.h"

namespace {

// A console font's Unicode map as the console gives it, sorted: every glyph of code page 437 but
// the ones listed, and some characters of other scripts that such fonts hold.
std::vector<char32_t> FontMap(const std::vector<unsigned char>& lacking) {
  std::vector<char32_t> map = {0x0100, 0x0141, 0x20AC, 0xFFFD};
  for (int b = 0; b < 256; ++b) {
    if (std::find(lacking.begin(), lacking.end(), b) == lacking.end()) {
      map.push_back(Cp437Glyphs[b].unicode);
    }
  }
  std::sort(map.begin(), map.end());
  map.erase(std::unique(map.begin(), map.end()), map.end());
  return map;
}

// Recorded from console-setup's Lat15-Fixed16, the font a stock Debian console loads: the
// glyphs of code page 437 it lacks.
const std::vector<unsigned char> Lat15Lacks = {
    0x01, 0x02, 0x03, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
    0x11, 0x12, 0x16, 0x17, 0x1C, 0x1D, 0x7F, 0xA9, 0xB2, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0,
    0xE2, 0xE4, 0xE5, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xEE, 0xF4, 0xF5, 0xF9, 0xFB,
};
// And from Uni2-Fixed16, which has the Greek letters and the mathematical signs.
const std::vector<unsigned char> Uni2Lacks = {
    0x01, 0x02, 0x03, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x16, 0x17, 0x1C, 0x1D, 0x7F, 0xB2, 0xDC, 0xDD, 0xDE, 0xDF,
};

struct FallbackCase {
  const char* name;
  std::vector<unsigned char> lacking;  // what the font lacks
  unsigned char glyph;
  unsigned char drawn;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class FontFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FontFallbackTest, DrawsTheNearestGlyphTheFontHas) {
  const FallbackCase& c = GetParam();
  std::array<unsigned char, 256> glyphs = ChooseFontGlyphs(FontMap(c.lacking));
  EXPECT_EQ(int{glyphs[c.glyph]}, int{c.drawn});
}

const FallbackCase FallbackCases[] = {
    {"Lat15UpperHalfBlockAsFullBlock", Lat15Lacks, 0xDF, 0xDB},
    {"Lat15LowerHalfBlockAsFullBlock", Lat15Lacks, 0xDC, 0xDB},
    {"Lat15LeftHalfBlockAsFullBlock", Lat15Lacks, 0xDD, 0xDB},
    {"Lat15DarkShadeAsMediumShade", Lat15Lacks, 0xB2, 0xB1},
    {"Lat15KeepsTheFullBlock", Lat15Lacks, 0xDB, 0xDB},
    {"Lat15KeepsTheLightShade", Lat15Lacks, 0xB0, 0xB0},
    {"Lat15KeepsTheDoubleLines", Lat15Lacks, 0xC9, 0xC9},
    {"Lat15KeepsLetters", Lat15Lacks, 'A', 'A'},
    {"Lat15KeepsAccentedLetters", Lat15Lacks, 0x82, 0x82},
    {"Lat15BulletOperatorAsMiddleDot", Lat15Lacks, 0xF9, 0xFA},
    {"Lat15ReversedNotAsNot", Lat15Lacks, 0xA9, 0xAA},
    {"Lat15BlackRectangleAsBlackSquare", Lat15Lacks, 0x16, 0xFE},
    {"Lat15AlphaAsItsStandIn", Lat15Lacks, 0xE0, 'a'},
    {"Lat15SmileyAsItsStandIn", Lat15Lacks, 0x01, 'o'},
    {"Lat15HouseAsItsStandIn", Lat15Lacks, 0x7F, '^'},
    {"Uni2KeepsAlpha", Uni2Lacks, 0xE0, 0xE0},
    {"Uni2UpperHalfBlockAsFullBlock", Uni2Lacks, 0xDF, 0xDB},
    {"NoShadesAtAllDarkShadeAsFullBlock", {0xB0, 0xB1, 0xB2}, 0xB2, 0xDB},
    {"NoBlocksAtAllHalfBlockAsDarkShade", {0xDB, 0xDC, 0xDD, 0xDE, 0xDF}, 0xDF, 0xB2},
    {"NothingNearAHalfBlockItsStandIn", {0xB1, 0xB2, 0xDB, 0xDF}, 0xDF, '~'},
    {"NoDoubleLinesSingleLines", {0xC9, 0xCD, 0xBA}, 0xC9, 0xDA},
};
INSTANTIATE_TEST_SUITE_P(Fonts, FontFallbackTest, ::testing::ValuesIn(FallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FontFallback, WithoutAMapEveryGlyphStays) {
  std::array<unsigned char, 256> glyphs = ChooseFontGlyphs({});
  for (int b = 0; b < 256; ++b) EXPECT_EQ(int{glyphs[b]}, b);
}

TEST(FontFallback, AFontWithEveryGlyphKeepsThemAll) {
  std::array<unsigned char, 256> glyphs = ChooseFontGlyphs(FontMap({}));
  for (int b = 0; b < 256; ++b) EXPECT_EQ(int{glyphs[b]}, b);
}

// Whatever the font lacks, every glyph drawn is one it has or an ASCII stand-in, and never a
// control byte's stand-in that would act.
TEST(FontFallback, EveryGlyphDrawnIsInTheFontOrPlainAscii) {
  for (const std::vector<unsigned char>* lacking : {&Lat15Lacks, &Uni2Lacks}) {
    std::vector<char32_t> map = FontMap(*lacking);
    std::array<unsigned char, 256> glyphs = ChooseFontGlyphs(map);
    for (int b = 0; b < 256; ++b) {
      unsigned char g = glyphs[b];
      bool in_font = std::binary_search(map.begin(), map.end(), Cp437Glyphs[g].unicode);
      EXPECT_TRUE(in_font || (g >= 0x20 && g < 0x7F)) << "byte " << b << " drawn as " << int{g};
    }
  }
}

// ---- The console's font map, through the seam of its ioctl ----

// A console whose font map the test recorded: Lat15-Fixed16's glyphs of code page 437, listed
// in the font's own order with a second name for some, and characters of other scripts enough
// that a first read with room for a usual map is too small.
std::vector<unipair> RecordedMap() {
  std::vector<unipair> pairs;
  std::vector<char32_t> characters = FontMap(Lat15Lacks);
  for (size_t i = characters.size(); i-- > 0;) {
    pairs.push_back(
        unipair{static_cast<unsigned short>(characters[i]), static_cast<unsigned short>(i % 512)});
  }
  for (unsigned short c = 0x0400; c < 0x0400 + 900; ++c) pairs.push_back(unipair{c, 300});
  pairs.push_back(unipair{0x2588, 219});  // the full block a second time
  return pairs;
}

int ReadRecordedMap(int, unimapdesc* map) {
  static const std::vector<unipair> recorded = RecordedMap();
  size_t room = map->entry_ct;
  std::copy_n(recorded.begin(), std::min(room, recorded.size()), map->entries);
  map->entry_ct = static_cast<unsigned short>(recorded.size());
  if (room < recorded.size()) {
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

int ReadNoConsole(int, unimapdesc*) {
  errno = ENOTTY;
  return -1;
}

int ReadEmptyMap(int, unimapdesc* map) {
  map->entry_ct = 0;
  return 0;
}

int ReadGrowingMap(int, unimapdesc* map) {
  map->entry_ct = static_cast<unsigned short>(std::min(map->entry_ct * 2 + 1, 65535));
  errno = ENOMEM;
  return -1;
}

TEST(ConsoleFont, ARecordedMapTooLargeForTheFirstReadIsReadWhole) {
  std::vector<char32_t> font = ReadFontCharacters(-1, ReadRecordedMap);
  EXPECT_TRUE(std::is_sorted(font.begin(), font.end()));
  EXPECT_EQ(std::adjacent_find(font.begin(), font.end()), font.end()) << "each once";
  EXPECT_TRUE(std::binary_search(font.begin(), font.end(), U'█'));
  EXPECT_FALSE(std::binary_search(font.begin(), font.end(), U'▀'));
  EXPECT_TRUE(std::binary_search(font.begin(), font.end(), char32_t{0x0400 + 899})) << "the last";
  std::array<unsigned char, 256> glyphs = ChooseFontGlyphs(font);
  EXPECT_EQ(int{glyphs[0xDF]}, 0xDB);
  EXPECT_EQ(int{glyphs[0xB2]}, 0xB1);
  EXPECT_EQ(int{glyphs[0xC9]}, 0xC9);
}

TEST(ConsoleFont, NoMapMeansEveryGlyphStays) {
  for (UnimapReader read : {ReadNoConsole, ReadEmptyMap, ReadGrowingMap}) {
    std::vector<char32_t> font = ReadFontCharacters(-1, read);
    EXPECT_TRUE(font.empty());
    std::array<unsigned char, 256> glyphs = ChooseFontGlyphs(font);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(int{glyphs[b]}, b);
  }
}

// ---- The terminals known to show the bright colours ----

struct EnvironmentCase {
  const char* name;
  const char* variable;  // the one variable set, or nullptr
  const char* value;
  bool bright;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class BrightColorTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(BrightColorTest, AreToldByTheirVariable) {
  const EnvironmentCase& c = GetParam();
  auto lookup = [&c](const char* name) -> const char* {
    return c.variable != nullptr && std::strcmp(name, c.variable) == 0 ? c.value : nullptr;
  };
  EXPECT_EQ(ShowsBrightColors(lookup), c.bright);
}

const EnvironmentCase EnvironmentCases[] = {
    {"Mlterm", "MLTERM", "3.9.3", true},
    {"MltermVariableEmpty", "MLTERM", "", false},
    {"Xterm", "XTERM_VERSION", "XTerm(379)", true},
    {"XtermVariableEmpty", "XTERM_VERSION", "", false},
    {"NoVariable", nullptr, nullptr, false},
    {"AnotherTerminal", "KONSOLE_VERSION", "230800", false},
};
INSTANTIATE_TEST_SUITE_P(Terminals, BrightColorTest, ::testing::ValuesIn(EnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Compiled terminfo entries ----

// A compiled entry: the header, the name, `bools` booleans (bce at 28 set as asked), and the
// colours as number 13, in the 16-bit or the 32-bit format; cut after `keep` bytes if not 0.
std::string CompiledEntry(int bools, bool bce, int colors, bool wide_numbers, size_t keep = 0) {
  const std::string name = "test|a terminal for the tests";
  auto put16 = [](std::string* out, int v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string e;
  put16(&e, wide_numbers ? 01036 : 0432);
  put16(&e, static_cast<int>(name.size() + 1));
  put16(&e, bools);
  put16(&e, 14);  // numbers
  put16(&e, 0);   // strings
  put16(&e, 0);   // string table
  e += name;
  e.push_back('\0');
  for (int b = 0; b < bools; ++b) e.push_back(b == 28 && bce ? 1 : 0);
  if (e.size() % 2) e.push_back('\0');
  for (int n = 0; n < 14; ++n) {
    int v = n == 13 ? colors : -1;
    put16(&e, v);
    if (wide_numbers) put16(&e, v < 0 ? 0xFFFF : 0);
  }
  return keep != 0 ? e.substr(0, keep) : e;
}

class Terminfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TERMINFO");
    had_terminfo_ = old != nullptr;
    if (had_terminfo_) old_terminfo_ = old;
    setenv("TERMINFO", dir_.path.c_str(), 1);
  }
  void TearDown() override {
    if (had_terminfo_) {
      setenv("TERMINFO", old_terminfo_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  // Writes an entry under the letter's directory, or under the hex spelling.
  void Install(const std::string& term, const std::string& entry, bool hex = false) {
    char first[3];
    std::snprintf(first, sizeof first, hex ? "%02x" : "%c", term[0]);
    std::filesystem::create_directories(dir_.path / first);
    std::ofstream(dir_.path / first / term, std::ios::binary) << entry;
  }

  TempCurrentDir dir_;
  bool had_terminfo_ = false;
  std::string old_terminfo_;
};

TEST_F(Terminfo, BceAndColoursFromTheCompiledEntry) {
  Install("bce16", CompiledEntry(38, true, 256, false));
  Install("nobce", CompiledEntry(38, false, 8, false));
  Install("bce32", CompiledEntry(43, true, 256, true), true);
  Install("fewbools", CompiledEntry(20, false, 8, false));
  Install("cutshort", CompiledEntry(38, true, 8, false, 80));
  Install("notterminfo", "just some text, not an entry");
  EXPECT_TRUE(TerminfoHasBce("bce16"));
  EXPECT_EQ(TerminfoColors("bce16"), 256);
  EXPECT_FALSE(TerminfoHasBce("nobce"));
  EXPECT_EQ(TerminfoColors("nobce"), 8);
  EXPECT_TRUE(TerminfoHasBce("bce32")) << "the 32-bit format, under the hex directory";
  EXPECT_EQ(TerminfoColors("bce32"), 256);
  EXPECT_FALSE(TerminfoHasBce("fewbools")) << "no boolean 28 at all";
  EXPECT_TRUE(TerminfoHasBce("cutshort")) << "the booleans are there";
  EXPECT_EQ(TerminfoColors("cutshort"), -1) << "the numbers are not";
  EXPECT_FALSE(TerminfoHasBce("notterminfo"));
  EXPECT_EQ(TerminfoColors("notterminfo"), -1);
  EXPECT_FALSE(TerminfoHasBce("no-such-terminal"));
  EXPECT_FALSE(TerminfoHasBce("../x/bce16")) << "never outside the database";
  EXPECT_FALSE(TerminfoHasBce(nullptr));
}

}  // namespace
