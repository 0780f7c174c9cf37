// What the calculator calls its variables: the type codes with their names and file-extension
// letters, and the 8-byte name field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

namespace var_type {
inline constexpr uint8_t kExpr = 0x00, kList = 0x04, kMatrix = 0x06, kData = 0x0A, kText = 0x0B,
                         kString = 0x0C, kGdb = 0x0D, kFigure = 0x0E, kPicture = 0x10,
                         kProgram = 0x12, kFunction = 0x13, kMacro = 0x14, kDirectory = 0x19,
                         kBackup = 0x1D, kParent = 0x1E, kFolder = 0x1F,
                         kAssembly = 0x21,      // an assembly program (not the TI-92)
                         kApplication = 0x24;   // a Flash application (not the TI-92)
}  // namespace var_type

// A variable's attribute in the family's listings and files (the TI-92 keeps none).
namespace var_attribute {
inline constexpr uint8_t kNone = 0, kLocked = 1, kArchived = 3;
}

// By type code (its low 5 bits): the 4-character name the panels show, "????" for a code that
// names no type, and the letter of the file extension (".92e" for an expression).
inline constexpr std::array<const char*, 32> VarTypeNames = {
    "EXPR", "????", "????", "????", "LIST", "????", "MAT ", "????", "????", "????", "DATA",
    "TEXT", "STR ", "GDB ", "FIG ", "????", "PIC ", "????", "PGRM", "FUNC", "MAC ", "????",
    "????", "????", "????", "????", "????", "????", "????", "????", "ROOT", "DIR "};
inline constexpr std::array<char, 32> VarTypeExt = {
    'e', '?', '?', '?', 'l', '?', 'm', '?', '?', '?', 'c', 't', 's', 'd', 'a', '?',
    'i', '?', 'p', 'f', 'x', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};

// The letter of a file's extension for the type: VarTypeExt by the low 5 bits, and for the
// family's codes above them 'z' (assembly) and 'k' (application).
char FileLetter(uint8_t code) noexcept;

// The 4-character name the panels show: VarTypeNames by the low 5 bits, and for the family's
// codes above them "ASM " and "APPL".
std::string_view PanelTypeName(uint8_t code) noexcept;

// The type's name without its padding blanks ("MAT", "APPL"); "????" for any code that is not
// a variable's.
std::string_view VariableTypeName(uint8_t code) noexcept;

// A variable's data as the link and the files carry it begin with 4 bytes of their own; the
// size the calculator's directory reports leaves them out.
inline constexpr size_t kVarLeadingBytes = 4;
constexpr uint32_t ListedSize(size_t data_bytes) noexcept {
    return data_bytes > kVarLeadingBytes ? static_cast<uint32_t>(data_bytes - kVarLeadingBytes) : 0;
}

inline constexpr int kNameLength = 8;
using VarName = std::array<uint8_t, kNameLength>;  // blank-padded; compares byte by byte

// The name blank-padded (or cut) to 8 characters.
VarName MakeVarName(std::string_view text);
std::string NameText(const VarName& name);  // all 8 characters, blanks included

}  // namespace kelmo
