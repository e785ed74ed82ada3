// Code page 437: the glyph of every byte as a Unicode character, with the ASCII stand-in shown
// where the terminal's code set cannot show it. The table is data: one byte a line.
#pragma once

struct Cp437Glyph {
  char32_t unicode;   // the glyph in a UTF-8 terminal
  const char* ascii;  // the stand-in anywhere else
};

// Control bytes and 127 have glyphs too: on the PC text screen every byte is a character.
// clang-format off
inline constexpr Cp437Glyph Cp437Glyphs[256] = {
    /* 0x00 */ {0x0020, " "},  // space, a blank cell
    /* 0x01 */ {0x263A, "o"},  // white smiling face
    /* 0x02 */ {0x263B, "o"},  // black smiling face
    /* 0x03 */ {0x2665, "*"},  // black heart suit
    /* 0x04 */ {0x2666, "*"},  // black diamond suit
    /* 0x05 */ {0x2663, "+"},  // black club suit
    /* 0x06 */ {0x2660, "*"},  // black spade suit
    /* 0x07 */ {0x2022, "."},  // bullet
    /* 0x08 */ {0x25D8, "o"},  // inverse bullet
    /* 0x09 */ {0x25CB, "0"},  // white circle
    /* 0x0A */ {0x25D9, "o"},  // inverse white circle
    /* 0x0B */ {0x2642, ">"},  // male sign
    /* 0x0C */ {0x2640, "<"},  // female sign
    /* 0x0D */ {0x266A, "d"},  // eighth note
    /* 0x0E */ {0x266B, "d"},  // beamed eighth notes
    /* 0x0F */ {0x263C, "*"},  // white sun with rays
    /* 0x10 */ {0x25BA, ">"},  // black right-pointing pointer
    /* 0x11 */ {0x25C4, "<"},  // black left-pointing pointer
    /* 0x12 */ {0x2195, "|"},  // up down arrow
    /* 0x13 */ {0x203C, "!"},  // double exclamation mark
    /* 0x14 */ {0x00B6, "P"},  // pilcrow sign
    /* 0x15 */ {0x00A7, "S"},  // section sign
    /* 0x16 */ {0x25AC, "-"},  // black rectangle
    /* 0x17 */ {0x21A8, "|"},  // up down arrow with base
    /* 0x18 */ {0x2191, "^"},  // upwards arrow
    /* 0x19 */ {0x2193, "v"},  // downwards arrow
    /* 0x1A */ {0x2192, ">"},  // rightwards arrow
    /* 0x1B */ {0x2190, "<"},  // leftwards arrow
    /* 0x1C */ {0x221F, "L"},  // right angle
    /* 0x1D */ {0x2194, "-"},  // left right arrow
    /* 0x1E */ {0x25B2, "^"},  // black up-pointing triangle
    /* 0x1F */ {0x25BC, "v"},  // black down-pointing triangle
    /* 0x20 */ {0x0020, " "},  // space
    /* 0x21 */ {0x0021, "!"},  // exclamation mark
    /* 0x22 */ {0x0022, "\""},  // quotation mark
    /* 0x23 */ {0x0023, "#"},  // number sign
    /* 0x24 */ {0x0024, "$"},  // dollar sign
    /* 0x25 */ {0x0025, "%"},  // percent sign
    /* 0x26 */ {0x0026, "&"},  // ampersand
    /* 0x27 */ {0x0027, "'"},  // apostrophe
    /* 0x28 */ {0x0028, "("},  // left parenthesis
    /* 0x29 */ {0x0029, ")"},  // right parenthesis
    /* 0x2A */ {0x002A, "*"},  // asterisk
    /* 0x2B */ {0x002B, "+"},  // plus sign
    /* 0x2C */ {0x002C, ","},  // comma
    /* 0x2D */ {0x002D, "-"},  // hyphen-minus
    /* 0x2E */ {0x002E, "."},  // full stop
    /* 0x2F */ {0x002F, "/"},  // solidus
    /* 0x30 */ {0x0030, "0"},  // digit zero
    /* 0x31 */ {0x0031, "1"},  // digit one
    /* 0x32 */ {0x0032, "2"},  // digit two
    /* 0x33 */ {0x0033, "3"},  // digit three
    /* 0x34 */ {0x0034, "4"},  // digit four
    /* 0x35 */ {0x0035, "5"},  // digit five
    /* 0x36 */ {0x0036, "6"},  // digit six
    /* 0x37 */ {0x0037, "7"},  // digit seven
    /* 0x38 */ {0x0038, "8"},  // digit eight
    /* 0x39 */ {0x0039, "9"},  // digit nine
    /* 0x3A */ {0x003A, ":"},  // colon
    /* 0x3B */ {0x003B, ";"},  // semicolon
    /* 0x3C */ {0x003C, "<"},  // less-than sign
    /* 0x3D */ {0x003D, "="},  // equals sign
    /* 0x3E */ {0x003E, ">"},  // greater-than sign
    /* 0x3F */ {0x003F, "?"},  // question mark
    /* 0x40 */ {0x0040, "@"},  // commercial at
    /* 0x41 */ {0x0041, "A"},  // latin capital letter a
    /* 0x42 */ {0x0042, "B"},  // latin capital letter b
    /* 0x43 */ {0x0043, "C"},  // latin capital letter c
    /* 0x44 */ {0x0044, "D"},  // latin capital letter d
    /* 0x45 */ {0x0045, "E"},  // latin capital letter e
    /* 0x46 */ {0x0046, "F"},  // latin capital letter f
    /* 0x47 */ {0x0047, "G"},  // latin capital letter g
    /* 0x48 */ {0x0048, "H"},  // latin capital letter h
    /* 0x49 */ {0x0049, "I"},  // latin capital letter i
    /* 0x4A */ {0x004A, "J"},  // latin capital letter j
    /* 0x4B */ {0x004B, "K"},  // latin capital letter k
    /* 0x4C */ {0x004C, "L"},  // latin capital letter l
    /* 0x4D */ {0x004D, "M"},  // latin capital letter m
    /* 0x4E */ {0x004E, "N"},  // latin capital letter n
    /* 0x4F */ {0x004F, "O"},  // latin capital letter o
    /* 0x50 */ {0x0050, "P"},  // latin capital letter p
    /* 0x51 */ {0x0051, "Q"},  // latin capital letter q
    /* 0x52 */ {0x0052, "R"},  // latin capital letter r
    /* 0x53 */ {0x0053, "S"},  // latin capital letter s
    /* 0x54 */ {0x0054, "T"},  // latin capital letter t
    /* 0x55 */ {0x0055, "U"},  // latin capital letter u
    /* 0x56 */ {0x0056, "V"},  // latin capital letter v
    /* 0x57 */ {0x0057, "W"},  // latin capital letter w
    /* 0x58 */ {0x0058, "X"},  // latin capital letter x
    /* 0x59 */ {0x0059, "Y"},  // latin capital letter y
    /* 0x5A */ {0x005A, "Z"},  // latin capital letter z
    /* 0x5B */ {0x005B, "["},  // left square bracket
    /* 0x5C */ {0x005C, "\\"},  // reverse solidus
    /* 0x5D */ {0x005D, "]"},  // right square bracket
    /* 0x5E */ {0x005E, "^"},  // circumflex accent
    /* 0x5F */ {0x005F, "_"},  // low line
    /* 0x60 */ {0x0060, "`"},  // grave accent
    /* 0x61 */ {0x0061, "a"},  // latin small letter a
    /* 0x62 */ {0x0062, "b"},  // latin small letter b
    /* 0x63 */ {0x0063, "c"},  // latin small letter c
    /* 0x64 */ {0x0064, "d"},  // latin small letter d
    /* 0x65 */ {0x0065, "e"},  // latin small letter e
    /* 0x66 */ {0x0066, "f"},  // latin small letter f
    /* 0x67 */ {0x0067, "g"},  // latin small letter g
    /* 0x68 */ {0x0068, "h"},  // latin small letter h
    /* 0x69 */ {0x0069, "i"},  // latin small letter i
    /* 0x6A */ {0x006A, "j"},  // latin small letter j
    /* 0x6B */ {0x006B, "k"},  // latin small letter k
    /* 0x6C */ {0x006C, "l"},  // latin small letter l
    /* 0x6D */ {0x006D, "m"},  // latin small letter m
    /* 0x6E */ {0x006E, "n"},  // latin small letter n
    /* 0x6F */ {0x006F, "o"},  // latin small letter o
    /* 0x70 */ {0x0070, "p"},  // latin small letter p
    /* 0x71 */ {0x0071, "q"},  // latin small letter q
    /* 0x72 */ {0x0072, "r"},  // latin small letter r
    /* 0x73 */ {0x0073, "s"},  // latin small letter s
    /* 0x74 */ {0x0074, "t"},  // latin small letter t
    /* 0x75 */ {0x0075, "u"},  // latin small letter u
    /* 0x76 */ {0x0076, "v"},  // latin small letter v
    /* 0x77 */ {0x0077, "w"},  // latin small letter w
    /* 0x78 */ {0x0078, "x"},  // latin small letter x
    /* 0x79 */ {0x0079, "y"},  // latin small letter y
    /* 0x7A */ {0x007A, "z"},  // latin small letter z
    /* 0x7B */ {0x007B, "{"},  // left curly bracket
    /* 0x7C */ {0x007C, "|"},  // vertical line
    /* 0x7D */ {0x007D, "}"},  // right curly bracket
    /* 0x7E */ {0x007E, "~"},  // tilde
    /* 0x7F */ {0x2302, "^"},  // house
    /* 0x80 */ {0x00C7, "C"},  // latin capital letter c with cedilla
    /* 0x81 */ {0x00FC, "u"},  // latin small letter u with diaeresis
    /* 0x82 */ {0x00E9, "e"},  // latin small letter e with acute
    /* 0x83 */ {0x00E2, "a"},  // latin small letter a with circumflex
    /* 0x84 */ {0x00E4, "a"},  // latin small letter a with diaeresis
    /* 0x85 */ {0x00E0, "a"},  // latin small letter a with grave
    /* 0x86 */ {0x00E5, "a"},  // latin small letter a with ring above
    /* 0x87 */ {0x00E7, "c"},  // latin small letter c with cedilla
    /* 0x88 */ {0x00EA, "e"},  // latin small letter e with circumflex
    /* 0x89 */ {0x00EB, "e"},  // latin small letter e with diaeresis
    /* 0x8A */ {0x00E8, "e"},  // latin small letter e with grave
    /* 0x8B */ {0x00EF, "i"},  // latin small letter i with diaeresis
    /* 0x8C */ {0x00EE, "i"},  // latin small letter i with circumflex
    /* 0x8D */ {0x00EC, "i"},  // latin small letter i with grave
    /* 0x8E */ {0x00C4, "A"},  // latin capital letter a with diaeresis
    /* 0x8F */ {0x00C5, "A"},  // latin capital letter a with ring above
    /* 0x90 */ {0x00C9, "E"},  // latin capital letter e with acute
    /* 0x91 */ {0x00E6, "e"},  // latin small letter ae
    /* 0x92 */ {0x00C6, "E"},  // latin capital letter ae
    /* 0x93 */ {0x00F4, "o"},  // latin small letter o with circumflex
    /* 0x94 */ {0x00F6, "o"},  // latin small letter o with diaeresis
    /* 0x95 */ {0x00F2, "o"},  // latin small letter o with grave
    /* 0x96 */ {0x00FB, "u"},  // latin small letter u with circumflex
    /* 0x97 */ {0x00F9, "u"},  // latin small letter u with grave
    /* 0x98 */ {0x00FF, "y"},  // latin small letter y with diaeresis
    /* 0x99 */ {0x00D6, "O"},  // latin capital letter o with diaeresis
    /* 0x9A */ {0x00DC, "U"},  // latin capital letter u with diaeresis
    /* 0x9B */ {0x00A2, "c"},  // cent sign
    /* 0x9C */ {0x00A3, "L"},  // pound sign
    /* 0x9D */ {0x00A5, "Y"},  // yen sign
    /* 0x9E */ {0x20A7, "P"},  // peseta sign
    /* 0x9F */ {0x0192, "f"},  // latin small letter f with hook
    /* 0xA0 */ {0x00E1, "a"},  // latin small letter a with acute
    /* 0xA1 */ {0x00ED, "i"},  // latin small letter i with acute
    /* 0xA2 */ {0x00F3, "o"},  // latin small letter o with acute
    /* 0xA3 */ {0x00FA, "u"},  // latin small letter u with acute
    /* 0xA4 */ {0x00F1, "n"},  // latin small letter n with tilde
    /* 0xA5 */ {0x00D1, "N"},  // latin capital letter n with tilde
    /* 0xA6 */ {0x00AA, "a"},  // feminine ordinal indicator
    /* 0xA7 */ {0x00BA, "o"},  // masculine ordinal indicator
    /* 0xA8 */ {0x00BF, "?"},  // inverted question mark
    /* 0xA9 */ {0x2310, "-"},  // reversed not sign
    /* 0xAA */ {0x00AC, "-"},  // not sign
    /* 0xAB */ {0x00BD, "2"},  // vulgar fraction one half
    /* 0xAC */ {0x00BC, "4"},  // vulgar fraction one quarter
    /* 0xAD */ {0x00A1, "!"},  // inverted exclamation mark
    /* 0xAE */ {0x00AB, "<"},  // left-pointing double angle quotation mark
    /* 0xAF */ {0x00BB, ">"},  // right-pointing double angle quotation mark
    /* 0xB0 */ {0x2591, ":"},  // light shade
    /* 0xB1 */ {0x2592, "%"},  // medium shade
    /* 0xB2 */ {0x2593, "#"},  // dark shade
    /* 0xB3 */ {0x2502, "|"},  // box drawings light vertical
    /* 0xB4 */ {0x2524, "+"},  // box drawings light vertical and left
    /* 0xB5 */ {0x2561, "+"},  // box drawings vertical single and left double
    /* 0xB6 */ {0x2562, "+"},  // box drawings vertical double and left single
    /* 0xB7 */ {0x2556, "+"},  // box drawings down double and left single
    /* 0xB8 */ {0x2555, "+"},  // box drawings down single and left double
    /* 0xB9 */ {0x2563, "+"},  // box drawings double vertical and left
    /* 0xBA */ {0x2551, "|"},  // box drawings double vertical
    /* 0xBB */ {0x2557, "+"},  // box drawings double down and left
    /* 0xBC */ {0x255D, "+"},  // box drawings double up and left
    /* 0xBD */ {0x255C, "+"},  // box drawings up double and left single
    /* 0xBE */ {0x255B, "+"},  // box drawings up single and left double
    /* 0xBF */ {0x2510, "+"},  // box drawings light down and left
    /* 0xC0 */ {0x2514, "+"},  // box drawings light up and right
    /* 0xC1 */ {0x2534, "+"},  // box drawings light up and horizontal
    /* 0xC2 */ {0x252C, "+"},  // box drawings light down and horizontal
    /* 0xC3 */ {0x251C, "+"},  // box drawings light vertical and right
    /* 0xC4 */ {0x2500, "-"},  // box drawings light horizontal
    /* 0xC5 */ {0x253C, "+"},  // box drawings light vertical and horizontal
    /* 0xC6 */ {0x255E, "+"},  // box drawings vertical single and right double
    /* 0xC7 */ {0x255F, "+"},  // box drawings vertical double and right single
    /* 0xC8 */ {0x255A, "+"},  // box drawings double up and right
    /* 0xC9 */ {0x2554, "+"},  // box drawings double down and right
    /* 0xCA */ {0x2569, "+"},  // box drawings double up and horizontal
    /* 0xCB */ {0x2566, "+"},  // box drawings double down and horizontal
    /* 0xCC */ {0x2560, "+"},  // box drawings double vertical and right
    /* 0xCD */ {0x2550, "-"},  // box drawings double horizontal
    /* 0xCE */ {0x256C, "+"},  // box drawings double vertical and horizontal
    /* 0xCF */ {0x2567, "+"},  // box drawings up single and horizontal double
    /* 0xD0 */ {0x2568, "+"},  // box drawings up double and horizontal single
    /* 0xD1 */ {0x2564, "+"},  // box drawings down single and horizontal double
    /* 0xD2 */ {0x2565, "+"},  // box drawings down double and horizontal single
    /* 0xD3 */ {0x2559, "+"},  // box drawings up double and right single
    /* 0xD4 */ {0x2558, "+"},  // box drawings up single and right double
    /* 0xD5 */ {0x2552, "+"},  // box drawings down single and right double
    /* 0xD6 */ {0x2553, "+"},  // box drawings down double and right single
    /* 0xD7 */ {0x256B, "+"},  // box drawings vertical double and horizontal single
    /* 0xD8 */ {0x256A, "+"},  // box drawings vertical single and horizontal double
    /* 0xD9 */ {0x2518, "+"},  // box drawings light up and left
    /* 0xDA */ {0x250C, "+"},  // box drawings light down and right
    /* 0xDB */ {0x2588, "#"},  // full block
    /* 0xDC */ {0x2584, "_"},  // lower half block
    /* 0xDD */ {0x258C, "#"},  // left half block
    /* 0xDE */ {0x2590, "#"},  // right half block
    /* 0xDF */ {0x2580, "~"},  // upper half block
    /* 0xE0 */ {0x03B1, "a"},  // greek small letter alpha
    /* 0xE1 */ {0x00DF, "B"},  // latin small letter sharp s
    /* 0xE2 */ {0x0393, "G"},  // greek capital letter gamma
    /* 0xE3 */ {0x03C0, "p"},  // greek small letter pi
    /* 0xE4 */ {0x03A3, "S"},  // greek capital letter sigma
    /* 0xE5 */ {0x03C3, "s"},  // greek small letter sigma
    /* 0xE6 */ {0x00B5, "u"},  // micro sign
    /* 0xE7 */ {0x03C4, "t"},  // greek small letter tau
    /* 0xE8 */ {0x03A6, "F"},  // greek capital letter phi
    /* 0xE9 */ {0x0398, "O"},  // greek capital letter theta
    /* 0xEA */ {0x03A9, "O"},  // greek capital letter omega
    /* 0xEB */ {0x03B4, "d"},  // greek small letter delta
    /* 0xEC */ {0x221E, "8"},  // infinity
    /* 0xED */ {0x03C6, "f"},  // greek small letter phi
    /* 0xEE */ {0x03B5, "e"},  // greek small letter epsilon
    /* 0xEF */ {0x2229, "n"},  // intersection
    /* 0xF0 */ {0x2261, "="},  // identical to
    /* 0xF1 */ {0x00B1, "+"},  // plus-minus sign
    /* 0xF2 */ {0x2265, ">"},  // greater-than or equal to
    /* 0xF3 */ {0x2264, "<"},  // less-than or equal to
    /* 0xF4 */ {0x2320, "|"},  // top half integral
    /* 0xF5 */ {0x2321, "|"},  // bottom half integral
    /* 0xF6 */ {0x00F7, "/"},  // division sign
    /* 0xF7 */ {0x2248, "~"},  // almost equal to
    /* 0xF8 */ {0x00B0, "o"},  // degree sign
    /* 0xF9 */ {0x2219, "."},  // bullet operator
    /* 0xFA */ {0x00B7, "."},  // middle dot
    /* 0xFB */ {0x221A, "v"},  // square root
    /* 0xFC */ {0x207F, "n"},  // superscript latin small letter n
    /* 0xFD */ {0x00B2, "2"},  // superscript two
    /* 0xFE */ {0x25A0, "#"},  // black square
    /* 0xFF */ {0x00A0, " "},  // no-break space
};
// clang-format on

// The byte whose glyph is the character c, or -1. Only printable ASCII and the bytes from 128 up
// are looked for, so that no character typed or drawn can turn into a control byte.
constexpr int Cp437FromUnicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int b = 0x80; b < 0x100; ++b) {
    if (Cp437Glyphs[b].unicode == c) return b;
  }
  return -1;
}

// Decodes one UTF-8 character of s at *i and moves *i past it; returns 0xFFFD for a bad one.
constexpr char32_t DecodeUtf8(const char* s, int* i) {
  auto byte = [&](int k) { return static_cast<unsigned char>(s[*i + k]); };
  unsigned char b = byte(0);
  int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0) {
    ++*i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      *i += k;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(k) & 0x3F);
  }
  *i += length;
  return c;
}

// Appends the UTF-8 form of c to out (at most 4 bytes) and returns how many bytes it took.
int EncodeUtf8(char32_t c, char* out);
