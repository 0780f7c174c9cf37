#include <gtest/gtest.h>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "tests/calc/pc_side.h"
#include "tests/rig/calc_rig.h"

namespace kelmo::calc {
namespace {

using test::BackupRead;
using test::BackupSendOptions;
using test::Pc;
using test::PcError;

CalcMemory Other() {
    CalcMemory m;
    m.rom_version = "9.99";
    m.folders = {{"main", {{"only", var_type::kString, StringData("other")}}}, {"zz", {}}};
    return m;
}

TEST(BackupImage, RoundTrip) {
    for (const CalcMemory& m : {DemoMemory(), Other(), CalcMemory{}, FullMemory()}) {
        const auto decoded = DecodeImage(EncodeImage(m));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, m);
    }
}

TEST(BackupImage, DamagedOrIncompleteImagesAreRefused) {
    const std::vector<uint8_t> image = EncodeImage(Other());
    for (std::size_t at = 0; at < image.size(); ++at) {
        std::vector<uint8_t> damaged = image;
        damaged[at] ^= 0x40;
        EXPECT_FALSE(DecodeImage(damaged).has_value()) << "byte " << at;
    }
    for (std::size_t n = 0; n < image.size(); ++n) {
        EXPECT_FALSE(DecodeImage({image.data(), n}).has_value()) << "first " << n << " bytes";
    }
}

TEST(BackupImage, WholeButUnsoundMemoriesAreRefused) {
    CalcMemory no_main = Other();
    no_main.folders.erase(no_main.folders.begin());
    CalcMemory twice = Other();
    twice.folders.push_back(twice.folders.back());
    CalcMemory long_name = Other();
    long_name.folders[0].variables[0].name = "ninechars";
    CalcMemory too_full = Other();
    for (int i = 0; i < 2; ++i) {
        too_full.folders[0].variables.push_back(
            {"big" + std::to_string(i), var_type::kExpr, std::vector<uint8_t>(40000)});
    }
    for (const CalcMemory& m : {no_main, twice, long_name, too_full}) {
        EXPECT_FALSE(DecodeImage(EncodeImage(m)).has_value());
    }
}

TEST(BackupGet, BlocksOf1024BehindFourBytesTheLastShorterThenEot) {
    VirtualTi92 calc(DemoMemory());
    Pc pc(calc);
    const BackupRead read = pc.GetBackup();
    ASSERT_EQ(read.error, PcError::None);
    EXPECT_EQ(read.version, "1.12");
    ASSERT_GE(read.blocks.size(), 2u);
    for (std::size_t i = 0; i + 1 < read.blocks.size(); ++i) {
        EXPECT_EQ(read.blocks[i].size(), 1028u) << i;
    }
    EXPECT_LT(read.blocks.back().size(), 1028u);
    EXPECT_EQ(read.Image(), EncodeImage(DemoMemory()));
    EXPECT_TRUE(pc.Rest().empty());
}

TEST(BackupGet, AnImageOfWholeBlocksEndsWithAHeaderOfSizeZero) {
    const CalcMemory m = kelmo::test::MemoryWithImageOf(2048);
    VirtualTi92 calc(m);
    Pc pc(calc);
    const BackupRead read = pc.GetBackup();
    ASSERT_EQ(read.error, PcError::None);
    ASSERT_EQ(read.blocks.size(), 2u);
    EXPECT_EQ(read.blocks[1].size(), 1028u);
    EXPECT_EQ(read.Image(), EncodeImage(m));
    EXPECT_TRUE(pc.Rest().empty());
}

TEST(BackupSend, ReplacesTheMemoryWithWhatWasSent) {
    struct Case {
        const char* what;
        BackupSendOptions options;
    };
    const Case cases[] = {{"plain", {}},
                          {"names in headers", {.name_in_headers = true}},
                          {"block sizes in headers", {.block_size_in_headers = true}}};
    for (const Case& c : cases) {
        VirtualTi92 calc(Other());
        Pc pc(calc);
        EXPECT_EQ(pc.SendBackup(EncodeImage(DemoMemory()), c.options), PcError::None) << c.what;
        EXPECT_TRUE(pc.Rest().empty()) << c.what;  // the EOT is not answered
        EXPECT_EQ(calc.memory(), DemoMemory()) << c.what;
    }
}

TEST(BackupSend, RoundTripThroughTheLink) {
    VirtualTi92 source(DemoMemory());
    Pc from(source);
    const BackupRead read = from.GetBackup();
    ASSERT_EQ(read.error, PcError::None);
    VirtualTi92 target(Other());
    Pc to(target);
    ASSERT_EQ(to.SendBackup(read.Image()), PcError::None);
    EXPECT_EQ(target.memory(), DemoMemory());
    EXPECT_EQ(to.ReadyCheck(), PcError::None);
}

TEST(BackupSend, DamagedOrIncompleteLeavesTheMemoryAsItWas) {
    std::vector<uint8_t> damaged = EncodeImage(DemoMemory());
    damaged[damaged.size() / 2] ^= 1;
    const std::vector<uint8_t> whole = EncodeImage(DemoMemory());
    const std::vector<uint8_t> short_image(whole.begin(), whole.end() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        BackupSendOptions options;
    };
    const Case cases[] = {{"damaged", damaged, {}},
                          {"one block missing", whole, {.blocks_to_send = 1}},
                          {"no EOT", whole, {.send_eot = false}},
                          {"cut short", short_image, {}},
                          {"foreign bytes", std::vector<uint8_t>(3000, 0x41), {}}};
    for (const Case& c : cases) {
        VirtualTi92 calc(Other());
        Pc pc(calc);
        EXPECT_EQ(pc.SendBackup(c.image, c.options), PcError::None) << c.what;
        EXPECT_EQ(calc.memory(), Other()) << c.what;
        EXPECT_EQ(pc.ReadyCheck(), PcError::None) << c.what;
        std::vector<uint8_t> data;
        EXPECT_EQ(pc.GetVariable("main\\only", var_type::kString, data), PcError::None) << c.what;
    }
}

TEST(BackupSend, MoreThanAnnouncedIsRefused) {
    VirtualTi92 calc(Other());
    Pc pc(calc);
    const std::vector<uint8_t> image = EncodeImage(DemoMemory());
    pc.SendData(cmd::kVar, {10, 0, 0, 0, var_type::kBackup});
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    pc.SendData(cmd::kVar, {0, 0, 0, 0, var_type::kBackup});
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    ASSERT_EQ(pc.Expect(cmd::kCts), PcError::None);
    pc.SendHeader(cmd::kAck);
    pc.SendData(cmd::kData, {image.begin(), image.begin() + 1024});
    EXPECT_EQ(pc.Expect(cmd::kAck), PcError::Unexpected);
    EXPECT_EQ(calc.memory(), Other());
}

}  // namespace
}  // namespace kelmo::calc
