// A fuzz target for the whole program on the scripted console: the input is what a user types,
// from the menu through both forms, their saves and the continue prompts, into a temporary
// directory. It checks the cursor at every frame and key read, and every application file as
// soon as it is saved and again at the end of the run.
//
// Two input bytes that no terminal sends on their own are taken as timing: 0xFF is a pause of
// 100 ms (long enough for a lone Esc), 0xFE ends one read of the terminal and begins the next.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "application/application.h"
#include "console/console_state.h"
#include "console/scripted/scripted.h"
#include "menu/menu.h"
#include "tests/fixtures.h"

namespace {

constexpr unsigned char kPauseByte = 0xFF;
constexpr unsigned char kSplitByte = 0xFE;
constexpr int kPauseMs = 100;

// What the file of each kind must hold, numbered by ApplicationKind.
struct KindLayout {
  const char* file_name;
  const char* kind_name;
  int answers;
  const char* const* labels;  // numbered from 1
};

const KindLayout KindLayouts[3] = {
    {},
    {"ORV-PPE.APP", "PPE CODER", 12, fixtures::PpeLabels},
    {"ORV-BRD.APP", "BOARD", 13, fixtures::BoardLabels},
};

// The header lines 1, 3, 4 and 5, the same in every file: the scripted clock stands at 9:05 on
// the 7th of March 1995.
const std::string kTopBorder = "\xDA" + std::string(73, '\xC4');
const std::string kDateLine = "\xB3" + std::string(11, ' ') + "on 3-7-1995 at 9:5.....";
const std::string kBottomBorder = "\xC0" + std::string(5, '\xC4') + "[ORVANTE Application]" +
                                  std::string(24, '\xC4') + "[\xFAto\xFA]" + std::string(8, '\xC4');
const std::string kBlankLine;
const std::string kFilledLinePrefix = "\xB3" + std::string(10, ' ');
const std::string kFilledThisToBeA = " filled this to be a ";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "program: %s\n", what.c_str());
  std::abort();
}

std::string ReadWholeFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) Fail(std::string("cannot read ") + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits a file into its lines, each of which must end in CR LF.
std::vector<std::string> SplitLines(const std::string& file, const char* name) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t lf = file.find('\n', start);
    if (lf == std::string::npos) Fail(std::string(name) + ": the last line has no line end");
    if (lf == start || file[lf - 1] != '\r') {
      Fail(std::string(name) + ": a line ends in LF without CR, line " +
           std::to_string(lines.size() + 1));
    }
    std::string line = file.substr(start, lf - 1 - start);
    if (line.find('\r') != std::string::npos) {
      Fail(std::string(name) + ": a CR inside line " + std::to_string(lines.size() + 1));
    }
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Checks a file's layout; returns its answers, numbered from 1.
std::vector<std::string> CheckLayout(const KindLayout& kind) {
  const char* name = kind.file_name;
  std::string file = ReadWholeFile(name);
  if (file.empty() || static_cast<unsigned char>(file[0]) != 218) {
    Fail(std::string(name) + ": does not begin with the top border");
  }
  std::vector<std::string> lines = SplitLines(file, name);
  if (static_cast<int>(lines.size()) != 5 + kind.answers) {
    Fail(std::string(name) + ": " + std::to_string(lines.size()) + " lines, not " +
         std::to_string(5 + kind.answers));
  }
  if (lines[0] != kTopBorder) Fail(std::string(name) + ": line 1 is not the top border");
  std::string tail = kFilledThisToBeA + kind.kind_name;
  if (!StartsWith(lines[1], kFilledLinePrefix) || lines[1].size() < 11 + tail.size() ||
      lines[1].compare(lines[1].size() - tail.size(), tail.size(), tail) != 0) {
    Fail(std::string(name) + ": line 2 is not the filled-this line");
  }
  if (lines[2] != kDateLine) Fail(std::string(name) + ": line 3 is not the date line");
  if (lines[3] != kBottomBorder) Fail(std::string(name) + ": line 4 is not the bottom border");
  if (lines[4] != kBlankLine) Fail(std::string(name) + ": line 5 is not empty");
  std::vector<std::string> answers(1);
  for (int i = 1; i <= kind.answers; ++i) {
    const std::string& line = lines[4 + i];
    if (!StartsWith(line, kind.labels[i])) {
      Fail(std::string(name) + ": line " + std::to_string(5 + i) + " lacks its label");
    }
    answers.push_back(line.substr(std::string(kind.labels[i]).size()));
    if (answers.back().size() > static_cast<size_t>(kTextCapacity)) {
      Fail(std::string(name) + ": an answer longer than a Text");
    }
  }
  std::string handle = lines[1].substr(11, lines[1].size() - 11 - tail.size());
  if (handle != answers[1]) Fail(std::string(name) + ": the header's handle is not answer 1");
  return answers;
}

// What the harness last saw of each file, to notice a save.
struct FileSeen {
  bool exists;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;
};
FileSeen Seen[3];

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Checks a file saved since the last look: its layout, that it holds the answers of the form
// just filled, and that the saved message stands on row 24.
void CheckSave(ApplicationKind k) {
  const KindLayout& kind = KindLayouts[k];
  std::vector<std::string> answers = CheckLayout(kind);
  if (KindName != kind.kind_name) Fail(std::string(kind.file_name) + " saved for another kind");
  for (int i = 1; i <= kind.answers; ++i) {
    if (answers[i] != Answers[i]) {
      Fail(std::string(kind.file_name) + ": answer " + std::to_string(i) + " is not the one typed");
    }
  }
  std::string message = std::string("Your Application has been saved as ") + kind.file_name + "...";
  if (RowText(24).compare(0, message.size(), message) != 0) {
    Fail(std::string(kind.file_name) + " saved without the saved message on row 24");
  }
}

// Looks for saves since the last look.
void LookForSaves() {
  for (ApplicationKind k = kPpeCoder; k <= kBoard; ++k) {
    struct stat st;
    FileSeen now{};
    if (stat(KindLayouts[k].file_name, &st) == 0) {
      now = FileSeen{true, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    FileSeen& was = Seen[k];
    bool changed = now.exists != was.exists || now.inode != was.inode || now.size != was.size ||
                   !SameTime(now.modified, was.modified) || !SameTime(now.changed, was.changed);
    was = now;
    if (changed && !now.exists) Fail(std::string(KindLayouts[k].file_name) + " disappeared");
    if (changed) CheckSave(k);
  }
}

void CheckCursor() {
  if (CursorColumn() < 1 || CursorColumn() > kScreenColumns || CursorRow() < 1 ||
      CursorRow() > kScreenRows) {
    Fail("the cursor is off the screen at column " + std::to_string(CursorColumn()) + ", row " +
         std::to_string(CursorRow()));
  }
}

// The scripted console's edges, wrapped so that every frame, pause and read checks the program.
ConsoleEdges ScriptedEdges;

void PresentChecked(void*) {
  CheckCursor();
  LookForSaves();
  ScriptedEdges.present(ScriptedEdges.user);
}

void PauseChecked(int ms, void*) {
  CheckCursor();
  ScriptedEdges.pause(ms, ScriptedEdges.user);
}

int ReadChecked(unsigned char* buffer, int capacity, int timeout_ms, void*) {
  CheckCursor();
  return ScriptedEdges.read_input(buffer, capacity, timeout_ms, ScriptedEdges.user);
}

// Scripts the input as keys, with its pause and split bytes taken as timing.
void ScriptInput(const uint8_t* data, size_t size) {
  std::string chunk;
  int delay = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == kPauseByte || data[i] == kSplitByte) {
      if (!chunk.empty()) {
        ScriptKeys(chunk, delay);
        chunk.clear();
        delay = 0;
      }
      if (data[i] == kPauseByte) delay += kPauseMs;
    } else {
      chunk.push_back(static_cast<char>(data[i]));
    }
  }
  if (!chunk.empty()) ScriptKeys(chunk, delay);
}

// Checks what the run left in the directory: the application files alone, each in its layout.
void CheckDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name == KindLayouts[kPpeCoder].file_name) {
      CheckLayout(KindLayouts[kPpeCoder]);
    } else if (name == KindLayouts[kBoard].file_name) {
      CheckLayout(KindLayouts[kBoard]);
    } else {
      Fail("the run left a file " + name);
    }
  }
}

void RemoveApplicationFiles() {
  for (ApplicationKind k = kPpeCoder; k <= kBoard; ++k) {
    std::remove(KindLayouts[k].file_name);
    Seen[k] = FileSeen{};
  }
}

std::filesystem::path WorkDir;
// The command line with its paths made absolute, kept for the fuzzer to read.
std::vector<std::string> Args;
std::vector<char*> ArgPointers;

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(WorkDir, ignored);
}

}  // namespace

// The program writes into the current directory, so the fuzzer runs in a temporary one. Every
// path on the command line (corpus directories, inputs, the dictionary, where crashes go) is
// first made absolute, so that it still means what it said.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::filesystem::path start = std::filesystem::current_path();
  auto absolute = [&](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : (start / path).string();
  };
  const char* path_flags[] = {"-dict=",         "-artifact_prefix=",    "-exact_artifact_path=",
                              "-features_dir=", "-merge_control_file=", "-stop_file="};
  bool artifact_prefix = false;
  Args.push_back((*argv)[0]);
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (arg.empty() || arg[0] != '-') {
      arg = absolute(arg);
    } else {
      for (const char* flag : path_flags) {
        if (StartsWith(arg, flag)) arg = flag + absolute(arg.substr(std::strlen(flag)));
      }
      artifact_prefix = artifact_prefix || StartsWith(arg, "-artifact_prefix=");
    }
    Args.push_back(arg);
  }
  if (!artifact_prefix) Args.push_back("-artifact_prefix=" + start.string() + "/");
  for (std::string& arg : Args) ArgPointers.push_back(arg.data());
  ArgPointers.push_back(nullptr);
  *argc = static_cast<int>(Args.size());
  *argv = ArgPointers.data();

  // In memory where there is a place for it: every save syncs its file, which costs a disk
  // write per run on a real file system.
  std::error_code no_shm;
  std::filesystem::path temp =
      std::filesystem::is_directory("/dev/shm", no_shm) && access("/dev/shm", W_OK | X_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  std::string pattern = (temp / "orvapp-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary directory");
  WorkDir = pattern;
  std::filesystem::current_path(WorkDir);
  std::atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RemoveApplicationFiles();
  for (std::string& a : Answers) a.clear();
  KindName.clear();
  StartScriptedConsole();
  ScriptedEdges = Console.edges;
  Console.edges.present = PresentChecked;
  Console.edges.pause = PauseChecked;
  Console.edges.read_input = ReadChecked;
  ScriptInput(data, size);

  bool quit = false;
  try {
    RunProgram();
    quit = true;
  } catch (const ScriptEnded&) {
  }
  CheckCursor();
  LookForSaves();
  if (quit && (CursorColumn() != 1 || CursorRow() != kScreenRows || !CursorVisible())) {
    Fail("after QUIT the cursor is not visible at the start of row 25");
  }
  CheckDirectory();
  RemoveApplicationFiles();
  return 0;
}
