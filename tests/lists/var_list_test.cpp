#include "lists/var_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "lists/lists_context.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

class VarListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitArchiveList(lists);
        ASSERT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("main")), FolderInsert::Entered);
    }
    VarEntry Variable(std::string_view name, int32_t size, size_t data_bytes = 0) {
        VarEntry e;
        e.name = MakeVarName(name);
        e.type = var_type::kText;
        e.size = size;
        e.selected = true;
        e.data = CountedBlock(lists.devices.heap, data_bytes);
        return e;
    }
    bool Insert(std::string_view name, int32_t size = 1, size_t data_bytes = 0) {
        return InsertVariable(lists.devices.heap, list, Variable(name, size, data_bytes));
    }
    std::vector<std::string> Names(int table) {
        std::vector<std::string> names;
        for (int slot = 1; slot <= SlotCount(list, table); ++slot) {
            names.push_back(NameText(EntryAt(list, table, slot)->name));
        }
        return names;
    }
    test::TestProgram rig;
    ListsContext& lists = rig.program;
    VarList& list = lists.archive;
    HeapTotals& heap = lists.devices.heap;
};

TEST_F(VarListTest, FreshArchiveHoldsMainWithItsParentEntry) {
    EXPECT_EQ(list.title, "no_name");
    EXPECT_EQ(FolderCount(list), 1);
    EXPECT_EQ(Names(0), std::vector<std::string>{"main    "});
    EXPECT_EQ(EntryAt(list, 0, 1)->size, 1);
    EXPECT_EQ(EntryAt(list, 0, 1)->type, var_type::kFolder);
    EXPECT_EQ(Names(1), std::vector<std::string>{"..      "});
    EXPECT_EQ(EntryAt(list, 1, 1)->type, var_type::kParent);
    EXPECT_EQ(VarTypeNames[EntryAt(list, 1, 1)->type], std::string_view("ROOT"));
}

TEST_F(VarListTest, FreshCalcListIsEmpty) {
    InitCalcList(lists);
    EXPECT_EQ(lists.calc.title, "<TI92>");
    EXPECT_EQ(lists.calc.scrollColumn, 79);
    EXPECT_EQ(lists.calc.listColumn, 57);
    EXPECT_EQ(FolderCount(lists.calc), 0);
}

TEST_F(VarListTest, VariablesGoInNameOrderAndReplaceTheirNamesake) {
    ASSERT_TRUE(Insert("b", 10, 10));
    ASSERT_TRUE(Insert("a", 20, 20));
    ASSERT_TRUE(Insert("c", 30, 30));
    EXPECT_EQ(Names(1), (std::vector<std::string>{"..      ", "a       ", "b       ", "c       "}));
    EXPECT_EQ(EntryAt(list, 0, 1)->size, 4);
    EXPECT_FALSE(EntryAt(list, 1, 3)->selected);

    const int32_t freed_before = heap.mfree_total;
    ASSERT_TRUE(Insert("b", 7, 7));
    EXPECT_EQ(heap.mfree_total - freed_before, 10) << "only the old block of b goes";
    EXPECT_EQ(Names(1).size(), 4u);
    EXPECT_EQ(EntryAt(list, 0, 1)->size, 4);
    const VarEntry& b = *EntryAt(list, 1, 3);
    EXPECT_EQ(b.size, 7);
    EXPECT_EQ(b.dataSize(), 7);
    EXPECT_FALSE(b.selected);
}

TEST_F(VarListTest, NamesCompareByteByByte) {
    for (const char* name : {"b", "a1", "a", "B", "\x84", "A b"}) ASSERT_TRUE(Insert(name));
    EXPECT_EQ(Names(1), (std::vector<std::string>{"..      ", "A b     ", "B       ", "a       ",
                                                  "a1      ", "b       ", "\x84       "}));
}

TEST_F(VarListTest, InsertFolderEntersOrCreatesInOrder) {
    ASSERT_TRUE(Insert("x"));
    EXPECT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("zeta")), FolderInsert::Created);
    EXPECT_EQ(list.folder, 1) << "creating leaves the current folder alone";
    EXPECT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("alpha")), FolderInsert::Created);
    EXPECT_EQ(Names(0), (std::vector<std::string>{"alpha   ", "main    ", "zeta    "}));
    EXPECT_EQ(Names(2), (std::vector<std::string>{"..      ", "x       "}))
        << "main's table moved up with it";
    EXPECT_EQ(Names(1), std::vector<std::string>{"..      "});

    list.firstVisible = 5;
    EXPECT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("zeta")), FolderInsert::Entered);
    EXPECT_EQ(list.folder, 3);
    EXPECT_EQ(list.firstVisible, 1);
}

TEST_F(VarListTest, FreeingAnArchiveReleasesExactlyWhatItTook) {
    FreeListRecords(list);
    ASSERT_EQ(heap.malloc_total, heap.mfree_total);
    const int32_t before = heap.malloc_total;
    InitArchiveList(lists);
    ASSERT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("main")), FolderInsert::Entered);
    ASSERT_TRUE(Insert("a", 10, 10));
    ASSERT_TRUE(Insert("b", 20, 20));
    ASSERT_TRUE(Insert("c", 30, 30));
    const auto expected = 2 * sizeof(FolderTable) + 6 * sizeof(VarEntry) + 60;
    EXPECT_EQ(size_t(heap.malloc_total - before), expected);
    FreeListData(list);
    EXPECT_EQ(heap.mfree_total - before, 60);
    EXPECT_EQ(EntryAt(list, 1, 2)->dataSize(), 0) << "entries stay, their blocks go";
    FreeListRecords(list);
    EXPECT_EQ(heap.malloc_total, heap.mfree_total);
    EXPECT_EQ(FolderCount(list), 0);
}

TEST_F(VarListTest, NoFolderPastThirtyTwo) {
    for (int i = 1; i < kMaxFolders; ++i) {
        ASSERT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("f" + std::to_string(i))),
                  FolderInsert::Created);
    }
    const VarName extra = MakeVarName("extra");
    EXPECT_FALSE(HasRoomForFolder(list, extra));
    EXPECT_TRUE(HasRoomForFolder(list, MakeVarName("main")));
    const HeapTotals totals = heap;
    EXPECT_EQ(InsertFolder(lists.devices.heap, list, extra), FolderInsert::Refused);
    EXPECT_EQ(FolderCount(list), kMaxFolders);
    EXPECT_EQ(heap.malloc_total, totals.malloc_total);
    EXPECT_EQ(InsertFolder(lists.devices.heap, list, MakeVarName("main")), FolderInsert::Entered);
}

TEST_F(VarListTest, NoVariablePastNinetyFive) {
    for (int i = 0; i < kMaxFolderSlots - 1; ++i)
        ASSERT_TRUE(Insert("v" + std::to_string(i), 1, 1));
    EXPECT_FALSE(HasRoomForVariable(list, MakeVarName("extra")));
    VarEntry extra = Variable("extra", 5, 5);
    const HeapTotals totals = heap;
    EXPECT_FALSE(InsertVariable(lists.devices.heap, list, std::move(extra)));
    EXPECT_EQ(extra.dataSize(), 5) << "the block stays with the caller";
    EXPECT_EQ(SlotCount(list, 1), kMaxFolderSlots);
    EXPECT_EQ(heap.malloc_total, totals.malloc_total);
    EXPECT_TRUE(HasRoomForVariable(list, MakeVarName("v7")));
    EXPECT_TRUE(Insert("v7", 2, 2)) << "replacing needs no room";
}

TEST_F(VarListTest, NoVariableOutsideAFolder) {
    list.folder = 0;
    EXPECT_FALSE(HasRoomForVariable(list, MakeVarName("a")));
    EXPECT_FALSE(Insert("a"));
    EXPECT_EQ(SlotCount(list, 0), 1);
}

DirectoryEntry Listed(const std::string& name, uint8_t type = var_type::kExpr) {
    return {MakeVarName(name), type, 1};
}

// The calculator's order is kept; the names the list has no room for are kept apart, and the
// send's conflict check sees both.
TEST_F(VarListTest, AListingPastTheCapacitiesKeepsTheNamesItDrops) {
    std::vector<DirectoryEntry> entries{Listed("orphan"), Listed("zz", var_type::kFolder)};
    for (int v = 1; v <= kMaxFolderSlots; ++v) entries.push_back(Listed("v" + std::to_string(v)));
    for (int f = 3; f <= kMaxFolders + 1; ++f) {
        entries.push_back(Listed("f" + std::to_string(f), var_type::kFolder));
        entries.push_back(Listed("x"));
    }
    VarList& calc = lists.calc;
    InitCalcList(lists);
    EXPECT_EQ(StoreListing(lists.devices.heap, calc, entries), ListingFit::Cut);
    EXPECT_EQ(calc.folder, 0) << "shown at its folders";
    ASSERT_EQ(FolderCount(calc), kMaxFolders);
    EXPECT_EQ(NameText(EntryAt(calc, kRootTable, 1)->name), "main    ") << "made for the orphan";
    EXPECT_EQ(NameText(EntryAt(calc, kRootTable, 2)->name), "zz      ") << "not sorted in";
    EXPECT_EQ(SlotCount(calc, 2), kMaxFolderSlots);
    const std::vector<ListedName> dropped{{MakeVarName("zz"), MakeVarName("v96")},
                                          {MakeVarName("f33"), MakeVarName("x")}};
    EXPECT_EQ(calc.unlisted, dropped);
    struct Case {
        const char* folder;
        const char* name;
        bool held;
    };
    for (const Case c : {Case{"zz", "v95", true}, Case{"zz", "v96", true}, Case{"f33", "x", true},
                         Case{"f32", "x", true}, Case{"f33", "y", false}, Case{"main", "v96", false}}) {
        EXPECT_EQ(ListHolds(calc, MakeVarName(c.folder), MakeVarName(c.name)), c.held)
            << c.folder << "\\" << c.name;
    }
    InitCalcList(lists);
    EXPECT_TRUE(calc.unlisted.empty()) << "a fresh listing forgets them";
}

}  // namespace
}  // namespace kelmo
