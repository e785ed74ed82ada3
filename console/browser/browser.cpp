// The browser's realisation of the console's edges. Keys come from the page's key events as PC
// key bytes already, so they go straight into the key queue; each frame paints, as the VGA
// draws them, the cells that changed, and hands them to the page with the files the program has
// finished since the last one, which the page keeps in the browser's storage and puts back into
// the program's directory when it starts again; the screen is there as text too, for the page's
// screen-reader view. Pauses and waits for a key give the browser control back (Asyncify), so the
// program's own blocking reads and pauses stay as they are, and a return from main after either
// ends the program the same way.
#include "console/browser/browser.h"

#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/browser/browser_keys.h"
#include "console/browser/page_screen.h"
#include "console/browser/vga_screen.h"
#include "console/console_state.h"
#include "console/dos.h"

namespace {

// The 8x16 glyphs of code page 437, generated at build time from a console font.
const VgaFont Font = {{
#include "vga_font.inc"
}};

constexpr const char* kFilesDirectory = "/home/web_user/files";
constexpr int kKeyTextCapacity = 64;  // a KeyboardEvent's code or key, as UTF-8
constexpr int kPasteCapacity = 64 * 1024;
constexpr int kFileNameCapacity = 256;  // a kept file's name, as UTF-8
constexpr int kBreakStatus = 130;       // as a program ended by Ctrl-C
constexpr int kClockFields = 5;
// A frame that changed one cell or none (the spinner, the cursor's blink) looks for finished
// files only this long after the last look: a save is followed by its message, which changes
// more, so a file is offered at once, and any other within this time.
constexpr double kFilesLookMs = 1000;

struct FileSeen {
  ino_t inode;
  off_t size;
  time_t mtime;
};

struct PageState {
  std::string keys;                   // PC key bytes from the page, not yet in the console's queue
  unsigned char cells[kScreenBytes];  // the screen as last presented
  VgaCursor cursor;
  unsigned char pixels[kScreenPixelBytes];
  VgaPainted painted;  // what the pixels show
  VgaChanges changes;  // the cells painted last
  int changed[2];      // the first and last cell (from 0) whose character or attribute the last
                       // frame changed; both -1 when it changed none
  char text[kScreenTextCapacity];
  int bells_shown;
  std::map<std::string, FileSeen> files;  // the finished files already offered
  double files_looked_ms;                 // when the directory was last looked through
  char key_code[kKeyTextCapacity];        // where the page puts an event's code and key
  char key_name[kKeyTextCapacity];
  char paste[kPasteCapacity];
  char file_name[kFileNameCapacity];      // where the page puts a kept file's name
  std::vector<unsigned char> file_bytes;  // and its bytes
};
PageState Page;

// clang-format off
// The rows of the canvas to bring up to date are in Page.changes.
EM_JS(void, PageShowFrame, (int bells), {
  Module.page.showFrame(bells);
});
EM_JS(void, PageOfferFile, (const char* name, const unsigned char* bytes, int size), {
  Module.page.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, PageReadClock, (int* fields), {
  const now = Module.page.readClock();  // year, month, day, hour, minute
  for (let i = 0; i < 5; ++i) HEAP32[(fields >> 2) + i] = now[i];
});
// Returns when the page has a key for the program, or after timeout_ms (-1: no limit). The
// program goes on as a callback of the browser's, so that when it returns from main there, the
// end of the program runs as after any other callback (a promise's resume would skip it).
EM_JS(void, PageWaitForKeys, (int timeout_ms), {
  Asyncify.handleSleep((wakeUp) => {
    runtimeKeepalivePush();
    Module.page.waitForKeys(timeout_ms).then(() => {
      runtimeKeepalivePop();
      callUserCallback(wakeUp);
    });
  });
});
// clang-format on

// Moves the page's keys into the console's queue. They are PC key bytes already and skip the
// key parser, which reads a terminal's sequences.
bool QueuePageKeys() {
  if (Page.keys.empty()) return false;
  QueueKeys(Page.keys);
  Page.keys.clear();
  return true;
}

int ReadPageInput(unsigned char*, int, int timeout_ms, void*) {
  if (!QueuePageKeys() && timeout_ms != 0) {
    PageWaitForKeys(timeout_ms);
    QueuePageKeys();
  }
  return 0;  // nothing for the key parser
}

// Paints the cells that differ from what the canvas shows; true when there are any.
bool PaintPage(double now_ms) {
  return PaintVgaChanges(Page.cells, Font, Page.cursor, VgaBlinkAt(now_ms), &Page.painted,
                         Page.pixels, &Page.changes);
}

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const char* name, std::string* bytes) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Offers every file of the working directory that is new or replaced since the last frame. A
// file being written has a name that begins with a dot and gets its own name only when it is
// complete, so what is offered is always a finished file.
void OfferFinishedFiles() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FileSeen now{st.st_ino, st.st_size, st.st_mtime};
    auto seen = Page.files.find(entry->d_name);
    if (seen != Page.files.end() && seen->second.inode == now.inode &&
        seen->second.size == now.size && seen->second.mtime == now.mtime) {
      continue;
    }
    std::string bytes;
    if (!ReadWholeFile(entry->d_name, &bytes)) continue;
    Page.files[entry->d_name] = now;
    PageOfferFile(entry->d_name, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  }
  closedir(dir);
}

// The program's directory, made when it is not there yet; false when it cannot be.
bool MakeFilesDirectory() {
  struct stat st;
  return stat(kFilesDirectory, &st) == 0 || mkdir(kFilesDirectory, 0777) == 0;
}

// A name the page may give for a file of the program's directory: a plain name of its own, not
// one that begins with a dot (a file being written) and not a path.
bool IsPlainFileName(const char* name) {
  return name[0] != '\0' && name[0] != '.' && std::strchr(name, '/') == nullptr;
}

// Writes a whole file; false when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Records in Page.changed the cells of the console that differ from those last presented.
void FindChangedCells() {
  Page.changed[0] = Page.changed[1] = -1;
  for (int cell = 0; cell < kScreenColumns * kScreenRows; ++cell) {
    int at = cell * kCellBytes;
    if (Console.cells[at] == Page.cells[at] && Console.cells[at + 1] == Page.cells[at + 1]) {
      continue;
    }
    if (Page.changed[0] < 0) Page.changed[0] = cell;
    Page.changed[1] = cell;
  }
}

// Shows the frame and offers the files finished since the last one. Looking through the
// directory costs more than painting a cell, so a frame of one cell or none looks only now and
// then; `always` (the last frame) looks whatever it changed.
void ShowPageFrame(bool always) {
  FindChangedCells();
  std::memcpy(Page.cells, Console.cells, sizeof Page.cells);
  Page.cursor = VgaCursor{Console.column, Console.row, Console.cursor_start, Console.cursor_end};
  double now = emscripten_get_now();
  PaintPage(now);
  PageShowFrame(Console.bells - Page.bells_shown);
  Page.bells_shown = Console.bells;
  bool small = Page.changed[0] == Page.changed[1];
  if (always || !small || now - Page.files_looked_ms >= kFilesLookMs) {
    Page.files_looked_ms = now;
    OfferFinishedFiles();
  }
}

void PresentPage(void*) { ShowPageFrame(false); }

void PausePage(int ms, void*) { emscripten_sleep(ms); }

long long NowPage(void*) { return static_cast<long long>(emscripten_get_now()); }

// The picture stays on the canvas: the last frame is shown and nothing is taken down.
void StopPage(void*) { ShowPageFrame(true); }

void BreakPage(void* user) {
  StopPage(user);
  std::exit(kBreakStatus);
}

void ReadPageClock(ClockDate* date, ClockTime* time, void*) {
  int fields[kClockFields];
  PageReadClock(fields);
  *date = ClockDate{fields[0], fields[1], fields[2]};
  *time = ClockTime{fields[3], fields[4]};
}

}  // namespace

// Emscripten's C library declares getrandom without providing it; its getentropy draws on the
// browser's random source. The file writer's temporary names take their letters from here.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  constexpr size_t kEntropyLimit = 256;  // the most getentropy gives in one call
  size_t done = 0;
  while (done < length) {
    size_t part = length - done < kEntropyLimit ? length - done : kEntropyLimit;
    if (getentropy(static_cast<char*>(buffer) + done, part) != 0) return -1;
    done += part;
  }
  return static_cast<ssize_t>(done);
}

void StartBrowserConsole() {
  // Should the directory not be made, the program's files stay in the root directory, which is
  // watched for finished files the same way.
  if (!MakeFilesDirectory() || chdir(kFilesDirectory) != 0) std::perror(kFilesDirectory);
  ConsoleEdges edges{};
  edges.read_input = ReadPageInput;
  edges.present = PresentPage;
  edges.pause = PausePage;
  edges.now_ms = NowPage;
  edges.stop = StopPage;
  edges.break_exit = BreakPage;
  edges.read_clock = ReadPageClock;
  ResetConsole(edges, 0, GlyphEncoding::kAscii);
}

// What the page calls. Each returns at once; none may wait, as the program may be waiting.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* orv_key_code() { return Page.key_code; }
EMSCRIPTEN_KEEPALIVE char* orv_key_name() { return Page.key_name; }
EMSCRIPTEN_KEEPALIVE int orv_key_capacity() { return kKeyTextCapacity; }
EMSCRIPTEN_KEEPALIVE char* orv_paste_buffer() { return Page.paste; }
EMSCRIPTEN_KEEPALIVE int orv_paste_capacity() { return kPasteCapacity; }

// A key event, its code and key put in the buffers above: 1 when the page takes it (the event's
// default is then prevented), 0 when it stays the browser's.
EMSCRIPTEN_KEEPALIVE int orv_key(int modifiers) {
  Page.key_code[kKeyTextCapacity - 1] = '\0';
  Page.key_name[kKeyTextCapacity - 1] = '\0';
  return BrowserKeyBytes(Page.key_code, Page.key_name, modifiers, &Page.keys) ? 1 : 0;
}

// A file the page keeps, put back into the program's directory before the program starts: its
// name in the buffer of orv_file_name, its size bytes in the room orv_file_room(size) gives.
// It counts as offered already. 1 when it was written.
EMSCRIPTEN_KEEPALIVE char* orv_file_name() { return Page.file_name; }
EMSCRIPTEN_KEEPALIVE int orv_file_name_capacity() { return kFileNameCapacity; }
EMSCRIPTEN_KEEPALIVE unsigned char* orv_file_room(int size) {
  Page.file_bytes.resize(size > 0 ? size : 0);
  return Page.file_bytes.data();
}
EMSCRIPTEN_KEEPALIVE int orv_put_file() {
  Page.file_name[kFileNameCapacity - 1] = '\0';
  if (!IsPlainFileName(Page.file_name) || !MakeFilesDirectory()) return 0;
  std::string path = std::string(kFilesDirectory) + "/" + Page.file_name;
  if (!WriteWholeFile(path, Page.file_bytes)) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    Page.files[Page.file_name] = FileSeen{st.st_ino, st.st_size, st.st_mtime};
  }
  return 1;
}

// A file the person deleted from the page's list, named in the buffer of orv_file_name, taken
// out of the program's directory too.
EMSCRIPTEN_KEEPALIVE void orv_delete_file() {
  Page.file_name[kFileNameCapacity - 1] = '\0';
  if (!IsPlainFileName(Page.file_name)) return;
  unlink((std::string(kFilesDirectory) + "/" + Page.file_name).c_str());
  Page.files.erase(Page.file_name);
}

// Pasted text, put in the paste buffer as UTF-8: typed as keys.
EMSCRIPTEN_KEEPALIVE void orv_paste() {
  Page.paste[kPasteCapacity - 1] = '\0';
  Page.keys += PasteKeyBytes(Page.paste);
}

// 1 when anything on the screen blinks (the cursor, or text with the blink bit): the page keeps
// the blink's beat only then.
EMSCRIPTEN_KEEPALIVE int orv_blinks() { return VgaScreenBlinks(Page.cells, Page.cursor) ? 1 : 0; }

// Paints the last frame again at the page's time now_ms, for the blinking: only the cells whose
// blink turned; 0 when there are none and the picture stands as it was.
EMSCRIPTEN_KEEPALIVE int orv_repaint(double now_ms) {
  if (!VgaScreenBlinks(Page.cells, Page.cursor)) return 0;
  return PaintPage(now_ms) ? 1 : 0;
}

// The pixels, 720x400 of red, green, blue and alpha, and the columns painted last on each row:
// 25 first columns, then 25 last ones (a row with its first above its last was not painted).
EMSCRIPTEN_KEEPALIVE const unsigned char* orv_pixels() { return Page.pixels; }
EMSCRIPTEN_KEEPALIVE const int* orv_changes() { return Page.changes.first; }

// The screen as last presented, as text: its 25 rows of code page 437 turned into UTF-8, each
// ended by a line feed.
EMSCRIPTEN_KEEPALIVE const char* orv_screen_text() {
  PageScreenText(Page.cells, Page.text);
  return Page.text;
}

// The grid, the masks and the modifier bits the page reads the screen and gives keys with, as
// JSON: the page's script declares none of them itself.
EMSCRIPTEN_KEEPALIVE const char* orv_page_constants() { return PageConstantsJson(); }

// The first and last cell (from 0, row by row) whose character or attribute the last frame
// changed, -1 and -1 when none: a frame that changed only the spinner's cell, or none, leaves
// the page nothing to read.
EMSCRIPTEN_KEEPALIVE const int* orv_changed_cells() { return Page.changed; }

// The screen as last presented, for reading: 4000 bytes of cells, and the cursor.
EMSCRIPTEN_KEEPALIVE const unsigned char* orv_cells() { return Page.cells; }
EMSCRIPTEN_KEEPALIVE int orv_cursor_column() { return Page.cursor.column; }
EMSCRIPTEN_KEEPALIVE int orv_cursor_row() { return Page.cursor.row; }
EMSCRIPTEN_KEEPALIVE int orv_cursor_visible() {
  int first;
  int last;
  return VgaCursorLines(Page.cursor.start, Page.cursor.end, &first, &last) ? 1 : 0;
}

}  // extern "C"
