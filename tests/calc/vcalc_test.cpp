// kelmo-vcalc through a real pseudo-terminal, as a serial driver meets it.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/rig/rig.h"

extern char** environ;

namespace kelmo {
namespace {

constexpr int kPatienceMs = 10'000;

using Steady = std::chrono::steady_clock;

int MsLeft(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Reads from fd until `done` says the bytes are complete or the patience runs out.
template <typename Done>
std::vector<uint8_t> ReadUntil(int fd, Done done) {
    std::vector<uint8_t> bytes;
    const auto deadline = Steady::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done(bytes)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
        uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

class VcalcProcess {
  public:
    explicit VcalcProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), KELMO_VCALC_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KELMO_VCALC_PATH, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stdout_ = out[0];
    }
    ~VcalcProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }

    std::string FirstLine() {
        const auto bytes = ReadUntil(stdout_, [](const std::vector<uint8_t>& b) {
            return std::find(b.begin(), b.end(), '\n') != b.end();
        });
        const std::string text(bytes.begin(), bytes.end());
        return text.substr(0, text.find('\n'));
    }

    // The exit status after a signal, waited for in short polls.
    std::optional<int> StopWith(int signal) {
        kill(pid_, signal);
        return Exited();
    }
    std::optional<int> Exited() {
        const auto deadline = Steady::now() + std::chrono::milliseconds(kPatienceMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (MsLeft(deadline) == 0) return std::nullopt;
            poll(nullptr, 0, 5);
        }
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

int OpenSerial(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

std::vector<uint8_t> Exchange(int fd, const std::vector<uint8_t>& sent, std::size_t expected) {
    EXPECT_EQ(write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    return ReadUntil(fd, [&](const std::vector<uint8_t>& b) { return b.size() >= expected; });
}

TEST(Vcalc, AnswersAReadyCheckOnItsPseudoTerminalAndStopsCleanly) {
    test::TempDir dir;
    const std::string link = dir / "ti92";
    VcalcProcess vcalc({"--link", link, "--busy", "1"});
    const std::string slave = vcalc.FirstLine();
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), slave);

    const int fd = OpenSerial(link);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> ready = {0x09, 0x68, 0x00, 0x00};
    EXPECT_EQ(Exchange(fd, ready, 4), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x01}));
    EXPECT_EQ(Exchange(fd, ready, 4), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x00}));
    // A screen request: ACK, then the 3,840-byte bitmap with its header and checksum.
    const auto screen = Exchange(fd, {0x09, 0x6D, 0x00, 0x00}, 4 + 4 + 3840 + 2);
    ASSERT_EQ(screen.size(), 4u + 4 + 3840 + 2);
    EXPECT_EQ(screen[5], 0x15);
    EXPECT_EQ(screen[6] | screen[7] << 8, 3840);
    close(fd);

    const auto status = vcalc.StopWith(SIGTERM);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(Vcalc, StartsFromAMemoryFileAndRefusesABadOne) {
    test::TempDir dir;
    const std::string memory = dir / "memory.kv";
    {
        VcalcProcess writer({"--write-demo", memory});
        EXPECT_EQ(writer.Exited().value_or(-1), 0);
    }
    VcalcProcess good({"--memory", memory});
    EXPECT_EQ(good.FirstLine().rfind("/dev/pts/", 0), 0u);
    const auto status = good.StopWith(SIGINT);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    VcalcProcess bad({"--memory", dir / "missing"});
    EXPECT_EQ(bad.FirstLine(), "");
    const auto bad_status = bad.Exited();
    ASSERT_TRUE(bad_status.has_value());
    EXPECT_TRUE(WIFEXITED(*bad_status) && WEXITSTATUS(*bad_status) == 1);
}

}  // namespace
}  // namespace kelmo
