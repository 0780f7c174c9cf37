#include "platform/host.h"

namespace kelmo {

void Host::SetVideoMode(VideoMode mode) {
    video.mode = mode;
    text.Clear(0x07);
    graphics.Reset();
    video.cursor_column = video.cursor_row = 0;
}

void Host::DeliverKey(Keystroke k) {
    keyboard.Push(k);
    ++input_serial;
}

void Host::DeliverMouse(MouseReport report) {
    mouse.Feed(report);
    ++input_serial;
}

}  // namespace kelmo
