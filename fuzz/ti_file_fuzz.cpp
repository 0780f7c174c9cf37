// The calculator-file readers (single, group and backup files) on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/ti_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    kelmo::ReadTiFileHeader(file);
    kelmo::ReadTiFile(file);
    kelmo::ReadBackupFile(file);
    return 0;
}
