/*
 * Bytes are moved over simulated ports, and the tests check the data, link_error, the register
 * accesses and the simulated time that passes. One fixture puts a scripted peer at the far end of
 * a virtual cable; the other replaces the parallel port itself, so that single writes can be seen.
 * The setup has a fixed order: map or attach the ports, read the port table, select a port, and
 * only then transfer. Time is the rig's clock, so timeouts need no real waiting.
 */
#include "link/cable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/link/script_peer.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

// Port numbers count from 1 while mapping.devices and Attach count from 0, so COM1 is device 0 and
// LPT1 is device 4.
constexpr uint8_t kCom1 = 1, kLpt1 = 5;

std::string PortLabel(uint8_t port) {
    return std::string(PortNames[port]);
}

// A program whose COM1 and LPT1 lead over virtual cables to a test peer each (or to nothing:
// a calculator that is switched off); every other port is absent.
class VirtualCableTest : public ::testing::Test {
  protected:
    // Both ports get a virtual cable whichever is asked for, and COM1's peer is added first, so
    // peers[0] is COM1's and peers[1] LPT1's. A test that connects again must clear peers before,
    // or calc would point to a peer of the earlier mapping.
    void Connect(uint8_t port, bool calculator_on = true) {
        PortMapping mapping;
        for (auto& d : mapping.devices) d = "";
        mapping.devices[0] = mapping.devices[4] = std::string(kVirtualDevice);
        rig.host.ports.Map(mapping, rig.clock,
                           [this, calculator_on]() -> std::unique_ptr<LinkPeer> {
                               if (!calculator_on) return nullptr;
                               auto peer = std::make_unique<test::ScriptPeer>();
                               peers.push_back(peer.get());
                               return peer;
                           });
        ReadPortTable(rig.program, cable);
        SelectPort(rig.program, cable, port);
        ResetLines(rig.program, cable);
        calc = calculator_on ? peers[port == kCom1 ? 0 : 1] : nullptr;
        // This comes last so that the register accesses of the setup are not in the counts a test
        // checks.
        rig.host.ports.ResetCounts();
    }
    uint64_t BiosTicks() const { return BiosTicksAt(rig.clock.Now()); }

    test::TestProgram rig;
    Cable cable;
    std::vector<test::ScriptPeer*> peers;
    test::ScriptPeer* calc = nullptr;
};

TEST_F(VirtualCableTest, BytesGoBothWaysOnBothCables) {
    for (const uint8_t port : {kCom1, kLpt1}) {
        peers.clear();
        Connect(port);
        calc->echo = true;
        for (const int b : {0x00, 0x01, 0x80, 0xA5, 0x5A, 0xFF}) {
            PutByte(rig.program, cable, static_cast<uint8_t>(b));
            ASSERT_EQ(cable.link_error, 0) << PortLabel(port) << " put " << int(b);
            const uint8_t got = GetByte(rig.program, cable);
            ASSERT_EQ(cable.link_error, 0) << PortLabel(port) << " get " << int(b);
            EXPECT_EQ(got, b) << PortLabel(port);
        }
        EXPECT_EQ(calc->received, (std::vector<uint8_t>{0x00, 0x01, 0x80, 0xA5, 0x5A, 0xFF}))
            << PortLabel(port);
    }
}

TEST_F(VirtualCableTest, ParallelIterationRepeatsEveryRegisterAccess) {
    for (const uint16_t n : {uint16_t{1}, uint16_t{8}, uint16_t{64}}) {
        peers.clear();
        rig.program.config.parallel_iteration = n;
        Connect(kLpt1);
        PutByte(rig.program, cable, 0x3C);
        ASSERT_EQ(cable.link_error, 0);
        // Per bit: release, pull, release; one look for the answer, one for its end.
        EXPECT_EQ(rig.host.ports.Accesses(0x378).writes, 24u * n) << "PARALLEL_ITERATION " << n;
        EXPECT_EQ(rig.host.ports.Accesses(0x379).reads, 16u * n) << "PARALLEL_ITERATION " << n;

        rig.host.ports.ResetCounts();
        calc->Send({0xC3});
        EXPECT_EQ(GetByte(rig.program, cable), 0xC3);
        EXPECT_EQ(rig.host.ports.Accesses(0x378).writes, 16u * n) << "PARALLEL_ITERATION " << n;
        // How often the PC looks for a bit depends on when the calculator answers, so no total is
        // fixed here, only that it is a multiple of n.
        EXPECT_EQ(rig.host.ports.Accesses(0x379).reads % n, 0u) << "PARALLEL_ITERATION " << n;
    }
}

TEST_F(VirtualCableTest, SilentCalculatorTimesOutAfterTwentyBiosTicks) {
    struct Case {
        uint8_t port;
        bool calculator_on;
        bool put;
    };
    // A serial put needs no answer: the UART sends the byte whether anyone listens or not.
    for (const Case c : {Case{kLpt1, false, true}, Case{kLpt1, true, false},
                         Case{kLpt1, false, false}, Case{kCom1, true, false}}) {
        peers.clear();
        Connect(c.port, c.calculator_on);
        // This is 7 ms, in nanoseconds. The limit counts changes of the BIOS tick, which come
        // about 55 ms apart, so a wait begun inside a tick ends a little sooner than
        // kLinkTimeoutTicks full ticks.
        rig.clock.Advance(7'000'000);  // start inside a BIOS tick
        const uint64_t start = BiosTicks();
        if (c.put) {
            PutByte(rig.program, cable, 0x55);
        } else {
            GetByte(rig.program, cable);
        }
        const std::string label = PortLabel(c.port) + (c.put ? " put" : " get") +
                                  (c.calculator_on ? "" : ", calculator off");
        EXPECT_EQ(cable.link_error, link_error::kTimeOut) << label;
        EXPECT_EQ(BiosTicks() - start, kLinkTimeoutTicks) << label;
    }
}

TEST_F(VirtualCableTest, EscWaitingEndsEveryWaitAtOnceAndStaysInTheBuffer) {
    for (const uint8_t port : {kCom1, kLpt1}) {
        peers.clear();
        Connect(port);
        rig.host.DeliverKey(test::kEsc);
        const Nanos start = rig.clock.Now();
        // The second round shows that the first left ESC in the buffer: had it been consumed, this
        // wait would run into the timeout.
        for (int op = 0; op < 2; ++op) {
            GetByte(rig.program, cable);
            EXPECT_EQ(cable.link_error, link_error::kEscPressed) << PortLabel(port);
        }
        EXPECT_EQ(rig.clock.Now(), start) << PortLabel(port);
        ASSERT_TRUE(rig.host.keyboard.Peek()) << PortLabel(port);
        EXPECT_EQ(rig.host.keyboard.Peek()->ch, 0x1B) << PortLabel(port);
        rig.host.keyboard.Clear();
    }
}

TEST_F(VirtualCableTest, OnlyTheOldestKeyIsLookedAt) {
    Connect(kLpt1);
    rig.host.DeliverKey({'a', 0x1E});
    rig.host.DeliverKey(test::kEsc);
    // The wait peeks at the front of the buffer, where 'a' hides the ESC behind it, so it runs on
    // to the timeout.
    GetByte(rig.program, cable);
    EXPECT_EQ(cable.link_error, link_error::kTimeOut);
}

TEST_F(VirtualCableTest, EscPressedDuringAWaitEndsIt) {
    Connect(kLpt1);
    rig.Wait(30).Key(test::kEsc);  // 0.3 s into the wait
    GetByte(rig.program, cable);
    EXPECT_EQ(cable.link_error, link_error::kEscPressed);
    // Rig ticks are hundredths of a second, so 30 is 0.3 s: the wait ends at the moment of the key
    // and not at a later BIOS tick.
    EXPECT_EQ(rig.Ticks(), 30u);
}

TEST_F(VirtualCableTest, ErrorLastsUntilTheNextByteOperation) {
    Connect(kLpt1);
    GetByte(rig.program, cable);
    ASSERT_EQ(cable.link_error, link_error::kTimeOut);
    // ResetLines leaves link_error alone; the GetByte that follows clears it when it succeeds.
    ResetLines(rig.program, cable);
    EXPECT_EQ(cable.link_error, link_error::kTimeOut);
    calc->Send({0x42});
    EXPECT_EQ(GetByte(rig.program, cable), 0x42);
    EXPECT_EQ(cable.link_error, 0);
}

TEST_F(VirtualCableTest, SerialPutWhileTheCalculatorIsStillSendingTimesOut) {
    Connect(kCom1);
    calc->Send({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(GetByte(rig.program, cable), 1);
    rig.clock.Advance(5'000'000);  // the calculator goes on sending meanwhile
    // One of eight bytes has been read and the rest are still coming. The put must give up without
    // its byte reaching the calculator, which the empty received list shows.
    PutByte(rig.program, cable, 0x56);
    EXPECT_EQ(cable.link_error, link_error::kTimeOut);
    EXPECT_TRUE(calc->received.empty());
}

TEST_F(VirtualCableTest, SerialPacketSentInOneBurstArrivesWhole) {
    Connect(kCom1);
    const std::vector<uint8_t> packet{0x89, 0x15, 0x00, 0x00, 0x01, 0x02, 0xFE, 0xFF, 0x00};
    calc->to_send.assign(packet.begin(), packet.end());
    EXPECT_EQ(test::ReceiveBytes(rig.program, cable, packet.size()), packet);
    EXPECT_EQ(cable.link_error, 0);
}

TEST_F(VirtualCableTest, SerialBurstLosesNothingWhenThePcReadsLate) {
    const std::vector<uint8_t> burst{0x89, 0x56, 0x00, 0x00, 0x89, 0x92};
    // The delay follows each byte read: 0, 1.5, 5 and 40 ms. At 40 ms the six bytes take over 200
    // ms to collect, and an unread byte must not be lost to the next one.
    for (const Nanos late : {Nanos{0}, Nanos{1'500'000}, Nanos{5'000'000}, Nanos{40'000'000}}) {
        peers.clear();
        Connect(kCom1);
        calc->to_send.assign(burst.begin(), burst.end());
        std::vector<uint8_t> got;
        for (size_t i = 0; i < burst.size(); ++i) {
            got.push_back(GetByte(rig.program, cable));
            ASSERT_EQ(cable.link_error, 0) << "late by " << late << " ns, byte " << i;
            rig.clock.Advance(late);
        }
        EXPECT_EQ(got, burst) << "late by " << late << " ns";
    }
}

// A parallel port whose status register answers a rule of the data the PC last wrote, and
// which keeps every data write: the PC's side of the handshake, seen on the wires.
class WireProbe final : public PortDevice {
  public:
    explicit WireProbe(std::function<uint8_t(uint8_t)> status_of)
        : status_of_(std::move(status_of)) {}
    std::string Open() override { return {}; }
    void Close() override {}
    // The status is worked out at the moment of reading from the last data write, so a rule
    // answers the PC's pulls without any timing of its own.
    uint8_t In(uint16_t offset) override { return offset == 1 ? status_of_(data_) : data_; }
    void Out(uint16_t offset, uint8_t value) override {
        if (offset != 0) return;
        data_ = value;
        writes.push_back(value);
    }
    // The probe does nothing by itself, so idle time just moves on to the deadline. Without that,
    // a wait for an answer would not reach its timeout.
    void Idle(Host& host, Nanos deadline) override { host.WaitUntil(deadline); }

    std::vector<uint8_t> writes;

  private:
    std::function<uint8_t(uint8_t)> status_of_;
    // The value 3 releases both lines, which is what a status read finds before the PC has
    // written.
    uint8_t data_ = 3;
};

class ParallelProbeTest : public ::testing::Test {
  protected:
    // The reference is taken before the probe moves into the ports, which own it from then on.
    // With parallel_iteration 1, writes holds each step of the handshake once.
    WireProbe& Plug(std::function<uint8_t(uint8_t)> status_of) {
        auto probe = std::make_unique<WireProbe>(std::move(status_of));
        WireProbe& ref = *probe;
        rig.host.ports.Attach(4, "probe", std::move(probe));
        rig.program.config.parallel_iteration = 1;
        ReadPortTable(rig.program, cable);
        SelectPort(rig.program, cable, kLpt1);
        return ref;
    }
    test::TestProgram rig;
    Cable cable;
};

TEST_F(ParallelProbeTest, PutSendsTheLeastSignificantBitFirst) {
    // A calculator that acknowledges at once: whichever line the PC pulls, both read low.
    WireProbe& probe = Plug([](uint8_t data) -> uint8_t { return data == 3 ? 0x30 : 0x00; });
    PutByte(rig.program, cable, 0x0B);  // 1101 0000 from bit 0 up
    ASSERT_EQ(cable.link_error, 0);
    std::vector<uint8_t> pulls;
    // A 3 releases both lines and is left out, so one pull per bit remains. 0x0B is
    // 1,1,0,1,0,0,0,0 from bit 0 up; a 1 pulls with the value 2 and a 0 with 1.
    for (uint8_t w : probe.writes) {
        if (w != 3) pulls.push_back(w);
    }
    EXPECT_EQ(pulls, (std::vector<uint8_t>{2, 2, 1, 2, 1, 1, 1, 1}));
}

TEST_F(ParallelProbeTest, ReceivedBitFollowsTheLinesAtItsStart) {
    struct Case {
        uint8_t lines_at_start;  // status bits 30h while the PC releases both lines
        uint8_t byte;
    };
    // The lines look the same at the start of each bit, so the byte is all ones or all zeros. At
    // 10h, bit 20h is low and a 1 is read; at 20h, or with both low, bit 10h is low and gives a 0.
    for (const Case c : {Case{0x10, 0xFF}, Case{0x20, 0x00}, Case{0x00, 0x00}}) {
        // The calculator lets go of its line as soon as the PC acknowledges.
        Plug([c](uint8_t data) -> uint8_t {
            if (data == 3) return c.lines_at_start;
            // The line the PC pulls reads low and the other is up again: data 1 pulls the line
            // seen at 10h and leaves 20h high, data 2 the reverse.
            return data == 1 ? 0x20 : 0x10;
        });
        EXPECT_EQ(GetByte(rig.program, cable), c.byte) << "lines " << int(c.lines_at_start);
        EXPECT_EQ(cable.link_error, 0) << "lines " << int(c.lines_at_start);
    }
}

TEST_F(ParallelProbeTest, ErrorLeavesTheLinePulled) {
    // Both lines stay high, so the pull for bit 0, a 1 sent as data 2, is not acknowledged. The
    // put ends at its timeout without writing the releasing 3.
    WireProbe& probe = Plug([](uint8_t) -> uint8_t { return 0x30; });
    PutByte(rig.program, cable, 0x01);
    EXPECT_EQ(cable.link_error, link_error::kTimeOut);
    EXPECT_EQ(probe.writes.back(), 2) << "line A stays pulled until the next ResetLines";
    ResetLines(rig.program, cable);
    EXPECT_EQ(probe.writes.back(), 3);
}

// ---- the port table and the selected port ---------------------------------------------------

TEST(PortTable, HoldsTheClassicAddressesOfThePresentPorts) {
    test::TestProgram rig;
    PortMapping mapping;
    for (auto& d : mapping.devices) d = "";
    // Device i stands in the table at i + 1, and entry 0 stays 0: devices 0, 2, 5 and 7 fill
    // entries 1, 3, 6 and 8. The address goes with the position, not with the kind of device.
    mapping.devices[0] = mapping.devices[2] = mapping.devices[5] = "virtual";
    mapping.devices[7] = "/dev/parport3";
    rig.host.ports.Map(mapping, rig.clock, nullptr);
    Cable cable;
    ReadPortTable(rig.program, cable);
    EXPECT_EQ(cable.port_table,
              (std::array<uint16_t, 10>{0, 0x3F8, 0, 0x3E8, 0, 0, 0x278, 0, 0x2BC, 0}));
}

TEST(PortTable, SelectPortSetsAddressesDriverAndCaption) {
    test::TestProgram rig;
    PortMapping mapping;
    for (auto& d : mapping.devices) d = "virtual";
    rig.host.ports.Map(mapping, rig.clock, nullptr);
    Cable cable;
    ReadPortTable(rig.program, cable);
    struct Case {
        uint8_t port;
        const LinkDriver* driver;
        uint16_t address;
    };
    for (const Case c : {Case{1, &kSerialDriver, 0x3F8}, Case{4, &kSerialDriver, 0x2E8},
                         Case{5, &kParallelDriver, 0x378}, Case{7, &kParallelDriver, 0x3BC}}) {
        SelectPort(rig.program, cable, c.port);
        const std::string name = PortLabel(c.port);
        EXPECT_EQ(cable.selected_port, c.port);
        EXPECT_EQ(cable.driver, c.driver) << name;
        if (c.driver == &kSerialDriver) {
            EXPECT_EQ(cable.serial_base, c.address) << name;
        } else {
            EXPECT_EQ(cable.parallel_data_port, c.address) << name;
            EXPECT_EQ(cable.parallel_status_port, c.address + 1) << name;
        }
    }
}

TEST(PortTable, AbsentPortIsNeverDrivenAndFailsAtOnce) {
    test::TestProgram rig;
    Cable cable;
    // The root directory does not exist, so the default mapping finds no device and no port is
    // present.
    rig.host.ports.Map(PortMapping{}, rig.clock, nullptr, "/nonexistent-root");
    const Nanos start = rig.clock.Now();
    ReadPortTable(rig.program, cable);
    SelectPort(rig.program, cable, kLpt1);
    EXPECT_EQ(cable.parallel_data_port, 0);
    ResetLines(rig.program, cable);
    EXPECT_NE(cable.fault.find("LPT1_DEVICE"), std::string::npos) << cable.fault;
    for (int op = 0; op < 2; ++op) {
        // The fault is cleared each time, so both operations must report the absent port
        // themselves and cannot pass on the text left by ResetLines.
        cable.fault.clear();
        if (op == 0) GetByte(rig.program, cable);
        if (op == 1) PutByte(rig.program, cable, 1);
        EXPECT_EQ(cable.link_error, link_error::kTimeOut);
        EXPECT_NE(cable.fault.find("LPT1 absent"), std::string::npos) << cable.fault;
    }
    EXPECT_EQ(rig.clock.Now(), start) << "no wait at all";
    // With a data address of 0 the status register would be at 1, so an access made in spite of
    // the absent port would be counted at one of these two.
    EXPECT_EQ(rig.host.ports.Accesses(0).writes + rig.host.ports.Accesses(1).reads, 0u);
}

TEST(PortTable, DeviceThatCannotBeOpenedNamesItselfAndTheFix) {
    test::TestProgram rig;
    PortMapping mapping;
    mapping.devices[0] = "/nonexistent/ttyUSB7";
    mapping.devices[4] = "/nonexistent/parport7";
    rig.host.ports.Map(mapping, rig.clock, nullptr);
    // The time is taken once for both ports, so selecting and reading two devices that fail to
    // open must together pass no simulated time.
    const Nanos start = rig.clock.Now();
    Cable cable;
    ReadPortTable(rig.program, cable);
    for (const uint8_t port : {kCom1, kLpt1}) {
        SelectPort(rig.program, cable, port);
        GetByte(rig.program, cable);
        const std::string name = PortLabel(port);
        EXPECT_EQ(cable.link_error, link_error::kTimeOut) << name;
        EXPECT_NE(cable.fault.find(name + " /nonexistent/"), std::string::npos) << cable.fault;
        EXPECT_NE(cable.fault.find(name + "_DEVICE"), std::string::npos) << cable.fault;
        EXPECT_EQ(rig.clock.Now(), start) << name;
    }
}

}  // namespace
}  // namespace kelmo
