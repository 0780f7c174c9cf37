/*
 * Checks where a virtual calculator's memory comes from: an empty name gives the demo memory, and
 * the name of an encoded image gives the memory in that file. A damaged or absent file gives no
 * calculator but an error that holds the file's name.
 */
#include "calc/virtual_ti92.h"

#include <gtest/gtest.h>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "tests/rig/rig.h"

namespace kelmo::calc {
namespace {

TEST(MakeVirtualTi92, DemoMemoryWithoutAFile) {
    const MadeCalculator made = MakeVirtualTi92("", Disk());
    ASSERT_NE(made.calculator, nullptr);
    EXPECT_EQ(made.calculator->memory(), DemoMemory());
}

TEST(MakeVirtualTi92, FromTheFileThatVirtualTi92MemoryNames) {
    test::TempDir dir;
    const Disk disk(dir.path().string());
    CalcMemory memory;
    memory.rom_version = "2.1";
    memory.folders[0].variables.push_back({"v", var_type::kString, StringData("from file")});
    std::vector<uint8_t> image = EncodeImage(memory);
    ASSERT_TRUE(disk.WriteFile("mem.kv", image, Replace::Allowed));
    // One flipped bit, after the sound image has been written, is the sole difference between
    // bad.kv and mem.kv.
    image[20] ^= 1;
    ASSERT_TRUE(disk.WriteFile("bad.kv", image, Replace::Allowed));

    const MadeCalculator made = MakeVirtualTi92("mem.kv", disk);
    ASSERT_NE(made.calculator, nullptr);
    EXPECT_EQ(made.calculator->memory(), memory);

    for (const char* name : {"bad.kv", "absent.kv"}) {
        const MadeCalculator refused = MakeVirtualTi92(name, disk);
        EXPECT_EQ(refused.calculator, nullptr) << name;
        EXPECT_NE(refused.error.find(name), std::string::npos) << refused.error;
    }
}

}  // namespace
}  // namespace kelmo::calc
