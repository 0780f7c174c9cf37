/*
 * Looks up letters and names for type codes in 32-entry tables, and converts text to and from the
 * blank-padded name field.
 */
#include "formats/var_types.h"

#include <algorithm>

namespace kelmo {

char FileLetter(uint8_t code) noexcept {
    // Tested before the mask, since 0x24 & 0x1F is 4, a list's 'l'.
    if (code == var_type::kAssembly) return 'z';
    if (code == var_type::kApplication) return 'k';
    return VarTypeExt[code & 0x1F];
}

std::string_view PanelTypeName(uint8_t code) noexcept {
    if (code == var_type::kAssembly) return "ASM ";
    if (code == var_type::kApplication) return "APPL";
    return VarTypeNames[code & 0x1F];
}

std::string_view VariableTypeName(uint8_t code) noexcept {
    // Stops codes such as 0x1F, which the panel table names "DIR ".
    if (code != var_type::kAssembly && code != var_type::kApplication && code > var_type::kMacro) {
        return "????";
    }
    std::string_view name = PanelTypeName(code);
    // "MAT " has its last non-blank at 2, so 3 characters stay.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

VarName MakeVarName(std::string_view text) {
    VarName name;
    name.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

std::string NameText(const VarName& name) {
    return std::string(name.begin(), name.end());
}

}  // namespace kelmo
