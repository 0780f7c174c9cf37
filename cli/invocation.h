// The words of a `kelmo COMMAND ...` line: which command, its operands and its options, read
// without touching the calculator, the disk or the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/calc_model.h"

namespace kelmo::cli {

// Options that a command may take, as bits. An option is one line in the flag table of
// invocation.cpp, a bit here and a field of Invocation.
enum Option : uint16_t {
    kLinkOptions = 1 << 0,  // --port, --device, --virtual, --model
    kQuiet = 1 << 1,        // -q, --quiet
    kOverwrite = 1 << 2,    // --overwrite
    kSkip = 1 << 3,         // --skip
    kOutputDir = 1 << 4,    // -o DIR, --output DIR
    kGroup = 1 << 5,        // --group FILE
    kAll = 1 << 6,          // --all
    kArchive = 1 << 7,      // --archive
    kFolder = 1 << 8,       // --folder NAME
};

struct Invocation {
    std::string command;
    std::vector<std::string> operands;
    uint8_t port = 0;     // 1..4 COM1..COM4, 5..8 LPT1..LPT4, 9 USB; 0: DEFAULT_PORT
    std::optional<std::string> device;  // what backs that port ("" absent); none: as kelmo!.ini says
    std::optional<ModelSetting> model;  // none: CALC_MODEL of kelmo!.ini
    bool quiet = false;
    bool overwrite = false;
    bool skip = false;
    bool all = false;
    bool to_archive = false;
    bool help = false;
    std::string output_dir;  // empty: the current folder
    std::string group_file;  // empty: one file per variable
    std::string folder;      // where single-variable files go; empty: the folder each names
};

// What a command accepts: its options and how many operands.
struct InvocationShape {
    uint16_t options = 0;
    size_t min_operands = 0;
    size_t max_operands = 0;
};

struct ParsedInvocation {
    std::optional<Invocation> invocation;
    std::string error;  // why the words are not a command line, when `line` is empty
};

// Reads the words after the command name against the command's shape. `-h` or `--help`
// anywhere before `--` asks for the command's description, whatever stands beside it.
ParsedInvocation ParseInvocation(std::string_view command, const InvocationShape& shape,
                            std::span<const std::string_view> words);

// "COM1".."COM4", "LPT1".."LPT4" (any case) as a port number 1..8; 0 when it names none.
uint8_t PortByName(std::string_view name) noexcept;

// FOLDER\NAME or FOLDER/NAME (in UTF-8) as folder and name in the calculator's codes, the
// characters lower-cased as the calculator keeps them; in either part \xNN (two hex digits) is
// the code NN as it stands, so that every name kelmo prints can be given back. A bare name is
// in "main". Empty when a part is empty, longer than the calculator's 8 characters, or holds a
// character the calculator has not.
struct CalcName {
    std::string folder;
    std::string name;
    friend bool operator==(const CalcName&, const CalcName&) = default;
};
std::optional<CalcName> SplitCalcName(std::string_view text);

}  // namespace kelmo::cli
