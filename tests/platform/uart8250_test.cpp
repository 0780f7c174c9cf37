/*
 * Drives the virtual serial chip through its registers, as a PC would, with a scripted peer at the
 * far end and a clock that the tests advance by hand. The timing tests first program the line,
 * since the length of a character follows from divisor and line control. They then queue bytes at
 * the peer or write them to the data register, move the clock, and read the line status to see
 * what has arrived or left. Advancing to one unit short of a boundary and then by one pins an
 * event to its exact moment.
 */
#include "platform/devices/uart8250.h"

#include <gtest/gtest.h>

#include "platform/devices/virtual_wire.h"
#include "tests/link/script_peer.h"

namespace kelmo {
namespace {

using namespace uart;

class UartTest : public ::testing::Test {
  protected:
    UartTest() {
        auto owned = std::make_unique<test::ScriptPeer>();
        // The raw pointer is taken before ownership moves into the chip, so that tests can still
        // queue bytes and look at what was received. The clock is declared before the chip and
        // therefore outlives it.
        peer = owned.get();
        chip = MakeVirtualUart(clock, std::move(owned));
        EXPECT_EQ(chip->Open(), "");
    }
    // While the latch access bit is set, the first two registers hold the divisor instead of data.
    // The last write must therefore come with that bit clear, as in all values used here, or later
    // accesses to kData would reach the divisor.
    void Program(uint16_t divisor, uint8_t line_control) {
        chip->Out(kLineControl, kDivisorLatchAccess);
        chip->Out(kDivisorLow, static_cast<uint8_t>(divisor));
        chip->Out(kDivisorHigh, static_cast<uint8_t>(divisor >> 8));
        chip->Out(kLineControl, line_control);
    }
    bool DataReady() { return (chip->In(kLineStatus) & kDataReady) != 0; }
    Nanos CharacterTime() const { return chip->Settings().CharacterTime(); }

    VirtualClock clock;
    test::ScriptPeer* peer = nullptr;
    std::unique_ptr<Uart8250> chip;
};

TEST_F(UartTest, DivisorAndLineControlGiveTheLineSettings) {
    struct Case {
        uint16_t divisor;
        uint8_t line_control;
        LineSettings settings;
    };
    // The rate is 115200 divided by the divisor: 0x0180 is 384 and gives 300, and it is the one
    // case that needs the high byte. In line control the low two bits are the data bits less five,
    // then come two stop bits, parity on and even parity. So 0x0A, binary 01010, means 7 bits, one
    // stop bit, odd parity.
    const Case cases[] = {
        {12, 0x03, {9600, 8, Parity::None, 1}},
        {1, 0x1F, {115200, 8, Parity::Even, 2}},
        {96, 0x0A, {1200, 7, Parity::Odd, 1}},
        {0x0180, 0x00, {300, 5, Parity::None, 1}},
    };
    for (const Case& c : cases) {
        Program(c.divisor, c.line_control);
        EXPECT_EQ(chip->Settings(), c.settings)
            << "divisor " << c.divisor << ", line control " << int(c.line_control);
    }
    Program(12, 0x03);
    // One start bit, eight data bits and one stop bit, about 1.04 ms at 9600.
    EXPECT_EQ(CharacterTime(), 10 * Nanos{1'000'000'000} / 9600) << "10 bit times a byte";
}

TEST_F(UartTest, ReceivedBytesArriveOneCharacterTimeApart) {
    Program(12, 0x03);
    peer->Send({'A', 'B'});
    EXPECT_FALSE(DataReady()) << "the first byte is still on the wire";
    clock.Advance(CharacterTime() - 1);
    EXPECT_FALSE(DataReady());
    clock.Advance(1);
    ASSERT_TRUE(DataReady());
    EXPECT_EQ(chip->In(kData), 'A');
    EXPECT_FALSE(DataReady());
    EXPECT_EQ(chip->In(kData), 'A') << "no new byte: the old value, nothing consumed";
    // A was read at exactly one character time, so this lands on two, the end of B.
    clock.Advance(CharacterTime());
    ASSERT_TRUE(DataReady());
    EXPECT_EQ(chip->In(kData), 'B');
}

TEST_F(UartTest, UnreadByteHoldsTheNextOneBack) {
    Program(12, 0x03);
    peer->Send({1, 2, 3});
    EXPECT_FALSE(DataReady());
    clock.Advance(CharacterTime());
    ASSERT_TRUE(DataReady());
    clock.Advance(5 * CharacterTime());  // 2 is complete meanwhile, but 1 is not read yet
    ASSERT_TRUE(DataReady());
    EXPECT_EQ(chip->In(kData), 1);
    EXPECT_FALSE(DataReady()) << "2 waits until the PC reads the empty register";
    EXPECT_EQ(chip->In(kData), 1) << "no new byte: the old value, nothing consumed";
    ASSERT_TRUE(DataReady()) << "2 was complete and moves up at once";
    EXPECT_EQ(chip->In(kData), 2);
    // This read finds the register empty and returns the old 2 again. As with 1 above, it is this
    // extra read that lets the waiting 3 move up.
    EXPECT_EQ(chip->In(kData), 2);
    // The line keeps its own clock: 3 followed 2 and was complete at three character times,
    // however late the PC came to read.
    ASSERT_TRUE(DataReady()) << "3 moves up at once";
    EXPECT_EQ(chip->In(kData), 3);
    EXPECT_EQ(chip->In(kData), 3);
    peer->Send({4});
    EXPECT_FALSE(DataReady())
        << "4, sent after the line fell quiet, is on the wire for a character time";
    clock.Advance(CharacterTime());
    ASSERT_TRUE(DataReady());
    EXPECT_EQ(chip->In(kData), 4);
}

// A PC that polls for the transmitter and wakes a little late still keeps the line full: its
// next character starts where the one before ended. One that did not wait for the transmitter
// leaves the line idle until it writes.
TEST_F(UartTest, CharacterWrittenOnTheTransmittersCallFollowsTheOneBefore) {
    Program(12, 0x03);
    constexpr uint8_t kEmpty = kTransmitHoldingEmpty | kTransmitterEmpty;
    const Nanos late = CharacterTime() / 3;
    chip->Out(kData, 1);
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, 0) << "the PC polls while 1 goes out";
    // With T for a character time, the PC looks again at 4/3 T and writes 2 then. The next advance
    // of 2/3 T reaches 2 T, so 2 must count as started at T, not when it was written.
    clock.Advance(CharacterTime() + late);
    ASSERT_EQ(chip->In(kLineStatus) & kEmpty, kEmpty);
    chip->Out(kData, 2);
    clock.Advance(CharacterTime() - late);
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, kEmpty) << "2 ended two character times in";

    // The poll at 2 T already found the transmitter empty, so 3, written at 7/3 T, is no prompt
    // follow-up. It ends at 10/3 T, not at 3 T.
    clock.Advance(late);  // the line idles, nobody polling
    chip->Out(kData, 3);
    clock.Advance(CharacterTime() - 1);
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, 0) << "3 started when written";
    clock.Advance(1);
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, kEmpty);
    EXPECT_EQ(peer->received, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(UartTest, TransmittedByteLeavesAfterItsCharacterTime) {
    Program(12, 0x03);
    constexpr uint8_t kEmpty = kTransmitHoldingEmpty | kTransmitterEmpty;
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, kEmpty);
    chip->Out(kData, 0x42);
    // No time has passed since the write: both flags drop with the write itself.
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, 0);
    clock.Advance(CharacterTime());
    EXPECT_EQ(chip->In(kLineStatus) & kEmpty, kEmpty);
    EXPECT_EQ(peer->received, std::vector<uint8_t>{0x42});
}

TEST_F(UartTest, ModemControlReadsBack) {
    chip->Out(kModemControl, kDtr | kRts);
    EXPECT_EQ(chip->In(kModemControl), kDtr | kRts);
}

}  // namespace
}  // namespace kelmo
