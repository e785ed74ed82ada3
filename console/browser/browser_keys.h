// The keyboard of a web page turned into the PC's key bytes: a key event, named by the physical
// key (KeyboardEvent.code), the character it makes (KeyboardEvent.key) and its modifiers, gives
// the bytes the PC's keyboard would; pasted text gives the bytes of its characters.
#pragma once

#include <string>

// The modifiers of a key event, as bits.
enum BrowserModifier : int {
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModMeta = 8,        // the Windows or Command key: its shortcuts are always the browser's
  kModAltGraph = 16,   // AltGr: Ctrl and Alt together make the layout's third character
  kModFocusMode = 32,  // the page's focus mode is on: Tab and Shift-Tab are the program's
};

// The key bytes of one key event, appended to *bytes: a character as its code page 437 byte,
// an extended key as 0 and its scan code in the form the PC gives for the modifiers held.
// Returns false when the event is the browser's own (reload, close the tab, paste, the address
// bar, ..., and Tab and Shift-Tab outside the focus mode, which move between the page's controls)
// and must be left to it; true when the page takes it, even if it gives no byte (a character that
// code page 437 lacks, a key the PC has no code for).
bool BrowserKeyBytes(const std::string& code, const std::string& key, int modifiers,
                     std::string* bytes);

// The key bytes that typing the pasted UTF-8 text makes: line ends as Enter, tabs as Tab, other
// characters as their code page 437 bytes; characters that it lacks and control characters are
// dropped.
std::string PasteKeyBytes(const std::string& utf8);
