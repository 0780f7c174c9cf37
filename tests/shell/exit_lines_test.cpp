/*
 * Checks the text left on the console at exit, once with balanced heap totals and once with a
 * leak.
 */
#include "shell/exit_lines.h"

#include <gtest/gtest.h>

#include "machine/heap.h"
#include "shell/program.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

TEST(PrintExitLines, TitleCreditAndTheHeapWarningOnlyWhenTotalsDisagree) {
    test::TestProgram rig;
    PrintExitLines(rig.program);
    EXPECT_EQ(rig.console.Text(), std::string(kTitleLine) + "\n" + kCreditLine + "\n");

    test::TestProgram leaky;
    // An allocation of 12 with no matching release makes the totals 12 against 0, which brings up
    // the warning.
    CountAllocation(leaky.program.devices.heap, 12);
    PrintExitLines(leaky.program);
    EXPECT_EQ(leaky.console.Text(),
              std::string(kTitleLine) + "\n" + kCreditLine +
                  "\nWARNING : memory allocation error. See KELMO!.DOC for more informations.\n"
                  "  malloc : 12\n  mfree  : 0\n");
}

}  // namespace
}  // namespace kelmo
