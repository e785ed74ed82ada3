// The per-kind tables: the PPE coder application and the board application, each in one entry.
#include "application/kinds.h"

#include <initializer_list>

namespace {

constexpr FieldInput L = FieldInput::kLine;
constexpr FieldInput P = FieldInput::kPhone;

// A field of a form, and the label written before its answer in the file.
struct KindField {
  ScreenPos pos;
  FieldInput input;
  const char* label;
};

// The fields both forms open with, in the same places: who is applying, and from where.
// clang-format off
constexpr KindField CommonFields[] = {
    {{14, 11}, L, "      Handle: "},     // handle
    {{57, 11}, L, "   Real Name: "},     // full name
    {{14, 12}, L, " Current Age: "},     // age
    {{14, 13}, L, "        City: "},     // city
    {{56, 13}, L, "       State: "},     // state
};
// clang-format on

// A kind's entry: the common fields from 1, then its own, each field with its label; the
// labels past the last field are empty.
constexpr KindTable Kind(const char* kind_name, const ScreenImage* image,
                         std::initializer_list<KindField> own, const char* file_name,
                         const char* file_stem, const char* saved_message) {
  KindTable kind{kind_name, image, 0, {}, file_name, file_stem, saved_message, {}};
  for (const char*& label : kind.labels) label = "";
  auto add = [&kind](const KindField& field) {
    ++kind.answer_count;
    kind.fields[kind.answer_count] = {field.pos, field.input};
    kind.labels[kind.answer_count] = field.label;
  };
  for (const KindField& field : CommonFields) add(field);
  for (const KindField& field : own) add(field);
  return kind;
}

}  // namespace

// Made as the program is compiled: a kind with more fields than an application holds does not
// build.
// clang-format off
constinit const KindTable Kinds[kBoard + 1] = {
    {},
    Kind("PPE CODER", &PpeFormImage,
         {{{15, 14}, P, "  Data Phone: "},     // data phone number
          {{15, 15}, P, " Voice Phone: "},     // voice phone number
          {{23, 16}, L, "Prior Groups: "},     // previous groups
          {{55, 17}, L, "Experience: 1> "},    // coding experience, first line
          {{ 5, 18}, L, "            2> "},    // coding experience, second line
          {{ 5, 19}, L, "            3> "},    // coding experience, third line
          {{55, 20}, L, "Released PPE: "}},    // PPEs released so far
         "ORV-PPE.APP", "ORV-PPE", "Your Application has been saved as ORV-PPE.APP..."),
    Kind("BOARD", &BoardFormImage,
         {{{15, 14}, P, "  BBS Number: "},     // the board's phone number
          {{24, 15}, L, "     Affil's: "},     // other affiliations
          {{34, 16}, L, "       Meg's: "},     // storage in megabytes
          {{34, 17}, L, "       Nodes: "},     // number of nodes
          {{50, 19}, L, "Comments: 1> "},      // comments, first line
          {{ 5, 20}, L, "          2> "},      // comments, second line
          {{ 5, 21}, L, "          3> "},      // comments, third line
          {{ 5, 22}, L, "          4> "}},     // comments, fourth line
         "ORV-BRD.APP", "ORV-BRD", "Your Application has been saved as ORV-BRD.APP..."),
};
// clang-format on
