// An exchange the PC gives up (a wrong machine id, ESC) leaves the calculator with answers the
// PC never read; the next exchange must still work, on either cable.
#include <gtest/gtest.h>

#include <string>

#include "archive/calc_directory.h"
#include "archive/link_context.h"
#include "calc/demo_memory.h"
#include "link/packet.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using test::kCom1;
using test::kLpt1;

std::string Status(const LinkContext& link) {
    return TrimRight(test::RowText(link.host.text, kStatusRow));
}

const char* PortName(uint8_t port) {
    return port == kCom1 ? "COM1" : "LPT1";
}

// Schedules `key` when the calculator has seen `count` packets of the PC's with `command`.
void KeyAfterPackets(test::CalcRig& rig, std::string command, int count, Keystroke key) {
    rig.Calculator().SetTrace(
        [&rig, command, count, key, seen = 0](const std::string& line) mutable {
            if (line.rfind("PC>", 0) != 0 || line.substr(7, command.size()) != command) return;
            if (++seen == count) rig.rig.Now().Key(key);
        });
}

// A directory command, search included, that ends without showing an error.
void ExpectDirectoryWorks(test::CalcRig& rig, int folders) {
    LinkContext& link = rig.program;
    const char* port = PortName(link.cable.selected_port);
    EXPECT_FALSE(rig.RunUntilWaiting([&] { DirectoryCommand(link); }))
        << port << " shows" << Status(link);
    EXPECT_TRUE(link.calc_dir_valid) << port;
    EXPECT_EQ(FolderCount(link.calc), folders) << port;
}

TEST(AbandonedExchange, WrongMachineIdOnceThenSearchAndDirectoryWork) {
    for (const uint8_t port : {kLpt1, kCom1}) {
        test::CalcRig rig(calc::GridMemory(2, 3));
        LinkContext& link = rig.program;
        link.config.ti_search_max = 1;
        rig.Use(port);
        rig.Calculator().faults().wrong_ids = 1;
        rig.rig.Wait(1000).Keys("k");
        EXPECT_FALSE(FindCalculator(link)) << PortName(port);
        ExpectDirectoryWorks(rig, 2);
    }
}

TEST(AbandonedExchange, ListingEndedByEscThenTheNextListingWorks) {
    for (const uint8_t port : {kLpt1, kCom1}) {
        test::CalcRig rig(calc::GridMemory(3, 20));
        LinkContext& link = rig.program;
        rig.Use(port);
        rig.Calculator().faults().pace_9600 = true;
        KeyAfterPackets(rig, "CTS", 10, test::kEsc);
        EXPECT_TRUE(rig.RunUntilWaiting([&] { DirectoryCommand(link); })) << PortName(port);
        EXPECT_EQ(Status(link), " Error : ESC pressed") << PortName(port);
        rig.Calculator().SetTrace({});
        ExpectDirectoryWorks(rig, 3);
    }
}

}  // namespace
}  // namespace kelmo
