#include "platform/devices/termios_uart.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/devices/device_error.h"
#include "platform/host.h"

namespace kelmo {
namespace {

// How often a draining transmitter is looked at, in character times: the kernel does not say
// when its queue runs empty.
constexpr Nanos kDrainLooksPerCharacter = 8;

// The most characters of a packet held back: the far end is never more than this many
// character times behind the line.
constexpr size_t kHeldAtMost = 256;

// A pseudo-terminal's far end can read what is written at once: no line paces it, so the
// characters of a packet may be handed over together. Its slave ends have the Unix 98 majors.
bool HandsOverAtOnce(int fd) {
    constexpr unsigned kFirstPtySlaveMajor = 136, kPtySlaveMajors = 8;
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
           major(st.st_rdev) - kFirstPtySlaveMajor < kPtySlaveMajors;
}

speed_t SpeedOf(uint32_t baud) {
    static constexpr std::array<std::pair<uint32_t, speed_t>, 17> kSpeeds{{
        {50, B50},
        {75, B75},
        {110, B110},
        {134, B134},
        {150, B150},
        {200, B200},
        {300, B300},
        {600, B600},
        {1200, B1200},
        {1800, B1800},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
    }};
    // A divisor that gives no standard rate takes the nearest one below it.
    speed_t speed = B50;
    for (const auto& [rate, code] : kSpeeds) {
        if (rate <= baud) speed = code;
    }
    return speed;
}

tcflag_t CharacterSize(uint8_t data_bits) {
    switch (data_bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 0;
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | PARODD | CMSPAR;
        case Parity::Space:
            return PARENB | CMSPAR;
    }
    return 0;
}

}  // namespace

std::string TermiosLine::Open() {
    if (fd_ >= 0) return {};
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DeviceOpenError(port_name_, path_, errno);
    std::string refused = CheckCharacterDevice(fd, port_name_, path_);
    if (refused.empty()) refused = LockDevice(fd, port_name_, path_);
    if (!refused.empty()) {
        ::close(fd);
        return refused;
    }
    if (tcgetattr(fd, &saved_) != 0) {
        const int error = errno;
        ::close(fd);
        return DeviceOpenError(port_name_, path_, error);
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    hands_over_at_once_ = HandsOverAtOnce(fd);
    readable_ = true;  // whatever waits there is looked at once
    return {};
}

void TermiosLine::Close() {
    if (fd_ < 0) return;
    ReleaseOutput();
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    received_.clear();
    unsent_.clear();
    readable_ = false;
    queued_at_most_ = 0;
}

void TermiosLine::Configure(const LineSettings& settings) {
    drain_look_ = settings.CharacterTime() / kDrainLooksPerCharacter;
    if (fd_ < 0) return;
    termios t = saved_;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.data_bits) | ParityFlags(settings.parity);
    if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(settings.baud));
    cfsetospeed(&t, SpeedOf(settings.baud));
    tcsetattr(fd_, TCSANOW, &t);
}

void TermiosLine::SetModemLines(bool dtr, bool rts) {
    if (fd_ < 0 || !modem_lines_settable_) return;
    const int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    const int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    const bool set = (on == 0 || ioctl(fd_, TIOCMBIS, &on) == 0) &&
                     (off == 0 || ioctl(fd_, TIOCMBIC, &off) == 0);
    if (!set) modem_lines_settable_ = false;
}

// A line that paces what is written gets every character at once: holding it back would put
// the real line behind the emulated one. Elsewhere a packet's first character still goes at
// once, so that the far end hears the PC begin at its time (a calculator still sending gives
// its send up then); the rest reach it together.
void TermiosLine::Transmit(uint8_t byte, Nanos, Nanos) {
    held_.push_back(byte);
    if (packet_output_ == PacketOutput::Held && held_.size() < kHeldAtMost) return;
    SendHeld();
    if (packet_output_ == PacketOutput::FirstAtOnce) packet_output_ = PacketOutput::Held;
}

void TermiosLine::HoldOutput() {
    packet_output_ = hands_over_at_once_ ? PacketOutput::FirstAtOnce : PacketOutput::AtOnce;
}

void TermiosLine::ReleaseOutput() {
    packet_output_ = PacketOutput::AtOnce;
    SendHeld();
}

void TermiosLine::SendHeld() {
    unsent_.insert(unsent_.end(), held_.begin(), held_.end());
    held_.clear();
    FlushOutput();
}

void TermiosLine::FlushOutput() {
    if (fd_ < 0 || unsent_.empty()) return;
    const std::vector<uint8_t> bytes(unsent_.begin(), unsent_.end());
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n <= 0) return;
    unsent_.erase(unsent_.begin(), unsent_.begin() + n);
    queued_at_most_ += static_cast<size_t>(n);
}

void TermiosLine::Deliver(Nanos) {
    FlushOutput();
}

// One character in the kernel's queue is the one going out now, which the UART's own timing has
// already accounted for; a pseudo-terminal's far end takes it when it gets round to reading.
// So the kernel is asked only when more than one may be there.
bool TermiosLine::Draining() {
    if (!unsent_.empty()) return true;
    if (queued_at_most_ <= 1) return false;
    int queued = 0;
    const bool asked = fd_ >= 0 && ioctl(fd_, TIOCOUTQ, &queued) == 0;
    queued_at_most_ = asked ? static_cast<size_t>(std::max(queued, 0)) : 0;
    return queued_at_most_ > 1;
}

// The device is read only when a wait has found it readable, or a read filled the whole chunk.
std::optional<uint8_t> TermiosLine::Incoming(Nanos) {
    if (received_.empty() && fd_ >= 0 && readable_) {
        std::array<uint8_t, 256> chunk{};
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        if (n > 0) received_.insert(received_.end(), chunk.begin(), chunk.begin() + n);
        readable_ = n == static_cast<ssize_t>(chunk.size());
    }
    if (received_.empty()) return std::nullopt;
    return received_.front();
}

void TermiosLine::Take(Nanos) {
    if (!received_.empty()) received_.pop_front();
}

void TermiosLine::FlushInput(Nanos) {
    received_.clear();
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    readable_ = false;
}

void TermiosLine::Sleep(Host& host, Nanos until) {
    if (fd_ < 0) {
        host.WaitUntil(until);
        return;
    }
    if (Draining()) until = std::min(until, host.Now() + drain_look_);
    // With bytes of its own still waiting, the line waits for nothing from the device.
    const short ready = host.WaitOnDevice(fd_, received_.empty() ? POLLIN : 0, until);
    if (ready & POLLIN) readable_ = true;
}

std::unique_ptr<Uart8250> MakeTermiosUart(const Clock& clock, std::string port_name,
                                          std::string path) {
    return std::make_unique<Uart8250>(
        clock, std::make_unique<TermiosLine>(std::move(port_name), std::move(path)));
}

bool IsRealUart(const std::string& sysfs_tty_dir) {
    std::ifstream type_file(sysfs_tty_dir + "/type");
    int type = 0;
    return static_cast<bool>(type_file >> type) && type != 0;
}

}  // namespace kelmo
