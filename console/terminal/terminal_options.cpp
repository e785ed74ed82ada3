// What the environment chooses for the terminal: the Esc delay, the colour mode and whether the
// locale takes UTF-8.
#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/dos.h"
#include "console/terminal/color_terminals.h"
#include "console/terminal/font_fallback.h"
#include "console/terminal/linux_font.h"
#include "console/terminal/terminal_state.h"
#include "console/terminal/terminfo.h"

namespace {

// The wait for the rest of an escape sequence after an Esc, in milliseconds: on a local
// terminal, over SSH, and the most ESCDELAY may ask for.
constexpr int kLocalEscDelayMs = 25;
constexpr int kSshEscDelayMs = 100;
constexpr long kMaxEscDelayMs = 10000;
// The fewest colours a terminfo entry must give for the renderer to send colours.
constexpr int kEntryColorsAtLeast = 8;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

}  // namespace

// The wait for the rest of an escape sequence after an Esc: longer over a network link.
int EscDelay() {
  if (const char* e = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long v = std::strtol(e, &end, 10);
    if (end != e && *end == '\0' && v >= 0 && v <= kMaxEscDelayMs) return static_cast<int>(v);
  }
  if (std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr) {
    return kSshEscDelayMs;
  }
  return kLocalEscDelayMs;
}

ColorMode ChooseColors() {
  if (EnvSet("NO_COLOR")) return ColorMode::kNone;
  const char* term = std::getenv("TERM");
  int colors = TerminfoColors(term);
  // An entry that knows fewer than eight colours (vt100, vt220) is a terminal without them,
  // unless COLORTERM says it has them; the highlight then comes in reverse video.
  if (colors >= 0 && colors < kEntryColorsAtLeast && !EnvSet("COLORTERM")) {
    return ColorMode::kNone;
  }
  std::string t = term != nullptr ? term : "";
  // GNU screen passes 24-bit colours on badly; tmux also calls itself "screen" but sets TMUX.
  bool gnu_screen = EnvSet("STY") || (t.rfind("screen", 0) == 0 && !EnvSet("TMUX"));
  const char* colorterm = std::getenv("COLORTERM");
  std::string ct = colorterm != nullptr ? colorterm : "";
  if ((ct == "truecolor" || ct == "24bit") && !gnu_screen) return ColorMode::kTrueColor;
  bool bright_anyway = ShowsBrightColors([](const char* name) { return std::getenv(name); });
  // An entry with fewer colours than the console has gives no bright colours of their own.
  if (colors >= 0 && colors < kConsoleColors && !bright_anyway) return ColorMode::kIndexed8Bold;
  return ColorMode::kIndexed16;
}

namespace {

// The name of the locale that chooses the character set: LC_ALL, else LC_CTYPE, else LANG.
std::string CharacterSetLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (EnvSet(name)) return std::getenv(name);
  }
  return "";
}

// Whether a locale's name says UTF-8: its code set, after the dot and before any modifier (or the
// whole name, as macOS's LC_CTYPE=UTF-8 has it), in any spelling (UTF-8, utf8, UTF8).
bool NameSaysUtf8(const std::string& name) {
  size_t dot = name.find('.');
  std::string codeset = name.substr(dot == std::string::npos ? 0 : dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string plain;
  for (char c : codeset) {
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain == "utf8";
}

}  // namespace

// Takes the user's locale; true when it is UTF-8, for the glyphs out and the bytes typed. A
// locale the system does not have (SSH passes the caller's, which the server may lack) counts by
// what its name says, and then the character functions take the C locale's UTF-8 form.
bool ChooseLocale() {
  if (std::setlocale(LC_ALL, "") == nullptr && std::setlocale(LC_CTYPE, "") == nullptr) {
    bool utf8 = NameSaysUtf8(CharacterSetLocaleName());
    if (utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
    return utf8;
  }
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

namespace {

// Terminals whose Meta key sets the eighth bit of the key's character by default (Alt+1 comes as
// U+00B1, Alt+Space as U+00A0) and which can be told to send Esc before the key instead, each
// told by a variable it sets for the programs it runs. Inside tmux or GNU screen, which inherit
// the variable, the terminal spoken to is the multiplexer, which sends Esc itself.
constexpr const char* MetaSettingTerminals[] = {
    "XTERM_VERSION",  // xterm: metaSendsEscape, off by default
    "MLTERM",         // mlterm: its mod_meta_mode, the eighth bit by default
};

// The private mode both know for it (xterm's metaSendsEscape), saved with XTSAVE before it is
// set and put back with XTRESTORE at every end, so that the terminal keeps its own setting.
constexpr char kSaveMetaMode[] = "\x1b[?1036s";     // XTSAVE: save the mode's setting
constexpr char kMetaSendsEscape[] = "\x1b[?1036h";  // set: Meta sends Esc before the key
constexpr char kRestoreMetaMode[] = "\x1b[?1036r";  // XTRESTORE: the setting saved

bool TellsMetaToSendEscape() {
  if (EnvSet("TMUX") || EnvSet("STY")) return false;
  for (const char* variable : MetaSettingTerminals) {
    if (EnvSet(variable)) return true;
  }
  return false;
}

}  // namespace

void AddTerminalModes() {
  if (TellsMetaToSendEscape()) Terminal.console.display.hand_back += kRestoreMetaMode;
}

// At a take-over (the start, a continue after a stop) the terminal is asked again how wide it
// draws ambiguous glyphs, with the next frame; a Meta that sets the eighth bit is told to send Esc
// instead, its setting saved first (once between two hand-backs: a second save would keep ours). On
// the Linux console the loaded font is read: the glyphs it lacks are drawn as the nearest it has; a
// console-setup font has no half blocks, which the kernel would draw as its replacement glyph. The
// terminfo entry tells bce.
void PrepareTakeOver() {
  if (TellsMetaToSendEscape()) {
    // After a stop that could not be caught nothing was handed back: the setting saved stays.
    bool save = !Terminal.meta_mode_saved;
    Terminal.meta_mode_saved = 1;
    SendToDescriptor(&Terminal.console,
                     (save ? kSaveMetaMode : "") + std::string(kMetaSendsEscape));
  }
  Terminal.console.probe.due = true;
  Terminal.console.display.options.glyph_map = nullptr;
  Terminal.console.display.options.bce = TerminfoHasBce(std::getenv("TERM"));
  if (Terminal.console.display.options.glyphs != GlyphEncoding::kUtf8) return;
  const char* term = std::getenv("TERM");
  bool linux_console = (term != nullptr && std::strcmp(term, "linux") == 0);
  if (!linux_console && !IsVirtualConsole(Terminal.console.in)) return;
  std::vector<char32_t> font = ReadFontCharacters(Terminal.console.in);
  if (font.empty()) return;  // no map: the kernel's built-in font, which has every glyph
  Terminal.font_glyphs = ChooseFontGlyphs(font);
  Terminal.console.display.options.glyph_map = Terminal.font_glyphs.data();
}
