// The send of a variable on whatever the calculator answers: the ACK and CTS to the variable's
// header, the ACKs of the data packet and of the EOT, a refusal (SKIP) or a line that goes quiet
// anywhere.
#include <array>

#include "formats/var_types.h"
#include "fuzz/link_harness.h"
#include "link/variable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::array<uint8_t, 12> kText{0, 0, 0, 0, 0, 6, 0, 1, 0x20, 'h', 0, 0xE0};
    kelmo::fuzz::RunExchange(data, size, [](kelmo::Program& p) {
        kelmo::SendVariableData(p, {8, kelmo::var_type::kText, "main\\notes"}, kText);
    });
    return 0;
}
