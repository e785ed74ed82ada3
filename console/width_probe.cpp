// The probe for the width of ambiguous glyphs: its bytes, and what a report makes of it.
#include "console/width_probe.h"

#include "console/console_state.h"
#include "console/cp437.h"
#include "console/dos.h"

bool WantsWidthProbe(const RenderOptions& options) {
  return options.glyphs == GlyphEncoding::kUtf8;
}

void AppendWidthProbe(int row, RenderState* state, std::string* out) {
  *out += "\x1b[" + std::to_string(row) + ";" + std::to_string(kProbeColumn) +
          "H";  // CUP: cursor to the probe's cell
  char glyph[4];
  out->append(glyph, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[kProbeGlyph].unicode, glyph)));
  *out += "\x1b[6n";  // DSR: report the cursor's position
  // The glyph covers its cell and, drawn wide, the next one: both are sent again. A byte other
  // than the one just drawn there makes the renderer take it as changed.
  for (int column = kProbeColumn; column <= kProbeColumn + 1; ++column) {
    int i = CellOffset(column, row);
    state->shown[i] = static_cast<unsigned char>(state->shown[i] + 1);
  }
  state->column = 0;
  state->row = 0;
}

ProbeAnswer ReadProbeReport(int row, int column, int probe_row) {
  if (row != probe_row) return ProbeAnswer::kNotTheProbe;
  if (column == kProbeColumn + 1) return ProbeAnswer::kOneCell;
  if (column == kProbeColumn + 2) return ProbeAnswer::kTwoCells;
  return ProbeAnswer::kNotTheProbe;
}

bool ReadWidthAnswer(int reports, int row, int column, WidthProbe* probe, RenderOptions* options) {
  if (!probe->waiting || reports == probe->reports_before) return false;
  probe->reports_before = reports;
  ProbeAnswer answer = ReadProbeReport(row, column, probe->row);
  if (answer == ProbeAnswer::kNotTheProbe) return false;  // someone else's: wait on
  probe->waiting = false;
  bool wide = answer == ProbeAnswer::kTwoCells;
  if (options->ambiguous_wide == wide) return false;
  options->ambiguous_wide = wide;
  return true;
}

void RenderProbedFrame(Display* display, WidthProbe* probe) {
  int row;
  int column;
  int reports = ReadCursorReport(&row, &column);
  if (ReadWidthAnswer(reports, row, column, probe, &display->options)) {
    InvalidateRender(&display->render);
  }
  if (probe->due && WantsWidthProbe(display->options)) {
    RenderDisplay(display);
    // Where the screen does not fit after all (no row to leave out), it is asked once it does.
    if (!display->too_small) {
      probe->due = false;
      probe->row = display->options.rows;
      AppendWidthProbe(probe->row, &display->render, &display->frame);
      MarkChanged(&display->changes, probe->row, kProbeColumn, kProbeColumn + 1);
      probe->waiting = true;
      probe->reports_before = reports;
    }
  } else {
    probe->due = false;
  }
  RenderDisplay(display);
}
