// Terminals whose terminfo entry understates their colours: each shows the bright colours of SGR
// 90-97 whatever its entry says, and is told by a variable it sets for the programs it runs. The
// table is data, a terminal a line, with why the sixteen-colour mode matters there.
#pragma once

#include <functional>

struct BrightColorTerminal {
  const char* variable;  // set, not empty, in the environment of what the terminal runs
  const char* reason;
};

inline constexpr BrightColorTerminal BrightColorTerminals[] = {
    {"MLTERM",
     "mlterm's own entry says 8 colours; drawn as bold, its bright colours brighten letters but "
     "not "
     "block glyphs, so light and dark blue, light and dark green become one in the logo"},
    {"XTERM_VERSION",
     "Debian's TERM=xterm entry says 8 colours; xterm draws bold one pixel wider, so bold blocks "
     "of the forms leave slivers of the next cell's colour, and the labels turn bold"},
};

// True when the environment, read through `lookup` (as getenv reads it), names a terminal of the
// table: the colour choice then takes the sixteen-colour mode.
bool ShowsBrightColors(const std::function<const char*(const char*)>& lookup);
