/*
 * Writes two fixed lines to the host's console before HeapReport gets the heap.
 */
#include "shell/exit_lines.h"

#include "machine/heap.h"
#include "shell/program.h"

namespace kelmo {

void PrintExitLines(Program& p) {
    p.host.console.WriteLine(kTitleLine);
    p.host.console.WriteLine(kCreditLine);
    HeapReport(p.devices.heap, p.host.console);
}

}  // namespace kelmo
