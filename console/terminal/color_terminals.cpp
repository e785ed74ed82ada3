// The lookup in the table of terminals that show the bright colours.
#include "console/terminal/color_terminals.h"

bool ShowsBrightColors(const std::function<const char*(const char*)>& lookup) {
  for (const BrightColorTerminal& t : BrightColorTerminals) {
    const char* value = lookup(t.variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
