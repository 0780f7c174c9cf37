/*
 * Builds ready-made calculator memories: a varied demonstration set, a regular grid of tiny
 * variables and a memory filled nearly to capacity. Small builders wrap text, strings and filler
 * bytes in the data layout, folder builders collect them, and DemoMemory puts the folders together
 * for a model. Nothing here depends on time or chance, so equal arguments give equal contents.
 */
#include "calc/demo_memory.h"

#include <algorithm>
#include <string>

#include "formats/bytes.h"
#include "formats/text_block.h"

namespace kelmo::calc {
namespace {

constexpr uint8_t kStringTag = 0x2D;

constexpr std::string_view kAbout =
    "It stands in for a real calculator on the\n"
    "other end of the link cable: it lists its\n"
    "folders, sends and keeps variables, makes\n"
    "and takes backups and shows its screen.\n"
    "\n"
    "Nothing sent to it is written back to disk.";

constexpr std::string_view kNotes =
    "Shopping\n- milk\n- batteries for the TI\n- link cable\n\nCall Anna on Friday.";

// Puts four zero bytes and a 16-bit length before the body. The length counts the body alone, so a
// body of 10 bytes gives 16 bytes of data with 10 in the length field; a body must stay within
// 65535 bytes.
std::vector<uint8_t> Framed(std::vector<uint8_t> body) {
    std::vector<uint8_t> data(4, 0);
    AppendU16BigEndian(data, static_cast<uint16_t>(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

// Deterministic filler for the variables whose contents only need a size.
std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    uint8_t v = seed;
    // Each byte is the previous one times 37 plus 11, modulo 256, and the seed itself is not
    // stored: seed 1 gives 48, then 251.
    for (auto& b : bytes) b = v = static_cast<uint8_t>(v * 37 + 11);
    return bytes;
}

CalcVariable Text(std::string name, std::string_view text) {
    return {std::move(name), var_type::kText, TextData(text)};
}
CalcVariable String(std::string name, std::string_view text) {
    return {std::move(name), var_type::kString, StringData(text)};
}
// The length is that of the filler alone; the tag adds 1 byte and the frame 6, so "x" with 9 takes
// up 16. The type code serves as seed and as tag too.
CalcVariable Filled(std::string name, uint8_t type_code, std::size_t length) {
    return {std::move(name), type_code, TaggedData(Pattern(length, type_code), type_code)};
}

CalcFolder MainFolder(std::string_view model_name) {
    const std::string name(model_name);
    return {kMainFolder,
            {Text("about", "This is kelmo's virtual " + name + ".\n" + std::string(kAbout)),
             Text("notes", kNotes), String("greeting", "Hello, " + name + "!"),
             String("s1", "kelmo"), Filled("x", var_type::kExpr, 9),
             Filled("y1", var_type::kFunction, 24), Filled("l1", var_type::kList, 40),
             Filled("mat1", var_type::kMatrix, 72), Filled("sys", var_type::kData, 120),
             Filled("window", var_type::kGdb, 210), Filled("drawing", var_type::kFigure, 300),
             Filled("pic1", var_type::kPicture, 3844), Filled("mac1", var_type::kMacro, 18)}};
}

CalcFolder GamesFolder() {
    return {"games",
            {Filled("tetris", var_type::kProgram, 4200), Filled("snake", var_type::kProgram, 1830),
             Filled("mines", var_type::kProgram, 2650), Text("readme", "Arrows move, F1 quits.")}};
}

CalcFolder MathFolder() {
    return {"math",
            {Filled("quad", var_type::kFunction, 64), Filled("deriv", var_type::kProgram, 900),
             Filled("primes", var_type::kList, 260), String("formula", "x^2+2*x+1"),
             Filled("big", var_type::kMatrix, 12000)}};
}

// More variables than a panel's 23 lines show at once.
CalcFolder ManyFolder() {
    CalcFolder folder{"many", {}};
    for (int i = 1; i <= 30; ++i) {
        folder.variables.push_back(
            Filled("v" + std::to_string(i), var_type::kExpr, static_cast<std::size_t>(i * 7)));
    }
    return folder;
}

}  // namespace

std::vector<uint8_t> TaggedData(std::vector<uint8_t> payload, uint8_t tag) {
    payload.push_back(tag);
    return Framed(std::move(payload));
}

// The cursor on the first text byte.
std::vector<uint8_t> TextData(std::string_view text) {
    const std::vector<uint8_t> file(text.begin(), text.end());
    return text_block::MakeTextBlock(text_block::TextFromTxt(file), 1);
}

// The text stands between two zero bytes with the tag last: "kelmo" makes a body of 8 bytes and 14
// bytes of data.
std::vector<uint8_t> StringData(std::string_view text) {
    std::vector<uint8_t> body{0x00};
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0x00);
    body.push_back(kStringTag);
    return Framed(std::move(body));
}

// What a model of the family keeps beyond the TI-92's: variables archived and locked, and
// Flash applications.
void AddFamilyMemory(CalcMemory& memory, CalcModel model) {
    const bool newer = model == CalcModel::V200 || model == CalcModel::Ti89Titanium;
    memory.rom_version = newer ? "3.10" : "2.09";
    for (CalcFolder& folder : memory.folders) {
        for (CalcVariable& v : folder.variables) {
            // Variables are matched by name in every folder, so renaming one in the folder
            // builders without changing it here loses its attribute.
            if (v.name == "tetris" || v.name == "mines" || v.name == "big") {
                v.attribute = var_attribute::kArchived;
            }
            if (v.name == "notes" || v.name == "deriv") v.attribute = var_attribute::kLocked;
        }
    }
    constexpr uint8_t kApp = var_type::kApplication;
    // Application data is bare filler, without the frame and tag that the variables carry.
    memory.applications = {{"finance", kApp, Pattern(23416, 1), var_attribute::kArchived},
                           {"ctlghelp", kApp, Pattern(8192, 2), var_attribute::kArchived}};
}

CalcMemory DemoMemory(CalcModel model) {
    CalcMemory memory;
    memory.rom_version = "1.12";
    memory.folders = {MainFolder(Traits(model).name), GamesFolder(), MathFolder(), ManyFolder()};
    // This runs last because it replaces the ROM version set above and marks variables that must
    // already be in their folders.
    if (model != CalcModel::Ti92) AddFamilyMemory(memory, model);
    return memory;
}

namespace {
// Padding to two digits keeps names in numeric order when sorted as text, up to 99: 7 gives "v07"
// and 12 gives "v12".
std::string Numbered(char letter, int n) {
    return letter + std::string(n < 10 ? "0" : "") + std::to_string(n);
}
}  // namespace

// Each variable has the smallest tagged data, 4 + 2 + 1 = 7 bytes. The initial folder is removed
// and none called main is added, so DecodeImage does not accept an image of this memory.
CalcMemory GridMemory(int folders, int variables) {
    CalcMemory memory;
    memory.folders.clear();
    for (int f = 1; f <= folders; ++f) {
        CalcFolder folder{Numbered('f', f), {}};
        for (int v = 1; v <= variables; ++v) {
            folder.variables.push_back({Numbered('v', v), var_type::kExpr, TaggedData({}, 0)});
        }
        memory.folders.push_back(std::move(folder));
    }
    return memory;
}

CalcMemory FullMemory() {
    constexpr std::size_t kLargestVariable = 60000;  // the image stores a 16-bit data length
    CalcMemory memory;
    // Free space must exceed the entry cost plus the leading bytes for another variable to be
    // added. That keeps the subtraction below from wrapping and gives each variable more than
    // kLeadingBytes bytes. Variables take 60000 bytes while there is room, and the last one takes
    // what remains after its entry cost.
    for (int n = 1; FreeBytes(memory) > kEntryCost + kLeadingBytes; ++n) {
        const std::size_t length =
            std::min<std::size_t>(kLargestVariable, FreeBytes(memory) - kEntryCost);
        std::vector<uint8_t> data(length);
        // Adding the variable's number to the pattern makes neighbouring variables differ in
        // content.
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 13 + n);
        memory.folders[0].variables.push_back({Numbered('v', n), var_type::kExpr, std::move(data)});
    }
    return memory;
}

}  // namespace kelmo::calc
