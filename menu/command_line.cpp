// The command line's options, as a table: each option's name, whether it chooses where the
// program runs, what argument it takes, and what it sets.
#include "menu/command_line.h"

#include <cstring>

#include "console/console.h"

namespace {

constexpr int kMaxIdleSeconds = kMaxIdleMinutes * kSecondsPerMinute;
// The largest descriptor --socket takes: more than any process is given.
constexpr int kMaxDescriptor = 999999999;

// What the argument after an option is.
enum class Takes {
  kNothing,   // the option stands alone
  kFileName,  // a file's name
  kNumber,    // a number from 0 to the option's bound
};

struct CommandOption {
  const char* name;
  bool place;  // chooses where the program runs: one such at most; the others need one
  Takes takes;
  int max;  // kNumber: the largest number taken
  // Sets what the option gives; `argument` is the one it takes, `number` its value.
  void (*apply)(const char* argument, int number, CommandLine* line);
};

void ReadDropFileName(const char* file, int, CommandLine* line) {
  line->door_file = true;
  line->drop_file = file;
}

void ChooseStandardIo(const char*, int, CommandLine* line) {
  line->settings.connection = Connection::kStandardIo;
}

// The line carries telnet. Alone, it is the place too: a raw telnet connection on standard
// input and output, whose negotiation is this program's (ReadCommandLine).
void ChooseTelnet(const char*, int, CommandLine* line) { line->settings.telnet = true; }

// The line carries no telnet, socket or not: a board that hands over the caller's TCP connection
// as raw bytes.
void ChooseNoTelnet(const char*, int, CommandLine* line) { line->settings.no_telnet = true; }

// A socket the board has accepted and negotiated telnet on, named by its descriptor.
void ChooseSocket(const char*, int fd, CommandLine* line) {
  line->settings.connection = Connection::kSocket;
  line->settings.socket = fd;
  line->settings.telnet = true;
}

void SetNode(const char*, int node, CommandLine* line) { line->settings.node = node; }

void ChooseUtf8(const char*, int, CommandLine* line) {
  line->settings.glyphs = GlyphEncoding::kUtf8;
}

void SetIdleMinutes(const char*, int minutes, CommandLine* line) {
  line->settings.idle_seconds = minutes * kSecondsPerMinute;
}

void SetIdleSeconds(const char*, int seconds, CommandLine* line) {
  line->settings.idle_seconds = seconds;
}

void SetMaxApplications(const char*, int count, CommandLine* line) {
  line->max_applications = count;
}

bool IsTelnet(const CommandOption& option) { return option.apply == ChooseTelnet; }

bool IsIdleLimit(const CommandOption& option) {
  return option.apply == SetIdleMinutes || option.apply == SetIdleSeconds;
}

// The options. The idle limits' default applies without either of them.
// clang-format off
constexpr CommandOption kCommandOptions[] = {
    // name                place  takes             max                    what it sets
    {"--door",             true,  Takes::kFileName, 0,                     ReadDropFileName},
    {"--socket",           true,  Takes::kNumber,   kMaxDescriptor,        ChooseSocket},
    {"--stdio",            true,  Takes::kNothing,  0,                     ChooseStandardIo},
    {"--telnet",           false, Takes::kNothing,  0,                     ChooseTelnet},
    {"--no-telnet",        false, Takes::kNothing,  0,                     ChooseNoTelnet},
    {"--utf8",             false, Takes::kNothing,  0,                     ChooseUtf8},
    {"--idle-minutes",     false, Takes::kNumber,   kMaxIdleMinutes,       SetIdleMinutes},
    {"--idle-seconds",     false, Takes::kNumber,   kMaxIdleSeconds,       SetIdleSeconds},
    {"--max-applications", false, Takes::kNumber,   kMaxApplicationsBound, SetMaxApplications},
    {"--node",             false, Takes::kNumber,   kMaxNode,              SetNode},
};
// clang-format on

const CommandOption* FindOption(const char* name) {
  for (const CommandOption& option : kCommandOptions) {
    if (std::strcmp(option.name, name) == 0) return &option;
  }
  return nullptr;
}

// The number of an option that takes one: digits only, within the bound.
bool ReadOptionNumber(const char* text, int max, int* value) {
  if (text == nullptr || text[0] == '\0') return false;
  long long v = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
    if (v > max) return false;
  }
  *value = static_cast<int>(v);
  return true;
}

CommandLine Refused(const std::string& why) {
  CommandLine line;
  line.action = CommandAction::kRefuse;
  line.refusal = why;
  return line;
}

std::string Named(const char* argument) { return "'" + PrintableText(argument) + "'"; }

// The refusal of a --socket whose descriptor is no caller's socket, or "".
std::string SocketRefusal(const DoorSettings& settings) {
  std::string why;
  if (settings.connection != Connection::kSocket || IsCallersSocket(settings.socket, &why)) {
    return "";
  }
  return "--socket " + std::to_string(settings.socket) + ": " + why;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    line.action = CommandAction::kHelp;
    return line;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    line.action = CommandAction::kVersion;
    return line;
  }
  const char* place = nullptr;      // the option that chose the connection
  const char* door_only = nullptr;  // the first option that needs one
  bool idle_given = false;
  bool telnet_given = false;  // --telnet itself, not a place that carries telnet
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const CommandOption* option = FindOption(a);
    if (option == nullptr) {
      // After --help or --version the next argument is the one refused, as it is the first
      // that does not belong.
      bool info = std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0;
      const char* refused = info && i == 1 && argc > 2 ? argv[2] : a;
      return Refused(std::string("unknown argument (try --help): ") + Named(refused));
    }
    if (option->place && place != nullptr) {
      return Refused(std::string("only one of --door, --socket and --stdio (try --help): ") +
                     Named(a));
    }
    const char* argument = i + 1 < argc ? argv[i + 1] : nullptr;
    int number = 0;
    if (option->takes == Takes::kFileName && argument == nullptr) {
      return Refused(std::string(a) + " needs the drop file's name (try --help): " + Named(a));
    }
    if (option->takes == Takes::kNumber && !ReadOptionNumber(argument, option->max, &number)) {
      return Refused(std::string(a) + " needs a number from 0 to " + std::to_string(option->max) +
                     " (try --help): " + Named(argument != nullptr ? argument : a));
    }
    if (option->takes != Takes::kNothing) ++i;
    option->apply(argument, number, &line);
    if (option->place) {
      place = a;
    } else if (door_only == nullptr && !IsTelnet(*option)) {
      door_only = a;
    }
    if (IsIdleLimit(*option)) idle_given = true;
    if (IsTelnet(*option)) telnet_given = true;
  }
  if (telnet_given && line.settings.no_telnet) {
    return Refused("only one of --telnet and --no-telnet (try --help): " + Named("--no-telnet"));
  }
  if (telnet_given && place == nullptr) {
    // --telnet alone: a telnet service on standard input and output, negotiated here.
    place = "--telnet";
    line.settings.connection = Connection::kStandardIo;
    line.settings.negotiate = true;
  }
  if (door_only != nullptr && place == nullptr) {
    return Refused(
        std::string("works only with --door, --socket, --stdio or --telnet (try --help): ") +
        Named(door_only));
  }
  std::string socket_refused = SocketRefusal(line.settings);
  if (!socket_refused.empty()) return Refused(socket_refused);
  if (place != nullptr) {
    line.settings.door = true;
    if (!idle_given) line.settings.idle_seconds = kDefaultIdleMinutes * kSecondsPerMinute;
  }
  return line;
}
