// kelmo-fuzz-seeds DIR: writes the binary seed corpora of the fuzz targets into DIR/<target>/,
// made by the program's own writers and by a real exchange with the virtual TI-92, so that the
// seeds follow the formats as they change. The text seeds stand in fuzz/seeds/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "capture/screen_capture.h"
#include "formats/text_block.h"
#include "formats/ti_file.h"
#include "formats/var_types.h"
#include "fuzz/link_harness.h"
#include "link/directory.h"
#include "lists/var_list.h"

namespace {

using namespace kelmo;
using Bytes = std::vector<uint8_t>;

void WriteSeed(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The virtual TI-92 with every byte that passes kept, each way.
class RecordingPeer final : public LinkPeer {
  public:
    RecordingPeer() : calc_(calc::DemoMemory()) {}
    void ReceiveByte(uint8_t byte, Nanos now) override {
        from_pc.push_back(byte);
        calc_.ReceiveByte(byte, now);
    }
    std::optional<uint8_t> PendingByte(Nanos now) override { return calc_.PendingByte(now); }
    void ByteTaken(Nanos now) override {
        if (auto b = calc_.PendingByte(now)) from_calc.push_back(*b);
        calc_.ByteTaken(now);
    }
    void ByteAbandoned(Nanos now) override { calc_.ByteAbandoned(now); }

    Bytes from_pc, from_calc;

  private:
    calc::VirtualTi92 calc_;
};

// The directory of the demo memory as the two sides said it.
void WriteDirectoryExchange(const std::filesystem::path& out) {
    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host(clock, frontend, console, Disk("/"));
    Program program(host);
    RecordingPeer* recorder = nullptr;
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    mapping.devices[0] = std::string(kVirtualDevice);
    host.ports.Map(mapping, clock, [&]() -> std::unique_ptr<LinkPeer> {
        auto peer = std::make_unique<RecordingPeer>();
        recorder = peer.get();
        return peer;
    });
    InitArchiveList(program);
    InitCalcList(program);
    ReadPortTable(program, program.cable);
    SelectPort(program, program.cable, 1);
    ResetLines(program, program.cable);
    StoreListing(program.devices.heap, program.calc, ReadCalcDirectory(program));
    WriteSeed(out / "directory", "demo", recorder->from_calc);
    WriteSeed(out / "packet", "demo", recorder->from_calc);
    WriteSeed(out / "calc_protocol", "directory", recorder->from_pc);
    recorder->from_calc.clear();
    CountedBlock bitmap;
    RequestScreen(program, bitmap);
    WriteSeed(out / "screen_reply", "demo", recorder->from_calc);
    FreeListRecords(program.calc);
    FreeListRecords(program.archive);
}

void WriteFiles(const std::filesystem::path& out) {
    const Bytes text{0, 0, 0, 5, 0x20, 'h', 'e', 'l', 'l', 'o', 0, 0xE0};
    const Bytes prog{0, 0, 0, 4, 0xE5, 0x00, 0x00, 0xDC};
    WriteSeed(out / "ti_file", "single.92t",
              WriteSingleFile(MakeVarName("main"), MakeVarName("notes"), var_type::kText, text));
    const std::vector<TiGroupEntry> group{{MakeVarName("main"), var_type::kFolder, {}},
                                          {MakeVarName("notes"), var_type::kText, text},
                                          {MakeVarName("prog"), var_type::kProgram, prog}};
    if (const auto g = WriteGroupFile(group)) WriteSeed(out / "ti_file", "group.92g", *g);
    WriteSeed(out / "ti_file", "backup.92b", WriteBackupFile("1.12", Bytes(300, 0x5A)));
    WriteSeed(out / "memory_image", "demo", calc::EncodeImage(calc::DemoMemory()));
    const std::string txt = "First line\r\nsecond\nthird\r\n\r\n\tend";
    const Bytes txt_bytes(txt.begin(), txt.end());
    WriteSeed(out / "txt_import", "lines.txt", txt_bytes);
    WriteSeed(out / "text_block", "lines",
              text_block::MakeTextBlock(text_block::TextFromTxt(txt_bytes), 3));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fputs("usage: kelmo-fuzz-seeds DIR\n", stderr), 2;
    WriteDirectoryExchange(argv[1]);
    WriteFiles(argv[1]);
    return 0;
}
