// The screen request on whatever the calculator answers, through the cable's byte source; a
// reply the capture takes (a whole display, no link error) is drawn as the viewer draws it.
#include "capture/screen_capture.h"
#include "fuzz/link_harness.h"
#include "link/packet.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::fuzz::RunExchange(data, size, [](kelmo::Program& p) {
        kelmo::CountedBlock bitmap;
        const uint16_t length = kelmo::RequestScreen(p, bitmap);
        if (kelmo::LinkOk(p) && length == kelmo::kScreenBitmapBytes) {
            kelmo::ShowScreenBitmap(p, kelmo::kScreenBitmapWidth, kelmo::kScreenBitmapHeight,
                                    bitmap.bytes());
            kelmo::SetVideoMode(p, kelmo::VideoMode::Text);
        }
    });
    return 0;
}
