// The calculators of the TI-92's family as the link and the files tell them apart: the TI-92,
// the TI-92 Plus and the Voyage 200 (the TI-92's keyboard and 240 x 128 screen), the TI-89 and
// the TI-89 Titanium (160 x 100). The link's machine ids, how the directory is asked for, the
// files' signature and extension, the screen and what memory the model keeps all follow from
// the model, looked up once in its ModelTraits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelmo {

enum class CalcModel : uint8_t { Ti92, Ti92Plus, V200, Ti89, Ti89Titanium };

// The TI-92 lists its whole directory one entry to a packet; the others give the folder list,
// then each folder's variables, several entries to a packet.
enum class DirectoryMethod : uint8_t { EntryByEntry, FolderByFolder };

struct ModelTraits {
    CalcModel model;
    std::string_view setting;  // the CALC_MODEL word: "TI92PLUS"
    std::string_view option;   // the --model word: "ti92plus"
    std::string_view name;     // for the user: "TI-92 Plus"
    std::string_view title;    // the calculator panel's title: "<TI92+>"
    uint8_t pc_id;             // the machine id of every packet the PC sends it
    uint8_t calc_id;           // the machine id of every packet it sends
    uint8_t hardware_id;       // what its version answer names it by (0: it has none)
    DirectoryMethod directory;
    uint8_t listing_entry_bytes;    // one entry of a FolderByFolder listing
    std::string_view signature;     // the files' first 8 bytes as written
    std::string_view extension;     // the files' extension before the type's letter: "9x"
    uint16_t screen_width, screen_height;  // what the screen shows
    bool backup_image;              // keeps a whole-memory backup image (the TI-92 only)
    bool archive_memory;            // has Flash archive memory and applications
};

const ModelTraits& Traits(CalcModel model) noexcept;
// "TI92", "TI92+", "89Ti": the title without its brackets, for status lines.
std::string_view ShortName(CalcModel model) noexcept;
inline constexpr CalcModel kAllModels[] = {CalcModel::Ti92, CalcModel::Ti92Plus, CalcModel::V200,
                                           CalcModel::Ti89, CalcModel::Ti89Titanium};

// CALC_MODEL and --model: a model, or AUTO (the model the calculator answers as).
struct ModelSetting {
    std::optional<CalcModel> model;  // none: AUTO
    friend bool operator==(const ModelSetting&, const ModelSetting&) = default;
};
// The setting a word names, without regard to case ("TI92PLUS", "ti92plus", "AUTO"); none
// for a word that names none.
std::optional<ModelSetting> ModelSettingNamed(std::string_view word);
// "AUTO|TI92|TI92PLUS|V200|TI89|TI89T", for messages and help.
std::string ModelSettingWords();
// "TI92|TI92PLUS|V200|TI89|TI89T": the words that name a model, AUTO left out.
std::string ModelWords();

// The model that answers with this machine id: the TI-92 (89h), the TI-92 Plus for 88h and the
// TI-89 for 98h, which the version answer may then tell from the Voyage 200 and the Titanium.
std::optional<CalcModel> ModelAnsweringAs(uint8_t calc_id) noexcept;
// The model a version answer's hardware id names.
std::optional<CalcModel> ModelWithHardwareId(uint8_t hardware_id) noexcept;
// Whether the two answer with the same machine id, so that one link serves both.
bool SameLinkFamily(CalcModel a, CalcModel b) noexcept;

// The model whose files begin with these bytes ("**TI92**", "**TI92P*", "**V200**" or
// "**TI89**"), with the name the file browser gives them ("TI92P" in "TI92P file v1.0").
struct FileSignature {
    CalcModel model;
    std::string_view probe_name;
};
std::optional<FileSignature> SignatureOf(std::span<const uint8_t> file) noexcept;
// The same for a file of that name: a file signed as a TI-92 Plus's but named as a Voyage
// 200's (".v2?", in any case) is the Voyage 200's, as their own programs write it.
std::optional<FileSignature> SignatureOf(std::span<const uint8_t> file,
                                         std::string_view file_name) noexcept;
// Whether a file of `file_model` holds what `model` takes: the TI-92's files fit the TI-92 Plus
// and the Voyage 200 too, and each pair's files fit both of the pair.
bool FileFits(CalcModel file_model, CalcModel model) noexcept;

// "TI-89 found, TI-92 set: CALC_MODEL in kelmo!.ini", `where` naming the setting.
std::string ModelMismatchText(CalcModel found, CalcModel set, std::string_view where);

}  // namespace kelmo
