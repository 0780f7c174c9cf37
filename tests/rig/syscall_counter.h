// Counts this thread's system calls of one kind through a kernel tracepoint, for the tests and
// the benchmarks that look at what the program asks of the kernel.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kelmo::test {

class SyscallCounter {
  public:
    // `tracepoint` under /sys/kernel/tracing/events: "raw_syscalls/sys_enter" for every call,
    // "syscalls/sys_enter_write" for write(2) alone; `filter` in the tracepoint's own terms
    // ("fd == 5") narrows it down.
    explicit SyscallCounter(const std::string& tracepoint, const std::string& filter = {}) {
        std::ifstream id_file("/sys/kernel/tracing/events/" + tracepoint + "/id");
        uint64_t id = 0;
        if (!(id_file >> id)) return;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.size = sizeof attr;
        attr.config = id;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd_ >= 0 && !filter.empty() &&
            ioctl(fd_, PERF_EVENT_IOC_SET_FILTER, filter.c_str()) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SyscallCounter() {
        if (fd_ >= 0) close(fd_);
    }
    SyscallCounter(const SyscallCounter&) = delete;
    SyscallCounter& operator=(const SyscallCounter&) = delete;

    // The calls so far; -1 when the kernel does not let this process count them.
    int64_t Count() const {
        uint64_t count = 0;
        if (fd_ < 0 || read(fd_, &count, sizeof count) != sizeof count) return -1;
        return static_cast<int64_t>(count);
    }

  private:
    int fd_ = -1;
};

}  // namespace kelmo::test
