// The end-to-end harness: a pseudo-terminal for the program, libvterm for its screen, and waits
// with deadlines that read the program's output while they wait.
#include "tests/e2e/terminal_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "console/cp437.h"

namespace e2e {

namespace {

// How long one wait on the pseudo-terminal lasts before the program's end is looked at again:
// its end does not wake a poll on the master while the harness holds the slave open.
constexpr int kSliceMs = 10;

// The VGA text palette, for a program that sends 24-bit colours.
constexpr unsigned VgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The argument and environment vectors for execve, made before fork so that the child only
// calls what is safe between fork and exec.
struct ExecVectors {
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecVectors(const RunOptions& options) {
    strings.push_back(options.program);
    for (const std::string& a : options.arguments) strings.push_back(a);
    size_t argc = strings.size();
    for (const auto& [name, value] : options.environment) strings.push_back(name + "=" + value);
    for (size_t i = 0; i < strings.size(); ++i) {
      (i < argc ? argv : envp).push_back(strings[i].data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// In the child: signals as a freshly started program has them, the working directory, exec.
[[noreturn]] void ExecProgram(const RunOptions& options, const ExecVectors& vectors) {
  for (int sig = 1; sig < 32; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!options.directory.empty() && chdir(options.directory.c_str()) < 0) _exit(126);
  execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
  _exit(127);
}

// A temporary file for one of the program's output streams, not inherited past exec.
FILE* CaptureFile() {
  FILE* f = std::tmpfile();
  if (f != nullptr) fcntl(fileno(f), F_SETFD, FD_CLOEXEC);
  return f;
}

std::string ReadWhole(FILE* f) {
  std::string text;
  if (f == nullptr) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fileno(f), buffer, sizeof buffer, offset);
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

// Notes the program's end if it has come; true once it has.
bool Reap(TerminalRun* run) {
  if (run->exited || run->pid < 0) return run->exited;
  if (waitpid(run->pid, &run->wait_status, WNOHANG) == run->pid) run->exited = true;
  return run->exited;
}

int DosColor(const VTermScreen* screen, VTermColor color, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    return color.indexed.idx < 16 ? DosColorOfAnsi(color.indexed.idx) : -1;
  }
  vterm_screen_convert_color_to_rgb(screen, &color);
  unsigned rgb =
      (unsigned{color.rgb.red} << 16) | (unsigned{color.rgb.green} << 8) | unsigned{color.rgb.blue};
  for (int c = 0; c < 16; ++c) {
    if (VgaPalette[c] == rgb) return c;
  }
  return -1;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<TerminalRun*>(user)->cursor_visible = value->boolean;
  return 1;
}

// What libvterm answers to the program's queries goes back to it, as from a real terminal. A
// plain write: this runs inside libvterm, which must not be fed from here. Replies are a few
// bytes, and the terminal's input queue has room for them.
void OnTerminalReply(const char* bytes, size_t length, void* user) {
  if (!static_cast<TerminalRun*>(user)->answer_queries) return;
  int master = static_cast<TerminalRun*>(user)->master;
  while (length > 0 && master >= 0) {
    ssize_t n = write(master, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

const VTermScreenCallbacks ScreenCallbacks = {
    nullptr,     // damage
    nullptr,     // moverect
    nullptr,     // movecursor
    OnTermProp,  // settermprop
    nullptr,     // bell
    nullptr,     // resize
    nullptr,     // sb_pushline
    nullptr,     // sb_popline
};

void StartScreen(TerminalRun* run, int columns, int rows) {
  run->vt = vterm_new(rows, columns);
  vterm_set_utf8(run->vt, 1);
  vterm_output_set_callback(run->vt, OnTerminalReply, run);
  run->screen = vterm_obtain_screen(run->vt);
  vterm_screen_set_callbacks(run->screen, &ScreenCallbacks, run);
  vterm_screen_reset(run->screen, 1);
}

}  // namespace

std::map<std::string, std::string> RunOptions::DefaultEnvironment() {
  std::map<std::string, std::string> environment = {
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

TerminalRun::~TerminalRun() {
  if (pid > 0 && !exited) {
    kill(-pid, SIGKILL);  // its process group, which is its own: the session it leads
    kill(pid, SIGKILL);
    waitpid(pid, &wait_status, 0);
  }
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
  if (standard_output != nullptr) std::fclose(standard_output);
  if (standard_error != nullptr) std::fclose(standard_error);
  if (vt != nullptr) vterm_free(vt);
}

bool StartProgram(TerminalRun* run, const RunOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&run->master, &run->slave, nullptr, nullptr, &size) < 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return false;
  }
  fcntl(run->master, F_SETFD, FD_CLOEXEC);
  fcntl(run->slave, F_SETFD, FD_CLOEXEC);
  tcgetattr(run->slave, &run->modes_before);
  run->standard_output = CaptureFile();
  run->standard_error = CaptureFile();
  if (run->standard_output == nullptr || run->standard_error == nullptr) {
    ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    return false;
  }
  run->answer_queries = options.answer_queries;
  StartScreen(run, options.columns, options.rows);
  ExecVectors vectors(options);

  run->pid = fork();
  if (run->pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (run->pid == 0) {
    // A new session whose controlling terminal is the slave, on stdin; stdout and stderr to
    // their files.
    if (login_tty(run->slave) < 0) _exit(125);
    dup2(fileno(run->standard_output), STDOUT_FILENO);
    dup2(fileno(run->standard_error), STDERR_FILENO);
    ExecProgram(options, vectors);
  }
  fcntl(run->master, F_SETFL, fcntl(run->master, F_GETFL) | O_NONBLOCK);
  return true;
}

namespace {

// The bytes of a UTF-8 character from its lead byte.
size_t Utf8Length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// Gives libvterm what it has not had of the text (from *fed on), but for a UTF-8 character that
// a read has cut: this libvterm would take its two halves for two bad characters, a terminal
// does not. A character that the program's output itself cut short (a write that a stop cut
// into, its rest discarded) is shown as U+FFFD, as xterm and VTE do; this libvterm would go on
// with it across the control bytes after it and spoil the next character.
void FeedScreen(TerminalRun* run, const std::string& text, size_t* fed) {
  size_t end = text.size();
  for (size_t back = 1; back <= 3 && back <= end - *fed; ++back) {
    unsigned char b = text[end - back];
    if (b < 0x80) break;
    if (b < 0xC0) continue;  // a continuation byte: its lead is further back
    if (Utf8Length(b) > back) end -= back;
    break;
  }
  std::string whole;
  for (size_t i = *fed; i < end;) {
    unsigned char b = text[i];
    size_t length = b >= 0xC0 ? Utf8Length(b) : 1;
    size_t have = 1;
    while (have < length && i + have < end &&
           (static_cast<unsigned char>(text[i + have]) & 0xC0) == 0x80) {
      ++have;
    }
    if (have < length) {
      whole += "\xef\xbf\xbd";  // U+FFFD
    } else {
      whole.append(text, i, length);
    }
    i += have;
  }
  vterm_input_write(run->vt, whole.data(), whole.size());
  *fed = end;
}

}  // namespace

bool StartOnSocket(TerminalRun* run, const RunOptions& options, int line_fd) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    return false;
  }
  return StartOnLine(run, options, ends, line_fd);
}

bool StartOnLine(TerminalRun* run, const RunOptions& options, const int ends[2], int line_fd) {
  run->master = ends[0];
  run->answer_queries = false;  // a caller's terminal answers nothing unless the test says so
  run->standard_output = CaptureFile();
  run->standard_error = CaptureFile();
  if (run->standard_output == nullptr || run->standard_error == nullptr) {
    ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    close(ends[1]);
    return false;
  }
  StartScreen(run, options.columns, options.rows);
  // An ANSI-BBS terminal shows bold as the bright colour.
  vterm_state_set_bold_highbright(vterm_obtain_state(run->vt), 1);
  ExecVectors vectors(options);
  run->pid = fork();
  if (run->pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(ends[1]);
    return false;
  }
  if (run->pid == 0) {
    setsid();  // no controlling terminal: the line is all the program has
    // The line's descriptor last: it may be the number a capture file or /dev/null got.
    dup2(fileno(run->standard_error), STDERR_FILENO);
    if (line_fd < 0) {
      dup2(ends[1], STDIN_FILENO);
      dup2(ends[1], STDOUT_FILENO);
    } else {
      int null = open("/dev/null", O_RDONLY);
      if (null < 0) _exit(125);
      dup2(null, STDIN_FILENO);
      dup2(fileno(run->standard_output), STDOUT_FILENO);
      if (ends[1] == line_fd) {
        fcntl(line_fd, F_SETFD, 0);  // already there: only close-on-exec to be cleared
      } else {
        dup2(ends[1], line_fd);  // dup2 leaves close-on-exec off
      }
    }
    if (options.error_on_line) dup2(ends[1], STDERR_FILENO);
    ExecProgram(options, vectors);
  }
  close(ends[1]);
  fcntl(run->master, F_SETFL, fcntl(run->master, F_GETFL) | O_NONBLOCK);
  return true;
}

void PumpOutput(TerminalRun* run) {
  if (run->master < 0) return;
  if (run->on_pump) run->on_pump();
  char buffer[8192];
  // A bounded number of reads, so that a program that never stops writing cannot hold the
  // harness here past its deadlines.
  for (int reads = 0; reads < 128; ++reads) {
    ssize_t n = read(run->master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: all read for now
    run->output.append(buffer, static_cast<size_t>(n));
    if (run->translate) {
      run->translated += run->translate(std::string_view(buffer, static_cast<size_t>(n)));
      FeedScreen(run, run->translated, &run->translated_fed);
    } else {
      FeedScreen(run, run->output, &run->fed);
    }
  }
}

void SendKeys(TerminalRun* run, std::string_view bytes) {
  long long deadline = NowMs() + kDeadlineMs;
  while (!bytes.empty() && run->master >= 0) {
    ssize_t n = write(run->master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      ADD_FAILURE() << "writing keys: " << std::strerror(errno);
      return;
    } else if (NowMs() > deadline) {
      ADD_FAILURE() << "the program reads no keys; " << bytes.size() << " bytes not sent";
      return;
    } else {
      // The program is not reading: keep its output moving, or it may be stuck writing.
      PumpOutput(run);
      pollfd p{run->master, POLLOUT, 0};
      poll(&p, 1, kSliceMs);
    }
  }
}

bool WaitFor(TerminalRun* run, const std::function<bool()>& condition, int deadline_ms) {
  long long deadline = NowMs() + deadline_ms;
  for (;;) {
    bool ended = Reap(run);  // looked at before the read, so that the read gets all it wrote
    PumpOutput(run);
    if (condition()) return true;
    long long left = deadline - NowMs();
    if (ended || left <= 0) return false;
    pollfd p{run->master, POLLIN, 0};
    poll(&p, run->master >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left, kSliceMs)));
  }
}

bool WaitForText(TerminalRun* run, int column, int row, std::string_view text, int deadline_ms) {
  int length = 0;
  for (int i = 0; i < static_cast<int>(text.size()); ++length) DecodeUtf8(text.data(), &i);
  return WaitFor(
      run, [&] { return TextAt(*run, column, row, length) == text; }, deadline_ms);
}

bool WaitForExit(TerminalRun* run, int deadline_ms) {
  return WaitFor(
      run, [&] { return run->exited; }, deadline_ms);
}

bool WaitForExitUnread(TerminalRun* run, int deadline_ms) {
  long long deadline = NowMs() + deadline_ms;
  while (!Reap(run)) {
    if (NowMs() >= deadline) return false;
    poll(nullptr, 0, kSliceMs);
  }
  return true;
}

int ExitStatus(const TerminalRun& run) {
  return run.exited && WIFEXITED(run.wait_status) ? WEXITSTATUS(run.wait_status) : -1;
}

int ExitSignal(const TerminalRun& run) {
  return run.exited && WIFSIGNALED(run.wait_status) ? WTERMSIG(run.wait_status) : 0;
}

ShownCell CellAt(const TerminalRun& run, int column, int row) {
  VTermScreenCell cell{};
  ShownCell shown;
  if (!vterm_screen_get_cell(run.screen, VTermPos{row - 1, column - 1}, &cell)) return shown;
  if (cell.chars[0] == 0) {
    shown.text = " ";                                       // never written since the last erase
  } else if (cell.chars[0] != static_cast<uint32_t>(-1)) {  // -1: the right half of a wide one
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      char bytes[4];
      shown.text.append(bytes, static_cast<size_t>(EncodeUtf8(cell.chars[i], bytes)));
    }
  }
  shown.fg = DosColor(run.screen, cell.fg, true);
  shown.bg = DosColor(run.screen, cell.bg, false);
  shown.bold = cell.attrs.bold;
  shown.blink = cell.attrs.blink;
  shown.reverse = cell.attrs.reverse;
  return shown;
}

std::string TextAt(const TerminalRun& run, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += CellAt(run, c, row).text;
  return text;
}

std::string RowText(const TerminalRun& run, int row) {
  int rows, columns;
  vterm_get_size(run.vt, &rows, &columns);
  return TextAt(run, 1, row, columns);
}

ShownCursor CursorOf(const TerminalRun& run) {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(run.vt), &pos);
  return ShownCursor{pos.col + 1, pos.row + 1, run.cursor_visible};
}

bool AutowrapOn(const TerminalRun& run) {
  size_t off = run.output.rfind("\x1b[?7l");  // DECAWM off
  size_t on = run.output.rfind("\x1b[?7h");   // DECAWM on
  if (off == std::string::npos) return true;
  return on != std::string::npos && on > off;
}

termios TerminalModes(const TerminalRun& run) {
  termios modes{};
  tcgetattr(run.slave, &modes);
  return modes;
}

int UnreadKeyBytes(const TerminalRun& run) {
  int count = 0;
  if (ioctl(run.slave, FIONREAD, &count) < 0) return -1;
  return count;
}

void ShowAsOtherOutput(TerminalRun* run, std::string_view bytes) {
  vterm_input_write(run->vt, bytes.data(), bytes.size());
}

void ResizeTerminal(TerminalRun* run, int columns, int rows) {
  PumpOutput(run);  // what was drawn for the old size lands on the old size
  vterm_set_size(run->vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(run->master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void SendSignal(TerminalRun* run, int signal_number) {
  if (run->pid > 0 && !run->exited) kill(run->pid, signal_number);
}

void HangUpTerminal(TerminalRun* run) {
  PumpOutput(run);
  if (run->master >= 0) close(run->master);
  run->master = -1;
}

char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

FullPipe::FullPipe(std::string fifo) : path(std::move(fifo)) {
  if (mkfifo(path.c_str(), 0600) != 0) return;
  reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (filler < 0) return;
  while (write(filler, "#", 1) == 1) {
  }
}

FullPipe::~FullPipe() {
  if (filler >= 0) close(filler);
  if (reader >= 0) close(reader);
  unlink(path.c_str());
}

std::string StandardOutput(const TerminalRun& run) { return ReadWhole(run.standard_output); }
std::string StandardError(const TerminalRun& run) { return ReadWhole(run.standard_error); }

DetachedResult RunWithoutTerminal(const RunOptions& options, int deadline_ms) {
  DetachedResult result;
  FILE* out = CaptureFile();
  FILE* err = CaptureFile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return result;
  }
  ExecVectors vectors(options);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    int null = open("/dev/null", O_RDONLY);
    if (null < 0) _exit(125);
    dup2(null, STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    ExecProgram(options, vectors);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  } else {
    long long deadline = NowMs() + deadline_ms;
    while (!(result.exited = waitpid(pid, &result.wait_status, WNOHANG) == pid)) {
      if (NowMs() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      poll(nullptr, 0, kSliceMs);
    }
  }
  result.standard_output = ReadWhole(out);
  result.standard_error = ReadWhole(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

int ExitStatus(const DetachedResult& result) {
  return result.exited && WIFEXITED(result.wait_status) ? WEXITSTATUS(result.wait_status) : -1;
}

int ExitSignal(const DetachedResult& result) {
  return result.exited && WIFSIGNALED(result.wait_status) ? WTERMSIG(result.wait_status) : 0;
}

int DosColorOfAnsi(int ansi) {
  // The same swap both ways: red and blue, yellow (brown) and cyan.
  constexpr int DosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi < 8 ? DosOfAnsi[ansi] : 8 + DosOfAnsi[ansi - 8];
}

}  // namespace e2e
