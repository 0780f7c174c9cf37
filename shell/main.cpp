// kelmo: links a PC with a TI-92 calculator through a link cable.
#include <cstdio>
#include <cstring>

#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelmo [--help | --version]\n"
    "\n"
    "A full-screen link program for the TI-92 graphing calculator: the PC-side archive of\n"
    "calculator variables beside the calculator's directory, transfers both ways, the\n"
    "calculator's file formats, backups, screen captures and a TEXT editor.\n"
    "\n"
    "Settings come from kelmo!.ini in the current directory.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kelmo::kTitleLine);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "kelmo: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    std::printf("%s\n%s\n", kelmo::kTitleLine, kelmo::kCreditLine);
    return 0;
}
