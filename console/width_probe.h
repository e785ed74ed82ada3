// The question a terminal (or a caller's, on a UTF-8 line) is asked once per take-over, with the
// first frame: how wide does it draw an ambiguous-width glyph? A block glyph is drawn at a known
// cell of the bottom row, the terminal is asked where its cursor went, and the cells are put back;
// the report, whenever it comes, tells one cell from two.
#pragma once

#include <string>

#include "console/display.h"
#include "console/render.h"

// Where the probe's glyph goes: the first column of the display's bottom row (the screen's, or
// that of a window with fewer rows). Never row 1: a report for row 1 reads as F3 with a modifier.
constexpr int kProbeColumn = 1;
// How long the end waits for an answer still on its way, so that it does not land in whatever
// reads the line after the program (a shell, a board).
constexpr int kProbeAnswerGraceMs = 200;
// A block glyph: the glyphs that some terminals draw two cells wide even where they draw the
// other ambiguous ones in one, so that the answer covers those terminals too.
constexpr unsigned char kProbeGlyph = 0xDB;

// Whether the terminal needs asking: only a Unicode character can be drawn two cells wide.
bool WantsWidthProbe(const RenderOptions& options);

// Appends the probe, on bottom row `row`, to a frame just rendered, and forgets the cells it
// covers and the cursor, so that the same cells rendered again right after it put them back.
void AppendWidthProbe(int row, RenderState* state, std::string* out);

// The probe's course on one display.
struct WidthProbe {
  bool due = false;        // the next frame sends it (once per take-over)
  bool waiting = false;    // sent, and no answer read yet
  int reports_before = 0;  // the key parser's count of reports when it was sent
  int row = kScreenRows;   // the row it was sent on
};

enum class ProbeAnswer { kNotTheProbe, kOneCell, kTwoCells };

// What a cursor position report (row and column, from 1) says of the probe's glyph, sent on
// row probe_row.
ProbeAnswer ReadProbeReport(int row, int column, int probe_row);

// Reads the answer once the key parser holds a report newer than the probe (`reports` is its
// count, row and column the last one's), and sets the options to how the terminal draws. True
// when that changed: the whole screen must be drawn again.
bool ReadWidthAnswer(int reports, int row, int column, WidthProbe* probe, RenderOptions* options);

// Renders the display's next frame (RenderDisplay) with the probe: an answer that has come since
// the last frame, which says other than the frames have assumed, makes it the whole screen; where
// the probe is due, it goes out after the frame, and the same cells rendered again put its cells
// back.
void RenderProbedFrame(Display* display, WidthProbe* probe);
