/*
 * Turns the settings text into a ConfigFile in one pass. The text is cut into lines and each line
 * into an upper-case key and a value; the key is tried first as a port device and then in a table
 * of setters, which write into the ConfigFile being built. A key found in neither place is skipped
 * without a note. Lines apply in file order, so a repeated key is normally settled by its last
 * line, while DEFAULT_PORT values pile up. The values are views into the caller's text, which must
 * stay alive until the parse returns.
 */
#include "shell/config_file.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/text_page.h"

namespace kelmo {
namespace {

constexpr size_t kMaxLineLength = 255;

struct Line {
    std::string key;
    // Points into the parsed text, with its case and blanks kept; the key is a copy because it is
    // changed to upper case.
    std::string_view value;
};

// Moves only the ASCII letters, whatever the locale: 'a' is 97 and becomes 65, 'A'. Other bytes
// pass unchanged.
std::string UpperCaseKey(std::string_view key) {
    std::string out(key);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

// Blank lines and lines starting with ";" or a blank are comments.
std::optional<Line> SplitLine(std::string_view line) {
    // The cut comes before the search for "=", so a "=" beyond the 255th character is not seen.
    if (line.size() > kMaxLineLength) line = line.substr(0, kMaxLineLength);
    if (line.empty() || line[0] == ';' || line[0] == ' ') return std::nullopt;
    const size_t eq = line.find('=');
    // A key alone gets an empty value: a switch then turns off and a number reads as 0. Keys are
    // not trimmed, so "KEY =1" is looked up as "KEY " with its blank.
    if (eq == std::string_view::npos) return Line{UpperCaseKey(line), {}};
    return Line{UpperCaseKey(line.substr(0, eq)), line.substr(eq + 1)};
}

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto l = SplitLine(line)) lines.push_back(std::move(*l));
        // The last line has no line feed. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<uint32_t> DigitValue(char c, uint32_t base) {
    // 99 is above both bases, so a character that is no digit fails the test below. A letter fails
    // in decimal too: 'a' gives 10, which is not below 10.
    uint32_t d = 99;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    if (d >= base) return std::nullopt;
    return d;
}

std::string HostPath(std::string_view value) {
    std::string path(value);
    // "/home/" becomes "/home", while the size test keeps the root "/" whole.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// DEFAULT_PORT is a number, or USB for the USB cable (port 9).
uint16_t DefaultPortValue(std::string_view v) {
    constexpr uint16_t kUsbPortNumber = 9;
    // "usb" matches in either case; another word reads as 0, like any text that is not a number.
    return UpperCaseKey(v) == kUsbPortName ? kUsbPortNumber : ReadConfigNumber(v);
}

// The note of a model word that names none, in both forms: "CALC_MODEL=TI83 in kelmo!.ini is
// not a model (AUTO|TI92|...): AUTO is used", and "CALC_MODEL=TI83 is not AUTO|TI92|...: AUTO
// used" for the status line.
ConfigNote UnknownModelWord(std::string_view key, std::string_view word, std::string_view words,
                            std::string_view used) {
    constexpr size_t kStatusColumns = kTextColumns - 2;
    constexpr std::string_view kCut = "...";
    const std::string head = std::string(key) + "=";
    const std::string tail = " is not " + std::string(words) + ": " + std::string(used) + " used";
    // The columns left for the word. With a head of 11 and a tail of 40 characters, 78 - 11 - 40
    // leaves 27, so a word of 30 shows its first 24 and "...". The sizes are unsigned: key, word
    // list and fallback must together leave at least the three columns of the dots.
    const size_t room = kStatusColumns - head.size() - tail.size();
    const std::string shown =
        word.size() <= room ? std::string(word)
                            : std::string(word.substr(0, room - kCut.size())) + std::string(kCut);
    return {std::string(key),
            head + std::string(word) + " in " + kConfigFileName + " is not a model (" +
                std::string(words) + "): " + std::string(used) + " is used",
            head + shown + tail};
}

// A later line of the key stands for it: what an earlier one noted is gone, and its own word
// is noted unless the key takes it.
void NoteModelWord(ConfigFile& f, std::string_view key, std::string_view word, bool taken,
                   std::string_view words, std::string_view used) {
    std::erase_if(f.notes, [key](const ConfigNote& n) { return n.key == key; });
    if (!taken) f.notes.push_back(UnknownModelWord(key, word, words, used));
}

void SetVirtualModel(ConfigFile& f, std::string_view v) {
    const auto setting = ModelSettingNamed(v);
    // A word can be a known setting and still carry no model. CALC_MODEL takes such a word; here
    // it is noted, and Ti92 replaces whatever an earlier line had set.
    const bool names_model = setting && setting->model;
    f.config.virtual_calc_model = names_model ? *setting->model : CalcModel::Ti92;
    NoteModelWord(f, "VIRTUAL_CALC_MODEL", v, names_model, ModelWords(), "TI92");
}

void SetCalcModel(ConfigFile& f, std::string_view v) {
    const auto setting = ModelSettingNamed(v);
    f.config.calc_model = setting.value_or(ModelSetting{});
    NoteModelWord(f, "CALC_MODEL", v, setting.has_value(), ModelSettingWords(), "AUTO");
}

using Setter = std::function<void(ConfigFile&, std::string_view)>;

// Captures a pointer to the member, not to an object, so one shared setter writes into whichever
// ConfigFile it is handed.
Setter Number(uint16_t Config::*field) {
    return [field](ConfigFile& f, std::string_view v) { f.config.*field = ReadConfigNumber(v); };
}

// The value must equal the word exactly: "yes" or "YES " turns a "YES" switch off without a note.
// The view of the word is kept in the setter, so it must outlive the table, as a literal does.
Setter Switch(bool Config::*field, std::string_view word) {
    return [field, word](ConfigFile& f, std::string_view v) { f.config.*field = v == word; };
}

const std::map<std::string, Setter, std::less<>>& Setters() {
    // Built once, at the first call. The keys here must be upper case, because the lookup uses the
    // key after UpperCaseKey.
    static const std::map<std::string, Setter, std::less<>> setters = {
        {"DEFAULT_PORT",
         [](ConfigFile& f, std::string_view v) { f.default_ports.push_back(DefaultPortValue(v)); }},
        {"USB_DEVICE",
         [](ConfigFile& f, std::string_view v) { f.config.usb_device = std::string(v); }},
        {"DEFAULT_PATH",
         [](ConfigFile& f, std::string_view v) { f.config.default_path = HostPath(v); }},
        {"DEFAULT_MASK",
         [](ConfigFile& f, std::string_view v) { f.config.default_mask = UpperCaseKey(v); }},
        {"GET_INTERLEAVE_DELAY", Number(&Config::get_interleave_delay)},
        {"SEND_INTERLEAVE_DELAY", Number(&Config::send_interleave_delay)},
        {"TI_AUTO_DIR", Switch(&Config::ti_auto_dir, "ON")},
        {"AUTO_DESELECT", Switch(&Config::auto_deselect, "ON")},
        {"GET_VAR_OVERWRITE_CONFIRM", Switch(&Config::get_var_overwrite_confirm, "YES")},
        {"SEND_VAR_OVERWRITE_CONFIRM", Switch(&Config::send_var_overwrite_confirm, "YES")},
        {"FILE_OVERWRITE_CONFIRM", Switch(&Config::file_overwrite_confirm, "YES")},
        {"DOUBLE_CLIC_DELAY", Number(&Config::double_clic_delay)},
        {"SKIP_TI_RESET", Switch(&Config::skip_ti_reset, "YES")},
        {"TI_SEARCH_MAX", Number(&Config::ti_search_max)},
        {"MULTI_MERGE", Switch(&Config::multi_merge, "YES")},
        {"SEND_TO_ARCHIVE", Switch(&Config::send_to_archive, "YES")},
        {"PARALLEL_ITERATION",
         [](ConfigFile& f, std::string_view v) {
             const uint16_t n = ReadConfigNumber(v);
             // A value outside 1 to 64, or text that reads as 0, leaves the default or an earlier
             // valid line in force.
             if (n >= 1 && n <= 64) f.config.parallel_iteration = n;
         }},
        {"JOKE_RANGE", Number(&Config::joke_range)},
        {"VIRTUAL_CALC_MODEL", SetVirtualModel},
        {"CALC_MODEL", SetCalcModel},
        {"VIRTUAL_TI92_MEMORY",
         [](ConfigFile& f, std::string_view v) { f.config.virtual_ti92_memory = std::string(v); }},
        {"VIRTUAL_TI92_FAULT",
         [](ConfigFile& f, std::string_view v) { f.config.virtual_ti92_fault = std::string(v); }},
    };
    return setters;
}

// COMn_DEVICE gives port n, LPTn_DEVICE port 4 + n; 0 for any other key.
int PortDeviceIndex(std::string_view key) {
    constexpr std::string_view kSuffix = "_DEVICE";
    // The length test also guarantees that key[3] exists. COM2_DEVICE has 4 + 7 characters and
    // gives 2; LPT3_DEVICE gives 4 + 3 = 7.
    if (key.size() != 4 + kSuffix.size() || key.substr(4) != kSuffix) return 0;
    const char n = key[3];
    if (n < '1' || n > '4') return 0;
    if (key.substr(0, 3) == "COM") return n - '0';
    if (key.substr(0, 3) == "LPT") return 4 + n - '0';
    return 0;
}

}  // namespace

uint16_t ReadConfigNumber(std::string_view v) noexcept {
    size_t i = v.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    // The index steps past either sign, and the sign must stand before "$": "-$10" is 65536 - 16 =
    // 65520, but "$-1" reads as 0.
    if (v[i] == '+' || v[i] == '-') negative = v[i++] == '-';
    uint32_t base = 10;
    if (i < v.size() && v[i] == '$') base = 16, ++i;
    if (i == v.size()) return 0;
    uint32_t value = 0;  // arithmetic modulo 2^32 keeps the lower 16 bits exact
    for (; i < v.size(); ++i) {
        const auto d = DigitValue(v[i], base);
        if (!d) return 0;
        // "$1F" goes 1, then 1 * 16 + 15 = 31. 70000 does not fit in 16 bits and comes out as
        // 70000 - 65536 = 4464.
        value = value * base + *d;
    }
    return static_cast<uint16_t>(negative ? 0u - value : value);
}

ConfigFile ParseConfiguration(std::string_view text, const Config& defaults) {
    // The device keys stand for the whole file: a DEFAULT_PORT line sees them wherever they are.
    ConfigFile file{defaults, {}, {}};
    for (const Line& line : SplitLines(text)) {
        // Ports 1 to 8 become indices 0 to 7; the 0 of any other key makes the condition false and
        // passes the key on to the setters.
        if (const int port = PortDeviceIndex(line.key)) {
            file.config.port_devices.devices[port - 1] = std::string(line.value);
        } else if (auto it = Setters().find(line.key); it != Setters().end()) {
            it->second(file, line.value);
        }
    }
    return file;
}

}  // namespace kelmo
