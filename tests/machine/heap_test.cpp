#include "machine/heap.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace kelmo {
namespace {

TEST(CountedBlock, CountsAllocationReleaseAndMoves) {
    HeapTotals totals;
    {
        CountedBlock a(totals, 100);
        const uint8_t bytes[] = {1, 2, 3};
        CountedBlock b(totals, bytes);
        EXPECT_EQ(b[2], 3);
        EXPECT_EQ(totals.malloc_total, 103);
        CountedBlock moved = std::move(a);
        EXPECT_EQ(moved.size(), 100u);
        EXPECT_TRUE(a.empty());
        b = std::move(moved);  // b's old 3 bytes are released
        EXPECT_EQ(totals.mfree_total, 3);
        b.Release();
        EXPECT_EQ(totals.mfree_total, 103);
    }
    EXPECT_EQ(totals.mfree_total, 103) << "released blocks are not counted twice";
    CountedBlock empty;
    empty.Release();
}

TEST(HeapReport, SilentWhenTheTotalsAgreeThreeLinesOtherwise) {
    CapturedConsole agree, differ;
    HeapReport(HeapTotals{500, 500}, agree);
    EXPECT_EQ(agree.Text(), "");
    HeapReport(HeapTotals{500, 480}, differ);
    EXPECT_EQ(differ.Text(),
              "WARNING : memory allocation error. See KELMO!.DOC for more informations.\n"
              "  malloc : 500\n"
              "  mfree  : 480\n");
}

}  // namespace
}  // namespace kelmo
