// The Linux console's font: whether a terminal is a virtual console, and which characters its
// loaded font has, from the font's Unicode map (the GIO_UNIMAP ioctl, behind a seam for tests).
#pragma once

#include <vector>

struct unimapdesc;

// Reads a console's Unicode map as GIO_UNIMAP does: fills map->entries up to map->entry_ct and
// sets entry_ct to the map's size; -1 with errno ENOMEM when the entries did not all fit.
using UnimapReader = int (*)(int fd, unimapdesc* map);
int ReadUnimap(int fd, unimapdesc* map);

// True when fd is a virtual console of the Linux kernel.
bool IsVirtualConsole(int fd);

// The characters the loaded font shows, sorted, each once; empty when the map cannot be read
// or holds nothing.
std::vector<char32_t> ReadFontCharacters(int fd, UnimapReader read = ReadUnimap);
