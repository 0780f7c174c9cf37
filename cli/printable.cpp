#include "cli/printable.h"

#include <cstdint>
#include <cstdio>

namespace kelmo::cli {
namespace {

enum class Backslash : uint8_t { kEscaped, kKept };

bool Plain(uint8_t byte, Backslash backslash) noexcept {
    return byte >= 0x20 && byte < 0x7F && (byte != '\\' || backslash == Backslash::kKept);
}

std::string Escaped(std::string_view text, Backslash backslash = Backslash::kEscaped) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        shown += Plain(byte, backslash) ? std::string(1, c) : std::string(escape);
    }
    return shown;
}

}  // namespace

std::string PrintableName(const VarName& name) {
    std::string text = NameText(name);
    text.erase(text.find_last_not_of(' ') + 1);
    return Escaped(text);
}

std::string PrintablePath(std::string_view path) {
    return Escaped(path);
}

std::string PrintableTyped(std::string_view text) {
    return Escaped(text, Backslash::kKept);
}

}  // namespace kelmo::cli
