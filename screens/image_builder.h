// Turns an image as a person writes it into the screen buffer's cell layout, when the program is
// compiled. A row is written as its glyphs (UTF-8, the glyphs of code page 437) and, beside it,
// a row of colour keys, one key a cell, each key naming an attribute in the image's legend.
// Rows shorter than 80 cells go on in blanks of the row's last colour key (or the legend's first
// key for an empty colour row). A glyph outside code page 437, an unknown colour key or a row
// longer than 80 cells stops the build.
#pragma once

#include <array>
#include <cstddef>

#include "console/cp437.h"
#include "console/dos.h"

struct ImageRow {
  const char* glyphs;
  const char* colors;
};

struct ColorKey {
  char key;
  unsigned char attr;
};

// Thrown at compile time, so that a mistake in an image is a build error.
struct ImageError {
  const char* what;
};

template <size_t Keys>
constexpr unsigned char AttrOfKey(const ColorKey (&legend)[Keys], char key) {
  for (const ColorKey& k : legend) {
    if (k.key == key) return k.attr;
  }
  throw ImageError{"unknown colour key"};
}

// The rows of `top` followed by those of `bottom`, for images that share their upper rows.
template <size_t Top, size_t Bottom>
constexpr std::array<ImageRow, Top + Bottom> JoinRows(const ImageRow (&top)[Top],
                                                      const ImageRow (&bottom)[Bottom]) {
  std::array<ImageRow, Top + Bottom> rows{};
  for (size_t r = 0; r < Top; ++r) rows[r] = top[r];
  for (size_t r = 0; r < Bottom; ++r) rows[Top + r] = bottom[r];
  return rows;
}

template <size_t Rows, size_t Keys>
constexpr std::array<unsigned char, Rows * kRowBytes> BuildImage(
    const std::array<ImageRow, Rows>& rows, const ColorKey (&legend)[Keys]) {
  std::array<unsigned char, Rows * kRowBytes> image{};
  for (size_t r = 0; r < Rows; ++r) {
    const char* glyphs = rows[r].glyphs;
    const char* colors = rows[r].colors;
    int g = 0;
    int k = 0;
    char key = legend[0].key;
    for (int column = 0; column < kScreenColumns; ++column) {
      unsigned char glyph = ' ';
      if (glyphs[g] != '\0') {
        int b = Cp437FromUnicode(DecodeUtf8(glyphs, &g));
        if (b < 0) throw ImageError{"a glyph outside code page 437"};
        glyph = static_cast<unsigned char>(b);
      }
      if (colors[k] != '\0') key = colors[k++];
      image[r * kRowBytes + column * kCellBytes] = glyph;
      image[r * kRowBytes + column * kCellBytes + 1] = AttrOfKey(legend, key);
    }
    if (glyphs[g] != '\0' || colors[k] != '\0') throw ImageError{"a row longer than 80 cells"};
  }
  return image;
}

template <size_t Rows, size_t Keys>
constexpr std::array<unsigned char, Rows * kRowBytes> BuildImage(const ImageRow (&rows)[Rows],
                                                                 const ColorKey (&legend)[Keys]) {
  std::array<ImageRow, Rows> all{};
  for (size_t r = 0; r < Rows; ++r) all[r] = rows[r];
  return BuildImage(all, legend);
}
