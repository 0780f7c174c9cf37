#include "platform/devices/virtual_wire.h"

#include <gtest/gtest.h>

#include "platform/host.h"
#include "tests/link/script_peer.h"

namespace kelmo {
namespace {

constexpr uint16_t kData = 0, kStatus = 1;
constexpr uint8_t kLineA = 0x20, kLineB = 0x10;

// The PC's side done by hand, one line change at a time, to see the calculator's end on its own.
class CalculatorEndTest : public ::testing::Test {
  protected:
    CalculatorEndTest() {
        auto owned = std::make_unique<test::ScriptPeer>();
        peer = owned.get();
        wire = std::make_unique<VirtualWirePort>(clock, std::move(owned));
        wire->Out(kData, 3);
    }
    uint8_t Lines() { return wire->In(kStatus) & (kLineA | kLineB); }

    struct StillFrontend final : Frontend {
        void Pump(Host&) override {}
        void WaitUntil(Host&, Nanos) override {}
    };

    VirtualClock clock;
    StillFrontend frontend;
    CapturedConsole console;
    Host host{clock, frontend, console, Disk{}};
    test::ScriptPeer* peer = nullptr;
    std::unique_ptr<VirtualWirePort> wire;
};

TEST_F(CalculatorEndTest, WiresAreLowWhileEitherEndPulls) {
    EXPECT_EQ(Lines(), kLineA | kLineB);
    wire->Out(kData, 0);  // the PC pulls both: the calculator waits for one line alone
    EXPECT_EQ(Lines(), 0);
    wire->Out(kData, 3);
    EXPECT_EQ(Lines(), kLineA | kLineB);
}

TEST_F(CalculatorEndTest, ReceivesTheLeastSignificantBitFirst) {
    for (const bool one : {true, false, false, false, false, false, false, false}) {
        wire->Out(kData, one ? 2 : 1);  // a 1 pulls A, a 0 pulls B
        EXPECT_EQ(Lines(), 0) << "the calculator acknowledges on the other line";
        wire->Out(kData, 3);
        EXPECT_EQ(Lines(), kLineA | kLineB);
    }
    EXPECT_EQ(peer->received, std::vector<uint8_t>{0x01});
}

TEST_F(CalculatorEndTest, SendsTheLeastSignificantBitFirstWhenThePcWaits) {
    peer->Send({0x01});
    EXPECT_EQ(Lines(), kLineA | kLineB) << "nothing starts before the PC waits";
    wire->Idle(host, kNever);  // the PC's wait found the lines idle
    std::vector<bool> bits;
    for (int i = 0; i < 8; ++i) {
        const uint8_t lines = Lines();
        ASSERT_NE(lines, kLineA | kLineB) << "bit " << i << " follows at once";
        const bool one = lines == kLineB;  // line A low
        bits.push_back(one);
        wire->Out(kData, one ? 1 : 2);
        const uint8_t released = one ? kLineA : kLineB;
        EXPECT_EQ(Lines() & released, released) << "bit " << i;
        wire->Out(kData, 3);
    }
    EXPECT_EQ(bits, (std::vector<bool>{true, false, false, false, false, false, false, false}));
    EXPECT_TRUE(peer->to_send.empty()) << "the byte was taken";
}

TEST_F(CalculatorEndTest, StalledByteIsGivenUp) {
    wire->Out(kData, 2);
    EXPECT_EQ(Lines(), 0);
    clock.Advance(kCalculatorBitTimeout);
    wire->Out(kData, 3);
    // The half-received byte is gone: eight fresh bits make a whole byte.
    for (int i = 0; i < 8; ++i) {
        wire->Out(kData, 1);
        wire->Out(kData, 3);
    }
    EXPECT_EQ(peer->received, std::vector<uint8_t>{0x00});
}

TEST_F(CalculatorEndTest, StalledByteOfTheCalculatorsIsDropped) {
    peer->Send({0x01, 0x02});
    wire->Idle(host, kNever);
    ASSERT_NE(Lines(), kLineA | kLineB) << "the first bit is on the wires";
    clock.Advance(kCalculatorBitTimeout);
    EXPECT_EQ(Lines(), kLineA | kLineB) << "the calculator lets go";
    EXPECT_EQ(peer->to_send, (std::deque<uint8_t>{0x02})) << "the byte is not sent again";
}

}  // namespace
}  // namespace kelmo
