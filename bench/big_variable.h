// The benchmarks' largest variable: one that fills the largest data packet.
#pragma once

#include <cstddef>
#include <vector>

#include "calc/memory.h"
#include "formats/var_types.h"

namespace kelmo::bench {

// The largest data packet holds 65535 bytes: the 4 leading bytes and the variable's own.
inline constexpr size_t kVariableBytes = 65535 - calc::kLeadingBytes;

// A calculator whose main folder holds that variable alone, as the TEXT variable "big".
inline calc::CalcMemory OneBigVariable() {
    calc::CalcMemory memory;
    std::vector<uint8_t> data(calc::kLeadingBytes + kVariableBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
    memory.folders[0].variables = {{"big", var_type::kText, std::move(data)}};
    return memory;
}

}  // namespace kelmo::bench
