// FillApplication: the two forms, which differ only in their tables. Each walks its fields once,
// in order, reading line fields with the console's line input and phone fields with
// ReadPhoneNumber, and ends in SaveApplication.
#include "application/application.h"
#include "screens/screens.h"

std::string Answers[kMaxAnswers + 1];
std::string KindName;
ScreenPos FieldPos[kMaxAnswers + 1];

namespace {

enum class Input { kLine, kPhone };

struct Field {
  ScreenPos pos;  // the cell just right of the field's "["
  Input input;
};

struct Form {
  const char* kind_name;
  const ScreenImage* image;
  int field_count;
  Field fields[kMaxAnswers];
};

constexpr Input L = Input::kLine;
constexpr Input P = Input::kPhone;

// clang-format off
const Form Forms[3] = {
    {},
    {"PPE CODER", &PpeFormImage, 12, {
        {{14, 11}, L},  // handle
        {{57, 11}, L},  // full name
        {{14, 12}, L},  // age
        {{14, 13}, L},  // city
        {{56, 13}, L},  // state
        {{15, 14}, P},  // data phone number
        {{15, 15}, P},  // voice phone number
        {{23, 16}, L},  // previous groups
        {{55, 17}, L},  // coding experience, first line
        {{ 5, 18}, L},  // coding experience, second line
        {{ 5, 19}, L},  // coding experience, third line
        {{55, 20}, L},  // PPEs released so far
    }},
    {"BOARD", &BoardFormImage, 13, {
        {{14, 11}, L},  // handle
        {{57, 11}, L},  // full name
        {{14, 12}, L},  // age
        {{14, 13}, L},  // city
        {{56, 13}, L},  // state
        {{15, 14}, P},  // the board's phone number
        {{24, 15}, L},  // other affiliations
        {{34, 16}, L},  // storage in megabytes
        {{34, 17}, L},  // number of nodes
        {{50, 19}, L},  // comments, first line
        {{ 5, 20}, L},  // comments, second line
        {{ 5, 21}, L},  // comments, third line
        {{ 5, 22}, L},  // comments, fourth line
    }},
};
// clang-format on

}  // namespace

void FillApplication(ApplicationKind kind) {
  const Form& form = Forms[kind];
  KindName = MakeText(form.kind_name);
  ShowScreen(*form.image);
  MoveCursor(1, 24);
  WriteText(" ");
  for (int i = 1; i <= form.field_count; ++i) FieldPos[i] = form.fields[i - 1].pos;
  SetTextColor(kLightGrey);
  for (int i = 1; i <= form.field_count; ++i) {
    MoveCursor(FieldPos[i].column, FieldPos[i].row);
    Answers[i] = MakeText(form.fields[i - 1].input == P ? ReadPhoneNumber() : ReadLineInput());
  }
  SaveApplication(kind);
}
