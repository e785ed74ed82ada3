// The choice of glyphs for a console font that lacks some.
#include "console/terminal/font_fallback.h"

#include <algorithm>

#include "console/cp437.h"

std::array<unsigned char, 256> ChooseFontGlyphs(const std::vector<char32_t>& font_characters) {
  std::array<unsigned char, 256> glyphs;
  for (int b = 0; b < 256; ++b) glyphs[b] = static_cast<unsigned char>(b);
  if (font_characters.empty()) return glyphs;
  auto has = [&](unsigned char b) {
    return std::binary_search(font_characters.begin(), font_characters.end(),
                              Cp437Glyphs[b].unicode);
  };
  for (int b = 0; b < 256; ++b) {
    if (has(static_cast<unsigned char>(b))) continue;
    // The ASCII stand-in, unless a nearer glyph is there.
    glyphs[b] = static_cast<unsigned char>(Cp437Glyphs[b].ascii[0]);
    for (const FontFallback& f : FontFallbacks) {
      if (f.glyph != b) continue;
      for (unsigned char nearest : f.nearest) {
        if (nearest != 0 && has(nearest)) {
          glyphs[b] = nearest;
          break;
        }
      }
    }
  }
  return glyphs;
}
