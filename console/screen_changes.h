// The cells of the screen written since a display last drew it: on each row the span of columns
// from the first cell written to the last. The console's procedures mark what they write; the
// renderer, given them, compares only those cells with what the terminal shows.
#pragma once

#include "console/console.h"

struct ScreenChanges {
  // Indexed by row from 1; a row where first > last has nothing written.
  int first[kScreenRows + 1];
  int last[kScreenRows + 1];
};

// Nothing written on any row.
inline void ClearChanges(ScreenChanges* changes) {
  for (int row = 1; row <= kScreenRows; ++row) {
    changes->first[row] = kScreenColumns + 1;
    changes->last[row] = 0;
  }
}

// Columns first to last of the row written.
inline void MarkChanged(ScreenChanges* changes, int row, int first, int last) {
  if (first < changes->first[row]) changes->first[row] = first;
  if (last > changes->last[row]) changes->last[row] = last;
}

// Every cell of the screen written.
inline void MarkAllChanged(ScreenChanges* changes) {
  for (int row = 1; row <= kScreenRows; ++row) {
    changes->first[row] = 1;
    changes->last[row] = kScreenColumns;
  }
}
