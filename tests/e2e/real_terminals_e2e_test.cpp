// The program in real terminals under a virtual X server (Xvfb, with openbox and none of its key
// bindings), typed into with real key events (xdotool) at a person's pace: xterm and mlterm in
// their own default set-up, whose Meta sets the eighth bit, and tmux inside a default xterm.
// Skipped where any of those programs is missing (tests/install_deps.sh installs them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/screen_checks.h"

namespace {

using namespace e2e;

constexpr int kPaceMs = 150;      // between two keys, as a person types
constexpr int kPollMs = 50;       // between two looks at a condition
constexpr int kStartMs = 20000;   // for the X server, a terminal and the program to come up
constexpr int kFinishMs = 20000;  // for the keys typed to take effect

// True where `name` is a program on the PATH.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0;;) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// Starts a program with the environment given on top of this one's, in `dir`; standard output
// and error to `log`; returns its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, const std::string& log, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  if (chdir(dir.c_str()) != 0) _exit(127);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keep_fd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Waits for a condition, looking every kPollMs, up to `deadline_ms`.
template <typename Condition>
bool WaitUntil(Condition condition, int deadline_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command to its end; returns its standard output.
std::string Output(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, const std::string& dir) {
  std::string log = dir + "/command-output";
  std::remove(log.c_str());
  pid_t pid = Spawn(argv, env, dir, log);
  int status = 0;
  waitpid(pid, &status, 0);
  return ReadAll(log);
}

// True where the program's terminal (its standard input's) is in raw mode: it has taken it.
bool TerminalTaken(const std::string& pid_file) {
  std::string pid = ReadAll(pid_file);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  if (pid.empty()) return false;
  char tty[256];
  ssize_t n = readlink(("/proc/" + pid + "/fd/0").c_str(), tty, sizeof tty - 1);
  if (n <= 0) return false;
  tty[n] = '\0';
  int fd = open(tty, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  termios t{};
  bool raw = tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) == 0;
  close(fd);
  return raw;
}

class RealTerminals : public WithTemporaryDirectory {
 protected:
  RealTerminals() : WithTemporaryDirectory("/tmp/orvapp-real-terminals-XXXXXX") {}

  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xterm", "mlterm", "tmux"}) {
      if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
    }
    ASSERT_NO_FATAL_FAILURE(WithTemporaryDirectory::SetUp());
    // The X server picks a free display and says which.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp"},
                  {}, dir_, dir_ + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    while (display.find('\n') == std::string::npos && poll(&p, 1, kStartMs) > 0) {
      char buffer[16];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      display.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    ASSERT_NE(display.find('\n'), std::string::npos) << ReadAll(dir_ + "/xvfb.log");
    display.pop_back();
    // HOME in the test's directory: no one's own settings of the terminals, the defaults.
    env_ = {{"DISPLAY", ":" + display},
            {"HOME", dir_},
            {"LANG", "C.UTF-8"},
            {"LC_ALL", "C.UTF-8"},
            {"TERM", "xterm"}};
    unsetenv("TMUX");
    unsetenv("STY");
    std::ofstream(dir_ + "/rc.xml")
        << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "<keyboard></keyboard>\n<mouse></mouse>\n</openbox_config>\n";
    window_manager_ =
        Spawn({"openbox", "--config-file", dir_ + "/rc.xml"}, env_, dir_, dir_ + "/openbox.log");
    std::ofstream(dir_ + "/run-orvapp.sh")
        << "echo $$ > " << dir_ << "/orvapp.pid\nexec " << ORVAPP_BINARY << "\n";
  }

  void TearDown() override {
    if (!tmux_socket_.empty()) Output({"tmux", "-S", tmux_socket_, "kill-server"}, env_, dir_);
    for (pid_t pid : {terminal_, window_manager_, xvfb_}) {
      if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    if (!dir_.empty()) WithTemporaryDirectory::TearDown();
  }

  // Types keys with X key events, one at a time at a person's pace, into the window that has
  // the focus.
  void Type(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(kPaceMs)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Output(argv, env_, dir_);
  }

  // Waits for a window of the terminal and gives it the focus.
  bool FocusTerminal(const std::string& window_class) {
    std::string window;
    bool found = WaitUntil(
        [&] {
          window = Output({"xdotool", "search", "--class", window_class}, env_, dir_);
          return !window.empty();
        },
        kStartMs);
    if (!found) return false;
    window = window.substr(0, window.find('\n'));
    Output({"xdotool", "windowactivate", "--sync", window}, env_, dir_);
    Output({"xdotool", "windowfocus", "--sync", window}, env_, dir_);
    return true;
  }

  // In the terminal started with `argv`: the PPE coder form, its first answer typed as "a",
  // Alt+1, Alt+Backspace, Alt+], Alt+Space, "b", the other fields left empty, the continue
  // prompt and QUIT. The saved file holds "a b": each Alt key came as Esc and the key, which is
  // no character in a field, Alt+Space a blank.
  void ExpectAltKeysTypeNoCharacter(const std::vector<std::string>& argv,
                                    const std::string& window_class) {
    terminal_ = Spawn(argv, env_, dir_, dir_ + "/terminal.log");
    ASSERT_TRUE(WaitUntil([&] { return TerminalTaken(dir_ + "/orvapp.pid"); }, kStartMs))
        << ReadAll(dir_ + "/terminal.log");
    ASSERT_TRUE(FocusTerminal(window_class));
    Type({"Return", "a", "alt+1", "alt+BackSpace", "alt+bracketright", "alt+space", "b", "Return"});
    Type(std::vector<std::string>(11, "Return"));
    std::string file = dir_ + "/ORV-PPE.APP";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }, kFinishMs));
    std::string saved = ReadAll(file);
    EXPECT_NE(saved.find("\r\n      Handle: a b\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("a b filled this to be a PPE CODER"), std::string::npos) << saved;
    Type({"Return", "Up", "Return"});
    int status = -1;
    EXPECT_TRUE(
        WaitUntil([&] { return waitpid(terminal_, &status, WNOHANG) == terminal_; }, kFinishMs))
        << "the terminal did not end after QUIT";
    terminal_ = -1;
  }

  pid_t xvfb_ = -1;
  pid_t window_manager_ = -1;
  pid_t terminal_ = -1;
  std::string tmux_socket_;  // the tmux server's, where one was started
  std::map<std::string, std::string> env_;
};

TEST_F(RealTerminals, AltKeysInXtermTypeNoCharacter) {
  ExpectAltKeysTypeNoCharacter({"xterm", "-geometry", "80x25", "-e", "sh", dir_ + "/run-orvapp.sh"},
                               "xterm");
}

TEST_F(RealTerminals, AltKeysInMltermTypeNoCharacter) {
  ExpectAltKeysTypeNoCharacter({"mlterm", "-g", "80x25", "-e", "sh", dir_ + "/run-orvapp.sh"},
                               "mlterm");
}

// tmux in a default xterm (80x24) gives the program a pane of 80x23: the menu shows in tmux's
// copy of the pane, without rows 23 and 25, and QUIT typed into the xterm ends it.
TEST_F(RealTerminals, TmuxInADefaultXtermShowsTheMenu) {
  std::string socket = dir_ + "/tmux.socket";
  tmux_socket_ = socket;
  terminal_ = Spawn({"xterm", "-e", "tmux", "-S", socket, "-f", "/dev/null", "new-session", "sh",
                     dir_ + "/run-orvapp.sh"},
                    env_, dir_, dir_ + "/terminal.log");
  std::string pane;
  auto capture = [&] {
    pane = Output({"tmux", "-S", socket, "capture-pane", "-p"}, env_, dir_);
    return pane.find("- PPE CODER -") != std::string::npos;
  };
  ASSERT_TRUE(WaitUntil(capture, kStartMs)) << pane << ReadAll(dir_ + "/terminal.log");
  std::string size = Output(
      {"tmux", "-S", socket, "display-message", "-p", "#{pane_width}x#{pane_height}"}, env_, dir_);
  EXPECT_EQ(size, "80x23\n");
  EXPECT_EQ(pane.find("orvapp needs"), std::string::npos) << pane;
  EXPECT_NE(pane.find("-   QUIT    -"), std::string::npos) << pane;
  ASSERT_TRUE(FocusTerminal("xterm"));
  Type({"Down", "Down", "Down", "Return"});
  std::string pid = ReadAll(dir_ + "/orvapp.pid");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + pid); }, kFinishMs))
      << "QUIT did not end the program";
}

}  // namespace
