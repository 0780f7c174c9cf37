// The error display and the calculator search, with the virtual TI-92 on LPT1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/link_context.h"
#include "link/packet.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

// Fixture whose rig puts a calculator on the cable and notes the status line each time the PC
// sends RDY. A test can then count the ready checks and see what the user read during each one.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.Calculator().SetTrace([this](const std::string& line) {
            // Searching backwards from position 0 tests for a prefix, so just lines that start
            // with "PC>" count. The status is read inside the callback because a later pass or an
            // error overwrites that row.
            if (line.rfind("PC>", 0) == 0 && line.find("RDY") != std::string::npos) {
                status_at_ready_checks.push_back(Status());
            }
        });
    }
    std::string Status() const { return TrimRight(test::RowText(link.host.text, kStatusRow)); }
    uint64_t BiosTicks() const { return BiosTicksAt(rig.rig.clock.Now()); }
    std::string SearchText(int pass, int max) const {
        return " Searching TI92... Pass " + std::to_string(pass) + "/" + std::to_string(max);
    }

    test::CalcRig rig;
    LinkContext& link = rig.program;
    std::vector<std::string> status_at_ready_checks;
};

// Runs each limit against a calculator that answers and one that stays silent. A limit of 0 still
// gives one pass, shown as "Pass 1/0". With a limit of 12, an answer ends the search in pass 1,
// while silence uses up all 12.
TEST_F(SearchTest, PassesAndTheirStatusLine) {
    struct Case {
        uint16_t search_max;
        bool calculator_answers;
        int passes;
    };
    const Case cases[] = {{0, false, 1}, {1, false, 1}, {12, false, 12},
                          {0, true, 1},  {1, true, 1},  {12, true, 1}};
    for (const Case& c : cases) {
        // A new rig for each case, because the tick check below compares the absolute clock, which
        // has to start from zero.
        test::CalcRig fresh;
        fresh.program.config.ti_search_max = c.search_max;
        fresh.Calculator().faults().silent = !c.calculator_answers;
        std::vector<std::string> seen;
        fresh.Calculator().SetTrace([&](const std::string& line) {
            if (line.find("RDY") != std::string::npos)
                seen.push_back(TrimRight(test::RowText(fresh.program.host.text, kStatusRow)));
        });
        const std::string label = "TI_SEARCH_MAX " + std::to_string(c.search_max) +
                                  (c.calculator_answers ? "" : ", silent");
        bool found = false;
        // True means that the call stopped at the error display, waiting for the user; false means
        // that the search came back by itself.
        const bool waits = fresh.RunUntilWaiting([&] { found = FindCalculator(fresh.program); });
        const std::string status = TrimRight(test::RowText(fresh.program.host.text, kStatusRow));

        // This has to be an assertion that ends the test, since the loop below indexes the list by
        // pass number.
        ASSERT_EQ(seen.size(), size_t(c.passes)) << label;
        for (int pass = 1; pass <= c.passes; ++pass) {
            EXPECT_EQ(seen[pass - 1], SearchText(pass, c.search_max)) << label;
        }
        if (c.calculator_answers) {
            EXPECT_FALSE(waits) << label;
            EXPECT_TRUE(found) << label;
            EXPECT_EQ(status, SearchText(1, c.search_max)) << label << ": the search text stays";
        } else {
            EXPECT_TRUE(waits) << label;
            EXPECT_EQ(status, " Error : TI92 not found / not ready") << label;
            // A silent calculator takes the RDY and never answers: one time-out a pass.
            EXPECT_EQ(BiosTicksAt(fresh.rig.clock.Now()), uint64_t(c.passes) * kLinkTimeoutTicks)
                << label;
        }
    }
}

// With nobody on the cable a pass costs one time-out more than with a silent calculator, which at
// least takes the RDY: 2 passes of 2 time-outs make 4.
TEST_F(SearchTest, NoCalculatorAtAllCostsTwoTimeOutsAPass) {
    rig.ConnectPeers([] { return nullptr; });
    link.config.ti_search_max = 2;
    EXPECT_TRUE(rig.RunUntilWaiting([&] { FindCalculator(link); }));
    EXPECT_EQ(BiosTicks(), 4u * kLinkTimeoutTicks);
    EXPECT_EQ(Status(), " Error : TI92 not found / not ready");
}

// A busy answer has an error code of its own, apart from a time-out. ReadyCheck does not retry:
// the first call uses up the single busy spell and the second succeeds.
TEST_F(SearchTest, BusyCalculatorIsNotReady) {
    rig.Calculator().faults().busy_passes = 1;
    EXPECT_FALSE(ReadyCheck(link));
    EXPECT_EQ(link.cable.link_error, link_error::kNotReady);
    EXPECT_EQ(LinkErrorText(link.cable.link_error), "TI92 not ready");
    EXPECT_TRUE(ReadyCheck(link)) << "the busy spell is over";
}

// With two passes allowed, one busy answer leaves a pass to spare, and the status stays at "Pass
// 2/2". Two busy answers use up both passes and end in the error display.
TEST_F(SearchTest, BusyCalculatorIsTriedAgainWhilePassesRemain) {
    link.config.ti_search_max = 2;
    rig.Calculator().faults().busy_passes = 1;
    EXPECT_TRUE(FindCalculator(link));
    EXPECT_EQ(status_at_ready_checks.size(), 2u);
    EXPECT_EQ(Status(), SearchText(2, 2));

    rig.Calculator().faults().busy_passes = 2;
    EXPECT_TRUE(rig.RunUntilWaiting([&] { FindCalculator(link); }));
    EXPECT_EQ(Status(), " Error : TI92 not found / not ready");
}

TEST_F(SearchTest, EscEndsTheRemainingPassesAtOnce) {
    link.config.ti_search_max = 3;
    rig.Calculator().faults().silent = true;
    // The key is scripted before the search starts and falls due at tick 30, while the search is
    // waiting for an answer.
    rig.rig.Wait(30).Key(test::kEsc);
    EXPECT_TRUE(rig.RunUntilWaiting([&] { FindCalculator(link); }));
    EXPECT_EQ(Status(), " Error : ESC pressed");
    // The calculator takes each later RDY at once; the wait for its answer ends on the ESC.
    EXPECT_EQ(status_at_ready_checks.size(), 3u);
    EXPECT_EQ(rig.rig.Ticks(), 30u) << "no time-out after the ESC";
    EXPECT_TRUE(link.host.keyboard.Empty()) << "the error display took the ESC";
}

// With the reset skipped, the search reports success at once: no RDY goes out, the clock stays at
// 0 and the status line keeps its old text, even though this calculator would never answer.
TEST_F(SearchTest, SkipTiResetSendsNothing) {
    link.config.skip_ti_reset = true;
    rig.Calculator().faults().silent = true;
    WriteStatusLine(link, kStatusRow, "before");
    EXPECT_TRUE(FindCalculator(link));
    EXPECT_TRUE(status_at_ready_checks.empty());
    EXPECT_EQ(Status(), " before");
    EXPECT_EQ(rig.rig.clock.Now(), 0);
}

// The button goes down at tick 0 and up at tick 20. An "x" typed at tick 10 is kept and ends the
// display on the release, at 20; without it the click or the "y" at tick 30 does.
TEST_F(SearchTest, ErrorDisplayWaitsForReleaseThenForAKeyOrClick) {
    struct Case {
        const char* what;
        bool key_while_held;
        bool click_after_release;
        uint64_t ends_at;
    };
    const Case cases[] = {{"a key typed while the button is held", true, false, 20},
                          {"a click after the release", false, true, 30},
                          {"a key after the release", false, false, 30}};
    for (const Case& c : cases) {
        test::CalcRig fresh;
        LinkContext& l = fresh.program;
        // This old ESC must not count as the answer. If it did, the last two cases would end at
        // the release, at tick 20, and not at 30.
        l.host.DeliverKey(test::kEsc);  // left in the buffer by a cable wait
        fresh.rig.Press(10, 10).Wait(10);
        if (c.key_while_held) fresh.rig.Keys("x");
        fresh.rig.Wait(10).Release().Wait(10);
        if (c.click_after_release) {
            fresh.rig.Click(10, 10);
        } else {
            fresh.rig.Keys("y");
        }
        ShowLinkError(l, "time out");
        EXPECT_EQ(fresh.rig.Ticks(), c.ends_at) << c.what;
        EXPECT_TRUE(l.host.keyboard.Empty()) << c.what << ": the ESC and the answer are taken";
        const std::string status = test::RowText(l.host.text, kStatusRow);
        // Each summary is 21 characters long, so with 34 spaces between them the right panel's
        // begins in column 55.
        EXPECT_EQ(TrimRight(status),
                  "   0 file      0 byte" + std::string(34, ' ') + "   0 file      0 byte")
            << c.what << ": both panels' summaries are back";
    }
}

// No key or click is scripted here, so the display is still waiting when the status line is read.
TEST_F(SearchTest, ErrorDisplayShowsTheMessageUntilTheUserAnswers) {
    EXPECT_TRUE(rig.RunUntilWaiting([&] { ShowLinkError(link, "bad checksum"); }));
    EXPECT_EQ(Status(), " Error : bad checksum");
}

}  // namespace
}  // namespace kelmo
