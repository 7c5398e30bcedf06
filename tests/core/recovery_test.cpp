// The failure handler and the checked stores that carry on after a failure.
#include "core/recovery.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/program_run.h"

namespace kavorin {
namespace {

// The first message is replaced by the second, so it can only be found in what the terminal has
// shown, while the second is read from the cells. Both together ring one bell and take 989 ms on
// the test's clock.
TEST(RecoveryHandler, FileNotFoundShowsTwoMessages) {
    test::ProgramRun p;
    // The cursor starts out visible, so that finding it hidden at the end shows the handler's
    // doing.
    p.ctx.console.placeCursor(5, 5, Cursor::Shown);
    recoveryHandler(p.ctx, Failure::FileNotFound);
    EXPECT_TRUE(p.term.showed(23, 29, "     File Not Found      "));
    EXPECT_EQ(p.cells(23, 29, 25), "    Invalid Filename     ");
    EXPECT_EQ(p.cell(23, 29), (Cell{' ', 14, 1, false}))
        << "the second message in the normal colours";
    EXPECT_EQ(p.term.bells().size(), 1u);
    EXPECT_EQ(p.term.nowMs(), 989);
    EXPECT_FALSE(p.ctx.console.cursorVisible());
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
}

// The list leaves out FileNotFound, the one failure with messages of its own. Each failure gets a
// fresh run, so bells and cells from the one before cannot count.
TEST(RecoveryHandler, EveryOtherFailureIsInvalidEntryInTheBarColours) {
    for (Failure f : {Failure::Overflow, Failure::DivisionByZero, Failure::EndOfFile, Failure::Io,
                      Failure::FileNotOpen, Failure::Device, Failure::IllegalCall}) {
        test::ProgramRun p;
        recoveryHandler(p.ctx, f);
        EXPECT_EQ(p.cells(23, 29, 25), "     Invalid Entry       ");
        EXPECT_EQ(p.cell(23, 29), (Cell{' ', 7, 4, false}));
        // The message covers columns 29 to 53. Column 54 still has the black background of a
        // screen on which nothing was drawn.
        EXPECT_EQ(p.cell(23, 54).bg, 0) << "nothing beyond the 25 cells";
        EXPECT_EQ(p.ctx.console.cursorRow(), 24) << "the message ends with a line end";
        EXPECT_EQ(p.term.bells().size(), 1u);
    }
}

// The key comes at 300 ms, before the pause would run out, and the clock stops there. The handler
// only notices the key and does not take it, so the next waitKey returns it.
TEST(RecoveryHandler, AKeyEndsThePauseAndStaysForTheNextRead) {
    test::ProgramRun p;
    p.term.pressAt(300, Key::character('z'));
    recoveryHandler(p.ctx, Failure::Overflow);
    EXPECT_EQ(p.term.nowMs(), 300);
    EXPECT_EQ(p.ctx.console.waitKey(), "z");
}

// Passing false leaves the colours unchosen, and a ColorScheme starts as black on black. Four
// blanks lead the text, so its "I" lands in column 29 + 4 = 33.
TEST(RecoveryHandler, BeforeTheColoursAreChosenItDrawsBlackOnBlack) {
    test::ProgramRun p(false);
    recoveryHandler(p.ctx, Failure::FileNotFound);
    EXPECT_EQ(p.cell(23, 33), (Cell{'I', 0, 0, false}));
}

// Rows count from 1, so row 0 is out of range. The console hands the failure to the handler, and
// the call returns normally.
TEST(RecoveryHandler, OutOfRangeConsoleCallsComeHere) {
    test::ProgramRun p;
    p.ctx.console.placeCursor(0, 1);
    EXPECT_EQ(p.cells(23, 29, 25), "     Invalid Entry       ");
}

// The limit is the largest single, about 3.4028e38: 3.4e38 fits and 3.5e38 does not. Infinity and
// NaN are refused as well. A refused value leaves the 7 in place and rings one bell.
TEST(CheckedStore, OverflowKeepsTheOldValue) {
    struct Row {
        double value;
        bool stored;
    };
    const Row rows[] = {
        {1.5, true},
        {3.4e38, true},
        {-3.4e38, true},
        {3.5e38, false},
        {-1e39, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Row& r : rows) {
        test::ProgramRun p;
        float target = 7;
        EXPECT_EQ(storeSingle(p.ctx, target, r.value), r.stored) << r.value;
        // The cast is made only for values that fit, because converting a double outside the range
        // of float is undefined.
        const float expected = r.stored ? static_cast<float>(r.value) : 7.0f;
        EXPECT_EQ(target, expected) << r.value;
        EXPECT_EQ(p.term.bells().size(), r.stored ? 0u : 1u) << r.value;
    }
}

// Text without a number is stored as 0 and counts as a success, so "abc" overwrites the 1500.
// "9.5%" fails because "%" asks for an integer, and "1e300" because it fits a double but not a
// single.
TEST(CheckedStore, TypedTextByTheNumberRule) {
    test::ProgramRun p;
    float target = 3;
    EXPECT_TRUE(storeNumber(p.ctx, target, "1 500"));
    EXPECT_EQ(target, 1500);
    EXPECT_TRUE(storeNumber(p.ctx, target, "abc"));
    EXPECT_EQ(target, 0);
    // Set again because "abc" left 0, which would not show whether the failing calls had stored a
    // zero.
    target = 3;
    EXPECT_FALSE(storeNumber(p.ctx, target, "9.5%"));
    EXPECT_FALSE(storeNumber(p.ctx, target, "1e300"));
    EXPECT_EQ(target, 3);
}

TEST(CheckedDivide, ByZeroIsReported) {
    test::ProgramRun p;
    EXPECT_EQ(checkedDivide(p.ctx, 6, 3), 2.0);
    EXPECT_FALSE(checkedDivide(p.ctx, 0, 0).has_value());
    EXPECT_EQ(p.term.bells().size(), 1u);
}

// Anything above zero selects monochrome, with no rounding to an integer first, as 0.5 shows; zero
// and negative values select colour.
TEST(ColorScheme, MonitorTypeAboveZeroIsMonochrome) {
    struct Row {
        float monitor;
        bool mono;
    };
    for (Row r : {Row{0, false}, Row{-1, false}, Row{0.5f, true}, Row{1, true}, Row{5, true}}) {
        Settings s;
        s.monitorType = r.monitor;
        ColorScheme c;
        chooseColorScheme(s, c);
        if (r.mono) {
            EXPECT_EQ(c.normal, (Style{Color::White, Color::Black})) << r.monitor;
            EXPECT_EQ(c.bar, (Style{Color::Black, Color::White}));
            EXPECT_EQ(c.field, (Style{Color::Black, Color::White}));
            EXPECT_EQ(c.alert, (Style{Color::White, Color::Black, true}));
        } else {
            EXPECT_EQ(c.normal, (Style{Color::Yellow, Color::Blue})) << r.monitor;
            EXPECT_EQ(c.bar, (Style{Color::White, Color::Red}));
            EXPECT_EQ(c.field, (Style{Color::Blue, Color::White}));
            // The alert style is the normal one with blinking added, in both schemes.
            EXPECT_EQ(c.alert, (Style{Color::Yellow, Color::Blue, true}));
        }
    }
    ColorScheme unset;
    EXPECT_EQ(unset.normal, (Style{Color::Black, Color::Black}));
}

}  // namespace
}  // namespace kavorin
