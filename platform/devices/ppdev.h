// A parallel port of this machine through the kernel's ppdev driver (/dev/parportN): claimed
// for this program alone, in compatibility mode; data register writes and status register reads
// go straight to the port.
#pragma once

#include <string>

#include "platform/devices/port_device.h"

namespace kelmo {

class PpdevPort final : public PortDevice {
  public:
    PpdevPort(std::string port_name, std::string path)
        : port_name_(std::move(port_name)), path_(std::move(path)) {}
    ~PpdevPort() override { Close(); }
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    std::string Open() override;
    void Close() override;
    uint8_t In(uint16_t offset) override;
    void Out(uint16_t offset, uint8_t value) override;
    void Idle(Host& host, Nanos deadline) override;

  private:
    std::string port_name_;
    std::string path_;
    int fd_ = -1;
    // The calculator answers a line change within microseconds: a wait first looks again at
    // once, and sleeps only when the lines stay still for a while.
    int idle_streak_ = 0;
};

}  // namespace kelmo
