// Each fault of the virtual TI-92 as the PC's link code sees it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "calc/protocol.h"
#include "capture/screen_capture.h"
#include "link/packet.h"
#include "link/variable.h"
#include "tests/calc/calc_link.h"

namespace kelmo::calc {
namespace {

using test::CalcLink;

CalcMemory OneVariable() {
    CalcMemory m;
    m.folders[0].variables.push_back({"x", var_type::kExpr, {0, 0, 0, 0, 5, 6}});
    return m;
}

// The get of main\x; the link error it ends with.
uint16_t GetX(CalcLink& l, CountedBlock& data) {
    GetVariableData(l.link(), {0, var_type::kExpr, "main\\x"}, data);
    return l.error();
}

uint16_t ReadyCheckError(CalcLink& l) {
    ReadyCheck(l.link());
    return l.error();
}

TEST(Faults, SilentAnswersNothing) {
    CalcLink l(OneVariable(), {.silent = true});
    EXPECT_EQ(ReadyCheckError(l), link_error::kTimeOut);
    CountedBlock data;
    EXPECT_EQ(GetX(l, data), link_error::kTimeOut);
    l.calc().faults().silent = false;
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
}

TEST(Faults, BusyForNPassesThenReady) {
    CalcLink l(OneVariable(), {.busy_passes = 2});
    SendHeader(l.link(), cmd::kRdy);
    EXPECT_EQ(l.Rest(), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x01}));
    EXPECT_EQ(ReadyCheckError(l), link_error::kNotReady);
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
}

TEST(Faults, BadChecksumInTheNextDataPacketOnly) {
    CalcLink l(OneVariable(), {.bad_checksums = 1});
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);  // header-only answers are untouched
    CountedBlock data;
    EXPECT_EQ(GetX(l, data), link_error::kBadChecksum);
    l.Rest();
    EXPECT_EQ(GetX(l, data), link_error::kNone);
    EXPECT_EQ(data.size(), 6u);
}

// The screen request asks again for a display whose checksum fails, twice at most.
TEST(Faults, BadChecksumsOfTheScreenAreAskedForAgain) {
    for (const uint32_t bad : {2u, 3u}) {
        CalcLink l(OneVariable(), {.bad_checksums = bad});
        CountedBlock bitmap;
        const bool shown = bad < 3;
        EXPECT_EQ(RequestScreen(l.link(), bitmap), shown ? kScreenBytes : 0u) << bad;
        EXPECT_EQ(l.error(), shown ? link_error::kNone : link_error::kBadChecksum) << bad;
        const ScreenBitmap screen = l.calc().Screen();
        EXPECT_EQ(std::vector<uint8_t>(bitmap.bytes().begin(), bitmap.bytes().end()),
                  shown ? std::vector<uint8_t>(screen.begin(), screen.end()) : std::vector<uint8_t>{})
            << bad;
    }
}

TEST(Faults, WrongMachineIdInTheNextPacket) {
    CalcLink l(OneVariable(), {.wrong_ids = 1});
    EXPECT_EQ(ReadyCheckError(l), link_error::kUnexpectedData);
    // The header's other bytes stay unread; the PC's next packet makes the calculator drop them.
    EXPECT_TRUE(l.calc().PendingByte(l.now()).has_value());
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
    EXPECT_TRUE(l.Rest().empty());
}

TEST(Faults, AbandonedByteDropsTheWholeAnswer) {
    CalcLink l(OneVariable());
    VirtualTi92& calc = l.calc();
    SendHeader(l.link(), cmd::kRdy);
    ASSERT_TRUE(calc.PendingByte(l.now()).has_value());
    calc.ByteAbandoned(l.now());
    EXPECT_EQ(calc.NextByteTime(), kNever);
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
}

TEST(Faults, CutAfterNBytesLeavesThePcWaiting) {
    struct Case {
        uint64_t cut;
        std::size_t bytes_seen;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}}) {
        CalcLink l(OneVariable(), {.cut_after_bytes = c.cut});
        SendHeader(l.link(), cmd::kRdy);
        EXPECT_EQ(l.Rest().size(), c.bytes_seen) << c.cut;
        EXPECT_EQ(ReadyCheckError(l), link_error::kTimeOut) << c.cut;
    }
    // Cut in the middle of a data packet: the PC times out inside it.
    CalcLink l(OneVariable(), {.cut_after_bytes = 4 + 4 + 6});
    CountedBlock data;
    EXPECT_EQ(GetX(l, data), link_error::kTimeOut);
}

TEST(Faults, GarbageAheadOfTheNextAnswer) {
    CalcLink l(OneVariable(), {.garbage_bytes = 5});
    SendHeader(l.link(), cmd::kRdy);
    const std::vector<uint8_t> got = l.Rest();
    ASSERT_EQ(got.size(), 9u);
    EXPECT_NE(got[0], kCalcMachineId);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 5, got.end()),
              (std::vector<uint8_t>{0x89, 0x56, 0, 0}));
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);

    l.calc().faults().garbage_bytes = 3;
    EXPECT_EQ(ReadyCheckError(l), link_error::kUnexpectedData);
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

TEST(Faults, LineFaultsAreWrittenKindExchangeByte) {
    struct Case {
        const char* text;
        std::optional<PlacedLineFault> placed;
    };
    const Case cases[] = {
        {"cut 3 17", PlacedLineFault{3, {LineFaultKind::kCut, 17}}},
        {"CORRUPT:2:5", PlacedLineFault{2, {LineFaultKind::kCorrupt, 5}}},
        {"delay,1,1", PlacedLineFault{1, {LineFaultKind::kDelay, 1}}},
        {"  Cut  1   0 ", PlacedLineFault{1, {LineFaultKind::kCut, 0}}},
        {"cut 3", std::nullopt},
        {"cut 3 17 4", std::nullopt},
        {"snip 3 17", std::nullopt},
        {"cut -1 2", std::nullopt},
        {"cut 1 2x", std::nullopt},
        {"cut 1 99999999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto placed = ParseLineFault(c.text);
        ASSERT_EQ(placed.has_value(), c.placed.has_value()) << c.text;
        if (!placed) continue;
        EXPECT_EQ(placed->exchange, c.placed->exchange) << c.text;
        EXPECT_EQ(placed->fault.kind, c.placed->fault.kind) << c.text;
        EXPECT_EQ(placed->fault.byte, c.placed->fault.byte) << c.text;
    }
}

// Faults placed at a later exchange leave the earlier ones alone, so that a command after the
// directory can be faulted.
TEST(Faults, PlacedFaultsSleepUntilTheirExchange) {
    CalcLink l(OneVariable(), {.busy_passes = 1, .from_exchange = 3});
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
    EXPECT_EQ(ReadyCheckError(l), link_error::kNone);
    EXPECT_EQ(ReadyCheckError(l), link_error::kNotReady) << "the third exchange";
    EXPECT_EQ(l.calc().exchanges(), 3u);
}

// The line's bytes count both ways from the exchange the fault wakes in: here the second ready
// check, whose RDY is bytes 1 to 4 and whose ACK bytes 5 to 8. After it the PC's next ready
// check is answered, but on a cut line.
TEST(Faults, LineFaultStrikesItsByteEitherWay) {
    struct Case {
        LineFault fault;
        std::vector<uint8_t> seen;  // of the calculator's answer
    };
    const Case cases[] = {
        {{LineFaultKind::kCut, 0}, {}},
        {{LineFaultKind::kCut, 4}, {}},
        {{LineFaultKind::kCut, 6}, {0x89, 0x56}},
        {{LineFaultKind::kCorrupt, 2}, {}},  // no longer a RDY: nothing answers it
        {{LineFaultKind::kCorrupt, 6}, {0x89, 0xA9, 0x00, 0x00}},
        {{LineFaultKind::kDelay, 5}, {}},
        {{LineFaultKind::kDelay, 7}, {0x89, 0x56}},  // the rest comes after the time-out
    };
    for (const Case& c : cases) {
        CalcLink l(OneVariable(), {.from_exchange = 2, .line_fault = c.fault});
        ASSERT_EQ(ReadyCheckError(l), link_error::kNone);
        SendHeader(l.link(), cmd::kRdy);
        EXPECT_EQ(l.Rest(), c.seen) << int(c.fault.kind) << " " << c.fault.byte;
        const bool cut = c.fault.kind == LineFaultKind::kCut;
        EXPECT_EQ(ReadyCheckError(l), cut ? link_error::kTimeOut : link_error::kNone)
            << int(c.fault.kind) << " " << c.fault.byte << ": a cut line stays dead";
    }
}

}  // namespace
}  // namespace kelmo::calc
