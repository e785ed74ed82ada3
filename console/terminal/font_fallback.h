// The glyphs to draw instead where a Linux console font lacks one: for each glyph that has a near
// one, the glyphs that come nearest, best first; and the procedure that turns the characters a
// font has (its Unicode map) into a glyph map for the renderer. The table is data, a glyph a line.
#pragma once

#include <array>
#include <vector>

// A glyph and the glyphs to draw instead, nearest first; 0 ends the list early. Where none of
// them is in the font either, the glyph's ASCII stand-in is drawn.
struct FontFallback {
  unsigned char glyph;
  unsigned char nearest[3];
};

// A half block lights half a cell in the foreground: drawn as the full block, the letter it
// belongs to keeps its shape and only grows by half a cell, where a blank would cut a notch into
// it (the logo's letters are drawn in the foreground, on a black background). A shade is drawn
// as the shade nearest to it, a double line as the single line of the same shape.
// clang-format off
inline constexpr FontFallback FontFallbacks[] = {
    {0xB0, {0xB1, 0xB2, 0}},     // light shade: medium, dark shade
    {0xB1, {0xB0, 0xB2, 0}},     // medium shade: light, dark shade
    {0xB2, {0xB1, 0xDB, 0}},     // dark shade: medium shade, full block
    {0xDB, {0xB2, 0xB1, 0}},     // full block: dark, medium shade
    {0xDC, {0xDB, 0xB2, 0}},     // lower half block: full block, dark shade
    {0xDD, {0xDB, 0xB2, 0}},     // left half block: full block, dark shade
    {0xDE, {0xDB, 0xB2, 0}},     // right half block: full block, dark shade
    {0xDF, {0xDB, 0xB2, 0}},     // upper half block: full block, dark shade
    {0xFE, {0xDB, 0, 0}},        // black square: full block
    {0x16, {0xDC, 0xFE, 0}},     // black rectangle: lower half block, black square
    {0x07, {0xF9, 0xFA, 0}},     // bullet: bullet operator, middle dot
    {0xF9, {0xFA, 0x07, 0}},     // bullet operator: middle dot, bullet
    {0xFA, {0xF9, 0x07, 0}},     // middle dot: bullet operator, bullet
    {0xA9, {0xAA, 0, 0}},        // reversed not sign: not sign
    {0xBA, {0xB3, 0, 0}},        // double vertical: light vertical
    {0xCD, {0xC4, 0, 0}},        // double horizontal: light horizontal
    {0xC9, {0xDA, 0, 0}},        // double down and right
    {0xBB, {0xBF, 0, 0}},        // double down and left
    {0xC8, {0xC0, 0, 0}},        // double up and right
    {0xBC, {0xD9, 0, 0}},        // double up and left
    {0xCC, {0xC3, 0, 0}},        // double vertical and right
    {0xB9, {0xB4, 0, 0}},        // double vertical and left
    {0xCB, {0xC2, 0, 0}},        // double down and horizontal
    {0xCA, {0xC1, 0, 0}},        // double up and horizontal
    {0xCE, {0xC5, 0, 0}},        // double vertical and horizontal
    {0xB5, {0xB4, 0, 0}},        // vertical single and left double
    {0xB6, {0xB4, 0, 0}},        // vertical double and left single
    {0xB7, {0xBF, 0, 0}},        // down double and left single
    {0xB8, {0xBF, 0, 0}},        // down single and left double
    {0xBD, {0xD9, 0, 0}},        // up double and left single
    {0xBE, {0xD9, 0, 0}},        // up single and left double
    {0xC6, {0xC3, 0, 0}},        // vertical single and right double
    {0xC7, {0xC3, 0, 0}},        // vertical double and right single
    {0xCF, {0xC1, 0, 0}},        // up single and horizontal double
    {0xD0, {0xC1, 0, 0}},        // up double and horizontal single
    {0xD1, {0xC2, 0, 0}},        // down single and horizontal double
    {0xD2, {0xC2, 0, 0}},        // down double and horizontal single
    {0xD3, {0xC0, 0, 0}},        // up double and right single
    {0xD4, {0xC0, 0, 0}},        // up single and right double
    {0xD5, {0xDA, 0, 0}},        // down single and right double
    {0xD6, {0xDA, 0, 0}},        // down double and right single
    {0xD7, {0xC5, 0, 0}},        // vertical double and horizontal single
    {0xD8, {0xC5, 0, 0}},        // vertical single and horizontal double
};
// clang-format on

// For each byte, the byte whose glyph to draw in a font that has the given characters (sorted,
// as a console's Unicode map lists them): the byte itself where the font has its glyph, else the
// nearest glyph it has, else the ASCII stand-in. No map at all (the kernel's built-in font, which
// holds every glyph of code page 437) keeps every glyph.
std::array<unsigned char, 256> ChooseFontGlyphs(const std::vector<char32_t>& font_characters);
