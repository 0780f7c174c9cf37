// The program's own link code on one virtual TI-92, without a program: a bare machine whose
// LPT1 leads over the virtual two-wire cable to the calculator. The calculator's tests run
// their exchanges with it as the program runs them, and read the LinkError it would see; a
// PC that misbehaves on purpose is built from the same packet functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/protocol.h"
#include "machine/machine.h"
#include "link/link.h"
#include "platform/headless/headless_frontend.h"

namespace kelmo::calc::test {

class CalcLink {
  public:
    explicit CalcLink(CalcMemory memory = {}, Faults faults = {},
                      CalcModel model = CalcModel::Ti92);
    CalcLink(const CalcLink&) = delete;
    CalcLink& operator=(const CalcLink&) = delete;

    Link link() noexcept { return {machine, cable}; }
    VirtualTi92& calc() noexcept { return *calc_; }
    // LinkError after the last exchange.
    uint16_t error() const noexcept { return cable.link_error; }
    Nanos now() const noexcept { return clock.Now(); }

    // Bytes as they are, such as a packet of another machine id.
    void SendBytes(const std::vector<uint8_t>& bytes);
    // A data packet whose checksum is one too high.
    void SendCorruptData(uint8_t command, const std::vector<uint8_t>& data);
    // Every byte the calculator still sends, until the line stays quiet for a time-out.
    std::vector<uint8_t> Rest();

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host;
    Machine machine;
    Cable cable;

  private:
    VirtualTi92* calc_ = nullptr;
};

// A directory entry as the tests compare it: the name without its padding.
struct ListedEntry {
    std::string name;
    uint8_t type = 0;
    int32_t size = 0;
    friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};
std::ostream& operator<<(std::ostream& os, const ListedEntry& e);
std::vector<ListedEntry> Listed(const std::vector<DirectoryEntry>& entries);

}  // namespace kelmo::calc::test
