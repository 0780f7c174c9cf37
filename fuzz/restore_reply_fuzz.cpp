// The send of a backup (kelmo restore, Load of a .92b file) on whatever the calculator answers:
// the ACK of the announcement, then for each block the ACK and CTS of its header and the ACK of
// its data, a refusal or a line that goes quiet anywhere. Two blocks, the last one short.
#include <vector>

#include "archive/backup.h"
#include "fuzz/link_harness.h"
#include "fuzz/max_len.h"

// The calculator says only headers here, 4 bytes each: 7 of them for the whole send.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kelmo::fuzz::DefaultMaxLen(argc, argv, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> kBackup(kelmo::kBackupBlockBytes + 100, 0x5A);
    kelmo::fuzz::RunExchange(data, size,
                             [](kelmo::Program& p) { kelmo::SendBackupData(p, kBackup); });
    return 0;
}
