/*
 * Looks up, counts and stores variables in the folder lists of a CalcMemory, by linear search and
 * with no cached totals. A store checks the names, then the room, and only then creates a folder
 * or writes a variable, so a refusal changes nothing. Room is reckoned from the lists at each
 * question: an entry cost for every folder and variable, plus the data.
 */
#include "calc/memory.h"

#include <algorithm>

namespace kelmo::calc {
namespace {

// The cast is sound because the memory itself arrives here as non-const; only the shared search
// returns a const pointer.
CalcFolder* FindFolderMutable(CalcMemory& memory, std::string_view name) noexcept {
    return const_cast<CalcFolder*>(FindFolder(memory, name));
}

// The reference points into the folders vector and holds only until another folder is added.
CalcFolder& FolderFor(CalcMemory& memory, const std::string& name) {
    if (CalcFolder* found = FindFolderMutable(memory, name)) return *found;
    return memory.folders.emplace_back(CalcFolder{name, {}});
}

// The data's 4 leading bytes are charged too: data of 7 bytes costs 16 + 7 = 23.
uint32_t Cost(std::size_t data_length) noexcept {
    return kEntryCost + static_cast<uint32_t>(data_length);
}

}  // namespace

bool ValidName(std::string_view name) noexcept {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || c == '\0'; });
}

// A leading backslash also means main. Only the first backslash splits, so "a\b\c" leaves the name
// "b\c", which ValidName refuses, as it does the empty name of "main\".
std::optional<FullName> SplitFullName(std::string_view full) {
    const auto slash = full.find('\\');
    FullName result;
    result.folder = slash == std::string_view::npos || slash == 0
                        ? std::string(kMainFolder)
                        : std::string(full.substr(0, slash));
    result.name = std::string(slash == std::string_view::npos ? full : full.substr(slash + 1));
    if (!ValidName(result.folder) || !ValidName(result.name)) return std::nullopt;
    return result;
}

uint32_t UsedBytes(const CalcMemory& memory) noexcept {
    uint32_t used = 0;
    for (const CalcFolder& folder : memory.folders) {
        used += kEntryCost;
        for (const CalcVariable& v : folder.variables) used += Cost(v.data.size());
    }
    return used;
}

uint32_t FreeBytes(const CalcMemory& memory) noexcept {
    const uint32_t used = UsedBytes(memory);
    // Stops at 0, as the unsigned difference would wrap to a huge number when a memory is over
    // capacity.
    return used >= kMemoryCapacity ? 0 : kMemoryCapacity - used;
}

std::size_t VariableCount(const CalcMemory& memory) noexcept {
    std::size_t count = 0;
    for (const CalcFolder& folder : memory.folders) count += folder.variables.size();
    return count;
}

const CalcFolder* FindFolder(const CalcMemory& memory, std::string_view name) noexcept {
    const auto it = std::find_if(memory.folders.begin(), memory.folders.end(),
                                 [&](const CalcFolder& f) { return f.name == name; });
    return it == memory.folders.end() ? nullptr : &*it;
}

const CalcVariable* FindVariable(const CalcMemory& memory, const FullName& name) noexcept {
    const CalcFolder* folder = FindFolder(memory, name.folder);
    if (folder == nullptr) return nullptr;
    const auto it = std::find_if(folder->variables.begin(), folder->variables.end(),
                                 [&](const CalcVariable& v) { return v.name == name.name; });
    return it == folder->variables.end() ? nullptr : &*it;
}

bool Fits(const CalcMemory& memory, const FullName& name, std::size_t data_length) noexcept {
    uint64_t used = UsedBytes(memory) + uint64_t{Cost(data_length)};
    // With 71600 of 71680 bytes used, replacing 50 data bytes by 120 gives 71600 + 136 - 66 =
    // 71670, which fits; without the subtraction it would be refused.
    if (const CalcVariable* old = FindVariable(memory, name)) used -= Cost(old->data.size());
    if (FindFolder(memory, name.folder) == nullptr) used += kEntryCost;
    return used <= kMemoryCapacity;
}

StoreResult StoreVariable(CalcMemory& memory, const FullName& name, uint8_t type_code,
                          std::vector<uint8_t> data, uint8_t attribute) {
    if (!ValidName(name.folder) || !ValidName(name.name)) return StoreResult::BadName;
    if (!Fits(memory, name, data.size())) return StoreResult::NoRoom;
    CalcFolder& folder = FolderFor(memory, name.folder);
    CalcVariable fresh{name.name, type_code, std::move(data), attribute};
    const auto it = std::find_if(folder.variables.begin(), folder.variables.end(),
                                 [&](const CalcVariable& v) { return v.name == name.name; });
    // A replaced variable keeps its place in the folder and a new one goes last, so an overwrite
    // does not reorder listings.
    if (it == folder.variables.end()) {
        folder.variables.push_back(std::move(fresh));
    } else {
        *it = std::move(fresh);
    }
    return StoreResult::Stored;
}

}  // namespace kelmo::calc
