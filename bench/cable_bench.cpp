// A 64 KB stream through each cable driver: over the virtual two-wire cable, and over a
// pseudo-terminal with a thread as the calculator. Bytes per second are in wall time; CPU time
// per byte is the cpu_per_byte counter. The host clock is virtual, so the serial line's
// 9600-baud pacing costs no wall time and the figures show the program's own cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "machine/machine.h"
#include "link/cable.h"
#include "platform/headless/headless_frontend.h"

namespace kelmo {
namespace {

constexpr int kStreamBytes = 64 * 1024;

// Sends a counted stream and counts what it receives.
class StreamPeer final : public LinkPeer {
  public:
    void ReceiveByte(uint8_t, Nanos) override { ++received; }
    // Offers the low byte of the count left: 65536 gives 0, then 65535 gives 255. Asking changes
    // nothing; the count drops once the byte is taken or abandoned, so a repeated poll sees the
    // same byte.
    std::optional<uint8_t> PendingByte(Nanos) override {
        if (to_send == 0) return std::nullopt;
        return static_cast<uint8_t>(to_send);
    }
    void ByteTaken(Nanos) override { --to_send; }
    void ByteAbandoned(Nanos) override { --to_send; }

    int to_send = 0;
    int received = 0;
};

// Members are built in this order and destroyed in reverse: frontend, host and machine are
// constructed from members above them.
struct Bench {
    explicit Bench(uint8_t port, const std::string& device) {
        PortMapping mapping;
        for (auto& d : mapping.devices) d = "";
        // Ports count from 1, so port 5 is devices[4]. This must follow the loop, which would wipe
        // it.
        mapping.devices[port - 1] = device;
        host.ports.Map(mapping, clock, [this] {
            auto owned = std::make_unique<StreamPeer>();
            // The raw pointer is taken before ownership leaves with the return; peer stays null
            // until this factory runs.
            peer = owned.get();
            return std::unique_ptr<LinkPeer>(std::move(owned));
        });
        ReadPortTable(machine, cable);
        SelectPort(machine, cable, port);
        ResetLines(machine, cable);
    }

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk{}};
    Machine machine{host};
    Cable cable;
    StreamPeer* peer = nullptr;
};

void ReportStream(benchmark::State& state) {
    const auto bytes = static_cast<int64_t>(state.iterations()) * kStreamBytes;
    state.SetBytesProcessed(bytes);
    // The rate is bytes per CPU second, inverted to seconds per byte: 655360 bytes in 0.1 s give
    // about 0.15 microseconds. By default the library counts the benchmark thread's CPU time, so
    // the calculator threads below are left out.
    state.counters["cpu_per_byte"] = benchmark::Counter(
        double(bytes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool Receive(Bench& b) {
    for (int i = 0; i < kStreamBytes; ++i) {
        GetByte(b.machine, b.cable);
        // Tested after each byte, so the first failure ends the stream.
        if (b.cable.link_error != 0) return false;
    }
    return true;
}

bool Send(Bench& b) {
    for (int i = 0; i < kStreamBytes; ++i) {
        PutByte(b.machine, b.cable, static_cast<uint8_t>(i));
        if (b.cable.link_error != 0) return false;
    }
    return true;
}

void BM_TwoWireReceive(benchmark::State& state) {
    Bench b(5, "virtual");
    for (auto _ : state) {
        // A full pass uses the count up, so each iteration refills it.
        b.peer->to_send = kStreamBytes;
        if (!Receive(b)) state.SkipWithError("link error");
    }
    ReportStream(state);
}
BENCHMARK(BM_TwoWireReceive)->Unit(benchmark::kMillisecond);

void BM_TwoWireSend(benchmark::State& state) {
    Bench b(5, "virtual");
    for (auto _ : state) {
        if (!Send(b)) state.SkipWithError("link error");
    }
    ReportStream(state);
}
BENCHMARK(BM_TwoWireSend)->Unit(benchmark::kMillisecond);

class PseudoTerminal {
  public:
    PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY)) {
        // The slave side can be opened only after grantpt and unlockpt; if a step fails, its name
        // stays empty.
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~PseudoTerminal() {
        if (master >= 0) close(master);
    }
    int master;
    std::string slave;
};

void BM_PtyReceive(benchmark::State& state) {
    PseudoTerminal pty;
    // Declared after pty, so the cable is torn down before the master closes.
    Bench b(1, pty.slave);
    for (auto _ : state) {
        // Writing all 64 KB before receiving would block once the terminal's buffer filled, so the
        // writer runs beside Receive.
        std::thread calculator([&pty] {
            std::vector<uint8_t> stream(kStreamBytes, 0xA5);
            for (size_t done = 0; done < stream.size();) {
                const ssize_t n = write(pty.master, stream.data() + done, stream.size() - done);
                if (n <= 0) return;
                done += size_t(n);
            }
        });
        const bool ok = Receive(b);
        // Joined whatever the result, since destroying a joinable thread terminates the program.
        calculator.join();
        if (!ok) state.SkipWithError("link error");
    }
    ReportStream(state);
}
BENCHMARK(BM_PtyReceive)->Unit(benchmark::kMillisecond);

void BM_PtySend(benchmark::State& state) {
    PseudoTerminal pty;
    Bench b(1, pty.slave);
    for (auto _ : state) {
        std::thread calculator([&pty] {
            uint8_t chunk[4096];
            for (size_t done = 0; done < kStreamBytes;) {
                const ssize_t n = read(pty.master, chunk, sizeof chunk);
                if (n <= 0) return;
                done += size_t(n);
            }
        });
        const bool ok = Send(b);
        // Send can return with bytes still queued in the terminal. The join waits until the reader
        // has counted all 65536, so none spill into the next iteration.
        calculator.join();
        if (!ok) state.SkipWithError("link error");
    }
    ReportStream(state);
}
BENCHMARK(BM_PtySend)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelmo
