// For LLVMFuzzerInitialize: makes `max_len` a target's input length unless the command line
// gives its own. An input longer than its reader needs only slows the target down.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelmo::fuzz {

// libFuzzer reads its flags after LLVMFuzzerInitialize, the later of two the same winning, so
// the default goes first.
inline void DefaultMaxLen(int* argc, char*** argv, size_t max_len) {
    static std::string flag;
    static std::vector<char*> args;
    flag = "-max_len=" + std::to_string(max_len);
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc = static_cast<int>(args.size() - 1);
}

}  // namespace kelmo::fuzz
