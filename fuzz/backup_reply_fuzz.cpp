// The fetch of a backup on whatever the calculator answers: the ACK of the request, block
// headers with their sizes and ROM version, the ACKs of the CTS, blocks of any length, a header
// of size 0 or an EOT at the end, a line that goes quiet anywhere.
#include "archive/backup.h"
#include "fuzz/link_harness.h"
#include "fuzz/max_len.h"

// A full block and the header after it reach every turn of the fetch (a short block and its EOT
// come as well without a full one before them).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kelmo::fuzz::DefaultMaxLen(argc, argv, 1200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::fuzz::RunExchange(data, size, [](kelmo::Program& p) {
        kelmo::FetchedBackup backup;
        if (kelmo::FetchBackup(p, backup).ok()) kelmo::BackupBytes(backup);
    });
    return 0;
}
