// The get of a variable on whatever the calculator answers: the ready check's ACK, the ACK and
// variable header of the request, the ACK of the CTS, the data packet with its checksum and the
// closing EOT, a line that goes quiet anywhere.
#include "formats/var_types.h"
#include "fuzz/link_harness.h"
#include "fuzz/max_len.h"
#include "link/variable.h"

// A kilobyte holds every turn of the get; a longer variable only takes longer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kelmo::fuzz::DefaultMaxLen(argc, argv, 1100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::fuzz::RunExchange(data, size, [](kelmo::Program& p) {
        kelmo::CountedBlock variable;
        kelmo::GetVariableData(p, {0, kelmo::var_type::kText, "main\\notes"}, variable);
    });
    return 0;
}
