#include "cli/printable.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "formats/ti_chars.h"
#include "unicode/utf8.h"

namespace kelmo::cli {
namespace {

enum class Backslash : uint8_t { kEscaped, kKept };

std::string EscapeOf(uint8_t byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    return escape;
}

// A host's text: its UTF-8 characters as they are but a control, a format character (the
// bidirectional overrides) and a backslash (when asked), each byte of them and each byte that
// is not UTF-8 as \xNN.
std::string Escaped(std::string_view text, Backslash backslash = Backslash::kEscaped) {
    std::string shown;
    while (!text.empty()) {
        const Utf8Decoded d = DecodeUtf8At(text);
        const size_t length = d.length == 0 ? 1 : d.length;
        const bool plain = d.length != 0 && !IsControlOrFormat(d.code_point) &&
                           (d.code_point != '\\' || backslash == Backslash::kKept);
        for (size_t i = 0; i < length; ++i) {
            shown += plain ? std::string(1, text[i]) : EscapeOf(static_cast<uint8_t>(text[i]));
        }
        text.remove_prefix(length);
    }
    return shown;
}

bool PlainCode(uint8_t code) noexcept {
    return code != 0 && !TiIsControl(code) && code != '\\' && code != '/';
}

}  // namespace

std::string PrintableName(const VarName& name) {
    std::string text = NameText(name);
    text.erase(text.find_last_not_of(' ') + 1);
    std::string shown;
    for (const char c : text) {
        const auto code = static_cast<uint8_t>(c);
        shown += PlainCode(code) ? TiToUtf8(std::string(1, c)) : EscapeOf(code);
    }
    return shown;
}

std::string PrintableFullName(const VarName& folder, const VarName& name) {
    const std::string shown_folder = PrintableName(folder);
    std::string shown_name = PrintableName(name);
    // After a folder that holds \xNN, a name that starts as x and two hex digits would read as
    // another \xNN: its x is written \x78.
    const bool hex_after_x = shown_name.size() >= 3 && shown_name[0] == 'x' &&
                             std::isxdigit(static_cast<unsigned char>(shown_name[1])) &&
                             std::isxdigit(static_cast<unsigned char>(shown_name[2]));
    if (hex_after_x && shown_folder.find('\\') != std::string::npos) {
        shown_name.replace(0, 1, "\\x78");
    }
    return shown_folder + "\\" + shown_name;
}

std::string PrintablePath(std::string_view path) {
    return Escaped(path);
}

std::string PrintableTyped(std::string_view text) {
    return Escaped(text, Backslash::kKept);
}

}  // namespace kelmo::cli
