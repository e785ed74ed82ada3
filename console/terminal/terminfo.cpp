// A reader for compiled terminfo files: the header, the boolean section, the numbers and the
// string offsets, where "bce" is boolean 28, "colors" number 13 and "cup" (cursor addressing)
// string 10. Both the 16-bit and the 32-bit number formats are read.
#include "console/terminal/terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBceIndex = 28;
constexpr int kColorsIndex = 13;
constexpr int kCursorAddressIndex = 10;
constexpr int kHeaderBytes = 12;
constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr size_t kMaxEntryBytes = 65536;

int Read16(const unsigned char* p) {
  int v = p[0] | (p[1] << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

// A compiled entry, or an empty one where the file is missing or is no terminfo entry.
struct Entry {
  std::vector<unsigned char> data;
  int number_size = 0;  // 2 or 4
  int names = 0, bools = 0, numbers = 0, strings = 0;
};

Entry ReadEntry(const std::string& path) {
  Entry e;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return e;
  std::vector<unsigned char> data(kMaxEntryBytes);
  size_t size = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  if (size < kHeaderBytes) return e;
  data.resize(size);
  int magic = Read16(&data[0]);
  int number_size = magic == kLegacyMagic ? 2 : magic == kExtendedMagic ? 4 : 0;
  int names = Read16(&data[2]), bools = Read16(&data[4]), numbers = Read16(&data[6]);
  int strings = Read16(&data[8]);
  if (number_size == 0 || names < 0 || bools < 0 || numbers < 0 || strings < 0) return e;
  e.data = std::move(data);
  e.number_size = number_size;
  e.names = names;
  e.bools = bools;
  e.numbers = numbers;
  e.strings = strings;
  return e;
}

// Looks in one directory of the database, under both the letter and the hex spelling.
Entry EntryInDirectory(const std::string& dir, const char* term) {
  if (dir.empty()) return Entry{};
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  Entry e = ReadEntry(dir + "/" + term[0] + "/" + term);
  if (e.data.empty()) e = ReadEntry(dir + "/" + hex + "/" + term);
  return e;
}

// The entry of `term` from the first directory of the database that has it.
Entry FindEntry(const char* term) {
  // A name with a slash or a leading dot could point outside the database.
  if (term == nullptr || term[0] == '\0' || term[0] == '.' || std::strchr(term, '/')) {
    return Entry{};
  }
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
    Entry e = EntryInDirectory(d, term);
    if (!e.data.empty()) return e;
  }
  return Entry{};
}

// Where the numbers start: after the names and the booleans, on an even byte.
size_t NumbersAt(const Entry& e) {
  size_t at = kHeaderBytes + e.names + e.bools;
  return at % 2 ? at + 1 : at;
}

// The number at `index`, 0 when the entry has none, or -1 when the file is cut short.
int NumberOf(const Entry& e, int index) {
  size_t at = NumbersAt(e);
  if (e.numbers <= index) return 0;
  at += static_cast<size_t>(index) * e.number_size;
  if (at + e.number_size > e.data.size()) return -1;
  const unsigned char* p = &e.data[at];
  int v = e.number_size == 2 ? Read16(p)
                             : static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                                (static_cast<unsigned>(p[3]) << 24));
  return v < 0 ? 0 : v;
}

// Whether the entry lacks the string at `index`: its offset is -1 where it is absent and -2 where
// it is cancelled, and an entry with fewer strings has none. A file cut short before it says
// nothing.
bool LacksString(const Entry& e, int index) {
  size_t offsets = NumbersAt(e) + static_cast<size_t>(e.numbers) * e.number_size;
  if (e.strings <= index) return offsets <= e.data.size();
  size_t at = offsets + 2 * static_cast<size_t>(index);
  return at + 2 <= e.data.size() && Read16(&e.data[at]) < 0;
}

}  // namespace

bool TerminfoLacksCursorAddressing(const char* term) {
  Entry e = FindEntry(term);
  return !e.data.empty() && LacksString(e, kCursorAddressIndex);
}

int TerminfoColors(const char* term) {
  Entry e = FindEntry(term);
  if (e.data.empty()) return -1;
  int v = NumberOf(e, kColorsIndex);
  return v < 0 ? -1 : v;
}

bool TerminfoHasBce(const char* term) {
  Entry e = FindEntry(term);
  size_t at = kHeaderBytes + e.names + kBceIndex;
  return !e.data.empty() && e.bools > kBceIndex && at < e.data.size() && e.data[at] == 1;
}
