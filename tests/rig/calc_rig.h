// A program linked to virtual TI-92s: its LPT1 leads over the virtual two-wire cable and its
// COM1 over the virtual serial stream, each to a calculator of its own that starts from the
// same memory. The program is set up as it is before its command loop starts (timer, mouse,
// background, status line, both lists drawn in their panels) with LPT1 selected.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "calc/protocol.h"
#include "tests/rig/rig.h"

namespace kelmo::test {

inline constexpr uint8_t kCom1 = 1, kLpt1 = 5;

// A variable whose directory entry reports `size` bytes.
calc::CalcVariable SizedVariable(std::string name, uint8_t type, uint32_t size);
// A memory whose backup image is exactly `length` bytes long (at least the image of a memory
// with one empty variable).
calc::CalcMemory MemoryWithImageOf(size_t length);

class CalcRig {
  public:
    explicit CalcRig(calc::CalcMemory memory = {}, CalcModel model = CalcModel::Ti92);

    // Makes the port (kLpt1 or kCom1) current and resets its lines.
    void Use(uint8_t port);
    // The calculator behind the selected port: its faults may be set at any time.
    calc::VirtualTi92& Calculator();
    // Puts a far end of the test's own behind LPT1 and COM1 instead of the calculators (one
    // made for each port), and selects LPT1. Calculator() is then not to be used.
    void ConnectPeers(PeerFactory peer);
    // Puts the device at `path` behind COM1, with no LPT1, and selects COM1: the real serial
    // driver. Calculator() is then not to be used.
    void ConnectSerialDevice(std::string path);

    // Runs `command` until it waits for input that the script does not give; false when it
    // ended first. The screen then shows what the user sees during that wait.
    template <class Command>
    bool RunUntilWaiting(Command command) {
        try {
            command();
        } catch (const ScriptExhausted&) {
            return true;
        }
        return false;
    }

    TestProgram rig;
    Program& program;

  private:
    void MapPeers(PeerFactory peer);

    std::array<calc::VirtualTi92*, 2> calculators_{};  // COM1, LPT1
};

}  // namespace kelmo::test
