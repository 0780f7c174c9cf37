// kelmo-fuzz-seeds DIR: writes the binary seed corpora of the fuzz targets into DIR/<target>/,
// made by the program's own writers and by real exchanges with the virtual TI-92, so that the
// seeds follow the formats as they change. The text seeds stand in fuzz/seeds/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/backup.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "capture/screen_capture.h"
#include "formats/text_block.h"
#include "formats/ti_file.h"
#include "formats/var_types.h"
#include "fuzz/link_harness.h"
#include "link/directory.h"
#include "link/variable.h"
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
    explicit RecordingPeer(calc::CalcMemory memory) : calc_(std::move(memory)) {}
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
    bool Quiet(Nanos now) const override { return calc_.Quiet(now); }

    Bytes from_pc, from_calc;

  private:
    calc::VirtualTi92 calc_;
};

// A program whose COM1 leads to a recording virtual TI-92 holding `memory`.
class RecordedLink {
  public:
    explicit RecordedLink(calc::CalcMemory memory)
        : linked_([this, memory]() -> std::unique_ptr<LinkPeer> {
              auto peer = std::make_unique<RecordingPeer>(memory);
              recorder_ = peer.get();
              return peer;
          }) {}

    Program& program() { return linked_.program(); }
    // What the calculator said since the last call, which forgets it.
    Bytes TakeReply() { return std::exchange(recorder_->from_calc, {}); }
    Bytes TakeRequest() { return std::exchange(recorder_->from_pc, {}); }

  private:
    RecordingPeer* recorder_ = nullptr;  // made as linked_ opens the port
    fuzz::LinkedProgram linked_;
};

// A memory whose backup is two blocks, a full one and one of a few bytes, so that a fetch and a
// restore go through every turn in seeds that fit the targets' 1200 bytes.
calc::CalcMemory TwoBlockMemory() {
    calc::CalcMemory memory;
    memory.folders[0].variables.push_back({"notes", var_type::kText, {}});
    Bytes& data = memory.folders[0].variables.back().data;
    while (calc::EncodeImage(memory).size() < kBackupBlockBytes + 16) data.push_back(0x20);
    return memory;
}

// The exchanges of the demo memory as the two sides said them: the directory, the screen, the
// get and the send of a variable; and a backup fetched and sent back.
void WriteExchanges(const std::filesystem::path& out) {
    RecordedLink demo(calc::DemoMemory());
    Program& program = demo.program();
    StoreListing(program.devices.heap, program.calc, ReadCalcDirectory(program));
    const Bytes listing = demo.TakeReply();
    WriteSeed(out / "directory", "demo", listing);
    WriteSeed(out / "packet", "demo", listing);
    WriteSeed(out / "calc_protocol", "directory", demo.TakeRequest());
    CountedBlock bitmap;
    RequestScreen(program, bitmap);
    WriteSeed(out / "screen_reply", "demo", demo.TakeReply());
    CountedBlock notes;
    GetVariableData(program, {0, var_type::kText, "main\\notes"}, notes);
    WriteSeed(out / "get_reply", "demo", demo.TakeReply());
    const Bytes text{0, 0, 0, 0, 0, 6, 0, 1, 0x20, 'h', 0, 0xE0};
    SendVariableData(program, {8, var_type::kText, "main\\notes"}, text);
    WriteSeed(out / "send_reply", "demo", demo.TakeReply());
    WriteSeed(out / "calc_protocol", "get_and_send", demo.TakeRequest());

    RecordedLink small(TwoBlockMemory());
    FetchedBackup backup;
    FetchBackup(small.program(), backup);
    WriteSeed(out / "backup_reply", "two_blocks", small.TakeReply());
    SendBackupData(small.program(), BackupBytes(backup));
    WriteSeed(out / "restore_reply", "two_blocks", small.TakeReply());
    WriteSeed(out / "calc_protocol", "backup_both_ways", small.TakeRequest());
}

void WriteFiles(const std::filesystem::path& out) {
    const Bytes text{0, 0, 0, 5, 0x20, 'h', 'e', 'l', 'l', 'o', 0, 0xE0};
    const Bytes prog{0, 0, 0, 4, 0xE5, 0x00, 0x00, 0xDC};
    WriteSeed(out / "ti_file", "single.92t",
              WriteSingleFile(MakeVarName("notes"), var_type::kText, text));
    const std::vector<TiGroupEntry> group{{MakeVarName("main"), var_type::kFolder, {}},
                                          {MakeVarName("notes"), var_type::kText, text},
                                          {MakeVarName("prog"), var_type::kProgram, prog}};
    if (const auto g = WriteGroupFile(group)) WriteSeed(out / "ti_file", "group.92g", *g);
    WriteSeed(out / "ti_file", "backup.92b", WriteBackupFile("1.12", Bytes(300, 0x5A)));
    // The demo memory's folder main: every kind of variable, in a seed short enough to keep
    // the target's inputs short.
    calc::CalcMemory kinds = calc::DemoMemory();
    kinds.folders.resize(1);
    WriteSeed(out / "memory_image", "kinds", calc::EncodeImage(kinds));
    const std::string txt = "First line\r\nsecond\nthird\r\n\r\n\tend";
    const Bytes txt_bytes(txt.begin(), txt.end());
    WriteSeed(out / "txt_import", "lines.txt", txt_bytes);
    WriteSeed(out / "text_block", "lines",
              text_block::MakeTextBlock(text_block::TextFromTxt(txt_bytes), 3));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fputs("usage: kelmo-fuzz-seeds DIR\n", stderr), 2;
    WriteExchanges(argv[1]);
    WriteFiles(argv[1]);
    return 0;
}
