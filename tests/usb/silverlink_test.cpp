// The USB cable end to end: the program's own commands over the real SilverLink driver and the
// real libusb, against an emulated cable whose far end is the virtual TI-92.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/calc_directory.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "link/cable.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "tests/rig/calc_rig.h"
#include "tests/usb/silverlink_testbed.h"

namespace kelmo {
namespace {

// A program whose USB port leads through the emulated cable to a virtual TI-92 of its own.
class SilverLinkRig {
  public:
    explicit SilverLinkRig(calc::CalcMemory memory = calc::DemoMemory())
        : calc(memory), p(calc.program), bed(calc.rig.clock, MakeCalculator(memory)) {
        p.config.usb_device = std::string(kFirstUsbCable);
        p.host.usb = MakeSilverLink(p.config.usb_device);
        ReadPortTable(p, p.cable);
        calc.Use(kUsbPort);
    }
    // The program lets go of the cable before the cable goes.
    ~SilverLinkRig() { p.host.usb.reset(); }

    test::CalcRig calc;
    Program& p;
    calc::VirtualTi92* ti92 = nullptr;
    test::SilverLinkTestbed bed;

  private:
    std::unique_ptr<LinkPeer> MakeCalculator(const calc::CalcMemory& memory) {
        auto made = std::make_unique<calc::VirtualTi92>(memory);
        ti92 = made.get();
        return made;
    }
};

class SilverLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::SilverLinkTestbed::InMockEnvironment()) {
            GTEST_SKIP() << "needs libumockdev-preload (LD_PRELOAD), as CTest sets it";
        }
    }
};

TEST_F(SilverLinkTest, DirectoryComesOverTheCable) {
    SilverLinkRig rig;
    EXPECT_FALSE(rig.calc.RunUntilWaiting([&] { DirectoryCommand(rig.p); }))
        << test::RowText(rig.p.host.text, 24);
    EXPECT_TRUE(rig.p.calc_dir_valid) << test::RowText(rig.p.host.text, 24);
    EXPECT_GT(FolderCount(rig.p.calc), 0);
    EXPECT_GT(rig.bed.BytesPassed(), 0u);
    EXPECT_EQ(rig.bed.Resets(), 1) << "the cable is reset when it is opened";
}

}  // namespace
}  // namespace kelmo
