// Code page 437: the glyph of every byte as a Unicode character, with the ASCII stand-in shown
// where the terminal's code set cannot show it, and how wide a terminal may draw it; beside it,
// the narrow looks of the blocks and shades for a terminal that draws them wide. The tables are
// data: one byte a line.
#pragma once

// How glyphs are encoded, from the command line down to the renderer (the glyphs sent) and the
// key parser (the characters typed above 127: UTF-8, code page 437 as they come, or, in ASCII,
// none).
enum class GlyphEncoding {
  kAscii,  // the ASCII stand-ins, one byte a glyph
  kUtf8,   // the Unicode characters in UTF-8
  kCp437,  // code page 437, one byte a glyph: 32-255 as they are, 0-31 and 127 as stand-ins
};

// How many cells a terminal gives the glyph's Unicode character.
enum GlyphWidth : unsigned char {
  kNarrow,     // one cell everywhere
  kAmbiguous,  // East Asian Ambiguous width: one cell, or two in a terminal set for CJK text
};

struct Cp437Glyph {
  char32_t unicode;   // the glyph in a UTF-8 terminal
  const char* ascii;  // the stand-in anywhere else
  GlyphWidth width;   // the character's East Asian Width property, as Unicode 14 gives it
};

// Control bytes and 127 have glyphs too: on the PC text screen every byte is a character.
// clang-format off
inline constexpr Cp437Glyph Cp437Glyphs[256] = {
    /* 0x00 */ {0x0020, " ",  kNarrow},         // space, a blank cell
    /* 0x01 */ {0x263A, "o",  kNarrow},         // white smiling face
    /* 0x02 */ {0x263B, "o",  kNarrow},         // black smiling face
    /* 0x03 */ {0x2665, "*",  kAmbiguous},      // black heart suit
    /* 0x04 */ {0x2666, "*",  kNarrow},         // black diamond suit
    /* 0x05 */ {0x2663, "+",  kAmbiguous},      // black club suit
    /* 0x06 */ {0x2660, "*",  kAmbiguous},      // black spade suit
    /* 0x07 */ {0x2022, ".",  kAmbiguous},      // bullet
    /* 0x08 */ {0x25D8, "o",  kNarrow},         // inverse bullet
    /* 0x09 */ {0x25CB, "0",  kAmbiguous},      // white circle
    /* 0x0A */ {0x25D9, "o",  kNarrow},         // inverse white circle
    /* 0x0B */ {0x2642, ">",  kAmbiguous},      // male sign
    /* 0x0C */ {0x2640, "<",  kAmbiguous},      // female sign
    /* 0x0D */ {0x266A, "d",  kAmbiguous},      // eighth note
    /* 0x0E */ {0x266B, "d",  kNarrow},         // beamed eighth notes
    /* 0x0F */ {0x263C, "*",  kNarrow},         // white sun with rays
    /* 0x10 */ {0x25BA, ">",  kNarrow},         // black right-pointing pointer
    /* 0x11 */ {0x25C4, "<",  kNarrow},         // black left-pointing pointer
    /* 0x12 */ {0x2195, "|",  kAmbiguous},      // up down arrow
    /* 0x13 */ {0x203C, "!",  kNarrow},         // double exclamation mark
    /* 0x14 */ {0x00B6, "P",  kAmbiguous},      // pilcrow sign
    /* 0x15 */ {0x00A7, "S",  kAmbiguous},      // section sign
    /* 0x16 */ {0x25AC, "-",  kNarrow},         // black rectangle
    /* 0x17 */ {0x21A8, "|",  kNarrow},         // up down arrow with base
    /* 0x18 */ {0x2191, "^",  kAmbiguous},      // upwards arrow
    /* 0x19 */ {0x2193, "v",  kAmbiguous},      // downwards arrow
    /* 0x1A */ {0x2192, ">",  kAmbiguous},      // rightwards arrow
    /* 0x1B */ {0x2190, "<",  kAmbiguous},      // leftwards arrow
    /* 0x1C */ {0x221F, "L",  kAmbiguous},      // right angle
    /* 0x1D */ {0x2194, "-",  kAmbiguous},      // left right arrow
    /* 0x1E */ {0x25B2, "^",  kAmbiguous},      // black up-pointing triangle
    /* 0x1F */ {0x25BC, "v",  kAmbiguous},      // black down-pointing triangle
    /* 0x20 */ {0x0020, " ",  kNarrow},         // space
    /* 0x21 */ {0x0021, "!",  kNarrow},         // exclamation mark
    /* 0x22 */ {0x0022, "\"", kNarrow},         // quotation mark
    /* 0x23 */ {0x0023, "#",  kNarrow},         // number sign
    /* 0x24 */ {0x0024, "$",  kNarrow},         // dollar sign
    /* 0x25 */ {0x0025, "%",  kNarrow},         // percent sign
    /* 0x26 */ {0x0026, "&",  kNarrow},         // ampersand
    /* 0x27 */ {0x0027, "'",  kNarrow},         // apostrophe
    /* 0x28 */ {0x0028, "(",  kNarrow},         // left parenthesis
    /* 0x29 */ {0x0029, ")",  kNarrow},         // right parenthesis
    /* 0x2A */ {0x002A, "*",  kNarrow},         // asterisk
    /* 0x2B */ {0x002B, "+",  kNarrow},         // plus sign
    /* 0x2C */ {0x002C, ",",  kNarrow},         // comma
    /* 0x2D */ {0x002D, "-",  kNarrow},         // hyphen-minus
    /* 0x2E */ {0x002E, ".",  kNarrow},         // full stop
    /* 0x2F */ {0x002F, "/",  kNarrow},         // solidus
    /* 0x30 */ {0x0030, "0",  kNarrow},         // digit zero
    /* 0x31 */ {0x0031, "1",  kNarrow},         // digit one
    /* 0x32 */ {0x0032, "2",  kNarrow},         // digit two
    /* 0x33 */ {0x0033, "3",  kNarrow},         // digit three
    /* 0x34 */ {0x0034, "4",  kNarrow},         // digit four
    /* 0x35 */ {0x0035, "5",  kNarrow},         // digit five
    /* 0x36 */ {0x0036, "6",  kNarrow},         // digit six
    /* 0x37 */ {0x0037, "7",  kNarrow},         // digit seven
    /* 0x38 */ {0x0038, "8",  kNarrow},         // digit eight
    /* 0x39 */ {0x0039, "9",  kNarrow},         // digit nine
    /* 0x3A */ {0x003A, ":",  kNarrow},         // colon
    /* 0x3B */ {0x003B, ";",  kNarrow},         // semicolon
    /* 0x3C */ {0x003C, "<",  kNarrow},         // less-than sign
    /* 0x3D */ {0x003D, "=",  kNarrow},         // equals sign
    /* 0x3E */ {0x003E, ">",  kNarrow},         // greater-than sign
    /* 0x3F */ {0x003F, "?",  kNarrow},         // question mark
    /* 0x40 */ {0x0040, "@",  kNarrow},         // commercial at
    /* 0x41 */ {0x0041, "A",  kNarrow},         // latin capital letter a
    /* 0x42 */ {0x0042, "B",  kNarrow},         // latin capital letter b
    /* 0x43 */ {0x0043, "C",  kNarrow},         // latin capital letter c
    /* 0x44 */ {0x0044, "D",  kNarrow},         // latin capital letter d
    /* 0x45 */ {0x0045, "E",  kNarrow},         // latin capital letter e
    /* 0x46 */ {0x0046, "F",  kNarrow},         // latin capital letter f
    /* 0x47 */ {0x0047, "G",  kNarrow},         // latin capital letter g
    /* 0x48 */ {0x0048, "H",  kNarrow},         // latin capital letter h
    /* 0x49 */ {0x0049, "I",  kNarrow},         // latin capital letter i
    /* 0x4A */ {0x004A, "J",  kNarrow},         // latin capital letter j
    /* 0x4B */ {0x004B, "K",  kNarrow},         // latin capital letter k
    /* 0x4C */ {0x004C, "L",  kNarrow},         // latin capital letter l
    /* 0x4D */ {0x004D, "M",  kNarrow},         // latin capital letter m
    /* 0x4E */ {0x004E, "N",  kNarrow},         // latin capital letter n
    /* 0x4F */ {0x004F, "O",  kNarrow},         // latin capital letter o
    /* 0x50 */ {0x0050, "P",  kNarrow},         // latin capital letter p
    /* 0x51 */ {0x0051, "Q",  kNarrow},         // latin capital letter q
    /* 0x52 */ {0x0052, "R",  kNarrow},         // latin capital letter r
    /* 0x53 */ {0x0053, "S",  kNarrow},         // latin capital letter s
    /* 0x54 */ {0x0054, "T",  kNarrow},         // latin capital letter t
    /* 0x55 */ {0x0055, "U",  kNarrow},         // latin capital letter u
    /* 0x56 */ {0x0056, "V",  kNarrow},         // latin capital letter v
    /* 0x57 */ {0x0057, "W",  kNarrow},         // latin capital letter w
    /* 0x58 */ {0x0058, "X",  kNarrow},         // latin capital letter x
    /* 0x59 */ {0x0059, "Y",  kNarrow},         // latin capital letter y
    /* 0x5A */ {0x005A, "Z",  kNarrow},         // latin capital letter z
    /* 0x5B */ {0x005B, "[",  kNarrow},         // left square bracket
    /* 0x5C */ {0x005C, "\\", kNarrow},         // reverse solidus
    /* 0x5D */ {0x005D, "]",  kNarrow},         // right square bracket
    /* 0x5E */ {0x005E, "^",  kNarrow},         // circumflex accent
    /* 0x5F */ {0x005F, "_",  kNarrow},         // low line
    /* 0x60 */ {0x0060, "`",  kNarrow},         // grave accent
    /* 0x61 */ {0x0061, "a",  kNarrow},         // latin small letter a
    /* 0x62 */ {0x0062, "b",  kNarrow},         // latin small letter b
    /* 0x63 */ {0x0063, "c",  kNarrow},         // latin small letter c
    /* 0x64 */ {0x0064, "d",  kNarrow},         // latin small letter d
    /* 0x65 */ {0x0065, "e",  kNarrow},         // latin small letter e
    /* 0x66 */ {0x0066, "f",  kNarrow},         // latin small letter f
    /* 0x67 */ {0x0067, "g",  kNarrow},         // latin small letter g
    /* 0x68 */ {0x0068, "h",  kNarrow},         // latin small letter h
    /* 0x69 */ {0x0069, "i",  kNarrow},         // latin small letter i
    /* 0x6A */ {0x006A, "j",  kNarrow},         // latin small letter j
    /* 0x6B */ {0x006B, "k",  kNarrow},         // latin small letter k
    /* 0x6C */ {0x006C, "l",  kNarrow},         // latin small letter l
    /* 0x6D */ {0x006D, "m",  kNarrow},         // latin small letter m
    /* 0x6E */ {0x006E, "n",  kNarrow},         // latin small letter n
    /* 0x6F */ {0x006F, "o",  kNarrow},         // latin small letter o
    /* 0x70 */ {0x0070, "p",  kNarrow},         // latin small letter p
    /* 0x71 */ {0x0071, "q",  kNarrow},         // latin small letter q
    /* 0x72 */ {0x0072, "r",  kNarrow},         // latin small letter r
    /* 0x73 */ {0x0073, "s",  kNarrow},         // latin small letter s
    /* 0x74 */ {0x0074, "t",  kNarrow},         // latin small letter t
    /* 0x75 */ {0x0075, "u",  kNarrow},         // latin small letter u
    /* 0x76 */ {0x0076, "v",  kNarrow},         // latin small letter v
    /* 0x77 */ {0x0077, "w",  kNarrow},         // latin small letter w
    /* 0x78 */ {0x0078, "x",  kNarrow},         // latin small letter x
    /* 0x79 */ {0x0079, "y",  kNarrow},         // latin small letter y
    /* 0x7A */ {0x007A, "z",  kNarrow},         // latin small letter z
    /* 0x7B */ {0x007B, "{",  kNarrow},         // left curly bracket
    /* 0x7C */ {0x007C, "|",  kNarrow},         // vertical line
    /* 0x7D */ {0x007D, "}",  kNarrow},         // right curly bracket
    /* 0x7E */ {0x007E, "~",  kNarrow},         // tilde
    /* 0x7F */ {0x2302, "^",  kNarrow},         // house
    /* 0x80 */ {0x00C7, "C",  kNarrow},         // latin capital letter c with cedilla
    /* 0x81 */ {0x00FC, "u",  kAmbiguous},      // latin small letter u with diaeresis
    /* 0x82 */ {0x00E9, "e",  kAmbiguous},      // latin small letter e with acute
    /* 0x83 */ {0x00E2, "a",  kNarrow},         // latin small letter a with circumflex
    /* 0x84 */ {0x00E4, "a",  kNarrow},         // latin small letter a with diaeresis
    /* 0x85 */ {0x00E0, "a",  kAmbiguous},      // latin small letter a with grave
    /* 0x86 */ {0x00E5, "a",  kNarrow},         // latin small letter a with ring above
    /* 0x87 */ {0x00E7, "c",  kNarrow},         // latin small letter c with cedilla
    /* 0x88 */ {0x00EA, "e",  kAmbiguous},      // latin small letter e with circumflex
    /* 0x89 */ {0x00EB, "e",  kNarrow},         // latin small letter e with diaeresis
    /* 0x8A */ {0x00E8, "e",  kAmbiguous},      // latin small letter e with grave
    /* 0x8B */ {0x00EF, "i",  kNarrow},         // latin small letter i with diaeresis
    /* 0x8C */ {0x00EE, "i",  kNarrow},         // latin small letter i with circumflex
    /* 0x8D */ {0x00EC, "i",  kAmbiguous},      // latin small letter i with grave
    /* 0x8E */ {0x00C4, "A",  kNarrow},         // latin capital letter a with diaeresis
    /* 0x8F */ {0x00C5, "A",  kNarrow},         // latin capital letter a with ring above
    /* 0x90 */ {0x00C9, "E",  kNarrow},         // latin capital letter e with acute
    /* 0x91 */ {0x00E6, "e",  kAmbiguous},      // latin small letter ae
    /* 0x92 */ {0x00C6, "E",  kAmbiguous},      // latin capital letter ae
    /* 0x93 */ {0x00F4, "o",  kNarrow},         // latin small letter o with circumflex
    /* 0x94 */ {0x00F6, "o",  kNarrow},         // latin small letter o with diaeresis
    /* 0x95 */ {0x00F2, "o",  kAmbiguous},      // latin small letter o with grave
    /* 0x96 */ {0x00FB, "u",  kNarrow},         // latin small letter u with circumflex
    /* 0x97 */ {0x00F9, "u",  kAmbiguous},      // latin small letter u with grave
    /* 0x98 */ {0x00FF, "y",  kNarrow},         // latin small letter y with diaeresis
    /* 0x99 */ {0x00D6, "O",  kNarrow},         // latin capital letter o with diaeresis
    /* 0x9A */ {0x00DC, "U",  kNarrow},         // latin capital letter u with diaeresis
    /* 0x9B */ {0x00A2, "c",  kNarrow},         // cent sign
    /* 0x9C */ {0x00A3, "L",  kNarrow},         // pound sign
    /* 0x9D */ {0x00A5, "Y",  kNarrow},         // yen sign
    /* 0x9E */ {0x20A7, "P",  kNarrow},         // peseta sign
    /* 0x9F */ {0x0192, "f",  kNarrow},         // latin small letter f with hook
    /* 0xA0 */ {0x00E1, "a",  kAmbiguous},      // latin small letter a with acute
    /* 0xA1 */ {0x00ED, "i",  kAmbiguous},      // latin small letter i with acute
    /* 0xA2 */ {0x00F3, "o",  kAmbiguous},      // latin small letter o with acute
    /* 0xA3 */ {0x00FA, "u",  kAmbiguous},      // latin small letter u with acute
    /* 0xA4 */ {0x00F1, "n",  kNarrow},         // latin small letter n with tilde
    /* 0xA5 */ {0x00D1, "N",  kNarrow},         // latin capital letter n with tilde
    /* 0xA6 */ {0x00AA, "a",  kAmbiguous},      // feminine ordinal indicator
    /* 0xA7 */ {0x00BA, "o",  kAmbiguous},      // masculine ordinal indicator
    /* 0xA8 */ {0x00BF, "?",  kAmbiguous},      // inverted question mark
    /* 0xA9 */ {0x2310, "-",  kNarrow},         // reversed not sign
    /* 0xAA */ {0x00AC, "-",  kNarrow},         // not sign
    /* 0xAB */ {0x00BD, "2",  kAmbiguous},      // vulgar fraction one half
    /* 0xAC */ {0x00BC, "4",  kAmbiguous},      // vulgar fraction one quarter
    /* 0xAD */ {0x00A1, "!",  kAmbiguous},      // inverted exclamation mark
    /* 0xAE */ {0x00AB, "<",  kNarrow},         // left-pointing double angle quotation mark
    /* 0xAF */ {0x00BB, ">",  kNarrow},         // right-pointing double angle quotation mark
    /* 0xB0 */ {0x2591, ":",  kNarrow},         // light shade
    /* 0xB1 */ {0x2592, "%",  kAmbiguous},      // medium shade
    /* 0xB2 */ {0x2593, "#",  kAmbiguous},      // dark shade
    /* 0xB3 */ {0x2502, "|",  kAmbiguous},      // box drawings light vertical
    /* 0xB4 */ {0x2524, "+",  kAmbiguous},      // box drawings light vertical and left
    /* 0xB5 */ {0x2561, "+",  kAmbiguous},      // box drawings vertical single and left double
    /* 0xB6 */ {0x2562, "+",  kAmbiguous},      // box drawings vertical double and left single
    /* 0xB7 */ {0x2556, "+",  kAmbiguous},      // box drawings down double and left single
    /* 0xB8 */ {0x2555, "+",  kAmbiguous},      // box drawings down single and left double
    /* 0xB9 */ {0x2563, "+",  kAmbiguous},      // box drawings double vertical and left
    /* 0xBA */ {0x2551, "|",  kAmbiguous},      // box drawings double vertical
    /* 0xBB */ {0x2557, "+",  kAmbiguous},      // box drawings double down and left
    /* 0xBC */ {0x255D, "+",  kAmbiguous},      // box drawings double up and left
    /* 0xBD */ {0x255C, "+",  kAmbiguous},      // box drawings up double and left single
    /* 0xBE */ {0x255B, "+",  kAmbiguous},      // box drawings up single and left double
    /* 0xBF */ {0x2510, "+",  kAmbiguous},      // box drawings light down and left
    /* 0xC0 */ {0x2514, "+",  kAmbiguous},      // box drawings light up and right
    /* 0xC1 */ {0x2534, "+",  kAmbiguous},      // box drawings light up and horizontal
    /* 0xC2 */ {0x252C, "+",  kAmbiguous},      // box drawings light down and horizontal
    /* 0xC3 */ {0x251C, "+",  kAmbiguous},      // box drawings light vertical and right
    /* 0xC4 */ {0x2500, "-",  kAmbiguous},      // box drawings light horizontal
    /* 0xC5 */ {0x253C, "+",  kAmbiguous},      // box drawings light vertical and horizontal
    /* 0xC6 */ {0x255E, "+",  kAmbiguous},      // box drawings vertical single and right double
    /* 0xC7 */ {0x255F, "+",  kAmbiguous},      // box drawings vertical double and right single
    /* 0xC8 */ {0x255A, "+",  kAmbiguous},      // box drawings double up and right
    /* 0xC9 */ {0x2554, "+",  kAmbiguous},      // box drawings double down and right
    /* 0xCA */ {0x2569, "+",  kAmbiguous},      // box drawings double up and horizontal
    /* 0xCB */ {0x2566, "+",  kAmbiguous},      // box drawings double down and horizontal
    /* 0xCC */ {0x2560, "+",  kAmbiguous},      // box drawings double vertical and right
    /* 0xCD */ {0x2550, "-",  kAmbiguous},      // box drawings double horizontal
    /* 0xCE */ {0x256C, "+",  kAmbiguous},      // box drawings double vertical and horizontal
    /* 0xCF */ {0x2567, "+",  kAmbiguous},      // box drawings up single and horizontal double
    /* 0xD0 */ {0x2568, "+",  kAmbiguous},      // box drawings up double and horizontal single
    /* 0xD1 */ {0x2564, "+",  kAmbiguous},      // box drawings down single and horizontal double
    /* 0xD2 */ {0x2565, "+",  kAmbiguous},      // box drawings down double and horizontal single
    /* 0xD3 */ {0x2559, "+",  kAmbiguous},      // box drawings up double and right single
    /* 0xD4 */ {0x2558, "+",  kAmbiguous},      // box drawings up single and right double
    /* 0xD5 */ {0x2552, "+",  kAmbiguous},      // box drawings down single and right double
    /* 0xD6 */ {0x2553, "+",  kAmbiguous},      // box drawings down double and right single
    /* 0xD7 */ {0x256B, "+",  kAmbiguous},      // box drawings vertical double and horizontal single
    /* 0xD8 */ {0x256A, "+",  kAmbiguous},      // box drawings vertical single and horizontal double
    /* 0xD9 */ {0x2518, "+",  kAmbiguous},      // box drawings light up and left
    /* 0xDA */ {0x250C, "+",  kAmbiguous},      // box drawings light down and right
    /* 0xDB */ {0x2588, "#",  kAmbiguous},      // full block
    /* 0xDC */ {0x2584, "_",  kAmbiguous},      // lower half block
    /* 0xDD */ {0x258C, "#",  kAmbiguous},      // left half block
    /* 0xDE */ {0x2590, "#",  kNarrow},         // right half block
    /* 0xDF */ {0x2580, "~",  kAmbiguous},      // upper half block
    /* 0xE0 */ {0x03B1, "a",  kAmbiguous},      // greek small letter alpha
    /* 0xE1 */ {0x00DF, "B",  kAmbiguous},      // latin small letter sharp s
    /* 0xE2 */ {0x0393, "G",  kAmbiguous},      // greek capital letter gamma
    /* 0xE3 */ {0x03C0, "p",  kAmbiguous},      // greek small letter pi
    /* 0xE4 */ {0x03A3, "S",  kAmbiguous},      // greek capital letter sigma
    /* 0xE5 */ {0x03C3, "s",  kAmbiguous},      // greek small letter sigma
    /* 0xE6 */ {0x00B5, "u",  kNarrow},         // micro sign
    /* 0xE7 */ {0x03C4, "t",  kAmbiguous},      // greek small letter tau
    /* 0xE8 */ {0x03A6, "F",  kAmbiguous},      // greek capital letter phi
    /* 0xE9 */ {0x0398, "O",  kAmbiguous},      // greek capital letter theta
    /* 0xEA */ {0x03A9, "O",  kAmbiguous},      // greek capital letter omega
    /* 0xEB */ {0x03B4, "d",  kAmbiguous},      // greek small letter delta
    /* 0xEC */ {0x221E, "8",  kAmbiguous},      // infinity
    /* 0xED */ {0x03C6, "f",  kAmbiguous},      // greek small letter phi
    /* 0xEE */ {0x03B5, "e",  kAmbiguous},      // greek small letter epsilon
    /* 0xEF */ {0x2229, "n",  kAmbiguous},      // intersection
    /* 0xF0 */ {0x2261, "=",  kAmbiguous},      // identical to
    /* 0xF1 */ {0x00B1, "+",  kAmbiguous},      // plus-minus sign
    /* 0xF2 */ {0x2265, ">",  kAmbiguous},      // greater-than or equal to
    /* 0xF3 */ {0x2264, "<",  kAmbiguous},      // less-than or equal to
    /* 0xF4 */ {0x2320, "|",  kNarrow},         // top half integral
    /* 0xF5 */ {0x2321, "|",  kNarrow},         // bottom half integral
    /* 0xF6 */ {0x00F7, "/",  kAmbiguous},      // division sign
    /* 0xF7 */ {0x2248, "~",  kAmbiguous},      // almost equal to
    /* 0xF8 */ {0x00B0, "o",  kAmbiguous},      // degree sign
    /* 0xF9 */ {0x2219, ".",  kNarrow},         // bullet operator
    /* 0xFA */ {0x00B7, ".",  kAmbiguous},      // middle dot
    /* 0xFB */ {0x221A, "v",  kAmbiguous},      // square root
    /* 0xFC */ {0x207F, "n",  kAmbiguous},      // superscript latin small letter n
    /* 0xFD */ {0x00B2, "2",  kAmbiguous},      // superscript two
    /* 0xFE */ {0x25A0, "#",  kAmbiguous},      // black square
    /* 0xFF */ {0x00A0, " ",  kNarrow},         // no-break space
};
// clang-format on

// How a terminal that draws ambiguous glyphs two cells wide is given a block or a shade: as a
// narrow cell of the same look. Every other ambiguous glyph is drawn as its ASCII stand-in.
enum class NarrowForm : unsigned char {
  kForegroundBlank,    // a blank whose background is the glyph's foreground: the whole cell lit
  kLightShade,         // the light shade (narrow) in the glyph's own colours
  kInverseLightShade,  // the light shade in the other colours: three quarters lit
};

struct NarrowLook {
  unsigned char glyph;
  NarrowForm form;
};

// A half block lights half a cell, drawn as the whole cell lit: the letter it belongs to keeps
// its shape and grows by half a cell, where a blank would cut a notch into it (as the Linux
// console's fallback draws it). The dark shade is the light one in the other colours, the same
// look; the medium shade, between the two, the light one.
// clang-format off
inline constexpr NarrowLook NarrowLooks[] = {
    {0xB1, NarrowForm::kLightShade},         // medium shade
    {0xB2, NarrowForm::kInverseLightShade},  // dark shade
    {0xDB, NarrowForm::kForegroundBlank},    // full block
    {0xDC, NarrowForm::kForegroundBlank},    // lower half block
    {0xDD, NarrowForm::kForegroundBlank},    // left half block
    {0xDF, NarrowForm::kForegroundBlank},    // upper half block
    {0xFE, NarrowForm::kForegroundBlank},    // black square
};
// clang-format on
// The narrow glyph that the light shade forms draw.
constexpr unsigned char kLightShadeGlyph = 0xB0;
static_assert(Cp437Glyphs[kLightShadeGlyph].width == kNarrow, "the light shade is narrow");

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
