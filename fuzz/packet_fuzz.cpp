// The packet reader on whatever the calculator sends: headers, then data packets with their
// checksums, read until the first link error.
#include "fuzz/link_harness.h"
#include "fuzz/max_len.h"
#include "link/packet.h"

// A kilobyte holds packets of every kind the reader tells apart; longer ones only take longer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kelmo::fuzz::DefaultMaxLen(argc, argv, 1100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::fuzz::RunExchange(data, size, [size](kelmo::Program& p) {
        // Headers and data packets alternate, as in an exchange; both stop at the first error.
        for (;;) {
            kelmo::GetHeader(p);
            if (!kelmo::LinkOk(p)) break;
            kelmo::Packet packet;
            const auto check =
                size % 2 ? kelmo::ChecksumCheck::Verify : kelmo::ChecksumCheck::Ignore;
            if (!kelmo::GetDataPacket(p, packet, kelmo::Progress::Hidden, check)) break;
        }
    });
    return 0;
}
