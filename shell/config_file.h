// kelmo!.ini: lines KEY=value, read once at start-up into the settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/config.h"

namespace kelmo {

inline constexpr const char* kConfigFileName = "kelmo!.ini";
// Far more than every key on its own line of the longest length; a larger file is not a
// configuration and is refused.
inline constexpr uint64_t kMaxConfigBytes = 64u << 10;

// A value that its key does not take: the program starts on the key's default and says so.
struct ConfigNote {
    std::string key;     // "CALC_MODEL"
    std::string line;    // the whole sentence, for a command's standard error
    std::string status;  // the same within the status line, the value cut to make it fit
};

struct ConfigFile {
    Config config;
    // Every DEFAULT_PORT value in the order of the lines; the shell selects each in turn.
    std::vector<uint16_t> default_ports;
    std::vector<ConfigNote> notes;  // of the lines that are in force: the last of each key
};

// A number as the file writes it: blanks, an optional sign, decimal digits or "$" and hex
// digits. Anything else, or nothing, reads as 0; the lower 16 bits are kept, so -1 is 65535.
uint16_t ReadConfigNumber(std::string_view value) noexcept;

// The settings of the file's text, starting from `defaults`.
ConfigFile ParseConfiguration(std::string_view text, const Config& defaults = {});

}  // namespace kelmo
