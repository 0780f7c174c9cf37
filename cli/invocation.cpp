#include "cli/invocation.h"

#include "link/cable.h"

#include <array>

namespace kelmo::cli {
namespace {

inline constexpr size_t kCalcNameLength = 8;

struct Reader {
    std::span<const std::string_view> words;
    size_t next = 0;

    bool Done() const noexcept { return next >= words.size(); }
    std::string_view Take() noexcept { return words[next++]; }
};

struct Flag {
    std::string_view word;
    uint16_t option;
    bool takes_value;
};

constexpr std::array kFlags{
    Flag{"--port", kLinkOptions, true},   Flag{"--device", kLinkOptions, true},
    Flag{"--virtual", kLinkOptions, false}, Flag{"-q", kQuiet, false},
    Flag{"--quiet", kQuiet, false},       Flag{"--overwrite", kOverwrite, false},
    Flag{"--skip", kSkip, false},         Flag{"-o", kOutputDir, true},
    Flag{"--group", kGroup, true},        Flag{"--all", kAll, false},
};

const Flag* FindFlag(std::string_view word) noexcept {
    for (const Flag& f : kFlags) {
        if (f.word == word) return &f;
    }
    return nullptr;
}

// Stores one flag's effect; an error text when its value is not acceptable.
std::string Apply(std::string_view word, std::string_view value, Invocation& line) {
    if (word == "--port") {
        line.port = PortByName(value);
        return line.port ? "" : "--port takes COM1..COM4, LPT1..LPT4 or USB, not '" + std::string(value) + "'";
    }
    if (word == "--device") line.device = value;
    if (word == "--virtual") line.device = "virtual";
    if (word == "-q" || word == "--quiet") line.quiet = true;
    if (word == "--overwrite") line.overwrite = true;
    if (word == "--skip") line.skip = true;
    if (word == "-o") line.output_dir = value;
    if (word == "--group") line.group_file = value;
    if (word == "--all") line.all = true;
    return "";
}

std::string TakeFlag(Reader& in, std::string_view word, const InvocationShape& shape,
                     Invocation& line) {
    const Flag* flag = FindFlag(word);
    if (!flag || !(shape.options & flag->option)) {
        return "'" + line.command + "' has no option '" + std::string(word) + "'";
    }
    if (!flag->takes_value) return Apply(word, "", line);
    if (in.Done()) return std::string(word) + " needs a value";
    return Apply(word, in.Take(), line);
}

std::string CheckOperands(const InvocationShape& shape, const Invocation& line) {
    const size_t n = line.operands.size();
    if (line.help) return "";
    if (line.overwrite && line.skip) return "--overwrite and --skip exclude each other";
    if (line.all && n > 0) return "--all takes no names";
    if (n < shape.min_operands && !line.all) return "'" + line.command + "' needs more arguments";
    if (n > shape.max_operands) return "'" + line.command + "' takes fewer arguments";
    return "";
}

}  // namespace

ParsedInvocation ParseInvocation(std::string_view command, const InvocationShape& shape,
                            std::span<const std::string_view> words) {
    Invocation line;
    line.command = command;
    Reader in{words};
    bool operands_only = false;
    while (!in.Done()) {
        const std::string_view word = in.Take();
        if (!operands_only && word == "--") {
            operands_only = true;
        } else if (!operands_only && (word == "--help" || word == "-h")) {
            line.help = true;
        } else if (!operands_only && word.size() > 1 && word.front() == '-') {
            if (std::string error = TakeFlag(in, word, shape, line); !error.empty()) {
                return {std::nullopt, error};
            }
        } else {
            line.operands.emplace_back(word);
        }
    }
    if (std::string error = CheckOperands(shape, line); !error.empty()) return {std::nullopt, error};
    return {std::move(line), ""};
}

uint8_t PortByName(std::string_view name) noexcept {
    const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    if (name.size() == 3 && upper(name[0]) == 'U' && upper(name[1]) == 'S' && upper(name[2]) == 'B') {
        return kUsbPort;
    }
    if (name.size() != 4 || name[3] < '1' || name[3] > '4') return 0;
    const std::string kind{upper(name[0]), upper(name[1]), upper(name[2])};
    const auto number = static_cast<uint8_t>(name[3] - '0');
    if (kind == "COM") return number;
    if (kind == "LPT") return static_cast<uint8_t>(number + 4);
    return 0;
}

std::optional<CalcName> SplitCalcName(std::string_view text) {
    const size_t cut = text.find_first_of("\\/");
    CalcName result{"main", std::string(text)};
    if (cut != std::string_view::npos) {
        result.folder = text.substr(0, cut);
        result.name = text.substr(cut + 1);
    }
    const auto fits = [](const std::string& s) {
        return !s.empty() && s.size() <= kCalcNameLength && s.find_first_of("\\/") == std::string::npos;
    };
    if (!fits(result.folder) || !fits(result.name)) return std::nullopt;
    for (std::string* part : {&result.folder, &result.name}) {
        for (char& c : *part) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return result;
}

}  // namespace kelmo::cli
