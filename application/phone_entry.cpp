// ReadPhoneNumber: three groups of bare digits (area code, prefix, suffix). The cursor jumps
// over the form's "] " and "-" between the groups, and only digits, Backspace and Enter count.
#include "application/application.h"

namespace {

struct DigitGroup {
  std::string digits;  // the first digits typed and not erased, up to the capacity
  size_t capacity;
  int count;  // digits typed in the group and not erased, stored or not
};

// Handles one key in a group. Returns true on Enter.
bool HandleKey(DigitGroup* group, unsigned char key) {
  if (key >= '0' && key <= '9') {
    WriteText(std::string(1, static_cast<char>(key)));
    if (group->digits.size() < group->capacity) group->digits.push_back(static_cast<char>(key));
    ++group->count;
  } else if (key == kKeyBackspace && group->count > 0) {
    MoveCursor(CursorColumn() - 1, CursorRow());
    WriteText(" ");
    MoveCursor(CursorColumn() - 1, CursorRow());
    if (static_cast<size_t>(group->count) <= group->digits.size()) group->digits.pop_back();
    --group->count;
  }
  return key == kKeyEnter;
}

// Reads a group of three that ends by itself after its third digit. False if Enter came first.
bool ReadShortGroup(DigitGroup* group) {
  while (group->count < 3) {
    if (HandleKey(group, ReadKeyByte())) return false;
  }
  return true;
}

// What an Enter before the number is complete leaves: the groups typed so far in the usual
// form, up to the group that Enter ended; nothing at all if no digit was typed.
std::string PartialNumber(const DigitGroup& area, const DigitGroup* prefix) {
  if (area.digits.empty()) return "";
  std::string number = "(" + area.digits + ")";
  if (prefix != nullptr && !prefix->digits.empty()) number += " " + prefix->digits;
  return number;
}

}  // namespace

std::string ReadPhoneNumber() {
  DigitGroup area{"", 3, 0}, prefix{"", 3, 0}, suffix{"", 4, 0};
  if (!ReadShortGroup(&area)) return PartialNumber(area, nullptr);
  MoveCursor(CursorColumn() + 2, CursorRow());
  if (!ReadShortGroup(&prefix)) return PartialNumber(area, &prefix);
  MoveCursor(CursorColumn() + 1, CursorRow());
  while (!HandleKey(&suffix, ReadKeyByte())) {
  }
  return "(" + area.digits + ") " + prefix.digits + "-" + suffix.digits;
}
