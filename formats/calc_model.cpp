/*
 * Keeps the constants of five calculator models in one table and answers from it which model a
 * setting word, a link id or a hardware id stands for. The searches go through the rows in table
 * order and stop at the first match, so the order of rows decides between models that share a
 * value. File signatures have a small table of their own, and the file name's extension then
 * separates two models whose files begin alike.
 */
#include "formats/calc_model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kelmo {
namespace {

using enum DirectoryMethod;

// Each row must stand at the position of its CalcModel value, because Traits indexes the table by
// the enumerator without looking at the row's model.
constexpr std::array<ModelTraits, 5> kTraits{{
    {CalcModel::Ti92, "TI92", "ti92", "TI-92", "<TI92>", 0x09, 0x89, 0, EntryByEntry, 0,
     "**TI92**", "92", 240, 128, true, false},
    {CalcModel::Ti92Plus, "TI92PLUS", "ti92plus", "TI-92 Plus", "<TI92+>", 0x08, 0x88, 1,
     FolderByFolder, 14, "**TI92P*", "9x", 240, 128, false, true},
    {CalcModel::V200, "V200", "v200", "Voyage 200", "<V200>", 0x08, 0x88, 8, FolderByFolder, 22,
     "**TI92P*", "v2", 240, 128, false, true},
    {CalcModel::Ti89, "TI89", "ti89", "TI-89", "<TI89>", 0x08, 0x98, 3, FolderByFolder, 14,
     "**TI89**", "89", 160, 100, false, true},
    {CalcModel::Ti89Titanium, "TI89T", "ti89t", "TI-89 Titanium", "<89Ti>", 0x08, 0x98, 9,
     FolderByFolder, 14, "**TI89**", "89", 160, 100, false, true},
}};

// The four-iterator std::equal gives false for words of different length; the casts matter because
// std::toupper is undefined for a negative char.
bool SameWord(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

const ModelTraits& Traits(CalcModel model) noexcept {
    return kTraits[static_cast<size_t>(model)];
}

// Drops the first and last character of the title, so "<TI92+>" gives "TI92+".
std::string_view ShortName(CalcModel model) noexcept {
    const std::string_view title = Traits(model).title;
    return title.substr(1, title.size() - 2);
}

std::optional<ModelSetting> ModelSettingNamed(std::string_view word) {
    // AUTO gives a default ModelSetting, which is distinct from the nullopt of an unknown word.
    if (SameWord(word, "AUTO")) return ModelSetting{};
    for (const ModelTraits& t : kTraits) {
        if (SameWord(word, t.setting)) return ModelSetting{t.model};
    }
    return std::nullopt;
}

std::string ModelSettingWords() {
    return "AUTO|" + ModelWords();
}

std::string ModelWords() {
    std::string words;
    for (const ModelTraits& t : kTraits)
        words += (words.empty() ? "" : "|") + std::string(t.setting);
    return words;
}

// Models that share a calc_id all answer as the earliest of them in the table, so the result tells
// the link family rather than the exact model.
std::optional<CalcModel> ModelAnsweringAs(uint8_t calc_id) noexcept {
    for (const ModelTraits& t : kTraits) {
        if (t.calc_id == calc_id) return t.model;
    }
    return std::nullopt;
}

std::optional<CalcModel> ModelWithHardwareId(uint8_t hardware_id) noexcept {
    for (const ModelTraits& t : kTraits) {
        // A zero in the table means no id to match, so a hardware_id of 0 gives nullopt.
        if (t.hardware_id != 0 && t.hardware_id == hardware_id) return t.model;
    }
    return std::nullopt;
}

bool SameLinkFamily(CalcModel a, CalcModel b) noexcept {
    return Traits(a).calc_id == Traits(b).calc_id;
}

std::optional<FileSignature> SignatureOf(std::span<const uint8_t> file) noexcept {
    struct Known {
        std::string_view bytes;
        FileSignature signature;
    };
    static constexpr Known kKnown[] = {{"**TI92**", {CalcModel::Ti92, "TI92"}},
                                       {"**TI92P*", {CalcModel::Ti92Plus, "TI92P"}},
                                       {"**V200**", {CalcModel::V200, "V200"}},
                                       {"**TI89**", {CalcModel::Ti89, "TI89"}}};
    for (const Known& k : kKnown) {
        // The length is tested first because this std::equal reads as many bytes of the file as
        // the signature has.
        if (file.size() >= k.bytes.size() &&
            std::equal(k.bytes.begin(), k.bytes.end(), file.begin())) {
            return k.signature;
        }
    }
    return std::nullopt;
}

std::optional<FileSignature> SignatureOf(std::span<const uint8_t> file,
                                         std::string_view file_name) noexcept {
    const auto signature = SignatureOf(file);
    const size_t dot = file_name.rfind('.');
    if (!signature || signature->model != CalcModel::Ti92Plus || dot == std::string_view::npos) {
        return signature;
    }
    const std::string_view v200 = Traits(CalcModel::V200).extension;
    // Only as many characters as the V200 extension has are compared, so the letters after it,
    // which vary with the kind of file, do not matter.
    const std::string_view extension = file_name.substr(dot + 1, v200.size());
    if (!SameWord(extension, v200)) return signature;
    return FileSignature{CalcModel::V200, "V200"};
}

bool FileFits(CalcModel file_model, CalcModel model) noexcept {
    if (SameLinkFamily(file_model, model)) return true;
    // This goes one way: a TI-92 file fits the TI-92 Plus family, but that family's files do not
    // fit a TI-92.
    return file_model == CalcModel::Ti92 && SameLinkFamily(model, CalcModel::Ti92Plus);
}

std::string ModelMismatchText(CalcModel found, CalcModel set, std::string_view where) {
    return std::string(Traits(found).name) + " found, " + std::string(Traits(set).name) +
           " set: " + std::string(where);
}

}  // namespace kelmo
