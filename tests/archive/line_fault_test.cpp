// Every fault of the line at every byte of an exchange, on both cables: the line cut after byte
// k, byte k corrupted, byte k held back past the time-out. Whatever the byte, the user gets a
// clear message within two time-outs, nothing half-made enters the archive or the calculator,
// the heap totals agree, and the next command works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/backup_file.h"
#include "archive/calc_directory.h"
#include "archive/transfer.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "capture/screen_capture.h"
#include "formats/ti_file.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using calc::LineFault;
using calc::LineFaultKind;
using Data = std::vector<uint8_t>;

// Two time-outs of 20 BIOS ticks, and a little more: the most a fault may add to an exchange
// before the user is told (a cut during the search fails both of its passes).
constexpr Nanos kMostAddedWait = 2'500'000'000;

constexpr Nanos kUserReads = calc::kPacketTimeout + 500'000'000;

calc::CalcVariable Var(const std::string& name, size_t size) {
    Data data(calc::kLeadingBytes + size);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + name[0]);
    return {name, var_type::kString, std::move(data)};
}

calc::CalcMemory SmallMemory() {
    calc::CalcMemory memory;
    memory.folders = {{"main", {Var("a", 6)}}};
    return memory;
}

// What the archive holds, entry by entry: folder, name, type and data.
using Contents = std::map<std::string, Data>;
Contents ContentsOf(const VarList& list) {
    Contents contents;
    for (int folder = 1; folder <= FolderCount(list); ++folder) {
        const std::string folder_name = NameText(EntryAt(list, 0, folder)->name);
        for (int slot = 1; slot <= SlotCount(list, folder); ++slot) {
            const VarEntry* e = EntryAt(list, folder, slot);
            if (e->type == var_type::kParent) continue;
            Data value(e->data.bytes().begin(), e->data.bytes().end());
            value.push_back(e->type);
            contents[folder_name + "\\" + NameText(e->name)] = std::move(value);
        }
    }
    return contents;
}

// The files of the program's folder, by name, with their bytes.
Contents FilesIn(const std::filesystem::path& folder) {
    Contents files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

struct Exchange {
    const char* name;
    // The demo memory (a large exchange) or a small one; every k of the line, or 30 of them.
    bool demo_memory;
    bool spread;
    // Sets the program up for the exchange (its directory read, the selection made).
    std::function<void(test::CalcRig&)> prepare;
    std::function<void(Program&)> run;
    // The key that answers a wait of the command that is no error (the screen viewer's).
    uint8_t answer = 0x0D;
    // The last bytes of the exchange that nothing answers, so that their loss cannot be seen:
    // the EOT that ends a backup sent to the calculator.
    uint64_t unanswered_tail = 0;
    // The bytes of a new request and its reply, when a reply that fails its checksum is asked
    // for again: a corrupted byte may add their time on the line.
    uint64_t asked_again_bytes = 0;
};

void ReadDirectory(test::CalcRig& rig) {
    DirectoryCommand(rig.program);
}

void SelectInFolder(Program& p, VarList& list, const char* name) {
    list.folder = 1;
    list.firstVisible = 1;
    for (int slot = 1; slot <= SlotCount(list, 1); ++slot) {
        VarEntry* e = EntryAt(list, 1, slot);
        if (e->name == MakeVarName(name)) e->selected = true;
    }
    DrawPanel(p, list, PanelPart::WithStatus);
}

void PrepareGet(test::CalcRig& rig) {
    ReadDirectory(rig);
    SelectInFolder(rig.program, rig.program.calc, "a");
}

void PrepareSend(test::CalcRig& rig) {
    ReadDirectory(rig);
    Program& p = rig.program;
    ASSERT_TRUE(EnterFolder(p.devices.heap, p.archive, MakeVarName("main")));
    const calc::CalcVariable b = Var("b", 9);
    VarEntry e;
    e.name = MakeVarName(b.name);
    e.folder = MakeVarName("main");
    e.type = b.type;
    e.size = static_cast<int32_t>(b.Size());
    e.data = CountedBlock(p.devices.heap, b.data);
    ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
    SelectInFolder(p, p.archive, "b");
}

// A backup file of another memory than the calculator's, for the calculator to take.
void PrepareBackupFile(test::CalcRig& rig) {
    calc::CalcMemory other;
    other.folders[0].variables.push_back(Var("z", 5));
    const std::vector<uint8_t> file = WriteBackupFile("1.12", calc::EncodeImage(other));
    ASSERT_TRUE(rig.rig.host.disk.WriteFile("other.92b", file, Replace::Allowed));
}

void NothingToPrepare(test::CalcRig&) {}

const Exchange kExchanges[] = {
    {"directory", false, false, NothingToPrepare, DirectoryCommand},
    {"large_directory", true, true, NothingToPrepare, DirectoryCommand},
    {"get", false, false, PrepareGet, TransferToArchive},
    {"send", false, false, PrepareSend, TransferToCalc},
    {"backup_get", false, false, NothingToPrepare,
     [](Program& p) { SaveBackupFile(p, "fetched"); }},
    {"backup_send", false, false, PrepareBackupFile,
     [](Program& p) { SendBackupFile(p, "other.92b"); }, 'Y', 4},
    // The display is 3,840 bytes whatever the memory: a large exchange.
    {"screen", false, true, NothingToPrepare,
     [](Program& p) { CaptureScreen(p, [&p] { DrawMainScreen(p); }); }, 'X', 0,
     4 + 4 + 4 + kScreenBitmapBytes + 2},
};

struct Outcome {
    std::optional<std::string> message;  // the status line when the program first waited
    Nanos took = 0;                      // from the start of the command to that wait or its end
    Contents archive_before, archive;
    Contents files_before, files;
    calc::CalcMemory calculator_before, calculator;
    uint64_t line_bytes = 0;
    bool next_directory_whole = false;
    bool heap_clean = false;
};

// One run of the exchange on a fresh program, with the fault (if any) armed as it begins.
Outcome RunOnce(const Exchange& x, uint8_t port, std::optional<LineFault> fault) {
    test::CalcRig rig(x.demo_memory ? calc::DemoMemory() : SmallMemory());
    Program& p = rig.program;
    p.config.joke_range = 0;
    DrawMainScreen(p);
    rig.Use(port);
    x.prepare(rig);
    calc::VirtualTi92& calculator = rig.Calculator();
    calculator.faults().from_exchange = calculator.exchanges() + 1;
    calculator.faults().line_fault = fault.value_or(LineFault{LineFaultKind::kCorrupt, ~0ull});

    Outcome out;
    out.archive_before = ContentsOf(p.archive);
    out.files_before = FilesIn(rig.rig.own_dir->path());
    out.calculator_before = calculator.memory();
    const Nanos start = rig.rig.clock.Now();
    bool during_the_exchange = true;
    // The user reads the first thing the program tells (a status line other than the one the
    // command began with) and answers every wait a few seconds later, by when the calculator has
    // given up any packet the PC left half sent.
    const std::string status_before = TrimRight(test::RowText(p.host.text, kStatusRow));
    rig.rig.frontend.SetUserWaitWatch([&] {
        const std::string status = TrimRight(test::RowText(p.host.text, kStatusRow));
        const bool text_mode = p.host.video.mode == VideoMode::Text;  // not the screen viewer
        if (during_the_exchange && !out.message && text_mode && status != status_before) {
            out.message = status;
            out.took = rig.rig.clock.Now() - start;
        }
        const Keystroke key =
            x.answer == test::kEnter.ch
                ? test::kEnter
                : Keystroke{x.answer, scan::OfLetter(static_cast<char>(x.answer))};
        rig.rig.frontend.Schedule({rig.rig.clock.Now() + kUserReads, key});
    });
    x.run(p);
    during_the_exchange = false;
    if (!out.message) out.took = rig.rig.clock.Now() - start;
    out.line_bytes = calculator.faults().line_fault->passed;
    out.archive = ContentsOf(p.archive);
    out.files = FilesIn(rig.rig.own_dir->path());
    out.calculator = calculator.memory();

    calculator.faults().line_fault.reset();
    // The user starts the next command a few seconds later.
    rig.rig.clock.AdvanceTo(rig.rig.clock.Now() + kUserReads);
    DirectoryCommand(p);
    out.next_directory_whole = p.calc_dir_valid;
    FreeListRecords(p.calc);
    FreeListData(p.archive);
    FreeListRecords(p.archive);
    out.heap_clean = p.devices.heap.malloc_total == p.devices.heap.mfree_total;
    return out;
}

// A link error's own text, or what a command says of a reply it cannot take.
bool ClearMessage(const std::string& status) {
    static const char* const kKnown[] = {"time out", "bad checksum", "unexpected data",
                                         "TI92 not ready", "TI92 not found / not ready"};
    for (const char* known : kKnown) {
        if (status == std::string(" Error : ") + known) return true;
    }
    return status.starts_with(" Screen refused: ") || status.starts_with(" Error : Backup");
}

const char* KindName(LineFaultKind kind) {
    switch (kind) {
        case LineFaultKind::kCut:
            return "cut after";
        case LineFaultKind::kCorrupt:
            return "corrupt";
        case LineFaultKind::kDelay:
            return "delay";
    }
    return "?";
}

bool LosesTheUnansweredTail(const Exchange& x, LineFaultKind kind, uint64_t k, uint64_t bytes) {
    const uint64_t first = bytes - x.unanswered_tail + 1;
    if (x.unanswered_tail == 0) return false;
    return kind == LineFaultKind::kCut ? k + 1 >= first && k < bytes : k >= first;
}

using Param = std::tuple<int, uint8_t>;  // exchange, port

class LineFaults : public ::testing::TestWithParam<Param> {};

TEST_P(LineFaults, EveryFaultAtEveryByte) {
    const Exchange& x = kExchanges[std::get<0>(GetParam())];
    const uint8_t port = std::get<1>(GetParam());
    const Outcome clean = RunOnce(x, port, std::nullopt);
    ASSERT_FALSE(clean.message) << "a fault-free " << x.name
                                << " tells nothing: " << *clean.message;
    ASSERT_TRUE(clean.next_directory_whole);
    ASSERT_GT(clean.line_bytes, 0u);
    const uint64_t step = x.spread ? clean.line_bytes / 30 + 1 : 1;
    int cases = 0, told = 0;
    std::set<std::string> messages;
    for (const LineFaultKind kind :
         {LineFaultKind::kCut, LineFaultKind::kCorrupt, LineFaultKind::kDelay}) {
        for (uint64_t k = kind == LineFaultKind::kCut ? 0 : 1; k <= clean.line_bytes; k += step) {
            const Outcome o = RunOnce(x, port, LineFault{kind, k});
            ++cases;
            const std::string what = std::string(x.name) + " " + KindName(kind) + " byte " +
                                     std::to_string(k) + " of " + std::to_string(clean.line_bytes);
            EXPECT_TRUE(o.heap_clean) << what;
            EXPECT_TRUE(o.next_directory_whole) << what << ": the next command works";
            const Nanos asked_again =
                kind == LineFaultKind::kCorrupt ? Nanos(x.asked_again_bytes) * calc::kByteTime9600 : 0;
            EXPECT_LE(o.took, clean.took + kMostAddedWait + asked_again) << what;
            if (o.message) {
                ++told;
                messages.insert(*o.message);
                EXPECT_TRUE(ClearMessage(*o.message)) << what << ": " << *o.message;
            }
            if (o.message) {
                // Nothing half-made: the archive as it was; the calculator as it was, or with
                // the whole variable when only the last answer was lost.
                EXPECT_EQ(o.archive, o.archive_before) << what;
                EXPECT_EQ(o.files, o.files_before) << what << ": no file half written";
                EXPECT_TRUE(o.calculator == o.calculator_before || o.calculator == clean.calculator)
                    << what;
            } else if (LosesTheUnansweredTail(x, kind, k, clean.line_bytes)) {
                EXPECT_TRUE(o.calculator == o.calculator_before || o.calculator == clean.calculator)
                    << what << ": the whole backup or none";
            } else {
                EXPECT_EQ(o.archive, clean.archive) << what << ": no error, the whole result";
                EXPECT_EQ(o.files, clean.files) << what << ": no error, the whole result";
                EXPECT_EQ(o.calculator, clean.calculator) << what << ": no error, the whole result";
            }
        }
    }
    RecordProperty("cases", cases);
    RecordProperty("told", told);
    std::printf("%s on %s: %d cases, %d with an error message\n", x.name,
                port == test::kLpt1 ? "LPT1" : "COM1", cases, told);
    for (const std::string& m : messages) std::printf("  %s\n", m.c_str());
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(kExchanges[std::get<0>(info.param)].name) +
           (std::get<1>(info.param) == test::kLpt1 ? "_TwoWire" : "_Serial");
}

INSTANTIATE_TEST_SUITE_P(, LineFaults,
                         ::testing::Combine(::testing::Range(0, int(std::size(kExchanges))),
                                            ::testing::Values(test::kLpt1, test::kCom1)),
                         ParamName);

}  // namespace
}  // namespace kelmo
