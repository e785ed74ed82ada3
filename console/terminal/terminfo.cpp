// A reader for compiled terminfo files: the header, the boolean section and the numbers, where
// "colors" is number 13. Both the 16-bit and the 32-bit number formats are read.
#include "console/terminal/terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kColorsIndex = 13;

int Read16(const unsigned char* p) {
  int v = p[0] | (p[1] << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

int ColorsFromFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -2;
  std::vector<unsigned char> data(65536);
  size_t size = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  if (size < 12) return -2;
  int magic = Read16(&data[0]);
  int number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (number_size == 0) return -2;
  int names = Read16(&data[2]), bools = Read16(&data[4]), numbers = Read16(&data[6]);
  if (names < 0 || bools < 0 || numbers < 0) return -2;
  size_t at = 12 + names + bools;
  if (at % 2) ++at;  // the numbers start on an even byte
  if (numbers <= kColorsIndex) return 0;
  at += static_cast<size_t>(kColorsIndex) * number_size;
  if (at + number_size > size) return -2;
  int v;
  if (number_size == 2) {
    v = Read16(&data[at]);
  } else {
    v = static_cast<int>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                         (static_cast<unsigned>(data[at + 3]) << 24));
  }
  return v < 0 ? 0 : v;
}

// Looks in one directory of the database, under both the letter and the hex spelling.
int ColorsInDirectory(const std::string& dir, const char* term) {
  if (dir.empty()) return -2;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  int v = ColorsFromFile(dir + "/" + term[0] + "/" + term);
  if (v == -2) v = ColorsFromFile(dir + "/" + hex + "/" + term);
  return v;
}

}  // namespace

int TerminfoColors(const char* term) {
  // A name with a slash or a leading dot could point outside the database.
  if (term == nullptr || term[0] == '\0' || term[0] == '.' || std::strchr(term, '/')) return -1;
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) dirs.push_back(t);
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string all = list;
    size_t start = 0;
    for (;;) {
      size_t colon = all.find(':', start);
      std::string d = all.substr(start, colon == std::string::npos ? colon : colon - start);
      dirs.push_back(d.empty() ? "/usr/share/terminfo" : d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.push_back(d);
  for (const std::string& d : dirs) {
    int v = ColorsInDirectory(d, term);
    if (v != -2) return v;
  }
  return -1;
}
