// The figures about the renderer's frames: the whole program on the scripted console, each frame
// taken as it is rendered (for a 16-colour UTF-8 terminal of 25 rows) with the screen it brings,
// the full-screen ones held against the bound worked out from the screens; the same screens
// rendered again in order for a terminal with bce, against the bound with erases; and the first
// menu frame rendered again for the other kinds of terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "console/render.h"
#include "console/scripted/scripted.h"
#include "menu/menu.h"
#include "tests/bench/figures.h"
#include "tests/bench/frame_bound.h"
#include "tests/test_helpers.h"

namespace {

constexpr int kKeyGapMs = 100;          // between keys: each key's frame comes before the next
constexpr int kPromptMs = 1000;         // the credits' prompt turns this long before its key
constexpr int kFullScreenCells = 1000;  // a frame that changes more cells draws a new screen
constexpr int kCursorHidden = 0x20;     // the bit of the cursor's start line that hides it

struct FrameRecord {
  std::string bytes;
  ScreenShot shot;
  int text_attr;  // the colours the program wrote in, which the frame leaves the pen in
};

std::vector<FrameRecord> Frames;
size_t OutputSeen = 0;

ScreenShot TakeShot() {
  ScreenShot shot;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      int i = ((row - 1) * kScreenColumns + (column - 1)) * 2;
      shot.cells[i] = CellChar(column, row);
      shot.cells[i + 1] = CellAttr(column, row);
    }
  }
  int start = 0, end = 0;
  GetCursorShape(&start, &end);
  shot.cursor_column = CursorColumn();
  shot.cursor_row = CursorRow();
  shot.cursor_visible = (start & kCursorHidden) == 0;
  return shot;
}

void RecordFrame() {
  const std::string& output = ScriptedOutput();
  Frames.push_back(FrameRecord{output.substr(OutputSeen), TakeShot(), TextAttr()});
  OutputSeen = output.size();
}

int ChangedCells(const ScreenShot* before, const ScreenShot& after) {
  if (before == nullptr) return kScreenBytes / 2;
  int n = 0;
  for (int i = 0; i < kScreenBytes; i += 2) {
    n += before->cells[i] != after.cells[i] || before->cells[i + 1] != after.cells[i + 1];
  }
  return n;
}

// The bytes of the first frame of `cells`, from a terminal whose screen is unknown.
int FirstFrameBytes(const ScreenShot& shot, const RenderOptions& options) {
  RenderState state;
  InvalidateRender(&state);
  std::string out;
  RenderFrame(shot.cells, shot.cursor_column, shot.cursor_row, shot.cursor_visible, 0, -1, options,
              &state, &out);
  return static_cast<int>(out.size());
}

// The frames rendered again, in order from an unknown terminal, with `options`: their bytes.
std::vector<int> ReplayFrames(const RenderOptions& options) {
  std::vector<int> bytes;
  RenderState state;
  InvalidateRender(&state);
  for (const FrameRecord& frame : Frames) {
    std::string out;
    RenderFrame(frame.shot.cells, frame.shot.cursor_column, frame.shot.cursor_row,
                frame.shot.cursor_visible, 0, frame.text_attr, options, &state, &out);
    bytes.push_back(static_cast<int>(out.size()));
  }
  return bytes;
}

}  // namespace

RenderFigures MeasureRender() {
  RenderFigures f;
  TempCurrentDir dir;
  Frames.clear();
  OutputSeen = 0;
  StartScriptedConsole();
  SetScriptedRendering(true);
  SetScriptedFrameWatcher(RecordFrame);
  // Two moves, the credits and their prompt, back to the menu, up to PPE CODER, its form, and
  // the first letters of a handle.
  enum Step { kMove, kOther, kEcho };
  std::vector<std::pair<std::string, Step>> keys = {
      {kDownKey, kMove}, {kDownKey, kMove}, {kEnterKey, kOther}, {kEnterKey, kOther},
      {kUpKey, kMove},   {kUpKey, kMove},   {kEnterKey, kOther}, {"Q", kEcho},
      {"u", kEcho},      {"i", kEcho},      {"l", kEcho},
  };
  for (size_t k = 0; k < keys.size(); ++k) {
    ScriptKeys(keys[k].first, k == 3 ? kPromptMs : kKeyGapMs);
  }
  RunUntilScriptEnds(RunProgram);
  SetScriptedFrameWatcher(nullptr);

  const char* const names[] = {"first menu frame", "credits screen", "menu after the credits",
                               "PPE coder form"};
  RenderOptions bce{GlyphEncoding::kUtf8, ColorMode::kIndexed16, kScreenRows};
  bce.bce = true;
  std::vector<int> bce_bytes = ReplayFrames(bce);
  // Rendered again without bce, the frames are the scripted console's own: the replay is true.
  std::vector<int> plain_bytes =
      ReplayFrames(RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, kScreenRows});
  for (size_t n = 0; n < Frames.size(); ++n) {
    if (plain_bytes[n] != static_cast<int>(Frames[n].bytes.size())) {
      std::printf("the frames rendered again differ from the scripted console's at frame %zu\n", n);
      break;
    }
  }
  size_t full = 0;
  bool at_prompt = false;
  for (size_t n = 0; n < Frames.size(); ++n) {
    const ScreenShot* before = n == 0 ? nullptr : &Frames[n - 1].shot;
    const FrameRecord& frame = Frames[n];
    int bytes = static_cast<int>(frame.bytes.size());
    if (bytes == 0) continue;
    int changed = ChangedCells(before, frame.shot);
    if (changed >= kFullScreenCells) {
      if (full < 4) {
        f.full_frames.push_back({names[full], bytes, FrameBound(before, frame.shot)});
        f.bce_full_frames.push_back(
            {names[full], bce_bytes[n], FrameBound(before, frame.shot, true)});
      }
      at_prompt = full == 1;  // the credits' prompt turns after the credits screen
      ++full;
      if (full == 1) f.first_menu = frame.shot;
      continue;
    }
    if (at_prompt && changed <= 1) {
      f.spinner_bytes_max = std::max(f.spinner_bytes_max, bytes);
      f.bce_spinner_bytes_max = std::max(f.bce_spinner_bytes_max, bce_bytes[n]);
    } else if (changed > 0 && full >= 1) {
      at_prompt = false;
      // A frame of a few cells: a move of the highlight, or an echoed letter in the form.
      if (full == 4) {
        f.echo_bytes_max = std::max(f.echo_bytes_max, bytes);
      } else {
        f.move_bytes_max = std::max(f.move_bytes_max, bytes);
      }
    }
  }
  f.ran = full == 4;
  for (const RenderFigures::FullFrame& frame : f.full_frames) {
    std::printf("%s: %d bytes, bound %d bytes, ratio %.3f\n", frame.name, frame.bytes, frame.bound,
                static_cast<double>(frame.bytes) / frame.bound);
  }
  for (const RenderFigures::FullFrame& frame : f.bce_full_frames) {
    std::printf("%s with bce: %d bytes, bound %d bytes, ratio %.3f\n", frame.name, frame.bytes,
                frame.bound, static_cast<double>(frame.bytes) / frame.bound);
  }
  PrintFigure("one spinner frame (most), render capture", f.spinner_bytes_max, "bytes");
  PrintFigure("one spinner frame with bce (most), render capture", f.bce_spinner_bytes_max,
              "bytes");
  PrintFigure("one highlight move (most), render capture", f.move_bytes_max, "bytes");
  PrintFigure("one typed character echoed (most), render capture", f.echo_bytes_max, "bytes");

  if (f.ran) {
    RenderOptions door{GlyphEncoding::kCp437, ColorMode::kAnsiBbs, kScreenRows};
    door.ansi_bbs_motions = true;
    door.may_wrap = true;
    door.clear_new_screens = true;
    RenderOptions wide{GlyphEncoding::kUtf8, ColorMode::kIndexed16, kScreenRows};
    wide.ambiguous_wide = true;
    RenderOptions eight{GlyphEncoding::kUtf8, ColorMode::kIndexed8Bold, kScreenRows};
    PrintFigure("first menu frame for an ANSI-BBS door (code page 437), render capture",
                FirstFrameBytes(f.first_menu, door), "bytes");
    PrintFigure("first menu frame for a terminal that draws ambiguous glyphs wide, render capture",
                FirstFrameBytes(f.first_menu, wide), "bytes");
    PrintFigure("first menu frame for an 8-colour terminal, render capture",
                FirstFrameBytes(f.first_menu, eight), "bytes");
  }
  return f;
}
