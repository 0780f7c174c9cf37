// The main screen's commands with each model of the TI-92's family: the virtual calculator
// playing the model, what Transfer fetches, what Save writes of it, what Load reads of the
// model's files, the edits in between, and what Transfer sends where it fits.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/calc_directory.h"
#include "archive/edit.h"
#include "archive/load.h"
#include "archive/save.h"
#include "archive/transfer.h"
#include "calc/demo_memory.h"
#include "editor/text_editor.h"
#include "formats/ti_file.h"
#include "lists/panel.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Data = std::vector<uint8_t>;
using Names = std::vector<std::string>;

constexpr CalcModel kFamily[] = {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89,
                                 CalcModel::Ti89Titanium};

std::string Name(CalcModel model) {
    return std::string(Traits(model).name);
}

// The model a file's signature and name tell: the Titanium writes the TI-89's files.
CalcModel FileModel(CalcModel model) {
    return model == CalcModel::Ti89Titanium ? CalcModel::Ti89 : model;
}

// "*" after an archived variable's name, "#" after a locked one's.
std::string Marked(std::string name, uint8_t attribute) {
    if (attribute == var_attribute::kArchived) return name + "*";
    if (attribute == var_attribute::kLocked) return name + "#";
    return name;
}

// A file's table: "folder:" for a folder entry, the marked name of a variable.
Names FileTable(const Data& file) {
    Names names;
    const auto read = ReadTiFile(file);
    if (!read) return {"<not a file>"};
    for (const TiFileItem& item : read->items) {
        const std::string name = TrimRight(NameText(item.name));
        names.push_back(item.IsFolder() ? name + ":" : Marked(name, item.attribute));
    }
    return names;
}

// The program on its main screen beside a calculator of the model, which it has not yet
// spoken to; the heap totals are checked at the end.
class FamilyScreen {
  public:
    explicit FamilyScreen(CalcModel model) : calc_rig(calc::DemoMemory(model), model) {
        p.config.joke_range = 0;
        DrawMainScreen(p);
        p.browser.current_path = p.host.disk.CurrentDirectory();
    }
    ~FamilyScreen() {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
        EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total) << "heap totals";
    }

    // The calculator's folder into the archive: its variables selected, its Flash
    // applications aside (they are listed, not fetched).
    void Fetch(const char* folder) {
        if (!p.calc_dir_valid) DirectoryCommand(p);
        const int f = FindFolder(p.calc, MakeVarName(folder));
        p.calc.folder = static_cast<uint8_t>(f);
        for (int slot = kFirstVariableSlot; slot <= SlotCount(p.calc, f); ++slot) {
            VarEntry& v = *EntryAt(p.calc, f, slot);
            v.selected = v.type != var_type::kApplication;
        }
        ASSERT_TRUE(EnterArchiveFolder(p, MakeVarName(folder)));
        if (calc_rig.RunUntilWaiting([&] { TransferToArchive(p); })) ADD_FAILURE() << Status();
    }
    VarEntry* Entry(const char* folder, const char* name) const {
        const int f = FindFolder(p.archive, MakeVarName(folder));
        const int slot = f == 0 ? 0 : FindVariable(p.archive, f, MakeVarName(name));
        return slot == 0 ? nullptr : EntryAt(p.archive, f, slot);
    }
    // Shows the folder ("" the list of folders) with the named entries selected.
    void Show(const char* folder, std::vector<const char*> selected) {
        p.archive.folder =
            static_cast<uint8_t>(*folder ? FindFolder(p.archive, MakeVarName(folder)) : 0);
        for (int slot = 1; slot <= SlotCount(p.archive, p.archive.folder); ++slot) {
            VarEntry& e = *EntryAt(p.archive, p.archive.folder, slot);
            e.selected = false;
            for (const char* name : selected) e.selected |= e.name == MakeVarName(name);
        }
        DrawPanel(p, p.archive, PanelPart::WithStatus);
    }
    // Every folder of the archive selected at its list of folders.
    void ShowAllFolders() {
        p.archive.folder = 0;
        for (int f = 1; f <= FolderCount(p.archive); ++f)
            EntryAt(p.archive, kRootTable, f)->selected = true;
        DrawPanel(p, p.archive, PanelPart::WithStatus);
    }
    // The whole archive saved the way chosen, the summary dismissed.
    void SaveAll(uint8_t choice, std::string_view name) {
        ShowAllFolders();
        Dismiss();
        SaveChosenWay(p, choice, name);
    }
    void Dismiss() { script.Wait(100).Keys(" ").Wait(10).MoveTo(1, 1); }
    void Answer(std::string_view keys) { script.Wait(100).Keys(keys); }
    void Typed(const std::string& typed) { script.Wait(100).Keys(typed).Key(test::kEnter); }
    Data File(const std::string& name) const { return p.host.disk.ReadFile(name).value_or(Data{}); }
    void Write(const std::string& name, const Data& bytes) {
        ASSERT_TRUE(p.host.disk.WriteFile(name, bytes, Replace::Allowed)) << name;
    }
    // "folder\name" of every variable, marked, folder by folder.
    Names Archive() const {
        Names names;
        for (int f = 1; f <= FolderCount(p.archive); ++f) {
            for (int slot = kFirstVariableSlot; slot <= SlotCount(p.archive, f); ++slot) {
                const VarEntry& v = *EntryAt(p.archive, f, slot);
                names.push_back(TrimRight(NameText(EntryAt(p.archive, kRootTable, f)->name)) +
                                "\\" + Marked(TrimRight(NameText(v.name)), v.attribute));
            }
        }
        return names;
    }
    std::string Status() const { return TrimRight(test::RowText(p.host.text, kStatusRow)); }
    const calc::CalcVariable* OnCalculator(const char* folder, const char* name) {
        return calc::FindVariable(calc_rig.Calculator().memory(), {folder, name});
    }

    test::CalcRig calc_rig;
    test::TestProgram& script = calc_rig.rig;
    Program& p = calc_rig.program;
};

// What a calculator of each model gives is saved as that model's files, as one group and as a
// file a variable, with the archived and locked marks its listing gave.
TEST(FamilyScreenTest, SaveWritesTheFilesOfTheModelTheVariablesCameFrom) {
    for (const CalcModel model : kFamily) {
        FamilyScreen s(model);
        s.Fetch("main");
        s.Fetch("games");
        const calc::CalcMemory memory = calc::DemoMemory(model);
        // The archive keeps its folders and variables in the order of their names.
        std::map<std::string, std::map<std::string, const calc::CalcVariable*>> folders;
        for (const calc::CalcFolder& folder : memory.folders) {
            if (folder.name != "main" && folder.name != "games") continue;
            for (const calc::CalcVariable& v : folder.variables) folders[folder.name][v.name] = &v;
        }
        Names table;
        std::vector<const calc::CalcVariable*> fetched;
        for (const auto& [folder, variables] : folders) {
            table.push_back(folder + ":");
            for (const auto& [name, v] : variables) {
                table.push_back(Marked(name, v->attribute));
                fetched.push_back(v);
            }
        }
        ASSERT_EQ(fetched.size(), 17u);

        s.SaveAll(save_choice::kGroup, "all");
        const std::string group = "all" + GroupExtension(model);
        const Data group_bytes = s.File(group);
        ASSERT_TRUE(SignatureOf(group_bytes, group)) << Name(model);
        EXPECT_EQ(SignatureOf(group_bytes, group)->model, FileModel(model)) << Name(model);
        EXPECT_EQ(FileTable(group_bytes), table) << Name(model);
        EXPECT_EQ(s.p.archive.title, "all");

        s.SaveAll(save_choice::kSeparate, "");
        for (const calc::CalcVariable* v : fetched) {
            const std::string file = v->name + FileExtension(model, v->type);
            const Data bytes = s.File(file);
            ASSERT_TRUE(SignatureOf(bytes, file)) << file;
            EXPECT_EQ(SignatureOf(bytes, file)->model, FileModel(model)) << file;
            EXPECT_EQ(FileTable(bytes), Names{Marked(v->name, v->attribute)}) << file;
            EXPECT_EQ(ReadTiFile(bytes)->items[0].data, v->data) << file;
        }
        EXPECT_TRUE(s.p.flags.archive_saved) << Name(model);
    }
}

// Flash applications are listed, not fetched: a fetch that meets them says so once, at its end,
// after every variable beside them has been fetched.
TEST(FamilyScreenTest, AFetchSaysOnceThatItPassedOverFlashApplications) {
    FamilyScreen s(CalcModel::Ti89);
    DirectoryCommand(s.p);
    EntryAt(s.p.calc, kRootTable, FindFolder(s.p.calc, MakeVarName("main")))->selected = true;
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToArchive(s.p); }));
    EXPECT_EQ(s.Status(), " 2 Flash applications are listed only: they are not fetched");
    EXPECT_EQ(s.Archive().size(), 13u);
    EXPECT_EQ(s.Entry("main", "finance"), nullptr);

    FamilyScreen one(CalcModel::Ti89);
    DirectoryCommand(one.p);
    const int main_folder = FindFolder(one.p.calc, MakeVarName("main"));
    one.p.calc.folder = static_cast<uint8_t>(main_folder);
    EntryAt(one.p.calc, main_folder, FindVariable(one.p.calc, main_folder, MakeVarName("finance")))
        ->selected = true;
    EXPECT_TRUE(one.calc_rig.RunUntilWaiting([&] { TransferToArchive(one.p); }));
    EXPECT_EQ(one.Status(), " A Flash application is listed only: it is not fetched");
    EXPECT_TRUE(one.Archive().empty());
}

// A group of each model with two folders, archived and locked variables among them.
Data FamilyGroup(CalcModel model) {
    static const Data x{0, 0, 0, 3, 1, 2, 0x2D}, prog{0, 0, 0, 3, 0, 0, 0xDC};
    const TiGroupEntry entries[] = {
        {MakeVarName("main"), kTiFolderEntry, {}},
        {MakeVarName("x"), var_type::kExpr, x, var_attribute::kArchived},
        {MakeVarName("work"), kTiFolderEntry, {}},
        {MakeVarName("kept"), var_type::kProgram, prog, var_attribute::kLocked},
        {MakeVarName("prog"), var_type::kProgram, prog},
    };
    return *WriteGroupFile(entries, model);
}

// A group of each model loads with its folders and marks, the list of folders shown, even
// with no calculator ever spoken to; saved again it is the same file, and its variables' own
// files are the model's.
TEST(FamilyScreenTest, ALoadedFileIsSavedAsTheModelsFileAgain) {
    for (const CalcModel model : kFamily) {
        FamilyScreen s(model);
        const std::string group = "two" + GroupExtension(model);
        s.Write(group, FamilyGroup(model));
        LoadChosenFile(s.p, load_choice::kLoad, group);
        EXPECT_EQ(s.Archive(), (Names{"main\\x*", "work\\kept#", "work\\prog"})) << Name(model);
        EXPECT_EQ(s.p.archive.folder, 0) << Name(model) << ": the list of folders is shown";
        EXPECT_TRUE(s.p.flags.archive_saved);
        EXPECT_EQ(s.p.archive.title, "two");

        s.SaveAll(save_choice::kGroup, "again");
        EXPECT_EQ(s.File("again" + GroupExtension(model)), FamilyGroup(model)) << Name(model);
        s.SaveAll(save_choice::kSeparate, "");
        const std::string kept = "kept" + FileExtension(model, var_type::kProgram);
        EXPECT_EQ(s.File(kept),
                  WriteSingleFile(MakeVarName("work"), MakeVarName("kept"), var_type::kProgram,
                                  s.Entry("work", "kept")->data.bytes(), FileModel(model),
                                  var_attribute::kLocked))
            << kept;

        // A single file goes into the folder shown, and is written as it was.
        const std::string x = "x" + FileExtension(model, var_type::kExpr);
        const Data single = s.File(x);
        LoadChosenFile(s.p, load_choice::kLoad, x);
        EXPECT_EQ(s.Archive(), (Names{"main\\x*"})) << x;
        s.Answer("O");  // the file is there: it is replaced
        s.SaveAll(save_choice::kSeparate, "");
        EXPECT_EQ(s.File(x), single) << x;
        EXPECT_EQ(s.calc_rig.Calculator().exchanges(), 0u) << "nothing asked of the calculator";
    }
}

// The file browser lists the files of the model the calculator answered as, until a mask is
// chosen with its Mask button: a TI-92's before any answer (AUTO takes a TI-92 until then).
TEST(FamilyScreenTest, TheBrowserListsTheFilesOfTheModelFound) {
    FamilyScreen s(CalcModel::Ti89);
    static const Data x{0, 0, 0, 3, 1, 2, 0x2D};
    const TiGroupEntry ti92[] = {{MakeVarName("main"), kTiFolderEntry, {}},
                                 {MakeVarName("old"), var_type::kExpr, x}};
    s.Write("a.92g", *WriteGroupFile(ti92, CalcModel::Ti92));
    s.Write("b.89g", FamilyGroup(CalcModel::Ti89));
    const Keystroke down = test::Extended(scan::kDown);
    const auto load_first_listed = [&] {
        s.script.Wait(100).Key(down).Key(test::kEnter);
        LoadCommand(s.p);
    };
    load_first_listed();
    EXPECT_EQ(s.Archive(), Names{"main\\old"});
    EXPECT_EQ(s.p.browser.file_mask, "*.92?");

    DirectoryCommand(s.p);
    load_first_listed();
    EXPECT_EQ(s.Archive(), (Names{"main\\x*", "work\\kept#", "work\\prog"}));
    EXPECT_EQ(s.p.browser.file_mask, "*.89?");

    s.Answer("K");
    s.Typed("*.92G");
    s.script.Wait(100).Key(down).Key(test::kEnter);
    LoadCommand(s.p);
    EXPECT_EQ(s.Archive(), Names{"main\\old"});
    s.Answer("X");
    LoadCommand(s.p);
    EXPECT_EQ(s.p.browser.file_mask, "*.92G") << "the chosen mask stays";
}

// Delete, Rename, the editor with its TXT export, and the TXT import on a family calculator's
// variables, then Save: every file is the model's, the marks kept, and a variable made here
// takes the model found.
TEST(FamilyScreenTest, EditedVariablesAreSavedAsTheModelsFiles) {
    for (const CalcModel model : kFamily) {
        FamilyScreen s(model);
        s.Fetch("main");
        s.Show("main", {"greeting", "s1", "x", "y1", "l1", "mat1", "sys", "window", "drawing",
                        "pic1", "mac1"});
        s.Answer("Y");
        DeleteSelected(s.p);
        s.Show("main", {"about"});
        s.Typed("info");
        RenameSelected(s.p);
        EXPECT_EQ(s.Archive(), (Names{"main\\info", "main\\notes#"})) << Name(model);

        s.script.Wait(10)
            .Keys("Hi ")
            .Key(test::FunctionKey(2))
            .Wait(10)
            .Keys("out")
            .Key(test::kEnter);
        s.script.Wait(10).Key(test::FunctionKey(9));
        ASSERT_TRUE(EditTextVariable(s.p, s.p.text_editor, *s.Entry("main", "notes")));
        const Data exported = s.File("out.TXT");
        EXPECT_EQ(std::string(exported.begin(), exported.end()).substr(0, 21),
                  "Hi Shopping\r\n- milk\r\n")
            << Name(model);
        const std::string txt = "Line one\r\nLine two\r\n";
        s.Write("info.txt", Data(txt.begin(), txt.end()));
        s.Answer("O");
        ImportTxtFile(s.p, "info.txt");
        s.Write("fresh.txt", Data(txt.begin(), txt.end()));
        ImportTxtFile(s.p, "fresh.txt");
        EXPECT_EQ(s.Archive(), (Names{"main\\fresh", "main\\info", "main\\notes#"})) << Name(model);

        s.SaveAll(save_choice::kSeparate, "");
        const std::string text = FileExtension(model, var_type::kText);
        for (const char* name : {"fresh", "info", "notes"}) {
            const std::string file = name + text;
            ASSERT_TRUE(SignatureOf(s.File(file), file)) << file;
            EXPECT_EQ(SignatureOf(s.File(file), file)->model, FileModel(model)) << file;
            EXPECT_EQ(ReadTiFile(s.File(file))->items[0].data,
                      Data(s.Entry("main", name)->data.bytes().begin(),
                           s.Entry("main", name)->data.bytes().end()))
                << file;
        }
        EXPECT_EQ(FileTable(s.File("notes" + text)), Names{"notes#"});
        const Data notes = ReadTiFile(s.File("notes" + text))->items[0].data;
        EXPECT_NE(std::string(notes.begin(), notes.end()).find("Hi Shopping"), std::string::npos)
            << Name(model) << ": the edit is saved";
        s.SaveAll(save_choice::kGroup, "main");
        EXPECT_EQ(FileTable(s.File("main" + GroupExtension(model))),
                  (Names{"main:", "fresh", "info", "notes#"}))
            << Name(model);
    }
}

// A TI-92 file's variable goes to a TI-92 Plus or a Voyage 200, and a TI-89 file's to a TI-89;
// the other way round the variable is refused with both models named, and nothing goes out.
// The model is found first, with no directory read before.
TEST(FamilyScreenTest, TransferSendsAVariableOnlyWhereItFits) {
    static const Data prog{0, 0, 0, 3, 0, 0, 0xDC};
    for (const CalcModel model : {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89}) {
        FamilyScreen s(model);
        const bool plus = model != CalcModel::Ti89;
        s.Write("old.92p",
                WriteSingleFile(MakeVarName("main"), MakeVarName("old"), var_type::kProgram, prog));
        s.Write("new.89p", WriteSingleFile(MakeVarName("main"), MakeVarName("new"),
                                           var_type::kProgram, prog, CalcModel::Ti89));
        LoadChosenFile(s.p, load_choice::kLoad, "old.92p");
        LoadChosenFile(s.p, load_choice::kMerge, "new.89p");
        const char* fits = plus ? "old" : "new";
        const char* misfit = plus ? "new" : "old";

        s.Show("main", {fits});
        TransferToCalc(s.p);
        EXPECT_NE(s.OnCalculator("main", fits), nullptr) << Name(model) << ": " << fits;
        EXPECT_EQ(s.p.calc.title, Traits(model).title);

        s.Show("main", {misfit});
        EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToCalc(s.p); }));
        const std::string from = plus ? "TI-89" : "TI-92";
        EXPECT_EQ(s.Status(), " Variable \"" + std::string(misfit) + "\" not sent: a " + from +
                                  " variable does not fit the " + Name(model))
            << Name(model);
        EXPECT_EQ(s.OnCalculator("main", misfit), nullptr) << Name(model);
    }
}

// A group of variables of two models is a file of the model whose file takes both, the
// link's first; where none does, it is refused with both named, and nothing is written.
TEST(FamilyScreenTest, AGroupOfTwoModelsIsTheModelsWhoseFileTakesBoth) {
    static const Data prog{0, 0, 0, 3, 0, 0, 0xDC};
    struct Case {
        CalcModel second;                // beside a TI-92 file's variable
        std::optional<CalcModel> found;  // the model the link found
        const char* file;                // written, or "" for the refusal
    };
    const Case cases[] = {
        {CalcModel::Ti92Plus, std::nullopt, "both.9xg"},
        {CalcModel::V200, CalcModel::Ti92Plus, "both.9xg"},
        {CalcModel::V200, std::nullopt, "both.v2g"},
        {CalcModel::Ti89, std::nullopt, ""},
        {CalcModel::Ti89, CalcModel::Ti89, ""},
    };
    for (const Case& c : cases) {
        FamilyScreen s(CalcModel::Ti92);
        const std::string other = "new" + FileExtension(c.second, var_type::kProgram);
        s.Write("old.92p",
                WriteSingleFile(MakeVarName("main"), MakeVarName("old"), var_type::kProgram, prog));
        s.Write(other, WriteSingleFile(MakeVarName("main"), MakeVarName("new"), var_type::kProgram,
                                       prog, c.second));
        LoadChosenFile(s.p, load_choice::kLoad, "old.92p");
        LoadChosenFile(s.p, load_choice::kMerge, other);
        s.p.cable.found_model = c.found;
        s.ShowAllFolders();
        if (*c.file) {
            s.Dismiss();
            SaveChosenWay(s.p, save_choice::kGroup, "both");
            EXPECT_EQ(FileTable(s.File(c.file)), (Names{"main:", "new", "old"})) << c.file;
            continue;
        }
        EXPECT_TRUE(
            s.calc_rig.RunUntilWaiting([&] { SaveChosenWay(s.p, save_choice::kGroup, "both"); }));
        EXPECT_EQ(s.Status(), " No group file holds TI-89 and TI-92 variables: nothing saved");
        EXPECT_FALSE(s.p.host.disk.Exists("both.92g"));
        EXPECT_FALSE(s.p.host.disk.Exists("both.89g"));
    }
}

}  // namespace
}  // namespace kelmo
