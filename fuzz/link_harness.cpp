#include "fuzz/link_harness.h"

#include <cstdlib>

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

LinkedProgram::LinkedProgram(const PeerMaker& make_peer)
    : host_(clock_, frontend_, console_, Disk("/")), program_(host_) {
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    mapping.devices[kCom1 - 1] = std::string(kVirtualDevice);
    host_.ports.Map(mapping, clock_, make_peer);
    InstallTimer(program_);
    ResetMouse(program_);
    ClearScreen(program_, attr::kBackground);
    InitArchiveList(program_);
    InitCalcList(program_);
    ReadPortTable(program_, program_.cable);
    SelectPort(program_, program_.cable, kCom1);
    ResetLines(program_, program_.cable);  // opens the port, which makes the far end
}

LinkedProgram::~LinkedProgram() {
    FreeListRecords(program_.calc);
    FreeListRecords(program_.archive);
}

LinkHarness::LinkHarness()
    : linked_([this]() -> std::unique_ptr<LinkPeer> {
          auto peer = std::make_unique<BytesPeer>();
          peer_ = peer.get();
          return peer;
      }),
      outstanding_(Outstanding(linked_.program().devices.heap)) {}

void LinkHarness::Start(const uint8_t* data, size_t size) {
    Program& p = linked_.program();
    ResetLines(p, p.cable);
    peer_->Load(data, size);
    FreeListRecords(p.calc);
    InitCalcList(p);
    linked_.frontend().SetTimeCap(linked_.clock().Now() + kVirtualMinute);
}

void LinkHarness::Finish() {
    Program& p = linked_.program();
    FreeListRecords(p.calc);
    InitCalcList(p);
    // A counted block that an error path forgot would show here, run after run.
    if (Outstanding(p.devices.heap) != outstanding_) std::abort();
}

}  // namespace kelmo::fuzz
