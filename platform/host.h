// The PC that the rest of the program runs on: text page, graphics frame, keyboard buffer, mouse
// driver, clock, disk and console. A front end (the terminal for users, the headless one for
// tests) feeds the input side and shows the output side.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/devices/usb_link.h"
#include "platform/disk.h"
#include "platform/graphics_frame.h"
#include "platform/io_ports.h"
#include "platform/keyboard_buffer.h"
#include "platform/mouse_driver.h"
#include "platform/text_page.h"

namespace kelmo {

struct Host;

class Frontend {
public:
    virtual ~Frontend() = default;
    // Takes the input that has arrived into the keyboard buffer and the mouse driver, and
    // shows the screen if it is due; never blocks.
    virtual void Pump(Host& host) = 0;
    // Shows the screen, then sleeps until input arrives or the clock reaches the deadline.
    // Whatever the program drew is shown before any sleep that may outlast a frame; a front end
    // may hold back the frames of shorter waits to its frame rate.
    virtual void WaitUntil(Host& host, Nanos deadline) = 0;
    // As WaitUntil, and also until the descriptor of a device is ready for `events` (poll(2)
    // bits); the events it is ready for, 0 when it is not. A device that has hung up is not
    // ready: the wait then runs to input or the deadline. This one sleeps on the device in
    // short slices without watching for input, and moves the clock on by the time slept, so
    // that time-outs work on a clock that moves only when the program waits.
    virtual short WaitOnDevice(Host& host, int fd, short events, Nanos deadline);
};

struct Host {
    Host(Clock& clock_in, Frontend& frontend_in, Console& console_in, Disk disk_in)
        : clock(clock_in), frontend(frontend_in), console(console_in), disk(std::move(disk_in)) {
        ports.ConnectVideo(graphics);
    }
    // The port space points at this host's own frame.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Clock& clock;
    Frontend& frontend;
    Console& console;
    Disk disk;

    VideoState video;
    TextPage text;
    GraphicsFrame graphics;
    KeyboardBuffer keyboard;
    MouseDriver mouse;
    IoPorts ports;
    // The USB link cable, when the settings give one (USB_DEVICE); opened at its first use.
    std::unique_ptr<UsbLinkDevice> usb;
    // Counts every keystroke and mouse report that the front end hands over, so that a poll
    // loop can tell whether anything happened since it last looked.
    uint64_t input_serial = 0;

    Nanos Now() const noexcept { return clock.Now(); }
    void Pump() { frontend.Pump(*this); }
    void WaitUntil(Nanos deadline) { frontend.WaitUntil(*this, deadline); }
    short WaitOnDevice(int fd, short events, Nanos deadline) {
        return frontend.WaitOnDevice(*this, fd, events, deadline);
    }

    // Video BIOS mode set: clears the page or the frame, resets the palette.
    void SetVideoMode(VideoMode mode);
    // For front ends: hand over one keystroke or mouse report.
    void DeliverKey(Keystroke k);
    void DeliverMouse(MouseReport report);
    void DeliverWheel(WheelReport report);
};

}  // namespace kelmo
