// The scale benchmark: N telnet callers at once on the loopback, each its own orvapp started by
// systemd-socket-activate --inetd, all at the credits' continue prompt, for each N given; how
// late the spinner's frames come to the callers and the memory a caller takes, up to the N where
// the frames come late. It wants the machine to itself for a minute or so, and is no part of
// `make test` or `make bench`: run it with `make bench-scale`.
//
// Usage: orvapp_scale_bench ORVAPP N...
// Every process it starts ends before it does: the callers' programs end with their lines, and
// whatever is left (the benchmark is their subreaper) is killed.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long long kFrameUs = 50 * 1000;  // the spinner's beat
// A frame is late by the time it comes after its beat, 50 ms after the frame before it came; this
// much makes it late.
constexpr long long kLateUs = 100 * 1000;
constexpr int kReaders = 4;              // threads that read the callers' lines
constexpr int kMostCallers = 19000;      // below the descriptors one process may have here
constexpr int kWarmUpMs = 2000;          // every caller turning before the window opens
constexpr int kWindowMs = 10000;         // the window the frames are timed in
constexpr int kConnectMsPerCaller = 10;  // the time allowed to start the callers, each
constexpr int kSpinnerWaitMs = 30000;    // then for every one to reach the spinner
constexpr int kEndWaitMs = 20000;        // for the callers' programs to end with their lines
// Down, Down and Enter (CR NUL on a telnet line): the credits, which end in the prompt.
constexpr char kToTheSpinner[] = "\x1b[B\x1b[B\r";
constexpr size_t kToTheSpinnerBytes = sizeof kToTheSpinner;  // with its NUL
// A share of frames late that ends the climb: the N before it is where the machine holds.
constexpr double kBrokenLateShare = 0.001;

long long NowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// One caller's line, as its reader sees it.
struct Caller {
  int fd = -1;
  bool at_spinner = false;  // a spinner frame, alone in a read, has come
  long long last_frame_us = 0;
};

// What the frames of the window were like, per reader, added up at the end.
struct Tally {
  long long frames = 0;
  long long late = 0;  // frames that came kLateUs or more after their beat
  long long latest_us = 0;
};

std::vector<Caller> Callers;
std::atomic<bool> Reading{false};
std::atomic<bool> Timing{false};
Tally Tallies[kReaders];

// The spinner's frame on a code page 437 line: a backspace and the glyph, two bytes.
bool IsSpinnerFrame(const char* bytes, ssize_t n) { return n == 2 && bytes[0] == '\b'; }

// Takes what a caller's line has, in one read (what is left makes the line ready again); counts
// the spinner's frames (one backspace each) once the caller is at the spinner, and while the
// window is open, how late each one came: after the one before it by more than a beat.
void ReadCaller(Caller* c, Tally* tally) {
  char buffer[4096];
  ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
  if (n <= 0) return;
  long long now = NowUs();
  if (!c->at_spinner) {
    if (!IsSpinnerFrame(buffer, n)) return;
    c->at_spinner = true;
  }
  int frames = static_cast<int>(std::count(buffer, buffer + n, '\b'));
  if (Timing.load(std::memory_order_relaxed) && c->last_frame_us > 0 && frames > 0) {
    long long late = now - c->last_frame_us - kFrameUs;
    tally->frames += frames;
    if (late >= kLateUs) ++tally->late;
    tally->latest_us = std::max(tally->latest_us, late);
  }
  if (frames > 0) c->last_frame_us = now;
}

// A reader: the callers i with i % kReaders == k, until Reading ends.
void RunReader(int k) {
  int epoll = epoll_create1(EPOLL_CLOEXEC);
  for (size_t i = k; i < Callers.size(); i += kReaders) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = i;
    epoll_ctl(epoll, EPOLL_CTL_ADD, Callers[i].fd, &e);
  }
  epoll_event events[256];
  while (Reading.load()) {
    int n = epoll_wait(epoll, events, 256, 10);
    for (int j = 0; j < n; ++j) ReadCaller(&Callers[events[j].data.u64], &Tallies[k]);
  }
  close(epoll);
}

// A port on the loopback that nothing listens on just now.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

// systemd-socket-activate on the port, one orvapp --telnet for each connection, its standard
// error (which its children share) thrown away. Returns its pid, or -1.
pid_t StartService(const std::string& orvapp, int port, const std::string& directory) {
  std::string listen = "127.0.0.1:" + std::to_string(port);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execlp("systemd-socket-activate", "systemd-socket-activate", "-a", "--inetd", "-l",
           listen.c_str(), orvapp.c_str(), "--telnet", "--idle-minutes", "0",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A connection to the port, made within the deadline (the service listens a moment after it
// starts); -1 where none could be.
int Connect(int port, long long deadline_us) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  for (;;) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    if (NowUs() > deadline_us) return -1;
    poll(nullptr, 0, 10);
  }
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// A field of a /proc file of "Name: value kB" lines, in KiB; 0 where it is not there.
long long KibField(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string field;
  long long value = 0;
  while (in >> field) {
    if (field == name) {
      in >> value;
      return value;
    }
  }
  return 0;
}

// The processor time the processes have taken so far, in nanoseconds.
long long CpuNsOf(const std::vector<pid_t>& pids) {
  long long sum = 0;
  for (pid_t pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    if (in >> ns) sum += ns;
  }
  return sum;
}

// The benchmark's own processor time so far (its readers'), in nanoseconds.
long long OwnCpuNs() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  auto ns = [](const timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; };
  return ns(r.ru_utime) + ns(r.ru_stime);
}

struct Memory {
  int processes = 0;
  long long rss_kib = 0;
  long long pss_kib = 0;
  long long private_kib = 0;
};

Memory MemoryOf(const std::vector<pid_t>& pids) {
  Memory m;
  for (pid_t pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string field;
    long long value = 0, rss = 0, pss = 0, owned = 0;
    while (in >> field) {
      if (field == "Rss:" && in >> value) rss = value;
      if (field == "Pss:" && in >> value) pss = value;
      if ((field == "Private_Clean:" || field == "Private_Dirty:") && in >> value) owned += value;
    }
    if (rss == 0) continue;
    ++m.processes;
    m.rss_kib += rss;
    m.pss_kib += pss;
    m.private_kib += owned;
  }
  return m;
}

// The machine's processor time so far, busy and all, in clock ticks.
void CpuTicks(long long* busy, long long* all) {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  long long value = 0;
  *busy = *all = 0;
  for (int i = 0; in >> value && i < 8; ++i) {
    *all += value;
    if (i != 3 && i != 4) *busy += value;  // idle and iowait
  }
}

// Ends every process left under the benchmark: the service, then the callers' programs, which
// end with their lines closed, or are killed at the deadline.
void EndEverything(pid_t service) {
  for (Caller& c : Callers) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  }
  if (service > 0) kill(service, SIGTERM);
  long long deadline = NowUs() + kEndWaitMs * 1000LL;
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> left = ChildrenOf(getpid());
    if (left.empty()) return;
    if (NowUs() > deadline) {
      for (pid_t pid : left) kill(pid, SIGKILL);
    }
    poll(nullptr, 0, 250);
  }
}

struct Step {
  int callers = 0;
  int connected = 0;
  int at_spinner = 0;
  double start_s = 0;
  Tally tally;
  Memory memory;
  long long available_drop_kib = 0;
  double busy_share = 0;
  double caller_cpu_ms_per_s = 0;  // a caller's process, on average
  double readers_cpu_share = 0;    // the benchmark's readers, in processors
};

Step Run(const std::string& orvapp, int n, const std::string& directory) {
  Step step;
  step.callers = n;
  long long available_before = KibField("/proc/meminfo", "MemAvailable:");
  int port = FreePort();
  pid_t service = port > 0 ? StartService(orvapp, port, directory) : -1;
  if (service < 0) return step;
  Callers.assign(static_cast<size_t>(n), Caller{});
  long long start = NowUs();
  long long deadline = start + static_cast<long long>(n) * kConnectMsPerCaller * 1000 + 5000000;
  for (Caller& c : Callers) {
    c.fd = Connect(port, deadline);
    if (c.fd < 0) break;
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    send(c.fd, kToTheSpinner, kToTheSpinnerBytes, MSG_NOSIGNAL);
    fcntl(c.fd, F_SETFL, O_NONBLOCK);
    ++step.connected;
  }
  for (Tally& t : Tallies) t = Tally{};
  Reading = true;
  std::vector<std::thread> readers;
  for (int k = 0; k < kReaders; ++k) readers.emplace_back(RunReader, k);
  long long spinner_deadline = NowUs() + kSpinnerWaitMs * 1000LL;
  if (step.connected == n) {
    for (;;) {
      step.at_spinner = static_cast<int>(std::count_if(
          Callers.begin(), Callers.end(), [](const Caller& c) { return c.at_spinner; }));
      if (step.at_spinner == n || NowUs() > spinner_deadline) break;
      poll(nullptr, 0, 100);
    }
  }
  step.start_s = static_cast<double>(NowUs() - start) / 1e6;
  if (step.at_spinner == n) {
    poll(nullptr, 0, kWarmUpMs);
    std::vector<pid_t> programs = ChildrenOf(service);
    long long busy_before, all_before, busy_after, all_after;
    long long programs_before = CpuNsOf(programs), own_before = OwnCpuNs();
    CpuTicks(&busy_before, &all_before);
    long long window_start = NowUs();
    Timing = true;
    poll(nullptr, 0, kWindowMs);
    Timing = false;
    long long window_us = NowUs() - window_start;
    CpuTicks(&busy_after, &all_after);
    long long own_after = OwnCpuNs(), programs_after = CpuNsOf(programs);
    if (all_after > all_before) {
      step.busy_share = static_cast<double>(busy_after - busy_before) /
                        static_cast<double>(all_after - all_before);
    }
    double window_s = static_cast<double>(window_us) / 1e6;
    step.caller_cpu_ms_per_s = static_cast<double>(programs_after - programs_before) / 1e6 /
                               window_s / static_cast<double>(std::max<size_t>(programs.size(), 1));
    step.readers_cpu_share = static_cast<double>(own_after - own_before) / 1e9 / window_s;
    step.memory = MemoryOf(programs);
    step.available_drop_kib = available_before - KibField("/proc/meminfo", "MemAvailable:");
  }
  Reading = false;
  for (std::thread& t : readers) t.join();
  for (const Tally& t : Tallies) {
    step.tally.frames += t.frames;
    step.tally.late += t.late;
    step.tally.latest_us = std::max(step.tally.latest_us, t.latest_us);
  }
  // A caller whose frame is overdue at the end has one late frame more.
  long long end = NowUs();
  for (const Caller& c : Callers) {
    if (c.last_frame_us > 0 && end - c.last_frame_us - kFrameUs >= kLateUs) ++step.tally.late;
  }
  EndEverything(service);
  return step;
}

void Print(const Step& s) {
  std::printf("%d callers: %d connected, %d at the spinner after %.1f s", s.callers, s.connected,
              s.at_spinner, s.start_s);
  if (s.at_spinner < s.callers) {
    std::printf(": not all at the spinner\n");
    std::fflush(stdout);
    return;
  }
  double late_share = s.tally.frames > 0 ? static_cast<double>(s.tally.late) / s.tally.frames : 1;
  std::printf(
      "\n  frames in %d s: %lld (%.1f a caller a second); the latest %.1f ms late (after "
      "50 ms from the one before); late by more than 100 ms: %lld (%.3f%%)\n",
      kWindowMs / 1000, s.tally.frames,
      static_cast<double>(s.tally.frames) / s.callers / (kWindowMs / 1000.0),
      static_cast<double>(s.tally.latest_us) / 1000.0, s.tally.late, 100.0 * late_share);
  std::printf(
      "  CPU: a caller's process %.3f ms a second; the benchmark's readers %.2f "
      "processors; the machine, all its work, busy %.0f%% of the time\n",
      s.caller_cpu_ms_per_s, s.readers_cpu_share, 100.0 * s.busy_share);
  int p = std::max(s.memory.processes, 1);
  std::printf(
      "  memory a caller: %lld KiB resident, %lld KiB proportional, %lld KiB private "
      "(%d processes); the machine's available memory %lld KiB less a caller\n",
      s.memory.rss_kib / p, s.memory.pss_kib / p, s.memory.private_kib / p, s.memory.processes,
      s.available_drop_kib / std::max(s.callers, 1));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ORVAPP N...\n", argv[0]);
    return 2;
  }
  std::string orvapp = argv[1];
  if (orvapp.find('/') != std::string::npos && orvapp[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) orvapp = std::string(cwd) + "/" + orvapp;
  }
  // Orphans come here, so that none is left behind.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  signal(SIGPIPE, SIG_IGN);
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  char directory[] = "/tmp/orvapp-scale-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;
  int held = 0;
  bool broke = false;
  for (int i = 2; i < argc && !broke; ++i) {
    int n = std::atoi(argv[i]);
    if (n <= 0 || n > kMostCallers || n + 100 > static_cast<int>(files.rlim_cur)) {
      std::printf("%s callers: more than this benchmark starts (at most %d)\n", argv[i],
                  kMostCallers);
      break;
    }
    Step s = Run(orvapp, n, directory);
    Print(s);
    double late_share = s.tally.frames > 0 ? static_cast<double>(s.tally.late) / s.tally.frames : 1;
    broke = s.at_spinner < n || late_share > kBrokenLateShare || s.tally.latest_us >= kLateUs;
    if (!broke) held = n;
  }
  rmdir(directory);
  std::printf("held with no frame 100 ms late: %d callers%s\n", held,
              broke ? "" : " (the most tried)");
  return 0;
}
