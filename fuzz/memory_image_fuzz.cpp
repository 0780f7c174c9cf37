// The virtual TI-92's memory-file reader on any bytes: what it takes, it writes back the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "calc/backup_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto memory = kelmo::calc::DecodeImage(std::span<const uint8_t>(data, size));
    if (memory && kelmo::calc::DecodeImage(kelmo::calc::EncodeImage(*memory)) != memory) {
        __builtin_trap();
    }
    return 0;
}
