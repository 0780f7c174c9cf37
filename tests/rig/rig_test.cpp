/*
 * Tests of the rig itself: a sample row drawn into a text page goes through the golden screen
 * comparison, the UTF-8 conversion and the attribute dump, and scripted keys check how virtual
 * time passes. Every test builds its own program, so no state carries over from one to the next.
 */
#include "tests/rig/rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "machine/keyboard.h"
#include "machine/timer.h"

namespace kelmo::test {
namespace {

void DrawSample(TextPage& page) {
    page.Clear(0x1F);
    const std::string_view text = "\xC9\xCD Kelmo! \x01";
    for (size_t i = 0; i < text.size(); ++i) page.At(int(i), 0) = {uint8_t(text[i]), 0x4E};
}

TEST(Rig, GoldenScreenMatches) {
    TestProgram rig;
    DrawSample(rig.host.text);
    ExpectScreen(rig.host.text, "rig_sample");
}

TEST(Rig, GoldenScreenMismatchNamesTheLine) {
    TestProgram rig;
    DrawSample(rig.host.text);
    // Column 5 held the l of Kelmo, so one cell now differs from the golden screen.
    rig.host.text.At(5, 0).ch = 'X';
    EXPECT_NONFATAL_FAILURE(ExpectScreen(rig.host.text, "rig_sample"), "line 2:");
}

TEST(Rig, TextAndAttributes) {
    TestProgram rig;
    DrawSample(rig.host.text);
    // Three symbols of 3 bytes and eight ASCII characters make the 17 bytes.
    EXPECT_EQ(RowText(rig.host.text, 0).substr(0, 17), "╔═ Kelmo! ☺");
    EXPECT_EQ(ScreenAttributes(rig.host.text).substr(0, 6), "4E4E4E");
}

TEST(Rig, ScriptTimeMovesOnlyWithWait) {
    TestProgram rig;
    InstallTimer(rig.program);
    rig.Keys("ab").Wait(100).Keys("c");
    EXPECT_EQ(ReadKeyCode(rig.program), 'a');
    EXPECT_EQ(ReadKeyCode(rig.program), 'b');
    EXPECT_EQ(rig.Ticks(), 0u);
    EXPECT_EQ(ReadKeyCode(rig.program), 'c');
    EXPECT_EQ(rig.Ticks(), 100u);
    EXPECT_TRUE(rig.frontend.ScriptDone());
}

// Every wait with a deadline moves the clock on, so only the cap ends this loop.
TEST(Rig, WaitsPastTheTimeCapThrowWithTheScriptPosition) {
    TestProgram rig;
    rig.frontend.SetTimeCap(10'000'000'000);
    // The waits are in ticks of just under 10 ms: c is due after 100 + 2000 ticks, at 20998 ms,
    // beyond the cap of 10 s.
    rig.Keys("a").Wait(100).Keys("b").Wait(2000).Keys("c");
    const auto wait_forever = [&] {
        for (;;) rig.host.WaitUntil(rig.clock.Now() + 300'000'000);
    };
    EXPECT_THAT(wait_forever, ::testing::ThrowsMessage<VirtualTimeCapReached>(::testing::HasSubstr(
                                  "2 scripted events given, 1 left, the next at 20998 ms")));
    EXPECT_LE(rig.clock.Now(), 10'000'000'000);
}

}  // namespace
}  // namespace kelmo::test
