#include "cli/invocation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "formats/ti_chars.h"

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
        return line.port ? "" : "--port takes COM1..COM4 or LPT1..LPT4, not '" + std::string(value) + "'";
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
    if (name.size() != 4 || name[3] < '1' || name[3] > '4') return 0;
    const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    const std::string kind{upper(name[0]), upper(name[1]), upper(name[2])};
    const auto number = static_cast<uint8_t>(name[3] - '0');
    if (kind == "COM") return number;
    if (kind == "LPT") return static_cast<uint8_t>(number + 4);
    return 0;
}

namespace {

// The code of \xNN at the start of the text, if it starts with one.
std::optional<uint8_t> EscapedCode(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() < 4 || text[0] != '\\' || text[1] != 'x') return std::nullopt;
    const int high = hex(text[2]), low = hex(text[3]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<uint8_t>(high * 16 + low);
}

// One part of a name: UTF-8 characters lower-cased, escaped codes as they stand.
std::optional<std::string> NamePart(std::string_view text) {
    std::string codes;
    while (!text.empty()) {
        if (const auto code = EscapedCode(text)) {
            codes.push_back(static_cast<char>(*code));
            text.remove_prefix(4);
            continue;
        }
        const size_t separator = std::min(text.find_first_of("\\/"), text.size());
        const TiText part = TiFromUtf8(text.substr(0, separator));
        if (!part.whole()) return std::nullopt;
        codes += TiLowerCase(part.codes);
        text.remove_prefix(separator);
        if (!text.empty() && !EscapedCode(text)) return std::nullopt;  // a separator of its own
    }
    if (codes.empty() || codes.size() > kCalcNameLength) return std::nullopt;
    return codes;
}

// Where the folder ends: the first slash, or backslash that starts no \xNN; without one, a
// backslash after the first character that does ("main\x12" is x12 in main, as it always was).
size_t FolderEnd(std::string_view text) {
    size_t looks_escaped = std::string_view::npos;
    for (size_t at = text.find_first_of("\\/"); at != std::string_view::npos;
         at = text.find_first_of("\\/", at + 1)) {
        if (text[at] == '/' || !EscapedCode(text.substr(at))) return at;
        if (at > 0 && looks_escaped == std::string_view::npos) looks_escaped = at;
    }
    return looks_escaped;
}

}  // namespace

std::optional<CalcName> SplitCalcName(std::string_view text) {
    const size_t cut = FolderEnd(text);
    const std::string_view folder = cut == std::string_view::npos ? "main" : text.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const auto folder_codes = NamePart(folder);
    const auto name_codes = NamePart(name);
    if (!folder_codes || !name_codes) return std::nullopt;
    return CalcName{*folder_codes, *name_codes};
}

}  // namespace kelmo::cli
