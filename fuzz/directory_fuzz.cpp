// The directory reader, and the listing stored into the calculator list, on whatever the calculator
// sends: entry packets, CONT and EOT headers, broken checksums, wrong ids, a line that goes quiet
// anywhere.
#include "fuzz/link_harness.h"
#include "link/directory.h"
#include "lists/var_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::fuzz::RunExchange(data, size, [](kelmo::Program& p) {
        kelmo::StoreListing(p.devices.heap, p.calc, kelmo::ReadCalcDirectory(p));
    });
    return 0;
}
