/*
 * Writes a line and a newline to stdout, flushed at once, or appends both to a string in memory.
 */
#include "platform/console.h"

#include <cstdio>

namespace kelmo {

void StdoutConsole::WriteLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CapturedConsole::WriteLine(std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
}

}  // namespace kelmo
