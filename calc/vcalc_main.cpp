// kelmo-vcalc: the virtual TI-92 as a program of its own, serving the serial cable on a
// pseudo-terminal so that a serial driver can talk to it end to end.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/virtual_ti92.h"
#include "platform/clock.h"
#include "platform/devices/pty_link.h"
#include "platform/disk.h"

namespace {

using namespace kelmo;
using namespace kelmo::calc;

constexpr const char* kUsage =
    "Usage: kelmo-vcalc [options]\n"
    "\n"
    "A virtual TI-92 on the serial cable. It opens a pseudo-terminal, prints the path of its\n"
    "slave end as the first line on standard output, and answers the link protocol there\n"
    "(ready check, directory, get, send, backup both ways, screen) until SIGINT or SIGTERM.\n"
    "Point kelmo at it with COM1_DEVICE=<that path> in kelmo!.ini.\n"
    "\n"
    "Options (a value follows as the next word or after '=': --memory=FILE):\n"
    "  --memory FILE       start from this memory file instead of the demo memory\n"
    "  --write-demo FILE   write the demo memory as a memory file and exit\n"
    "  --model MODEL       play ti92 (the default), ti92plus, v200, ti89 or ti89t: its\n"
    "                      machine id, version answer, directory folder by folder with\n"
    "                      archived and locked variables, Flash applications, no backup\n"
    "  --link PATH         also make PATH a symbolic link to the slave end (removed at exit\n"
    "                      while it is still that link)\n"
    "  --trace             a readable line for every packet on standard error\n"
    "  --pace              send no faster than a 9600-baud line\n"
    "Faults:\n"
    "  --silent            answer nothing at all\n"
    "  --busy N            answer the first N ready checks with a busy ACK\n"
    "  --bad-checksum N    send the next N data packets with a wrong checksum\n"
    "  --wrong-id N        send the next N packets with a wrong machine id\n"
    "  --cut N             go dead after sending N bytes\n"
    "  --garbage N         send N bytes of noise ahead of the first answer\n"
    "  --from-exchange N   the faults above sleep until exchange N begins (a ready check is\n"
    "                      an exchange, a directory, get or send request the next)\n"
    "  --fault KIND:N:K    a line fault at byte K of the line (both ways, from 1) counted\n"
    "                      from the start of exchange N: cut (dead after byte K, 0: at once),\n"
    "                      corrupt (byte K inverted) or delay (byte K and what follows 3 s late)\n"
    "  --backup-size0      end a backup of whole blocks with a header of size 0, not with\n"
    "                      the EOT a TI-92 sends\n"
    "  -h, --help          this text\n"
    "\n"
    "What the calculator is sent is kept while it runs and never written back.\n";

// What the command line asks for, acted on only after all of it is parsed, so the order of
// different options rarely matters. An empty string means the option was not given.
struct Options {
    std::string memory_file;
    std::string write_demo;
    std::string link;
    bool trace = false;
    Faults faults;
    CalcModel model = CalcModel::Ti92;
};

bool TakeModel(const char* value, Options& o) {
    const auto setting = ModelSettingNamed(value);
    // A setting can be found and still hold no model; that is refused too, and the model chosen so
    // far stays.
    if (!setting || !setting->model) return false;
    o.model = *setting->model;
    return true;
}

// Takes a whole decimal number of at most 32 bits: "12" passes, while "", "12x" and "-1" give
// nothing.
std::optional<uint32_t> Count(const char* text) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    // strtoul would negate "-1" into a huge value instead of refusing it, and stops quietly at the
    // first odd character, hence the tests on the sign and on `end`.
    if (*text == '\0' || *end != '\0' || *text == '-' || v > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// A flag missing from this list would still return true and set nothing, so TakesValue has to
// admit only names that are handled here or in TakeValue.
bool TakeCount(std::string_view flag, const char* value, Faults& f) {
    const auto n = Count(value);
    if (!n) return false;
    if (flag == "--busy") f.busy_passes = *n;
    if (flag == "--bad-checksum") f.bad_checksums = *n;
    if (flag == "--wrong-id") f.wrong_ids = *n;
    // The field is optional, so a count of 0 is a cut at once and differs from no cut at all.
    if (flag == "--cut") f.cut_after_bytes = *n;
    if (flag == "--garbage") f.garbage_bytes = *n;
    if (flag == "--from-exchange") f.from_exchange = *n;
    return true;
}

bool PlaceLineFault(const char* value, Faults& f) {
    const auto placed = ParseLineFault(value);
    if (!placed) return false;
    // This is the same field --from-exchange sets: whichever option comes later on the command
    // line decides when all the faults wake.
    f.from_exchange = placed->exchange;
    f.line_fault = placed->fault;
    return true;
}

bool TakeFlag(std::string_view flag, Options& o) {
    // The assignment's own value, true, is the answer that the flag was recognised.
    if (flag == "--trace") return o.trace = true;
    if (flag == "--pace") return o.faults.pace_9600 = true;
    if (flag == "--silent") return o.faults.silent = true;
    if (flag == "--backup-size0") return o.faults.backup_ends_with_empty_header = true;
    return false;
}

bool TakeValue(std::string_view flag, const char* value, Options& o) {
    // The comma stores a copy of the value and then yields true. An empty value, as in
    // "--memory=", leaves the string empty and so acts as if the option were absent.
    if (flag == "--memory") return o.memory_file = value, true;
    if (flag == "--write-demo") return o.write_demo = value, true;
    if (flag == "--link") return o.link = value, true;
    if (flag == "--fault") return PlaceLineFault(value, o.faults);
    if (flag == "--model") return TakeModel(value, o);
    return TakeCount(flag, value, o.faults);
}

bool TakesValue(std::string_view flag) {
    // A new option with a value needs its name here as well as a branch in TakeValue or TakeCount;
    // without it Parse calls it a bad argument.
    for (const char* f : {"--memory", "--write-demo", "--link", "--busy", "--bad-checksum",
                          "--wrong-id", "--cut", "--garbage", "--from-exchange", "--fault",
                          "--model"}) {
        if (flag == f) return true;
    }
    return false;
}

// `--flag=value` as the two words `--flag value`.
std::vector<std::string> Words(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const size_t equals = word.find('=');
        // Only the first '=' splits, so "--memory=a=b" gives "--memory" and "a=b". A word without
        // the leading dashes stays whole, which lets a separate file name contain '='.
        if (word.starts_with("--") && equals != std::string_view::npos) {
            words.emplace_back(word.substr(0, equals));
            words.emplace_back(word.substr(equals + 1));
        } else {
            words.emplace_back(word);
        }
    }
    return words;
}

// Later options overwrite earlier ones. The first bad word ends the parse with the usage text, and
// no options are returned.
std::optional<Options> Parse(const std::vector<std::string>& words) {
    Options o;
    const int argc = static_cast<int>(words.size());
    for (int i = 0; i < argc; ++i) {
        const std::string_view flag = words[i];
        if (TakeFlag(flag, o)) continue;
        // The next word is taken as the value whatever it looks like, even another flag. A missing
        // or refused value falls through to the error below, which names the flag and not the
        // value.
        if (TakesValue(flag) && i + 1 < argc && TakeValue(flag, words[i + 1].c_str(), o)) {
            ++i;
            continue;
        }
        std::fprintf(stderr, "kelmo-vcalc: bad argument '%s'\n\n%s", words[i].c_str(), kUsage);
        return std::nullopt;
    }
    return o;
}

int WriteDemo(const std::string& path, CalcModel model) {
    const WriteResult written =
        Disk().WriteFile(path, EncodeImage(DemoMemory(model)), Replace::Allowed);
    if (written) return 0;
    std::fprintf(stderr, "kelmo-vcalc: cannot write %s: %s\n", path.c_str(),
                 written.Reason().c_str());
    return 1;
}

int Serve(const Options& o) {
    // Made before the terminal is opened, so an unusable memory file ends the program before any
    // path is printed. `made` owns the calculator, and `calc` refers into it until Serve returns.
    MadeCalculator made = MakeVirtualTi92(o.memory_file, Disk(), o.faults, o.model);
    if (!made.calculator) return std::fprintf(stderr, "kelmo-vcalc: %s\n", made.error.c_str()), 1;
    VirtualTi92& calc = *made.calculator;
    if (o.trace)
        calc.SetTrace([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    StopSignals stop;
    std::string error;
    auto pty = PseudoTerminal::Open(error);
    // The link is made before the path is printed, so whoever has read the path can already use
    // the link too.
    if (!pty || (!o.link.empty() && !pty->LinkAs(o.link, error))) {
        return std::fprintf(stderr, "kelmo-vcalc: %s\n", error.c_str()), 1;
    }
    std::printf("%s\n", pty->SlavePath().c_str());
    // Standard output into a pipe is buffered in full; without the flush a program waiting for the
    // path would not see it while the serving goes on.
    std::fflush(stdout);

    const SystemClock clock;
    // The lambda tells the loop when the calculator's next byte can go out, kNever when nothing is
    // waiting.
    const int signal = ServePeer(
        *pty, calc, clock, [&] { return calc.NextByteTime(); }, stop, error);
    // 0 means the serving failed and `error` says why; any other value is the signal that stopped
    // it, which is the normal end.
    if (signal == 0) return std::fprintf(stderr, "kelmo-vcalc: %s\n", error.c_str()), 1;
    if (o.trace) std::fprintf(stderr, "stopped by signal %d\n", signal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = Words(argc, argv);
    // Help is looked for before parsing, so it wins even beside bad arguments, and also when the
    // word stands as another option's value.
    for (const std::string& word : words) {
        if (word == "--help" || word == "-h") return std::fputs(kUsage, stdout), 0;
    }
    const auto options = Parse(words);
    // Exit code 2 marks a bad command line; failures while writing or serving give 1.
    if (!options) return 2;
    // Writing the demo memory replaces serving: of the other options only the model still counts,
    // wherever it stood on the line.
    if (!options->write_demo.empty()) return WriteDemo(options->write_demo, options->model);
    return Serve(*options);
}
