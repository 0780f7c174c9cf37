// kelmo_cli_bench: the shell commands as a script meets them. `kelmo get --all` of the virtual
// TI-92's demo memory through kelmo-vcalc paced at 9600 baud, as bytes a second of variable data
// and as a share of the line's 960; and the time from start to end of `kelmo dir` on the
// built-in virtual TI-92, the process's start-up included.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <vector>

#include "formats/ti_file.h"
#include "platform/disk.h"
#include "tests/calc/vcalc_process.h"
#include "tests/cli/kelmo_process.h"

namespace kelmo {
namespace {

using Steady = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 960.0;
constexpr int kGetPatienceMs = 600'000;
constexpr int kStartupRuns = 20;

// A folder of the bench's own, removed at the end.
struct Folder {
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kelmo-bench-XXXXXX").string();
        path = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    }
    ~Folder() {
        std::error_code ignored;
        if (path != ".") std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

size_t DataBytes(const std::vector<uint8_t>& group) {
    size_t bytes = 0;
    for (const TiFileItem& item : ReadTiFile(group).value_or(TiFileContents{}).items) {
        bytes += item.data.size();
    }
    return bytes;
}

int GetAllPaced() {
    Folder dir;
    test::VcalcProcess vcalc({"--pace"});
    const std::string path = vcalc.FirstLine();
    const auto start = Steady::now();
    const test::KelmoResult got = test::RunKelmo(
        dir.path,
        {"get", "-q", "--all", "--group", "all.92g", "--port", "COM1", "--device", path},
        kGetPatienceMs);
    const double seconds = SecondsSince(start);
    if (got.exit_code != 0) return std::fprintf(stderr, "get --all failed: %s", got.err.c_str()), 1;
    const size_t bytes = DataBytes(Disk().ReadFile(dir.path + "/all.92g").value_or(std::vector<uint8_t>{}));
    const double rate = double(bytes) / seconds;
    std::printf("kelmo get --all, demo memory, paced 9600 baud: %zu bytes of data in %.2f s: "
                "%.0f B/s, %.1f %% of the line (directory and handshakes included)\n",
                bytes, seconds, rate, 100.0 * rate / kLineBytesPerSecond);
    return 0;
}

int DirStartup() {
    Folder dir;
    std::vector<double> ms;
    for (int i = 0; i < kStartupRuns; ++i) {
        const auto start = Steady::now();
        const test::KelmoResult listed = test::RunKelmo(dir.path, {"dir", "--virtual"});
        ms.push_back(SecondsSince(start) * 1000.0);
        if (listed.exit_code != 0) return std::fprintf(stderr, "dir failed: %s", listed.err.c_str()), 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("kelmo dir --virtual, start to end: median %.1f ms, best %.1f ms of %d runs\n",
                ms[ms.size() / 2], ms.front(), kStartupRuns);
    return 0;
}

}  // namespace
}  // namespace kelmo

int main() { return kelmo::DirStartup() | kelmo::GetAllPaced(); }
