#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace kelmo::cli {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

std::string Bar(uint64_t done, uint64_t total) {
    const uint64_t filled = total == 0 ? kProgressBarCells : done * kProgressBarCells / total;
    std::string bar(kProgressBarCells, ' ');
    std::fill_n(bar.begin(), std::min<uint64_t>(filled, kProgressBarCells), '#');
    return "[" + bar + "]";
}

std::string Clock(uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

std::string ProgressLine(std::string_view what, uint64_t done, uint64_t total, Nanos elapsed) {
    done = std::min(done, total);
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    char head[96];
    std::snprintf(head, sizeof head, "%-8.*s %s %6llu/%llu B %3u%%", static_cast<int>(what.size()),
                  what.data(), Bar(done, total).c_str(), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), percent);
    std::string line = head;
    if (done == 0 || elapsed <= 0) return line;
    const uint64_t rate = done * kSecond / static_cast<uint64_t>(elapsed);
    if (rate == 0) return line;
    line += "  " + std::to_string(rate) + " B/s  " + Clock((total - done) / rate) + " left";
    return line;
}

}  // namespace kelmo::cli
