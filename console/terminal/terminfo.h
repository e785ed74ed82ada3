// Reads the one terminfo capability the renderer needs, from the compiled terminfo database.
#pragma once

// The number of colours the terminfo entry of `term` gives (the "colors" capability), 0 when the
// entry has none, or -1 when no entry is found.
int TerminfoColors(const char* term);
