/*
 * Checks how the eight port slots get their devices, what a program sees at the port addresses,
 * and what a user is told when a device cannot be opened. Slots are resolved from the configured
 * mapping first and then from the machine's own /dev and /sys, which the tests replace with a
 * folder. Mapping alone does not open a port to the program: reads and writes reach a device only
 * after Claim.
 */
#include "platform/io_ports.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "platform/devices/device_error.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

// A machine's /dev and /sys in a folder of their own: parport0, a UART at ttyS0, and a ttyS1
// that the kernel lists but has found no UART behind.
class MachineDevices : public ::testing::Test {
  protected:
    MachineDevices() {
        Touch("dev/parport0");
        Touch("dev/ttyS0");
        Touch("dev/ttyS1");
        // ttyS1 has its node in /dev as well, so only the type of 0 keeps it from being taken for
        // a present port.
        Write("sys/class/tty/ttyS0/type", "4\n");
        Write("sys/class/tty/ttyS1/type", "0\n");
    }
    void Touch(const std::string& name) { Write(name, ""); }
    void Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = root.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    test::TempDir root;
};

TEST_F(MachineDevices, PortsWithoutAKeyAreTheMachinesOwn) {
    const auto devices = ResolvePortDevices(PortMapping{}, root.path());
    // The root is used for looking only: the names that come back are plain /dev paths without the
    // temporary folder in front.
    EXPECT_EQ(devices, (std::array<std::string, kPortCount>{"/dev/ttyS0", "", "", "",
                                                            "/dev/parport0", "", "", ""}));
}

TEST_F(MachineDevices, KeysOverrideTheMachinesDevices) {
    PortMapping mapping;
    mapping.devices[0] = "/dev/ttyUSB0";
    mapping.devices[1] = "virtual";
    // An empty key is not the same as no key: it switches the slot off although parport0 is there.
    // The slots left alone still fall back to the machine.
    mapping.devices[4] = "";  // LPT1 mapped to nothing
    mapping.devices[7] = "virtual";
    const auto devices = ResolvePortDevices(mapping, root.path());
    EXPECT_EQ(devices, (std::array<std::string, kPortCount>{"/dev/ttyUSB0", "virtual", "", "", "",
                                                            "", "", "virtual"}));
}

TEST(IoPorts, BiosWordsAreTheClassicAddressesOfPresentPorts) {
    test::TestProgram rig;
    PortMapping mapping;
    // Clears each slot, because one without a key would pick up a real device of the machine the
    // test runs on.
    for (auto& d : mapping.devices) d = "";
    mapping.devices[1] = mapping.devices[6] = "virtual";
    rig.host.ports.Map(mapping, rig.clock, nullptr);
    EXPECT_EQ(rig.host.ports.BiosPortWords(),
              (std::array<uint16_t, kPortCount>{0, 0x2F8, 0, 0, 0, 0, 0x3BC, 0}));
    EXPECT_EQ(rig.host.ports.DeviceName(0x3BC), "virtual");
}

TEST(IoPorts, UnclaimedPortIsNotTouched) {
    test::TestProgram rig;
    PortMapping mapping;
    mapping.devices[4] = "virtual";
    // A root that does not exist leaves slot 4 as the only port, whatever hardware the machine
    // has.
    rig.host.ports.Map(mapping, rig.clock, nullptr, "/nonexistent-root");
    EXPECT_EQ(rig.host.ports.In(0x379), 0xFF);
    rig.host.ports.Out(0x378, 0);
    EXPECT_EQ(rig.host.ports.Accesses(0x378).writes, 0u);
    // An empty answer means the claim succeeded. The accesses before it are not counted, so the
    // totals below are 1 although each port was used twice.
    ASSERT_EQ(rig.host.ports.Claim(0x378), "");
    rig.host.ports.Out(0x378, 0);
    EXPECT_EQ(rig.host.ports.In(0x379), 0x00) << "the PC pulls both lines";
    EXPECT_EQ(rig.host.ports.Accesses(0x378).writes, 1u);
    EXPECT_EQ(rig.host.ports.Accesses(0x379).reads, 1u);
}

TEST(DeviceMessages, NameTheDeviceAndTheFix) {
    struct Case {
        int error;
        std::string expected;
    };
    const Case cases[] = {
        {ENOENT, "COM1 /dev/ttyUSB0 not found: connect it or set COM1_DEVICE"},
        {EBUSY, "COM1 /dev/ttyUSB0 busy: another program is using it"},
        {EACCES, "COM1 /dev/ttyUSB0: no access; ask for read and write access"},
        {EIO, "COM1 /dev/ttyUSB0: Input/output error; check COM1_DEVICE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceOpenError("COM1", "/dev/ttyUSB0", c.error), c.expected) << c.error;
    }
}

TEST(DeviceMessages, PermissionNamesTheDevicesGroup) {
    test::TempDir dir;
    const std::string device = dir / "ttyUSB0";
    std::ofstream(device).put('\n');
    const group* dialout = getgrnam("dialout");
    // The user id -1 leaves the owner as it is and changes the group alone; the message takes the
    // group from the file.
    if (!dialout || chown(device.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0) {
        GTEST_SKIP() << "needs the dialout group and the right to give a file to it";
    }
    EXPECT_EQ(DeviceOpenError("COM2", device, EACCES),
              "COM2 " + device + ": no access; join group dialout and log in again");
}

// A busy device names the process that holds its lock, as /proc/locks tells; the parallel
// port's claim takes the same lock as the serial line's.
TEST(DeviceMessages, BusyNamesTheHolderWhereTheSystemTells) {
    test::TempDir dir;
    const std::string device = dir / "parport0";
    std::ofstream(device).put('\n');
    const int holder = open(device.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock belongs to this test's own process, so the message must give its pid and the name
    // kelmo_tests; a test program built under another name would fail here.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(DeviceOpenError("LPT1", device, EBUSY),
              "LPT1 " + device + " busy: kelmo_tests (pid " + std::to_string(getpid()) +
                  ") is using it");
    // Closing the only descriptor releases the lock. The error passed in is still EBUSY, but no
    // holder can be found, so the general wording is used.
    close(holder);
    EXPECT_EQ(DeviceOpenError("LPT1", device, EBUSY),
              "LPT1 " + device + " busy: another program is using it");
}

}  // namespace
}  // namespace kelmo
