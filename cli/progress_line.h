// The progress line a shell command writes on standard error while a variable or a backup
// moves: a bar, the bytes, the percentage, the rate and the time left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kelmo::cli {

inline constexpr size_t kProgressBarCells = 20;

// "x1        [#########           ]  4096/8192 B  50%  960 B/s  0:04 left". The rate and the
// time left are shown once a byte has moved and some time has passed. A total of 0 is not
// known: "backup   12288 B  960 B/s".
std::string ProgressLine(std::string_view what, uint64_t done, uint64_t total, Nanos elapsed);

}  // namespace kelmo::cli
