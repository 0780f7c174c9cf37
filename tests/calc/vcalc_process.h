// kelmo-vcalc as a child process of a test, and bounded reads from the descriptors it serves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmo::test {

// How long a test waits in wall time for kelmo-vcalc before it gives up.
inline constexpr int kVcalcPatienceMs = 10'000;

// Reads from fd until `done` says the bytes are complete or the patience runs out.
std::vector<uint8_t> ReadUntil(int fd,
                               const std::function<bool(const std::vector<uint8_t>&)>& done);

class VcalcProcess {
  public:
    explicit VcalcProcess(std::vector<std::string> args);
    ~VcalcProcess();
    VcalcProcess(const VcalcProcess&) = delete;
    VcalcProcess& operator=(const VcalcProcess&) = delete;

    // The first line on its standard output: the pseudo-terminal's path, or empty when it
    // printed none.
    std::string FirstLine();
    // The exit status after the signal, waited for in short polls; none when it did not end.
    std::optional<int> StopWith(int signal);
    std::optional<int> Exited();

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// The path's device as a serial driver opens it, raw and without blocking.
int OpenSerial(const std::string& path);

}  // namespace kelmo::test
