// The virtual TI-92's memory: folders of variables, each variable's data as the link carries it
// (the 4 leading bytes, then the variable's own bytes), and the ROM version it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/packet_format.h"
#include "formats/var_types.h"

namespace kelmo::calc {

inline constexpr std::size_t kMaxNameLength = kNameLength;
inline constexpr std::size_t kLeadingBytes = 4;
// About what a fresh TI-92 leaves free for variables; every variable also costs its entry.
inline constexpr uint32_t kMemoryCapacity = 70 * 1024;
inline constexpr uint32_t kEntryCost = 16;
inline constexpr const char* kMainFolder = "main";

struct CalcVariable {
    std::string name;
    uint8_t type = 0;
    std::vector<uint8_t> data;
    uint8_t attribute = var_attribute::kNone;  // the family's only
    // The size the directory reports: the data without its leading bytes.
    uint32_t Size() const noexcept {
        return data.size() > kLeadingBytes ? static_cast<uint32_t>(data.size() - kLeadingBytes) : 0;
    }
    friend bool operator==(const CalcVariable&, const CalcVariable&) = default;
};

struct CalcFolder {
    std::string name;
    std::vector<CalcVariable> variables;
    friend bool operator==(const CalcFolder&, const CalcFolder&) = default;
};

struct CalcMemory {
    std::string rom_version = "1.12";
    std::vector<CalcFolder> folders{CalcFolder{kMainFolder, {}}};
    // Flash applications (type 24h), listed apart from the folders; the TI-92 has none.
    std::vector<CalcVariable> applications;
    friend bool operator==(const CalcMemory&, const CalcMemory&) = default;
};

// A folder and variable name as the link spells it: "folder\name", or "name" for the folder main.
struct FullName {
    std::string folder;
    std::string name;
};
std::optional<FullName> SplitFullName(std::string_view full);
bool ValidName(std::string_view name) noexcept;

uint32_t UsedBytes(const CalcMemory& memory) noexcept;
uint32_t FreeBytes(const CalcMemory& memory) noexcept;
std::size_t VariableCount(const CalcMemory& memory) noexcept;

const CalcFolder* FindFolder(const CalcMemory& memory, std::string_view name) noexcept;
const CalcVariable* FindVariable(const CalcMemory& memory, const FullName& name) noexcept;

// Whether a variable of that name and data length would fit, counting the room that one of the
// same name now takes.
bool Fits(const CalcMemory& memory, const FullName& name, std::size_t data_length) noexcept;

enum class StoreResult : uint8_t { Stored, BadName, NoRoom };
// Stores the variable, creating its folder when missing and replacing one of the same name; a
// variable that does not fit leaves the memory as it was.
StoreResult StoreVariable(CalcMemory& memory, const FullName& name, uint8_t type_code,
                          std::vector<uint8_t> data, uint8_t attribute = var_attribute::kNone);

}  // namespace kelmo::calc
