// Keys as a terminal sends them, and small helpers for tests on the scripted console: running
// until the script ends, a temporary current directory, reading files and rows back, the
// cursor's visibility, and bytes as a failure message shows them.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted/scripted.h"

inline const std::string kUpKey = "\x1b[A";
inline const std::string kDownKey = "\x1b[B";
inline const std::string kLeftKey = "\x1b[D";
inline const std::string kRightKey = "\x1b[C";
inline const std::string kF1Key = "\x1bOP";
inline const std::string kEnterKey = "\r";
inline const std::string kBackspaceKey = "\x7f";

// Runs fn until the script runs out; false if fn returned by itself first.
template <typename Fn>
bool RunUntilScriptEnds(Fn fn) {
  try {
    fn();
  } catch (const ScriptEnded&) {
    return true;
  }
  return false;
}

// A fresh temporary directory as the current directory for the life of the object.
struct TempCurrentDir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path path;
  TempCurrentDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvapp-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
    std::filesystem::current_path(path);
  }
  ~TempCurrentDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The characters of a row from `column` on, `length` of them.
inline std::string RowSlice(int row, int column, int length) {
  return RowText(row).substr(column - 1, length);
}

// The whole of a file's bytes, or "" if there is none.
inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every name in the current directory, hidden ones included, sorted.
inline std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the cursor is hidden: bit 5 of its start line, as the PC has it.
inline bool CursorHidden() {
  constexpr int kHiddenBit = 0x20;
  int start, end;
  GetCursorShape(&start, &end);
  return (start & kHiddenBit) != 0;
}

// Bytes as a reader wants them in a failure message: Esc as "\e", the other controls, DEL and
// the bytes above 127 as "\xHH", a backslash doubled, so that two strings of bytes never read
// alike.
inline std::string Printable(const std::string& bytes) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  constexpr unsigned char kEsc = 0x1b, kFirstPrintable = 0x20, kDel = 0x7f;
  std::string out;
  for (unsigned char c : bytes) {
    if (c == kEsc) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < kFirstPrintable || c >= kDel) {
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
