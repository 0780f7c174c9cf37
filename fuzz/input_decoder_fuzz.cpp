// The terminal input decoder on whatever the terminal sends, cut into pieces at random places
// and spread over time, so that sequences break between reads and lone ESCs expire.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte shapes the pieces: their lengths and the time between them.
    const uint8_t shape = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    kelmo::InputDecoder decoder;
    kelmo::Nanos now = 0;
    uint8_t held = 0;
    for (size_t at = 0, piece = 0; at < bytes.size(); ++piece) {
        const size_t length = 1 + (shape * (piece + 1)) % 9;
        auto events = decoder.Feed(bytes.substr(at, length), now);
        kelmo::DropPassedMotion(events, held);
        for (const auto& e : events) {
            if (const auto* m = std::get_if<kelmo::TerminalMouse>(&e)) held = m->buttons;
        }
        at += length;
        now += kelmo::Nanos{shape & 0x1F} * 1'000'000;
        if (decoder.Deadline() <= now) decoder.Expire(now);
    }
    decoder.Expire(now + kelmo::kEscWait * 1000);
    return 0;
}
