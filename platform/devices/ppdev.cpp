/*
 * Drives a parallel port through ioctls on one descriptor, which is -1 while the port is closed.
 * Open stores it only after the device check, the lock and the exclusive claim have succeeded, so
 * the other methods need test nothing else. Out and Idle share a counter that decides between
 * looking again at once and sleeping.
 */
#include "platform/devices/ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/devices/device_error.h"
#include "platform/host.h"

namespace kelmo {
namespace {

constexpr uint16_t kDataOffset = 0, kStatusOffset = 1, kControlOffset = 2;
constexpr int kQuickLooks = 200;

}  // namespace

std::string PpdevPort::Open() {
    if (fd_ >= 0) return {};
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return DeviceOpenError(port_name_, path_, errno);
    // The flock beside the exclusive claim lets a second program name the one holding the port.
    std::string refused = CheckCharacterDevice(fd, port_name_, path_);
    if (refused.empty()) refused = LockDevice(fd, port_name_, path_);
    if (!refused.empty()) {
        ::close(fd);
        return refused;
    }
    int mode = IEEE1284_MODE_COMPAT;
    // Exclusive use has to be requested before the claim it applies to.
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return DeviceOpenError(port_name_, path_, error);
    }
    ioctl(fd, PPSETMODE, &mode);
    fd_ = fd;
    return {};
}

void PpdevPort::Close() {
    if (fd_ < 0) return;
    ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
}

uint8_t PpdevPort::In(uint16_t offset) {
    // A closed port, or an offset other than status and control, reads as FFh.
    unsigned char value = 0xFF;
    if (fd_ < 0) return value;
    if (offset == kStatusOffset) ioctl(fd_, PPRSTATUS, &value);
    if (offset == kControlOffset) ioctl(fd_, PPRCONTROL, &value);
    return value;
}

void PpdevPort::Out(uint16_t offset, uint8_t value) {
    if (fd_ < 0) return;
    unsigned char v = value;
    if (offset == kDataOffset) ioctl(fd_, PPWDATA, &v);
    if (offset == kControlOffset) ioctl(fd_, PPWCONTROL, &v);
    idle_streak_ = 0;
}

void PpdevPort::Idle(Host& host, Nanos deadline) {
    if (fd_ < 0) {
        host.WaitUntil(deadline);
        return;
    }
    if (++idle_streak_ < kQuickLooks) {
        host.Pump();
        return;
    }
    // Reached from the 200th idle call after the last Out; the wait asked for is at most 1 ms and
    // does not pass the deadline.
    host.WaitOnDevice(fd_, POLLIN, std::min(deadline, host.Now() + 1'000'000));
}

}  // namespace kelmo
