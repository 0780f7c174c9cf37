// The directory reader, and the listing stored into the calculator list, on whatever the calculator
// sends: entry packets, CONT and EOT headers, broken checksums, wrong ids, a line that goes quiet
// anywhere.
#include "fuzz/link_harness.h"
#include "link/directory.h"
#include "lists/var_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kelmo::fuzz::LinkHarness harness;
    harness.Start(data, size);
    kelmo::Program& p = harness.program();
    kelmo::StoreListing(p.devices.heap, p.calc, kelmo::ReadCalcDirectory(p));
    harness.Finish();
    return 0;
}
