// Reads the terminfo capabilities the renderer needs, from the compiled terminfo database.
#pragma once

// The number of colours the terminfo entry of `term` gives (the "colors" capability), 0 when the
// entry has none, or -1 when no entry is found.
int TerminfoColors(const char* term);
// Whether the entry of `term` has "bce" (back colour erase: an erase fills with the background
// colour set); false when it has not or no entry is found.
bool TerminfoHasBce(const char* term);
// Whether an entry of `term` is found and has no cursor addressing ("cup"), as a dumb terminal's
// has not; false where no entry is found (a terminal the database does not know may well have it).
bool TerminfoLacksCursorAddressing(const char* term);
