// The get of a variable on whatever the calculator answers: the ready check's ACK, the ACK and
// variable header of the request, the ACK of the CTS, the data packet with its checksum and the
// closing EOT, a line that goes quiet anywhere.
#include "fuzz/link_harness.h"
#include "formats/var_types.h"
#include "link/variable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kelmo::fuzz::LinkHarness harness;
    harness.Start(data, size);
    {
        kelmo::CountedBlock variable;
        kelmo::GetVariableData(harness.program(), {0, kelmo::var_type::kText, "main\\notes"},
                               variable);
    }
    harness.Finish();
    return 0;
}
