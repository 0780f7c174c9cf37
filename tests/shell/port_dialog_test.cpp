/*
 * Opens the port dialog over a drawn main screen and checks the chosen port, the button's caption
 * and what reaches the hardware. The fixture maps the ports, reads the port table, selects LPT1
 * and only then draws, so each test starts with port 5 in use and named on the button.
 */
#include "shell/port_dialog.h"

#include <gtest/gtest.h>

#include "link/packet.h"
#include "platform/devices/virtual_wire.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"

namespace kelmo {
namespace {

// COM1, COM2 and LPT1 lead to virtual calculators; the other ports are absent.
class PortDialogTest : public ::testing::Test {
protected:
    PortDialogTest() {
        PortMapping mapping;
        // Clearing each device first keeps the machine's own ports out of the test.
        for (auto& device : mapping.devices) device = "";
        // Ports count from 1 and the array from 0; port 5 is LPT1.
        for (int port : {1, 2, 5}) mapping.devices[port - 1] = std::string(kVirtualDevice);
        calc.rig.host.ports.Map(mapping, calc.rig.clock, [] {
            return std::make_unique<calc::VirtualTi92>(calc::CalcMemory{});
        });
        ReadPortTable(p, p.cable);
        SelectPort(p, p.cable, 5);
        DrawMainScreen(p);
    }
    std::string PortButtonText() const { return test::RowText(calc.rig.host.text, 15, 33, 13); }

    test::CalcRig calc;
    Program& p = calc.program;
};

TEST_F(PortDialogTest, AbsentPortsAreFlatLabelsAndTheirKeysDoNothing) {
    calc.rig.Keys("3OMP4");
    // The dialog is still open and waiting after the five keys, so none of them chose a port or
    // closed it.
    EXPECT_TRUE(calc.RunUntilWaiting([&] { ChoosePort(p); }));
    test::ExpectScreen(calc.rig.host.text, "shell_port_dialog");
    EXPECT_EQ(p.cable.selected_port, 5);
}

TEST_F(PortDialogTest, CancelLeavesTheLinkAsItWas) {
    for (const char* how : {"key", "click"}) {
        if (std::string(how) == "key") {
            calc.rig.Keys("c");
        } else {
            calc.rig.Click(36, 17);
        }
        ChoosePort(p);
        EXPECT_EQ(p.cable.selected_port, 5) << how;
        EXPECT_EQ(PortButtonText(), "  Port LPT1  ") << how;
    }
}

TEST_F(PortDialogTest, ChoosingComTwoProgramsItsUartAndRenamesThePortButton) {
    auto owned = MakeVirtualUart(calc.rig.clock, std::make_unique<calc::VirtualTi92>(calc::CalcMemory{}));
    // Taken before the pointer is moved into the ports. The chip itself stays where it is, so the
    // reference holds as long as the ports own it.
    Uart8250& chip = *owned;
    calc.rig.host.ports.Attach(1, "virtual", std::move(owned));
    // The order matters on an 8250: bit 7 of the line control register (0x80) opens the divisor,
    // and writing 0x1F afterwards closes it again and sets the format.
    for (const auto& [offset, value] : {std::pair{uart::kLineControl, 0x80}, {uart::kDivisorLow, 1},
                                        {uart::kDivisorHigh, 0}, {uart::kLineControl, 0x1F}}) {
        chip.Out(offset, static_cast<uint8_t>(value));  // 115200 baud, 8E2, no DTR or RTS
    }
    calc.rig.Keys("2");
    ChoosePort(p);
    // All four settings differ from those written above, so they can only come from choosing the
    // port.
    EXPECT_EQ(chip.Settings(), (LineSettings{9600, 8, Parity::None, 1}));
    EXPECT_EQ(chip.ModemControl(), uart::kDtr | uart::kRts);
    EXPECT_EQ(p.cable.selected_port, 2);
    EXPECT_EQ(PortButtonText(), "  Port COM2  ");
    EXPECT_TRUE(FindCalculator(p)) << "the calculator answers at 9600 baud, 8N1";
}

TEST_F(PortDialogTest, ChoosingThePortInUseResetsItsLinesAgain) {
    // Counted after the fixture's own SelectPort, whose writes to LPT1 would otherwise hide a
    // missing reset.
    const uint64_t writes = calc.rig.host.ports.Accesses(0x378).writes;
    calc.rig.Keys("l");
    ChoosePort(p);
    EXPECT_EQ(p.cable.selected_port, 5);
    EXPECT_GT(calc.rig.host.ports.Accesses(0x378).writes, writes);
}

}  // namespace
}  // namespace kelmo
