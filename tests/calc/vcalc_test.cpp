// kelmo-vcalc through a real pseudo-terminal, as a serial driver meets it.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/calc/vcalc_process.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

using test::OpenSerial;
using test::VcalcProcess;

// Sends the request in one write, then gathers bytes until at least `expected` have come. A short
// write is reported without ending the test, and the callers compare the whole answer.
std::vector<uint8_t> Exchange(int fd, const std::vector<uint8_t>& sent, std::size_t expected) {
    EXPECT_EQ(write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    return test::ReadUntil(fd, [&](const std::vector<uint8_t>& b) { return b.size() >= expected; });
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
    // With --busy 1 the first check is answered with 0x01 in the last byte and the second with
    // 0x00, so the order of these two exchanges matters.
    EXPECT_EQ(Exchange(fd, ready, 4), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x01}));
    EXPECT_EQ(Exchange(fd, ready, 4), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x00}));
    // A screen request: ACK, then the 3,840-byte bitmap with its header and checksum.
    const auto screen = Exchange(fd, {0x09, 0x6D, 0x00, 0x00}, 4 + 4 + 3840 + 2);
    ASSERT_EQ(screen.size(), 4u + 4 + 3840 + 2);
    // Bytes 0 to 3 are the ACK, so the data packet's header starts at 4 and its command byte
    // stands at 5.
    EXPECT_EQ(screen[5], 0x15);
    // The length comes low byte first: 0x00 | 0x0F << 8 is 3840.
    EXPECT_EQ(screen[6] | screen[7] << 8, 3840);
    close(fd);

    const auto status = vcalc.StopWith(SIGTERM);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// What was put at the link's path while the calculator ran is not its to remove.
TEST(Vcalc, RemovesOnlyTheLinkItMade) {
    test::TempDir dir;
    const std::string link = dir / "ti92";
    // A regular file and a link to another target are both tried, so it isn't enough for the
    // calculator to see that some link stands at the path.
    for (const bool as_file : {true, false}) {
        VcalcProcess vcalc({"--link", link});
        ASSERT_FALSE(vcalc.FirstLine().empty());
        // The path is taken over while the calculator still runs, after its first line has shown
        // that it is up.
        std::filesystem::remove(link);
        if (as_file) {
            std::ofstream(link) << "mine";
        } else {
            std::filesystem::create_symlink("/dev/null", link);
        }
        ASSERT_TRUE(vcalc.StopWith(SIGTERM).has_value());
        // symlink_status doesn't follow the link; status would report the type of /dev/null
        // instead of the link itself.
        const auto left = std::filesystem::symlink_status(link).type();
        EXPECT_EQ(left, as_file ? std::filesystem::file_type::regular
                                : std::filesystem::file_type::symlink);
        // The calculator has left this entry in place, so the test clears the path for the next
        // round.
        std::filesystem::remove(link);
    }
}

TEST(Vcalc, StartsFromAMemoryFileAndRefusesABadOne) {
    test::TempDir dir;
    const std::string memory = dir / "memory.kv";
    {
        // The writer must have ended before `good` below loads the file. A wait status of 0 means
        // a normal exit with code 0, and -1 stands for no status at all.
        VcalcProcess writer({"--write-demo", memory});
        EXPECT_EQ(writer.Exited().value_or(-1), 0);
    }
    {
        // -h right behind --pace still prints the usage and ends with 0.
        VcalcProcess help({"--pace", "-h"});
        EXPECT_EQ(help.FirstLine(), "Usage: kelmo-vcalc [options]");
        EXPECT_EQ(help.Exited().value_or(-1), 0);
    }
    VcalcProcess good({"--memory=" + memory});
    EXPECT_EQ(good.FirstLine().rfind("/dev/pts/", 0), 0u);
    // SIGINT has to end the program as cleanly as SIGTERM does in the tests above.
    const auto status = good.StopWith(SIGINT);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    // A memory file that can't be read gives no terminal line and exit code 1, unlike the 2 of a
    // usage error.
    VcalcProcess bad({"--memory", dir / "missing"});
    EXPECT_EQ(bad.FirstLine(), "");
    const auto bad_status = bad.Exited();
    ASSERT_TRUE(bad_status.has_value());
    EXPECT_TRUE(WIFEXITED(*bad_status) && WEXITSTATUS(*bad_status) == 1);
}

// A fault placed at the second exchange: the first ready check is answered, the second's
// answer is cut after its first two bytes.
TEST(Vcalc, PlacesALineFaultAtAnExchangeAndByte) {
    // The byte position counts the request too: 4 bytes of the ready check and 2 of its answer
    // make 6.
    VcalcProcess vcalc({"--fault", "cut:2:6"});
    const int fd = OpenSerial(vcalc.FirstLine());
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> ready = {0x09, 0x68, 0x00, 0x00};
    EXPECT_EQ(Exchange(fd, ready, 4), (std::vector<uint8_t>{0x89, 0x56, 0x00, 0x00}));
    EXPECT_EQ(Exchange(fd, ready, 2), (std::vector<uint8_t>{0x89, 0x56}));
    // A result of 0 means that 200 ms passed without data and also without a hang-up, which poll
    // would report as an event.
    pollfd more{fd, POLLIN, 0};
    EXPECT_EQ(poll(&more, 1, 200), 0) << "nothing after the cut";
    close(fd);
    // The byte position is left out here, and the option is refused before any terminal is served.
    VcalcProcess bad({"--fault", "cut:2"});
    const auto status = bad.Exited();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << "a usage error";
}

}  // namespace
}  // namespace kelmo
