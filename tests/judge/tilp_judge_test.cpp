// TiLP's libticalcs and libtifiles judge kelmo: on kelmo-vcalc playing each model, libticalcs
// set to that model lists, gets and sends, and kelmo must see what it sees; libtifiles' files
// load into the main screen's archive and are saved back as it reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/load.h"
#include "archive/save.h"
#include "calc/demo_memory.h"
#include "formats/calc_model.h"
#include "formats/ti_file.h"
#include "platform/disk.h"
#include "tests/archive/archive_files.h"
#include "tests/calc/vcalc_process.h"
#include "tests/cli/kelmo_process.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

using test::KelmoResult;
using test::VcalcProcess;

// Two programs run as child processes against the same calculator or file, and their printed
// results are compared. Judge starts the judge program with the preloaded ioctl, and Kelmo starts
// kelmo on COM1 in a temporary directory. The helpers then bring both outputs to lines of one
// form. Where a serial link is tested, a VcalcProcess must be started first, because its first
// line names the device that the programs open one after the other.
KelmoResult Judge(std::vector<std::string> args) {
    return test::RunProgram(KELMO_TILP_JUDGE_PATH, "/", std::move(args),
                            {"LD_PRELOAD=" KELMO_UART_SHIM_PATH}, 60'000);
}

// Splits text into lines and these into tab-separated fields. An empty field at the start or in
// the middle is kept, but one at the end is not: "a\tb\t" gives two fields, and an empty line
// gives none. Callers therefore look at size() before they index.
std::vector<std::vector<std::string>> Fields(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// "folder name type attribute size", type in hex as libticalcs gives it, the Flash applications
// in main as kelmo lists them.
std::vector<std::string> JudgeListing(const std::string& out) {
    std::vector<std::string> lines;
    for (const auto& f : Fields(out)) {
        if (f.size() != 5) continue;
        lines.push_back((f[0].empty() ? "main" : f[0]) + " " + f[1] + " " + f[2] + " " + f[3] +
                        " " + f[4]);
    }
    // KelmoListing sorts too, so the order in which either program prints the directory does not
    // matter.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Brings kelmo's listing to the form of JudgeListing. Its columns are folder, name, type name,
// size and an optional mark, so the size moves to the end and the type name turns back into its
// hex code: main\tsent\tPGRM\t7 becomes "main sent 12 0 7".
std::vector<std::string> KelmoListing(const std::string& out) {
    std::map<std::string, uint8_t> codes;
    for (int code = 0; code < 0x40; ++code) {
        // emplace keeps the first entry, so the lowest code stands for a name that several codes
        // share. A name missing from the map later reads as code 00.
        codes.emplace(std::string(VariableTypeName(static_cast<uint8_t>(code))),
                      static_cast<uint8_t>(code));
    }
    std::vector<std::string> lines;
    for (const auto& f : Fields(out)) {
        if (f.size() < 4) continue;
        char type[4];
        std::snprintf(type, sizeof type, "%02X", codes[f[2]]);
        const char* attribute = f.size() < 5 ? "0" : f[4] == "archived" ? "3" : "1";
        lines.push_back(f[0] + " " + f[1] + " " + type + " " + attribute + " " + f[3]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

KelmoResult Kelmo(const test::TempDir& dir, const std::string& device,
                  std::vector<std::string> args) {
    args.insert(args.end(), {"--port", "COM1", "--device", device});
    return test::RunKelmo(dir.path().string(), std::move(args), 60'000);
}

TEST(TilpJudgeTest, LibticalcsAndKelmoListTheSameDirectoryOfEachModel) {
    for (const CalcModel model : kAllModels) {
        const std::string option(Traits(model).option);
        VcalcProcess vcalc({"--model", option});
        const std::string device = vcalc.FirstLine();
        ASSERT_FALSE(device.empty());
        const KelmoResult tilp = Judge({"dir", option, device});
        ASSERT_EQ(tilp.exit_code, 0) << option << ": " << tilp.err;
        test::TempDir dir;
        const KelmoResult kelmo = Kelmo(dir, device, {"dir"});  // AUTO finds the model
        ASSERT_EQ(kelmo.exit_code, 0) << option << ": " << kelmo.err;
        const auto listed = JudgeListing(tilp.out);
        EXPECT_EQ(KelmoListing(kelmo.out), listed) << option;
        const bool family = model != CalcModel::Ti92;
        // In a line such as "games flashed 12 3 7" the attribute has a space on both sides, while
        // the size ends the line, so a size of 3 is not counted. The count catches two listings
        // that agree but both lack their archive marks.
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [](const std::string& l) { return l.find(" 3 ") != l.npos; }),
                  family ? 5 : 0)
            << option << ": three variables and two applications archived";
    }
}

// Gives the data of the last item in the file, or an empty vector when ReadTiFile rejects the
// bytes or finds no item. The read is limited to 1 << 20 bytes, 1 MiB.
std::vector<uint8_t> VariableData(const std::string& path) {
    const FileRead read = Disk().ReadLimited(path, 1 << 20);
    const auto contents = ReadTiFile(read.bytes);
    if (!contents || contents->items.empty()) return {};
    return contents->items.back().data;
}

TEST(TilpJudgeTest, WhatLibticalcsGetsKelmoGetsAndWhatItSendsKelmoLists) {
    for (const CalcModel model : kAllModels) {
        const std::string option(Traits(model).option);
        VcalcProcess vcalc({"--model", option});
        const std::string device = vcalc.FirstLine();
        test::TempDir dir;
        // kelmo chooses the name of the file it writes, so it gets a directory of its own, where
        // the loop below finds the file without knowing that name.
        std::filesystem::create_directory(dir / "k");
        ASSERT_EQ(Judge({"get", option, device, "games", "tetris", dir / "tilp"}).exit_code, 0);
        const KelmoResult got = Kelmo(dir, device, {"get", "-q", "-o", dir / "k", "games\\tetris"});
        ASSERT_EQ(got.exit_code, 0) << got.err;
        std::string kelmo_file;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "k")) {
            kelmo_file = entry.path().string();
        }
        EXPECT_EQ(VariableData(kelmo_file), VariableData(dir / "tilp")) << option;
        // Two files that cannot be parsed would both give empty data and compare equal; this rules
        // that out.
        EXPECT_FALSE(VariableData(dir / "tilp").empty());

        if (model == CalcModel::Ti92) continue;
        const std::string program = "00000000DC";  // its last byte, the tag, names a program
        // libtifiles takes the model of a file from its extension.
        const std::string one = dir / ("one." + std::string(Traits(model).extension) + "p");
        const std::string two = dir / ("two." + std::string(Traits(model).extension) + "p");
        // The prefix 0005 is the length of what follows: four zero bytes and the tag DC make 5.
        // With the two length bytes the variable takes 7 bytes, the size kelmo lists below.
        ASSERT_EQ(Judge({"write", option, one, "main", "sent", "12", "0", "0005" + program})
                      .exit_code,
                  0);
        ASSERT_EQ(Judge({"send", option, device, one}).exit_code, 0);
        ASSERT_EQ(Judge({"write", option, two, "games", "flashed", "12", "0",
                         "0005" + program})
                      .exit_code,
                  0);
        // The file was written with attribute 0, so the mark expected below has to come from the
        // archive argument of this send.
        ASSERT_EQ(Judge({"send", option, device, two, "archive"}).exit_code, 0);
        const KelmoResult listed = Kelmo(dir, device, {"dir"});
        // The newline right after the size matters: an archived variable has a tab and its mark
        // there, so this matches only if sent stayed out of the archive.
        EXPECT_NE(listed.out.find("main\tsent\tPGRM\t7\n"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("games\tflashed\tPGRM\t7\tarchived\n"), std::string::npos)
            << listed.out;
    }
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    char byte[3];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        text += byte;
    }
    return text;
}

// "name type attribute hex" of a variable of the demo memory, as libtifiles reads it from a file.
std::string AsTilpReadsIt(const calc::CalcVariable& v) {
    char type[3];
    std::snprintf(type, sizeof type, "%02X", v.type);
    // The demo memory keeps four bytes in front of what the judge prints for a variable, so they
    // are skipped. v.data must hold at least four bytes, or the span would begin past its end.
    const std::span<const uint8_t> own(v.data.begin() + 4, v.data.end());
    return v.name + " " + type + " " + std::to_string(v.attribute) + " " + Hex(own);
}

// A line with one field is the model and goes to the out parameter, which keeps its earlier value
// if no such line comes. A line with six fields is a variable, whose fifth field is left out. The
// lines are not sorted, so comparing them checks their order too.
std::vector<std::string> TilpRead(const std::string& path, std::string& model) {
    const KelmoResult read = Judge({"read", path});
    std::vector<std::string> lines;
    for (const auto& f : Fields(read.out)) {
        if (f.size() == 1) model = f[0];
        if (f.size() == 6) lines.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[5]);
    }
    return lines;
}

TEST(TilpJudgeTest, LibtifilesReadsTheFilesKelmoWritesForEachModel) {
    // The index is the numeric value of CalcModel, so the entries follow that enum's order and a
    // new model needs one at its own position. Five models share three names here.
    const char* models_read[] = {"TI92", "TI92+", "TI92+", "TI89", "TI89"};
    for (const CalcModel model : kAllModels) {
        const ModelTraits& t = Traits(model);
        // The expected variables come from this process's own demo memory, not over the link, so
        // the calculator process has to play the same memory for the model.
        const calc::CalcMemory memory = calc::DemoMemory(model);
        VcalcProcess vcalc({"--model", std::string(t.option)});
        const std::string device = vcalc.FirstLine();
        test::TempDir dir;
        const std::string group = "all" + GroupExtension(model);
        // Small variables, archived and locked among them: the serial line keeps 9600 baud.
        ASSERT_EQ(Kelmo(dir, device, {"get", "-q", "-o", dir.path().string(), "games\\mines"})
                      .exit_code, 0);
        // The variables lie in three folders, and the group must keep the order given here, which
        // is sorted neither by folder nor by name.
        ASSERT_EQ(Kelmo(dir, device, {"get", "-q", "-o", dir.path().string(), "--group", group,
                                      "games\\mines", "math\\deriv", "main\\notes"})
                      .exit_code, 0);
        const auto* mines = calc::FindVariable(memory, {"games", "mines"});
        const auto* deriv = calc::FindVariable(memory, {"math", "deriv"});
        const auto* notes = calc::FindVariable(memory, {"main", "notes"});
        std::string read_as;
        // A single file names its variable's folder, and libtifiles reads it back.
        EXPECT_EQ(TilpRead(dir / ("mines" + FileExtension(model, var_type::kProgram)), read_as),
                  std::vector<std::string>{"games " + AsTilpReadsIt(*mines)})
            << t.name;
        EXPECT_EQ(read_as, models_read[static_cast<int>(model)]);
        EXPECT_EQ(TilpRead(dir / group, read_as),
                  (std::vector<std::string>{"games " + AsTilpReadsIt(*mines),
                                            "math " + AsTilpReadsIt(*deriv),
                                            "main " + AsTilpReadsIt(*notes)}))
            << t.name;
    }
}

TEST(TilpJudgeTest, KelmoLoadsLibtifilesFilesAndSaysWhenOneDoesNotFit) {
    const std::string program = "000500000000DC";
    for (const CalcModel model : {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89}) {
        const ModelTraits& t = Traits(model);
        const std::string option(t.option);
        test::TempDir dir;
        const std::string file = dir / ("two" + GroupExtension(model));
        // write takes five arguments for each variable: folder, name, type, attribute and hex
        // data. prog gets attribute 0 and kept gets 3, so ls marks only kept as archived.
        ASSERT_EQ(Judge({"write", option, file, "main", "prog", "12", "0", program, "work",
                         "kept", "12", "3", program})
                      .exit_code, 0);
        const KelmoResult ls = test::RunKelmo(dir.path().string(), {"ls", file});
        EXPECT_EQ(ls.out, "main\tprog\tPGRM\t7\nwork\tkept\tPGRM\t7\tarchived\n") << t.name;

        VcalcProcess vcalc({"--model", option});
        const std::string device = vcalc.FirstLine();
        // --archive applies to the whole file: prog was written with attribute 0 and must still be
        // listed with 3 below.
        const KelmoResult sent = Kelmo(dir, device, {"send", "-q", "--archive", file});
        ASSERT_EQ(sent.exit_code, 0) << sent.err;
        const KelmoResult tilp = Judge({"dir", option, device});
        EXPECT_NE(tilp.out.find("main\tprog\t12\t3\t7\n"), std::string::npos) << tilp.out;
        EXPECT_NE(tilp.out.find("work\tkept\t12\t3\t7\n"), std::string::npos) << tilp.out;

        // A TI-92 file fits the TI-92 Plus and the Voyage 200; the others' files fit their pair.
        const std::string ti92 = dir / "old.92p";
        ASSERT_EQ(Judge({"write", "ti92", ti92, "main", "old", "12", "0", program}).exit_code, 0);
        const std::string ti89 = dir / "new.89p";
        ASSERT_EQ(Judge({"write", "ti89", ti89, "main", "new", "12", "0", program}).exit_code, 0);
        // Each of these models takes one of the two files. With plus, old.92p ends with 0 and
        // new.89p with 2; on the TI-89 it is the other way round.
        const bool plus = model != CalcModel::Ti89;
        const KelmoResult old_one = Kelmo(dir, device, {"send", "-q", ti92});
        EXPECT_EQ(old_one.exit_code, plus ? 0 : 2) << t.name << old_one.err;
        const KelmoResult new_one = Kelmo(dir, device, {"send", "-q", ti89});
        EXPECT_EQ(new_one.exit_code, plus ? 2 : 0) << t.name << new_one.err;
        if (plus) {
            EXPECT_NE(new_one.err.find("a TI-89 file: it does not fit the " + std::string(t.name)),
                      std::string::npos) << new_one.err;
        } else {
            EXPECT_NE(old_one.err.find("a TI-92 file: it does not fit the TI-89"),
                      std::string::npos) << old_one.err;
        }
    }
}

// The main screen loads libtifiles' group of each model with its folders and marks, and saves
// it again as a file that libtifiles reads the same, for the same model.
class FullScreenJudgeTest : public test::ArchiveFiles {};

TEST_F(FullScreenJudgeTest, LibtifilesGroupsLoadAndSaveWithTheirFoldersAndMarks) {
    const std::string program = "000500000000DC";
    for (const CalcModel model : {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89}) {
        const std::string name = "two" + GroupExtension(model);
        const std::string file = p.host.disk.CurrentDirectory() + "/" + name;
        ASSERT_EQ(Judge({"write", std::string(Traits(model).option), file, "main", "prog", "12",
                         "0", program, "work", "kept", "12", "3", program})
                      .exit_code,
                  0);
        LoadChosenFile(p, load_choice::kLoad, name);
        // p keeps its archive from one pass of the loop to the next, so an exact match after a
        // load also shows that loading replaces the earlier contents instead of adding to them.
        EXPECT_EQ(AllVariables(), (test::Names{"main\\prog", "work\\kept"})) << name;
        EXPECT_EQ(Entry("work", "kept")->attribute, var_attribute::kArchived) << name;
        Show("", {"main", "work"});
        Dismiss();
        SaveChosenWay(p, save_choice::kGroup, "again");
        std::string model_read, model_again;
        const auto lines = TilpRead(file, model_read);
        EXPECT_EQ(TilpRead(p.host.disk.CurrentDirectory() + "/again" + GroupExtension(model),
                           model_again),
                  lines)
            << name;
        // Two failed reads would give equal empty lists above; the count shows that prog and kept
        // were really read.
        EXPECT_EQ(lines.size(), 2u) << name;
        EXPECT_EQ(model_again, model_read) << name;

        // A single file goes into the folder shown, and its own file names that folder.
        const std::string single = "one" + FileExtension(model, var_type::kProgram);
        // work\kept with attribute 3 goes in and main\kept with attribute 3 must come out: the
        // load drops the folder named in the file but keeps the mark, and the file saved below
        // then names main.
        ASSERT_EQ(Judge({"write", std::string(Traits(model).option),
                         p.host.disk.CurrentDirectory() + "/" + single, "work", "kept", "12", "3",
                         program})
                      .exit_code,
                  0);
        LoadChosenFile(p, load_choice::kLoad, single);
        EXPECT_EQ(AllVariables(), test::Names{"main\\kept"}) << single;
        Show("", {"main"});
        Answer("O");  // kept's file from the group's save is there
        Dismiss();
        SaveChosenWay(p, save_choice::kSeparate, "");
        const std::string kept = "kept" + FileExtension(model, var_type::kProgram);
        EXPECT_EQ(TilpRead(p.host.disk.CurrentDirectory() + "/" + kept, model_again),
                  std::vector<std::string>{"main kept 12 3 " + program})
            << kept;
        EXPECT_EQ(model_again, model_read) << kept;
    }
}

TEST(TilpJudgeTest, TheBackupOfAModelWithoutImageIsAGroupOfEveryVariable) {
    const CalcModel model = CalcModel::Ti92Plus;
    const calc::CalcMemory memory = calc::DemoMemory(model);
    // The built-in virtual calculator, which needs no 9600-baud line, plays the TI-92 Plus.
    test::TempDir dir;
    {
        // The block ends the stream's life, so the setting is written out and the file closed
        // before kelmo starts in this directory.
        std::ofstream ini(dir / "kelmo!.ini");
        ini << "VIRTUAL_CALC_MODEL=TI92PLUS\n";
    }
    const std::string file = dir / "all.9xg";
    // --virtual takes the place of the port and device that Kelmo() appends, so this test starts
    // no VcalcProcess.
    const auto run = [&](std::vector<std::string> args) {
        args.push_back("--virtual");
        return test::RunKelmo(dir.path().string(), std::move(args), 60'000);
    };
    const KelmoResult backup = run({"backup", "-q", file});  // AUTO finds the model
    ASSERT_EQ(backup.exit_code, 0) << backup.err;
    std::string read_as;
    const auto read = TilpRead(file, read_as);
    EXPECT_EQ(read_as, "TI92+");
    size_t variables = 0;
    for (const auto& folder : memory.folders) variables += folder.variables.size();
    ASSERT_EQ(read.size(), variables) << "every variable, no Flash application";
    // The backup follows the order of the demo memory: first the first variable of main, last the
    // last variable of many. The count above must hold before front() and back() may be used.
    EXPECT_EQ(read.front(), "main " + AsTilpReadsIt(memory.folders[0].variables[0]));
    EXPECT_EQ(read.back(), "many " + AsTilpReadsIt(memory.folders.back().variables.back()));
    const KelmoResult restore = run({"restore", file});
    EXPECT_EQ(restore.exit_code, 0) << restore.err;
}

}  // namespace
}  // namespace kelmo
