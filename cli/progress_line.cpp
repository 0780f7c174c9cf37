/*
 * Builds the progress text as one string and leaves the writing of it to the caller. A total of 0
 * takes the open-ended form, with only the bytes and the rate; any other total adds the bar, the
 * percentage and the time left. Both forms use the average rate over the whole elapsed time given,
 * not the speed of the latest bytes.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace kelmo::cli {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

// The total must not be 0, which ProgressLine sees to. The division rounds down: 3000 of 8192
// bytes is 60000 / 8192, so 7 cells are filled.
std::string Bar(uint64_t done, uint64_t total) {
    const uint64_t filled = done * kProgressBarCells / total;
    std::string bar(kProgressBarCells, ' ');
    std::fill_n(bar.begin(), std::min<uint64_t>(filled, kProgressBarCells), '#');
    return "[" + bar + "]";
}

// Minutes are not carried into hours: 3725 seconds reads 62:05.
std::string Clock(uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Bytes a second; 0 while nothing has moved or no time has passed.
uint64_t Rate(uint64_t done, Nanos elapsed) {
    return elapsed > 0 ? done * kSecond / static_cast<uint64_t>(elapsed) : 0;
}

// The bytes and the rate of a transfer whose length is not known beforehand.
std::string OpenEndedLine(std::string_view what, uint64_t done, Nanos elapsed) {
    char head[64];
    std::snprintf(head, sizeof head, "%-8.*s %6llu B", static_cast<int>(what.size()), what.data(),
                  static_cast<unsigned long long>(done));
    const uint64_t rate = Rate(done, elapsed);
    return rate == 0 ? head : std::string(head) + "  " + std::to_string(rate) + " B/s";
}

}  // namespace

std::string ProgressLine(std::string_view what, uint64_t done, uint64_t total, Nanos elapsed) {
    if (total == 0) return OpenEndedLine(what, done, elapsed);
    // A count beyond the total would make the unsigned total - done below wrap to a huge time
    // left.
    done = std::min(done, total);
    const unsigned percent = static_cast<unsigned>(done * 100 / total);
    char head[96];
    std::snprintf(head, sizeof head, "%-8.*s %s %6llu/%llu B %3u%%", static_cast<int>(what.size()),
                  what.data(), Bar(done, total).c_str(), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), percent);
    const uint64_t rate = Rate(done, elapsed);
    // The time left divides by the rate, so a rate of 0 has to leave here.
    if (rate == 0) return head;
    return std::string(head) + "  " + std::to_string(rate) + " B/s  " +
           Clock((total - done) / rate) + " left";
}

}  // namespace kelmo::cli
