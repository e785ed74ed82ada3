// The cells of the screen written since a display last drew it: on each row the span of columns
// from the first cell written to the last. The console's procedures mark what they write; the
// renderer, given them, compares only those cells with what the terminal shows.
#pragma once

#include <bit>

#include "console/console.h"

struct ScreenChanges {
  // Bit r set: row r (from 1) has cells written, columns first[r] to last[r]; the spans of the
  // other rows mean nothing. A few bytes, so that taking and clearing them costs next to nothing.
  unsigned rows;
  unsigned char first[kScreenRows + 1];
  unsigned char last[kScreenRows + 1];
};

// Nothing written on any row.
inline void ClearChanges(ScreenChanges* changes) { changes->rows = 0; }

inline bool RowChanged(const ScreenChanges& changes, int row) {
  return (changes.rows >> row & 1u) != 0;
}

// The rows changed from row `from` on, up to row `to`, as bits (RowChanged's).
inline unsigned RowsChanged(const ScreenChanges& changes, int from, int to) {
  unsigned up_to = (2u << to) - 1;
  return changes.rows >> from << from & up_to;
}

// The lowest row of a set of rows, as bits; 0 where there is none.
inline int LowestRow(unsigned rows) { return rows == 0 ? 0 : std::countr_zero(rows); }

// Columns first to last of the row written.
inline void MarkChanged(ScreenChanges* changes, int row, int first, int last) {
  unsigned bit = 1u << row;
  if ((changes->rows & bit) == 0) {
    changes->rows |= bit;
    changes->first[row] = static_cast<unsigned char>(first);
    changes->last[row] = static_cast<unsigned char>(last);
    return;
  }
  if (first < changes->first[row]) changes->first[row] = static_cast<unsigned char>(first);
  if (last > changes->last[row]) changes->last[row] = static_cast<unsigned char>(last);
}

// Every cell of the screen written.
inline void MarkAllChanged(ScreenChanges* changes) {
  for (int row = 1; row <= kScreenRows; ++row) {
    changes->first[row] = 1;
    changes->last[row] = kScreenColumns;
  }
  changes->rows = ((1u << kScreenRows) - 1) << 1;
}
