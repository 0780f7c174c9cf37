// The configuration reader on any text, and its number reader on every value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kelmo::ConfigFile file = kelmo::ParseConfiguration(text);
    // PARALLEL_ITERATION keeps to its range whatever the file says.
    if (file.config.parallel_iteration < 1 || file.config.parallel_iteration > 64) __builtin_trap();
    kelmo::ReadConfigNumber(text);
    return 0;
}
