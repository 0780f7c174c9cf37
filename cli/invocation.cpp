/*
 * Turns the words after a command into an Invocation or an error text, and splits typed calculator
 * names into folder and name codes. ParseInvocation looks for a help request first, then draws
 * words one by one from a Reader; TakeFlag looks an option up in kFlags, checks it against the
 * command's shape and runs its store, which writes into the Invocation. Operand counts and
 * excluding options are checked after the last word, since options may follow operands. The first
 * error ends the parse. The --folder store goes through SplitCalcName, so its value obeys the same
 * rules as a typed folder.
 */
#include "cli/invocation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "formats/ti_chars.h"
#include "link/cable.h"

namespace kelmo::cli {
namespace {

// Counted in calculator codes, after conversion: \x41 is four typed characters but one code.
inline constexpr size_t kCalcNameLength = 8;

// ParseInvocation and TakeFlag share one Reader, so a word taken as an option's value does not
// come round again as an operand.
struct Reader {
    std::span<const std::string_view> words;
    size_t next = 0;

    bool Done() const noexcept { return next >= words.size(); }
    // Has no bounds check: ask Done() first.
    std::string_view Take() noexcept { return words[next++]; }
};

// An option: its long word, its one-letter word (0: none), the bit of the shapes that take it,
// and what it stores; a value-taking option is given as `--word VALUE`, `--word=VALUE`,
// `-x VALUE` or `-xVALUE`. Its store returns an error text when the value is not acceptable.
struct Flag {
    std::string_view word;
    char letter;
    // Several flags may share one bit, as those of kLinkOptions do; a shape then takes all of them
    // or none.
    uint16_t option;
    bool takes_value;
    std::string (*store)(std::string_view value, Invocation& line);
};

// The stores capture nothing, which lets them convert to plain function pointers. ReadFlagWord
// hands out pointers into this table.
constexpr std::array kFlags{
    Flag{"--port", 0, kLinkOptions, true,
         [](std::string_view value, Invocation& line) -> std::string {
             // 0 means both "no such port" here and "default port" in Invocation, so a 0 has to
             // end in the error below.
             line.port = PortByName(value);
             if (line.port) return "";
             return "--port takes COM1..COM4, LPT1..LPT4 or USB, not '" + std::string(value) +
                    "'";
         }},
    Flag{"--device", 0, kLinkOptions, true,
         [](std::string_view value, Invocation& line) {
             // The comma stores the value, then returns an empty text, which means success.
             return line.device = value, std::string();
         }},
    Flag{"--virtual", 0, kLinkOptions, false,
         [](std::string_view, Invocation& line) { return line.device = "virtual", std::string(); }},
    Flag{"--quiet", 'q', kQuiet, false,
         [](std::string_view, Invocation& line) { return line.quiet = true, std::string(); }},
    Flag{"--overwrite", 0, kOverwrite, false,
         [](std::string_view, Invocation& line) { return line.overwrite = true, std::string(); }},
    Flag{"--skip", 0, kSkip, false,
         [](std::string_view, Invocation& line) { return line.skip = true, std::string(); }},
    Flag{"--output", 'o', kOutputDir, true,
         [](std::string_view value, Invocation& line) {
             return line.output_dir = value, std::string();
         }},
    Flag{"--group", 0, kGroup, true,
         [](std::string_view value, Invocation& line) {
             return line.group_file = value, std::string();
         }},
    Flag{"--all", 0, kAll, false,
         [](std::string_view, Invocation& line) { return line.all = true, std::string(); }},
    Flag{"--model", 0, kLinkOptions, true,
         [](std::string_view value, Invocation& line) -> std::string {
             line.model = ModelSettingNamed(value);
             if (line.model) return "";
             return "--model takes " + ModelSettingWords() + ", not '" + std::string(value) + "'";
         }},
    Flag{"--archive", 0, kArchive, false,
         [](std::string_view, Invocation& line) { return line.to_archive = true, std::string(); }},
    Flag{"--folder", 0, kFolder, true,
         [](std::string_view value, Invocation& line) -> std::string {
             // A folder as FOLDER\NAME takes it, lower-cased.
             const auto name = SplitCalcName(std::string(value) + "\\x");
             // The added \x is too short for an escape, so its backslash ends the folder: "Games"
             // is split as "Games\x" and the name x is dropped. A value with a separator of its
             // own, such as "a/b", leaves "b\x" as the name, which NamePart refuses.
             if (name) return line.folder = name->folder, std::string();
             return "--folder takes a folder name of up to 8 characters, not '" + std::string(value) + "'";
         }},
};

// A word as an option: its flag word as written (before any "="), the flag, and the value
// given within the word ("--port=COM1", "-oDIR"), if any.
struct FlagWord {
    std::string_view written;
    const Flag* flag = nullptr;
    // None for "--port", but present and empty for "--port=": TakeFlag reads the next word only in
    // the first case.
    std::optional<std::string_view> value;
};

// Needs a word of at least two characters, as word[1] is read below; ParseInvocation sees to that.
FlagWord ReadFlagWord(std::string_view word) noexcept {
    if (word.starts_with("--")) {
        const size_t equals = word.find('=');
        FlagWord read{word.substr(0, equals), nullptr, std::nullopt};
        if (equals != std::string_view::npos) read.value = word.substr(equals + 1);
        for (const Flag& f : kFlags) {
            if (f.word == read.written) read.flag = &f;
        }
        return read;
    }
    // One-letter options cannot be joined: "-qo" reads as -q with the value "o", which TakeFlag
    // refuses.
    FlagWord read{word.substr(0, 2), nullptr, std::nullopt};
    if (word.size() > 2) read.value = word.substr(2);
    for (const Flag& f : kFlags) {
        if (f.letter != 0 && f.letter == word[1]) read.flag = &f;
    }
    return read;
}

// Returns an empty text on success. The reader moves on only when the value is a word of its own.
std::string TakeFlag(Reader& in, std::string_view word, const InvocationShape& shape,
                     Invocation& line) {
    const FlagWord read = ReadFlagWord(word);
    // An option known to the table but not taken by this command gets the same answer as an
    // unknown one.
    if (!read.flag || !(shape.options & read.flag->option)) {
        return "'" + line.command + "' has no option '" + std::string(read.written) + "'";
    }
    if (!read.flag->takes_value) {
        if (read.value) return std::string(read.written) + " takes no value";
        return read.flag->store("", line);
    }
    if (read.value) return read.flag->store(*read.value, line);
    if (in.Done()) return std::string(read.written) + " needs a value";
    // The next word is the value whatever it looks like: "-o --quiet" stores "--quiet" as the
    // folder.
    return read.flag->store(in.Take(), line);
}

// Runs ahead of the parse, so a wrong option does not hide the help. It knows nothing of values:
// "-o -h" asks for help too.
bool AsksForHelp(std::span<const std::string_view> words) noexcept {
    for (const std::string_view word : words) {
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

std::string CheckOperands(const InvocationShape& shape, const Invocation& line) {
    const size_t n = line.operands.size();
    if (line.overwrite && line.skip) return "--overwrite and --skip exclude each other";
    if (line.all && n > 0) return "--all takes no names";
    // --all stands in for the names, so it lifts the minimum.
    if (n < shape.min_operands && !line.all) return "'" + line.command + "' needs more arguments";
    if (n > shape.max_operands) return "'" + line.command + "' takes fewer arguments";
    return "";
}

}  // namespace

ParsedInvocation ParseInvocation(std::string_view command, const InvocationShape& shape,
                            std::span<const std::string_view> words) {
    Invocation line;
    line.command = command;
    if (AsksForHelp(words)) {
        line.help = true;
        return {std::move(line), ""};
    }
    Reader in{words};
    // Set by the first "--", which is itself dropped; a second one is an ordinary operand.
    bool operands_only = false;
    while (!in.Done()) {
        const std::string_view word = in.Take();
        if (!operands_only && word == "--") {
            operands_only = true;
        } else if (!operands_only && word.size() > 1 && word.front() == '-') {
            // A lone "-" does not get here and counts as an operand.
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

// COM3 gives 3 and LPT2 gives 2 + 4 = 6; COM5 gives 0.
uint8_t PortByName(std::string_view name) noexcept {
    const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    if (name.size() == 3 && std::string{upper(name[0]), upper(name[1]), upper(name[2])} == "USB") {
        return kUsbPort;
    }
    // The length test must come first, as it guards name[3].
    if (name.size() != 4 || name[3] < '1' || name[3] > '4') return 0;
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
    // Only the first four characters matter; what follows them is left to the caller.
    if (text.size() < 4 || text[0] != '\\' || text[1] != 'x') return std::nullopt;
    const int high = hex(text[2]), low = hex(text[3]);
    if (high < 0 || low < 0) return std::nullopt;
    // \x1A gives 1 * 16 + 10 = 26.
    return static_cast<uint8_t>(high * 16 + low);
}

// One part of a name: UTF-8 characters lower-cased, escaped codes as they stand.
std::optional<std::string> NamePart(std::string_view text) {
    std::string codes;
    while (!text.empty()) {
        // Escapes are tried before separators, since both start with a backslash; their codes also
        // bypass the lower-casing below.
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
        // Also keeps the loop finite: at a separator that starts no escape, nothing would be
        // removed from the text.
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
        // A true separator wins over an earlier escape: "a\x41\b" is cut at its second backslash,
        // giving the folder "a\x41".
        if (text[at] == '/' || !EscapedCode(text.substr(at))) return at;
        // An escape at the very start cannot end a folder, as the folder would be empty; "\x12"
        // alone is a name in main.
        if (at > 0 && looks_escaped == std::string_view::npos) looks_escaped = at;
    }
    return looks_escaped;
}

}  // namespace

std::optional<CalcName> SplitCalcName(std::string_view text) {
    const size_t cut = FolderEnd(text);
    const std::string_view folder = cut == std::string_view::npos ? "main" : text.substr(0, cut);
    // Any further separator stays in the name, where NamePart refuses it: "a/b/c" gives none.
    const std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const auto folder_codes = NamePart(folder);
    const auto name_codes = NamePart(name);
    if (!folder_codes || !name_codes) return std::nullopt;
    return CalcName{*folder_codes, *name_codes};
}

}  // namespace kelmo::cli
