/*
 * Checks how variables travel between the program and a simulated calculator, and how their full
 * names are spelled. A test fills the calculator's memory or a VarEntry, runs GetVariable or
 * SendVariable through a CalcRig, then compares the entry or the stored variable with the status
 * line, the link error or the heap totals. Faults are set on the rig's calculator before the
 * transfer starts, so the failing paths run without a real cable.
 */
#include "archive/variable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/calc_directory.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using calc::CalcMemory;
using calc::CalcVariable;

// A variable whose bytes all differ from their neighbours, so that a shifted byte shows.
CalcVariable Patterned(std::string name, size_t size) {
    std::vector<uint8_t> data(calc::kLeadingBytes + size);
    // Values run 3, 10, 17 and so on. As 7 is odd, a value comes back only after 256 bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    return {std::move(name), var_type::kText, std::move(data)};
}

VarEntry Entry(const char* folder, const char* name, uint8_t type = 0, int32_t size = 0) {
    VarEntry e;
    e.folder = MakeVarName(folder);
    e.name = MakeVarName(name);
    e.type = type;
    e.size = size;
    return e;
}

// Only the right end is trimmed, so the expected texts keep the space that the status line begins
// with.
std::string Status(const LinkContext& link) {
    return TrimRight(test::RowText(link.host.text, kStatusRow));
}

// The PC's packets as the calculator saw them: command names only.
class PcPackets {
  public:
    // The trace callback keeps a pointer to this object, which must therefore be alive whenever
    // the calculator traces a line. Searching backwards from position 0 tests for the prefix
    // alone; the command is the four characters from position 7, less their padding.
    explicit PcPackets(test::CalcRig& rig) {
        rig.Calculator().SetTrace([this](const std::string& line) {
            if (line.rfind("PC>", 0) == 0) names_.push_back(TrimRight(line.substr(7, 4)));
        });
    }
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
};

TEST(FullNameTest, FolderBackslashName) {
    struct Case {
        const char* folder;
        const char* name;
        std::string full;
    };
    const Case cases[] = {
        {"main", "x1", "main\\x1"},
        {"abcdefgh", "stuvwxyz", "abcdefgh\\stuvwxyz"},
        {"", "x1", "\\x1"},
    };
    for (const Case& c : cases) EXPECT_EQ(FullName(Entry(c.folder, c.name)), c.full) << c.full;
}

TEST(GetVariableTest, DataIsTheCalculatorsBytesAndTheSizeStays) {
    const CalcVariable v = Patterned("notes", 1500);
    CalcMemory memory;
    memory.folders[0].variables = {v};
    for (const bool skip_reset : {false, true}) {
        test::CalcRig rig(memory);
        rig.program.config.skip_ti_reset = skip_reset;
        PcPackets packets(rig);
        VarEntry e = Entry("main", "notes", var_type::kText, 77);  // not what the data says
        ASSERT_TRUE(GetVariable(rig.program, e)) << LinkErrorText(rig.program.cable.link_error);
        EXPECT_EQ(std::vector<uint8_t>(e.data.bytes().begin(), e.data.bytes().end()), v.data);
        EXPECT_EQ(e.size, 77);
        EXPECT_EQ(Status(rig.program), " Get \"main\\notes\" (77 bytes)") << "left for the caller";
        // These five packets are the same in both runs; when the reset is not skipped, RDY goes
        // out before them.
        std::vector<std::string> expected{"REQ", "ACK", "CTS", "ACK", "ACK"};
        if (!skip_reset) expected.insert(expected.begin(), "RDY");
        EXPECT_EQ(packets.names(), expected) << "SKIP_TI_RESET " << skip_reset;
    }
}

TEST(GetVariableTest, AFailedGetLeavesTheEntryAsItWas) {
    CalcMemory memory;
    memory.folders[0].variables = {Patterned("notes", 40)};
    test::CalcRig rig(memory);
    rig.Calculator().faults().bad_checksums = 1;  // the variable header
    // The reference follows the live totals, while the copy keeps the figures from before the
    // transfer.
    const HeapTotals& heap = rig.program.devices.heap;
    const HeapTotals before = heap;
    VarEntry e = Entry("main", "notes", var_type::kText, 40);
    // Three bytes, unlike the variable's 40 and more, show whether a failed transfer touched the
    // block already held.
    e.data = CountedBlock(rig.program.devices.heap, std::vector<uint8_t>{1, 2, 3});
    EXPECT_FALSE(GetVariable(rig.program, e));
    EXPECT_EQ(rig.program.cable.link_error, link_error::kBadChecksum);
    EXPECT_EQ(e.dataSize(), 3);
    // This block was counted after the copy was taken, so once released it adds equally to both
    // differences. Any inequality left comes from the transfer.
    e.data.Release();
    EXPECT_EQ(heap.malloc_total - before.malloc_total, heap.mfree_total - before.mfree_total)
        << "the failed packet's block was released";
}

TEST(SendVariableTest, TheCalculatorStoresTheDataAndTheStatusLineIsCleared) {
    test::CalcRig rig;
    const CalcVariable v = Patterned("sent", 300);
    // The size field says 200 while the block holds 300 bytes and the leading ones, so the two
    // cannot be confused.
    VarEntry e = Entry("work", "sent", v.type, 200);
    e.data = CountedBlock(rig.program.devices.heap, v.data);
    ASSERT_TRUE(SendVariable(rig.program, e));
    const CalcVariable* stored = calc::FindVariable(rig.Calculator().memory(), {"work", "sent"});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->data, v.data) << "the data size goes out, whatever the size field says";
    EXPECT_EQ(Status(rig.program), "");
}

TEST(SendVariableTest, AFailedSendLeavesItsStatusText) {
    test::CalcRig rig;
    rig.Calculator().faults().silent = true;
    VarEntry e = Entry("main", "x", 0, 1234567);
    e.data = CountedBlock(rig.program.devices.heap, std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(SendVariable(rig.program, e));
    EXPECT_EQ(rig.program.cable.link_error, link_error::kTimeOut);
    EXPECT_EQ(Status(rig.program), " Send \"main\\x\" (1,234,567 bytes)") << "every digit";
}

}  // namespace
}  // namespace kelmo
