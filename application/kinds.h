// What tells the two kinds of application apart, side by side in one table: the form's name,
// image and fields, the file's name, the saved message and the labels written before answers.
#pragma once

#include "application/application.h"
#include "screens/screens.h"

// How a field's answer is read: a line through the console's line input, or a phone number.
enum class FieldInput { kLine, kPhone };

struct FormField {
  ScreenPos pos;  // the cell just right of the field's "[" in the form image
  FieldInput input;
};

struct KindTable {
  const char* kind_name;              // KindName while the form is filled, and in the file's header
  const ScreenImage* image;           // the form drawn over the top rows
  int answer_count;                   // fields of the form, answer lines of the file
  FormField fields[kMaxAnswers + 1];  // field i at index i, as Answers
  const char* file_name;              // the file saved in the current directory
  const char* file_stem;              // the file's name without ".APP", for names of their own
  const char* saved_message;          // row 24 after the save
  // The label written before each answer, from 1; each ends in a blank so that the answer
  // follows directly.
  const char* labels[kMaxAnswers + 1];
};

// Indexed by ApplicationKind; entry 0 is not used.
extern const KindTable Kinds[kBoard + 1];
