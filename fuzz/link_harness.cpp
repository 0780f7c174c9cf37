#include "fuzz/link_harness.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "link/cable.h"
#include "lists/var_list.h"
#include "ui/screen.h"

namespace kelmo::fuzz {
namespace {

constexpr uint8_t kCom1 = 1;
constexpr Nanos kVirtualMinute = Nanos{60} * 1'000'000'000;

// The totals are 32-bit and wrap in a long run; their difference does not.
uint32_t Outstanding(const HeapTotals& heap) {
    return static_cast<uint32_t>(heap.malloc_total) - static_cast<uint32_t>(heap.mfree_total);
}

}  // namespace

// libFuzzer reads its flags after LLVMFuzzerInitialize, the later of two the same winning, so
// the default goes first.
void DefaultMaxLen(int* argc, char*** argv, size_t max_len) {
    static std::string flag;
    static std::vector<char*> args;
    flag = "-max_len=" + std::to_string(max_len);
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc = static_cast<int>(args.size() - 1);
}

LinkHarness::LinkHarness() : host_(clock_, frontend_, console_, Disk("/")), program_(host_) {
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    mapping.devices[kCom1 - 1] = std::string(kVirtualDevice);
    host_.ports.Map(mapping, clock_, [this]() -> std::unique_ptr<LinkPeer> {
        auto peer = std::make_unique<BytesPeer>();
        peer_ = peer.get();
        return peer;
    });
    InstallTimer(program_);
    ResetMouse(program_);
    ClearScreen(program_, attr::kBackground);
    InitArchiveList(program_);
    InitCalcList(program_);
    ReadPortTable(program_, program_.cable);
    SelectPort(program_, program_.cable, kCom1);
    ResetLines(program_, program_.cable);  // opens the port, which makes the far end
    outstanding_ = Outstanding(program_.devices.heap);
}

void LinkHarness::Start(const uint8_t* data, size_t size) {
    ResetLines(program_, program_.cable);
    peer_->Load(data, size);
    FreeListRecords(program_.calc);
    InitCalcList(program_);
    frontend_.SetTimeCap(clock_.Now() + kVirtualMinute);
}

void LinkHarness::Finish() {
    FreeListRecords(program_.calc);
    InitCalcList(program_);
    // A counted block that an error path forgot would show here, run after run.
    if (Outstanding(program_.devices.heap) != outstanding_) std::abort();
}

}  // namespace kelmo::fuzz
