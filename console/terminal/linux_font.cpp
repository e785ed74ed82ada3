// The Linux console's font map, read in two steps: a first try with room for a usual map, and
// when the kernel says it holds more, a second with room for all of it.
#include "console/terminal/linux_font.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr unsigned short kUsualMapEntries = 1024;
constexpr int kMapTries = 3;  // the map may grow between two tries, if a font is loaded meanwhile

}  // namespace

int ReadUnimap(int fd, unimapdesc* map) { return ioctl(fd, GIO_UNIMAP, map); }

bool IsVirtualConsole(int fd) {
  char type = 0;
  return ioctl(fd, KDGKBTYPE, &type) == 0;  // only a console has a keyboard type
}

std::vector<char32_t> ReadFontCharacters(int fd, UnimapReader read) {
  std::vector<unipair> pairs(kUsualMapEntries);
  for (int attempt = 0; attempt < kMapTries; ++attempt) {
    unimapdesc map{static_cast<unsigned short>(pairs.size()), pairs.data()};
    if (read(fd, &map) == 0) {
      std::vector<char32_t> characters;
      size_t count = std::min<size_t>(map.entry_ct, pairs.size());
      for (size_t i = 0; i < count; ++i) characters.push_back(pairs[i].unicode);
      std::sort(characters.begin(), characters.end());
      characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
      return characters;
    }
    if (errno != ENOMEM || map.entry_ct <= pairs.size()) break;
    pairs.resize(map.entry_ct);
  }
  return {};
}
