// The serial driver on a real pseudo-terminal, with the test as the calculator on the master
// side. A pseudo-terminal has no modem lines: DTR and RTS show in the modem control register
// only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "link/cable.h"
#include "link/packet.h"
#include "platform/devices/uart8250.h"
#include "tests/rig/rig.h"
#include "tests/rig/syscall_counter.h"

namespace kelmo {
namespace {

constexpr uint8_t kCom1 = 1;
constexpr uint16_t kModemControl = 0x3F8 + 4;
constexpr uint16_t kLineStatus = 0x3F8 + 5;
constexpr uint8_t kTransmitterIdle = 0x60;

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slave_path_ = ptsname(master_);
            // Opened before the UART takes the device for itself, to look at its settings.
            observer_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        }
    }
    ~PseudoTerminal() {
        if (observer_ >= 0) close(observer_);
        if (master_ >= 0) close(master_);
    }
    termios SlaveSettings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(observer_, &t), 0);
        return t;
    }
    const std::string& SlavePath() const { return slave_path_; }
    // Waits up to a second of wall time until what the peer wrote can be read on the PC's side.
    bool ArrivedAtThePc() const {
        pollfd p{observer_, POLLIN, 0};
        return poll(&p, 1, 1000) == 1;
    }

    // The descriptor the PC's UART opened the slave end with.
    int UartDescriptor() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(entry.path(), error);
            const int fd = std::atoi(entry.path().filename().c_str());
            if (!error && target == slave_path_ && fd != observer_) return fd;
        }
        return -1;
    }

    void Write(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the PC has sent, waiting up to a second of wall time for it.
    std::vector<uint8_t> Read(size_t count) const {
        std::vector<uint8_t> got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            uint8_t chunk[256];
            const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

  private:
    int master_ = -1;
    int observer_ = -1;
    std::string slave_path_;
};

class SerialPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(pty.SlavePath().empty()) << "no pseudo-terminal";
        PortMapping mapping;
        for (auto& d : mapping.devices) d = "";
        mapping.devices[0] = pty.SlavePath();
        rig.host.ports.Map(mapping, rig.clock, nullptr);
        ReadPortTable(rig.program, cable);
        SelectPort(rig.program, cable, kCom1);
        ResetLines(rig.program, cable);
        ASSERT_TRUE(cable.fault.empty()) << cable.fault;
    }

    PseudoTerminal pty;
    test::TestProgram rig;
    Cable cable;
};

TEST_F(SerialPtyTest, ResetLinesProgramsNineSixHundredEightNOneWithDtrAndRts) {
    const termios t = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw mode";
    EXPECT_EQ(rig.host.ports.In(kModemControl), 0x03) << "DTR and RTS on";
}

TEST_F(SerialPtyTest, BytesGoBothWays) {
    for (const int b : {0x00, 0x7F, 0x80, 0xFF}) {
        PutByte(rig.program, cable, static_cast<uint8_t>(b));
        ASSERT_EQ(cable.link_error, 0);
        EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{static_cast<uint8_t>(b)});
        pty.Write({static_cast<uint8_t>(b ^ 0x5A)});
        EXPECT_EQ(GetByte(rig.program, cable), b ^ 0x5A);
        EXPECT_EQ(cable.link_error, 0);
    }
}

TEST_F(SerialPtyTest, PacketWrittenAtOnceLosesNothing) {
    std::vector<uint8_t> packet;
    for (int i = 0; i < 300; ++i) packet.push_back(static_cast<uint8_t>(i * 7));
    pty.Write(packet);
    EXPECT_EQ(test::ReceiveBytes(rig.program, cable, packet.size()), packet);
    EXPECT_EQ(cable.link_error, 0);
}

// The first byte of a packet reaches the pseudo-terminal at once and the rest together (at
// most 256 held back at a time), while each still takes its character time on the line.
TEST_F(SerialPtyTest, PacketGoesToTheDeviceInAFewWritesAtTheLinesPace) {
    // The device's own writes: the sanitizers probe memory with writes to a pipe of their own.
    const test::SyscallCounter writes("syscalls/sys_enter_write",
                                      "fd == " + std::to_string(pty.UartDescriptor()));
    if (writes.Count() < 0) GTEST_SKIP() << "the kernel does not let this test count its writes";
    const Nanos character = LineSettings{}.CharacterTime();
    struct Case {
        size_t data;  // 0: an ACK, header only
        int64_t writes;
    };
    for (const Case c : {Case{0, 2}, Case{100, 2}, Case{250, 2}, Case{600, 4}}) {
        SCOPED_TRACE(c.data);
        std::vector<uint8_t> data(c.data);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
        const Link link{rig.program, cable};
        const size_t sent = c.data == 0 ? 4 : 4 + c.data + 2;
        const Nanos start = rig.clock.Now();
        const int64_t writes_before = writes.Count();
        ASSERT_TRUE(c.data == 0 ? SendAck(link)
                                : SendDataPacket(link, {0x15, data}, Progress::Hidden));
        EXPECT_EQ(writes.Count() - writes_before, c.writes);
        // The last byte is written as the one before it ends, so n-1 character times pass.
        EXPECT_EQ(rig.clock.Now() - start, Nanos(sent - 1) * character);
        const std::vector<uint8_t> got = pty.Read(sent);
        ASSERT_EQ(got.size(), sent);
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.begin() + 4 + c.data), data);
        // The transmitter stays busy with the last byte for its character time.
        EXPECT_EQ(rig.host.ports.In(kLineStatus) & kTransmitterIdle, 0);
        rig.clock.Advance(character);
        EXPECT_EQ(rig.host.ports.In(kLineStatus) & kTransmitterIdle, kTransmitterIdle);
    }
}

// ESC in the middle of a packet: every byte put before it has reached the device, those handed
// over while the packet went on and those still held when it ended.
TEST_F(SerialPtyTest, PacketEndedByEscHasHandedOverEveryBytePut) {
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
    rig.Wait(30).Key(test::kEsc);  // 0.3 s in: about 290 bytes
    rig.host.ports.ResetCounts();
    EXPECT_FALSE(SendDataPacket({rig.program, cable}, {0x15, data}, Progress::Hidden));
    EXPECT_EQ(cable.link_error, link_error::kEscPressed);
    const uint64_t put = rig.host.ports.Accesses(0x3F8).writes;
    ASSERT_GT(put, 256u);
    ASSERT_LT(put, 4 + data.size());
    const std::vector<uint8_t> got = pty.Read(put);
    ASSERT_EQ(got.size(), put);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.end()),
              std::vector<uint8_t>(data.begin(), data.begin() + (put - 4)));
}

TEST_F(SerialPtyTest, ResetLinesDropsStrayBytesThatNobodyRead) {
    pty.Write({0x89, 0x56, 0x00, 0x01, 0xAA});
    ASSERT_TRUE(pty.ArrivedAtThePc());
    ResetLines(rig.program, cable);
    PutByte(rig.program, cable, 0x09);
    ASSERT_EQ(cable.link_error, 0) << "nothing stale keeps data ready set";
    EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{0x09});
    pty.Write({0x89, 0x56});
    EXPECT_EQ(GetByte(rig.program, cable), 0x89);
    EXPECT_EQ(GetByte(rig.program, cable), 0x56);
    EXPECT_EQ(cable.link_error, 0);
}

TEST_F(SerialPtyTest, SecondUserOfTheDeviceIsTurnedAway) {
    PortMapping mapping;
    mapping.devices[1] = pty.SlavePath();
    test::TestProgram other;
    other.host.ports.Map(mapping, other.clock, nullptr);
    const std::string fault = other.host.ports.Claim(0x2F8);
    EXPECT_EQ(fault, "COM2 " + pty.SlavePath() + " busy: kelmo_tests (pid " +
                         std::to_string(getpid()) + ") is using it");
    EXPECT_EQ(test::ReceiveBytes(rig.program, cable, 0).size(), 0u);
    pty.Write({0x89, 0x56});
    EXPECT_EQ(test::ReceiveBytes(rig.program, cable, 2), (std::vector<uint8_t>{0x89, 0x56}))
        << "the first user goes on undisturbed";
    EXPECT_EQ(cable.link_error, 0);
}

TEST_F(SerialPtyTest, SelectingAnotherPortGivesTheDeviceBack) {
    SelectPort(rig.program, cable, 5);
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

// A program that the machine did not run until past the time-out: each wait runs to its deadline
// without a look at the device; only a wait that is already due looks.
class LateFrontend final : public Frontend {
  public:
    explicit LateFrontend(VirtualClock& clock) : clock_(clock) {}
    void Pump(Host&) override {}
    void WaitUntil(Host&, Nanos deadline) override {
        if (deadline != kNever) clock_.AdvanceTo(deadline);
    }
    short WaitOnDevice(Host& host, int fd, short events, Nanos deadline) override {
        if (deadline <= clock_.Now()) return Frontend::WaitOnDevice(host, fd, events, deadline);
        clock_.AdvanceTo(deadline);
        return 0;
    }

  private:
    VirtualClock& clock_;
};

TEST(SerialLateProgram, ByteThatCameWhileTheProgramDidNotRunIsNoTimeOut) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.SlavePath().empty()) << "no pseudo-terminal";
    VirtualClock clock;
    LateFrontend frontend(clock);
    CapturedConsole console;
    Host host(clock, frontend, console, Disk{});
    Machine machine(host);
    Cable cable;
    PortMapping mapping;
    for (auto& d : mapping.devices) d = "";
    mapping.devices[0] = pty.SlavePath();
    host.ports.Map(mapping, clock, nullptr);
    ReadPortTable(machine, cable);
    SelectPort(machine, cable, kCom1);
    ResetLines(machine, cable);

    pty.Write({0x42});
    ASSERT_TRUE(pty.ArrivedAtThePc());
    EXPECT_EQ(GetByte(machine, cable), 0x42);
    EXPECT_EQ(cable.link_error, link_error::kNone) << "the last look found it";
    EXPECT_GE(clock.Now(), 1'000'000'000) << "the wait ran to its time-out first";

    GetByte(machine, cable);
    EXPECT_EQ(cable.link_error, link_error::kTimeOut) << "nothing came: a time-out";
}

}  // namespace
}  // namespace kelmo
