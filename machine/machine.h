// The lowest layer of the program's state: the host it runs on, its settings and its devices.
// Each layer above adds its own state by deriving from the one below (the UI adds the window
// stack, the lists add the two variable lists, ...), so that a function takes just the layer
// it needs and the whole Program passes wherever a layer is asked for.
#pragma once

#include <random>

#include "machine/config.h"
#include "machine/heap.h"
#include "machine/mouse.h"
#include "machine/poll_gate.h"
#include "machine/timer.h"
#include "platform/host.h"

namespace kelmo {

struct Devices {
    HeapTotals heap;  // first, so that it outlives every counted block of the layers above
    Timer timer;
    MouseState mouse;
    PollGate poll_gate;
    // Draws the idle countdown: fixed by default, as a test wants; the program seeds it anew at
    // every run.
    std::minstd_rand random;
};

struct Machine {
    explicit Machine(Host& host_in) : host(host_in) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host;
    Config config;
    Devices devices;
};

}  // namespace kelmo
