// Each fault of the virtual TI-92 as the PC's side sees it.
#include <gtest/gtest.h>

#include "calc/protocol.h"
#include "tests/calc/pc_side.h"

namespace kelmo::calc {
namespace {

using test::Pc;
using test::PcError;

CalcMemory OneVariable() {
    CalcMemory m;
    m.folders[0].variables.push_back({"x", var_type::kExpr, {0, 0, 0, 0, 5, 6}});
    return m;
}

TEST(Faults, SilentAnswersNothing) {
    VirtualTi92 calc(OneVariable(), {.silent = true});
    Pc pc(calc);
    EXPECT_EQ(pc.ReadyCheck(), PcError::TimeOut);
    std::vector<uint8_t> data;
    EXPECT_EQ(pc.GetVariable("main\\x", var_type::kExpr, data), PcError::TimeOut);
    calc.faults().silent = false;
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
}

TEST(Faults, BusyForNPassesThenReady) {
    VirtualTi92 calc(OneVariable(), {.busy_passes = 2});
    Pc pc(calc);
    pc.SendHeader(cmd::kRdy);
    EXPECT_EQ(pc.Rest(), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x01}));
    EXPECT_EQ(pc.ReadyCheck(), PcError::NotReady);
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
}

TEST(Faults, BadChecksumInTheNextDataPacketOnly) {
    VirtualTi92 calc(OneVariable(), {.bad_checksums = 1});
    Pc pc(calc);
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);  // header-only answers are untouched
    std::vector<uint8_t> data;
    EXPECT_EQ(pc.GetVariable("main\\x", var_type::kExpr, data), PcError::BadChecksum);
    pc.Rest();
    EXPECT_EQ(pc.GetVariable("main\\x", var_type::kExpr, data), PcError::None);
    EXPECT_EQ(data.size(), 6u);
}

TEST(Faults, BadChecksumPassesTheScreenRequestWhichDoesNotVerify) {
    VirtualTi92 calc(OneVariable(), {.bad_checksums = 1});
    Pc pc(calc);
    std::vector<uint8_t> bitmap;
    EXPECT_EQ(pc.RequestScreen(bitmap), PcError::None);
    EXPECT_EQ(bitmap.size(), kScreenBytes);
}

TEST(Faults, WrongMachineIdInTheNextPacket) {
    VirtualTi92 calc(OneVariable(), {.wrong_ids = 1});
    Pc pc(calc);
    EXPECT_EQ(pc.ReadyCheck(), PcError::Unexpected);
    // The header's other bytes stay unread; the PC's next packet makes the calculator drop them.
    EXPECT_EQ(calc.NextByteTime(), pc.now);
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
    EXPECT_TRUE(pc.Rest().empty());
}

TEST(Faults, AbandonedByteDropsTheWholeAnswer) {
    VirtualTi92 calc(OneVariable());
    Pc pc(calc);
    pc.SendHeader(cmd::kRdy);
    ASSERT_TRUE(calc.PendingByte(pc.now).has_value());
    calc.ByteAbandoned(pc.now);
    EXPECT_EQ(calc.NextByteTime(), kNever);
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
}

TEST(Faults, CutAfterNBytesLeavesThePcWaiting) {
    struct Case {
        uint64_t cut;
        std::size_t bytes_seen;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}}) {
        VirtualTi92 calc(OneVariable(), {.cut_after_bytes = c.cut});
        Pc pc(calc);
        pc.SendHeader(cmd::kRdy);
        EXPECT_EQ(pc.Rest().size(), c.bytes_seen) << c.cut;
        EXPECT_EQ(pc.ReadyCheck(), PcError::TimeOut) << c.cut;
    }
    // Cut in the middle of a data packet: the PC times out inside it.
    VirtualTi92 calc(OneVariable(), {.cut_after_bytes = 4 + 4 + 6});
    Pc pc(calc);
    std::vector<uint8_t> data;
    EXPECT_EQ(pc.GetVariable("main\\x", var_type::kExpr, data), PcError::TimeOut);
}

TEST(Faults, GarbageAheadOfTheNextAnswer) {
    VirtualTi92 calc(OneVariable(), {.garbage_bytes = 5});
    Pc pc(calc);
    pc.SendHeader(cmd::kRdy);
    const std::vector<uint8_t> got = pc.Rest();
    ASSERT_EQ(got.size(), 9u);
    EXPECT_NE(got[0], kCalcMachineId);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 5, got.end()),
              (std::vector<uint8_t>{0x89, 0x56, 0, 0}));
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);

    calc.faults().garbage_bytes = 3;
    EXPECT_EQ(pc.ReadyCheck(), PcError::Unexpected);
}

TEST(Faults, PacingSpacesTheBytesAt9600Baud) {
    VirtualTi92 calc(OneVariable(), {.pace_9600 = true});
    const Nanos start = 5'000'000;
    calc.ReceiveByte(kPcMachineId, start);
    calc.ReceiveByte(cmd::kRdy, start);
    calc.ReceiveByte(0, start);
    calc.ReceiveByte(0, start);
    EXPECT_FALSE(calc.PendingByte(start).has_value());
    for (int i = 1; i <= 4; ++i) {
        const Nanos due = start + i * kByteTime9600;
        EXPECT_EQ(calc.NextByteTime(), due) << i;
        EXPECT_FALSE(calc.PendingByte(due - 1).has_value()) << i;
        ASSERT_TRUE(calc.PendingByte(due).has_value()) << i;
        calc.ByteTaken(due);
    }
    EXPECT_EQ(calc.NextByteTime(), kNever);
}

TEST(Faults, WithoutPacingBytesAreThereAtOnce) {
    VirtualTi92 calc(OneVariable());
    for (uint8_t b : {kPcMachineId, cmd::kRdy, uint8_t{0}, uint8_t{0}}) calc.ReceiveByte(b, 77);
    EXPECT_EQ(calc.NextByteTime(), 77);
    EXPECT_EQ(calc.PendingByte(77), std::optional<uint8_t>(0x89));
}

}  // namespace
}  // namespace kelmo::calc
