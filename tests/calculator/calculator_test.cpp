// The calculator on rows 22 and 23 of the main worksheet screen.
#include "calculator/calculator.h"

#include <gtest/gtest.h>

#include <string>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "core/program.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// The 21-character prompts stand in columns 30 to 50. This text is 25 characters with its blanks
// and is looked for at column 29, so it covers columns 29 to 53 and the blanks count in the match.
constexpr const char* kInvalidEntry = "     Invalid Entry       ";

// The calculator runs over the main worksheet screen, as the main loop calls it.
struct CalculatorRun : test::ProgramRun {
    // The order matters: the scheme is chosen from the monitor type, and the console must have the
    // normal colours before the main screen is drawn. Type 0, the default, is labelled colour in
    // the tests below and type 1 monochrome.
    explicit CalculatorRun(float monitorType = 0) {
        ctx.settings.monitorType = monitorType;
        chooseColorScheme(ctx.settings, ctx.colors);
        ctx.console.setColors(ctx.colors.normal);
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

TEST(KeepChars, KeepsOnlyTheAllowedCharactersInTheirOrder) {
    struct Row {
        std::string source, allowed, kept;
    };
    // Strings holding a NUL are built with an explicit length, because a std::string made from a
    // bare literal ends at its first NUL and the row would test less than it seems to.
    const Row rows[] = {
        {"$1,234.50", ".0123456789-", "1234.50"},
        {"-12a3e5", ".0123456789-", "-1235"},
        {"letters", ".0123456789-", ""},
        {"", ".0123456789-", ""},
        {"abc", "", ""},
        {"banana", "an", "anana"},  // an allowed character counts wherever it stands
        {"AaBb", "ab", "ab"},       // by exact code: no folding of case
        {std::string("x\0y\x1bz", 5), std::string("\0\x1b", 2), std::string("\0\x1b", 2)},
        {"\xf6\x10.5", "\xf6", "\xf6"},  // bytes above 127 compare like any other
    };
    for (const Row& r : rows) EXPECT_EQ(keepChars(r.source, r.allowed), r.kept) << r.source;
}

// One use of the calculator: what is typed and what row 22 holds afterwards.
struct Sum {
    // Also becomes the test's name through the generator at the end of the list, so it must be
    // unique and made of letters, digits and underscores only.
    const char* name;
    std::string first;    // the first entry as typed, before its Enter
    // No Enter follows it, since one key is the whole answer. In enter_operator the Enter is
    // itself the operator key.
    std::string op;       // the key pressed at the operator prompt
    std::string second;   // the second entry as typed, before its Enter
    // Entries longer than their field leave a tail here. In "tails" the first entry is echoed from
    // column 5 to 22, its number is written over columns 5 to 14, and the operator replaces the n
    // in column 20, which leaves "ijklm+op" in columns 15 to 22.
    std::string row22;    // columns 1 to 77 of row 22, trailing blanks left off
    bool reportsFailure;  // "Invalid Entry" on row 23 with a beep

    // Without this GoogleTest would print a failing parameter as raw bytes; it finds the friend by
    // argument-dependent lookup.
    friend void PrintTo(const Sum& sum, std::ostream* os) { *os << sum.name; }
};

class Calculation : public ::testing::TestWithParam<Sum> {};

// Runs one whole calculation and checks the final screen as well as what was shown on the way.
// Each case builds its own CalculatorRun, so nothing left on row 22 by one case can reach another.
TEST_P(Calculation, ShowsEntriesOperatorAndResultOnRow22) {
    const Sum& c = GetParam();
    CalculatorRun p;
    p.term.type(c.first + "\r" + c.op + c.second + "\r");
    // The calculator returns by itself: a wait for one more key would run
    // the script dry.
    ASSERT_TRUE(p.run(calculator));

    std::string expected = c.row22;
    // Pads the expected text to the 77 columns compared, so that stray characters after the result
    // fail the test. A plain result ends at column 49 and gets 28 blanks.
    expected.resize(77, ' ');
    EXPECT_EQ(p.cells(22, 1, 77), expected);

    // This has to look back over what was shown earlier: by the end the prompt area is blank
    // again, as the check of columns 30 to 50 below requires.
    EXPECT_EQ(p.term.showed(23, 29, kInvalidEntry), c.reportsFailure);
    // Exactly one beep for a failure, so a report made twice in one calculation would fail here.
    EXPECT_EQ(p.term.bells().size(), c.reportsFailure ? 1u : 0u);
    EXPECT_EQ(p.cells(23, 30, 21), std::string(21, ' ')) << "the prompt is blanked";
    EXPECT_EQ(p.ctx.console.cursorRow(), 22);
    // The column just after the result field, which is columns 40 to 49. It is the same even where
    // leftover digits run on past that field.
    EXPECT_EQ(p.ctx.console.cursorCol(), 50);
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, Calculation,
    ::testing::Values(
        //                                             row 22, from column 1:
        //                                             1234567890123456789012345678901234567890123456789012
        Sum{"comma_dropped", "1,234.50", "+", "1",    "       1234.50     +         1.00      =  1235.50", false},
        Sum{"dollar_dropped", "$100", "*", "3",       "        100.00     *         3.00      =   300.00", false},
        Sum{"letter_inside", "12a3", "-", "23",       "        123.00     -        23.00      =   100.00", false},
        Sum{"letters_only", "abc", "+", "7",          "          0.00     +         7.00      =     7.00", false},
        Sum{"minus_inside", "5-3", "*", "2",          "          5.00     *         2.00      =    10.00", false},
        Sum{"second_point", "1.2.3", "+", "0",        "          1.20     +         0.00      =     1.20", false},
        Sum{"exponent_dropped", "1E5", "/", "3",      "         15.00     /         3.00      =     5.00", false},
        Sum{"negative", "-2.5", "*", "4",             "         -2.50     *         4.00      =   -10.00", false},
        Sum{"difference", "10", "-", "12.75",         "         10.00     -        12.75      =    -2.75", false},
        Sum{"half_cent_up", "0.125", "+", "0",        "          0.13     +         0.00      =     0.13", false},
        Sum{"divide_by_zero", "8", "/", "0",          "          8.00     /         0.00      =     0.00", true},
        Sum{"zero_by_zero", "0", "/", "",             "          0.00     /         0.00      =     0.00", true},
        Sum{"first_ten_million", "10000000", "+", "1","    %10000000.00   +         1.00      =%10000001.00", false},
        Sum{"second_a_million", "1", "*", "1000000",  "          1.00     *    %1000000.00    =%1000000.00", false},
        Sum{"result_a_million", "999999", "+", "1",   "     999999.00     +         1.00      =%1000000.00", false},
        Sum{"result_fits", "999999", "+", "0.5",      "     999999.00     +         0.50      =999999.50", false},
        Sum{"esc_operator", "5", "\x1b", "3",         "          5.00     \x1b         3.00      =     0.00", false},
        Sum{"enter_operator", "5", "\r", "3",         "          5.00               3.00      =     0.00", false},
        // What runs past a field stays where later writes do not reach.
        Sum{"tails", "12abcdefghijklmnop", "+", "3 dollars ok",
                                                      "         12.00ijklm+op       3.00 ok   =    15.00", false},
        // 10 to the 39th is beyond single precision: the entry reads as 0.
        Sum{"first_beyond_single", "1" + std::string(39, '0'), "+", "1",
                                                      "          0.0000000+0000     1.00000000=     1.00", true},
        Sum{"second_beyond_single", "2", "-", "4" + std::string(38, '0'),
                                                      "          2.00     -         0.00000000=     2.0000000000000000", true},
        // 10 to the 20th squared is beyond single precision: the result stays 0.
        Sum{"result_beyond_single", std::string(20, '9'), "*", std::string(20, '9'),
                                                      "    % 100000.00E+15*9999% 10000.00E+169=     0.00", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The screen's number of a colour.
int number(Color color) {
    return static_cast<int>(color);
}

// Compares the two colours only. The character and the blink flag are not looked at, so a test
// that cares about them must compare the whole Cell.
bool has(const CalculatorRun& run, int row, int col, Style colors) {
    const Cell& cell = run.cell(row, col);
    return cell.fg == number(colors.fg) && cell.bg == number(colors.bg);
}

// Uses a fresh run for each stage. The first three scripts stop short on purpose: the run then
// returns false and leaves the screen as it stood while waiting for that key. Only the fourth
// script is complete and returns true.
TEST(Calculator, PromptsInTheBarColoursAndFieldsInTheFieldColours) {
    for (float monitor : {0.0f, 1.0f}) {
        SCOPED_TRACE(monitor == 0 ? "colour" : "monochrome");
        CalculatorRun p(monitor);
        const ColorScheme& k = p.ctx.colors;

        // Waiting for the first entry.
        EXPECT_FALSE(p.run(calculator));
        EXPECT_EQ(p.cells(23, 30, 21), " Enter First Variable");
        for (int col = 30; col <= 50; ++col) EXPECT_TRUE(has(p, 23, col, k.bar)) << col;
        // The cells on either side of the prompt pin down its width: the bar must cover columns 30
        // to 50 and no more.
        EXPECT_FALSE(has(p, 23, 29, k.bar));
        EXPECT_FALSE(has(p, 23, 51, k.bar));
        // The first entry field is ten columns wide, 5 to 14, and the cells next to it keep the
        // normal colours.
        for (int col = 5; col <= 14; ++col) EXPECT_TRUE(has(p, 22, col, k.field)) << col;
        EXPECT_TRUE(has(p, 22, 4, k.normal));
        EXPECT_TRUE(has(p, 22, 15, k.normal));
        EXPECT_EQ(p.term.lastCursor().row, 22);
        EXPECT_EQ(p.term.lastCursor().col, 5);

        // Waiting for the operator.
        CalculatorRun q(monitor);
        q.term.type("12\r");
        EXPECT_FALSE(q.run(calculator));
        EXPECT_EQ(q.cells(23, 30, 21), "Enter   +  -   /  *  ");
        EXPECT_EQ(q.cell(23, 30).fg, number(k.bar.fg));
        EXPECT_EQ(q.cell(23, 30).bg, number(k.bar.bg));
        // The typed 12 has been replaced by its value with two decimals, set to the right in the
        // ten columns of the field.
        EXPECT_EQ(q.cells(22, 5, 10), "     12.00");
        EXPECT_EQ(q.cell(22, 5).bg, number(k.normal.bg))
            << "the number is written back in the normal colours";
        // The operator field is a single cell, so the whole Cell is compared here, with its blank
        // and without blink.
        EXPECT_EQ(q.cell(22, 20), (Cell{' ', static_cast<std::uint8_t>(k.field.fg),
                                        static_cast<std::uint8_t>(k.field.bg), false}));
        EXPECT_EQ(q.cell(22, 19).bg, number(k.normal.bg));
        EXPECT_EQ(q.term.lastCursor().row, 22);
        EXPECT_EQ(q.term.lastCursor().col, 20);

        // Waiting for the second entry.
        CalculatorRun r(monitor);
        r.term.type("12\r*");
        EXPECT_FALSE(r.run(calculator));
        EXPECT_EQ(r.cells(23, 30, 21), "Enter Second Variable");
        EXPECT_EQ(r.cell(23, 50).bg, number(k.bar.bg));
        // The second field has nine columns, 25 to 33, one fewer than the first.
        for (int col = 25; col <= 33; ++col) EXPECT_TRUE(has(r, 22, col, k.field)) << col;
        EXPECT_TRUE(has(r, 22, 34, k.normal));
        EXPECT_TRUE(has(r, 22, 20, k.normal)) << "the operator in the normal colours";
        EXPECT_EQ(r.term.lastCursor().col, 25);

        // Done: the prompt row is blanked in the normal colours.
        CalculatorRun s(monitor);
        s.term.type("12\r*2\r");
        ASSERT_TRUE(s.run(calculator));
        for (int col = 30; col <= 50; ++col) EXPECT_TRUE(has(s, 23, col, k.normal)) << col;
        EXPECT_TRUE(has(s, 22, 40, k.normal));
        EXPECT_TRUE(has(s, 22, 49, k.normal));
        EXPECT_EQ(s.ctx.console.style(), k.normal);
    }
}

TEST(Calculator, EnterAsOperatorLeavesTheBlankFieldAtColumn20) {
    CalculatorRun p;
    p.term.type("5\r\r3\r");
    ASSERT_TRUE(p.run(calculator));
    // Blue on white, colours 1 and 7, is the field's own look on the colour monitor: Enter ends
    // the prompt without anything being written over the field. With no operation chosen, the
    // result stays 0.00.
    EXPECT_EQ(p.cell(22, 20), (Cell{' ', 1, 7, false}));
    EXPECT_EQ(p.cells(22, 40, 10), "=     0.00");
}

TEST(Calculator, EscAsOperatorShowsTheLeftArrowAndStillAsksForTheSecondNumber) {
    CalculatorRun p;
    p.term.type("5\r\x1b");
    EXPECT_FALSE(p.run(calculator));
    EXPECT_EQ(p.cells(23, 30, 21), "Enter Second Variable");
    // Unlike Enter, Esc is written into the cell as byte 0x1b, in the normal colours 14 on 1. Code
    // page 437 shows that byte as a left arrow, which the UTF-8 check below looks for.
    EXPECT_EQ(p.cell(22, 20), (Cell{0x1b, 14, 1, false}));
    EXPECT_NE(p.utf8().find("←"), std::string::npos);
}

TEST(Calculator, OtherKeysAtTheOperatorPromptAreIgnoredSilently) {
    CalculatorRun p;
    p.term.type("6\r");
    // None of these keys may end the prompt. The first accepted key is the slash typed at the end,
    // so the sum must come out as 6 / 2 = 3.
    p.term.type("x=5. \b\t");
    p.press(scan::Up);
    p.press(scan::F1);
    p.press(scan::Del);
    p.term.type("\x03");  // Ctrl-C: only the line editor ends the program on it
    p.term.type("/2\r");
    ASSERT_TRUE(p.run(calculator));
    EXPECT_EQ(p.cells(22, 1, 50), "          6.00     /         2.00      =     3.00 ");
    EXPECT_TRUE(p.term.bells().empty());
    // While the refused keys came in, column 20 stayed the blank field.
    int waits = 0;
    for (const Screen& frame : p.term.frames()) {
        // Strings count from 0 and screen columns from 1, so offset 29 is column 30, where the
        // prompt begins.
        if (frame.rowText(23).substr(29, 21) != "Enter   +  -   /  *  ") continue;
        ++waits;
        EXPECT_EQ(frame.at(22, 20), (Cell{' ', 1, 7, false}));
    }
    // Also keeps the loop above from passing without having looked at a single frame.
    EXPECT_GT(waits, 1) << "the operator prompt waited again after each refused key";
}

// Fills the worksheet with figures that would show a change, then checks that a calculation
// touches only its own cells: columns 1 to 77 of row 22 and 30 to 50 of row 23.
TEST(Calculator, TheWorksheetAndTheRestOfTheScreenStayAsTheyWere) {
    CalculatorRun p;
    Worksheet& w = p.ctx.worksheet;
    w.fundItems = {5000, 1000, 0, 0, 0, 0, 0, 0, 0, 250};
    w.fundsAvailable = 6250;
    w.emergencyFund = 500;
    w.incomeItems = {4000, 0, 0, 0};
    w.totalIncome = 4000;
    w.yearsFinanced = 30;
    w.interestRate = 9;
    w.clientName = "Client";
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    p.ctx.console.placeCursor(22, 78);
    p.ctx.console.writeText("XYZ", LineEnd::Stay);  // marks the cells past the cleared 77
    // Both copies are taken after the drawing and the recalculation, so that changes made by those
    // are not blamed on the calculator. w itself is a reference to the live worksheet and could
    // not serve for the comparison.
    const Worksheet before = w;
    const Screen screen = p.screen();

    p.term.type("1500\r*3\r");
    ASSERT_TRUE(p.run(calculator));
    EXPECT_EQ(p.ctx.worksheet, before);
    for (int row = 1; row <= 25; ++row) {
        // These two rows are checked in parts after the loop, since the calculator writes to some
        // of their columns.
        if (row == 22 || row == 23) continue;
        EXPECT_EQ(p.row(row), screen.rowText(row)) << "row " << row;
    }
    EXPECT_EQ(p.cells(22, 78, 3), "XYZ") << "only 77 cells are cleared";
    EXPECT_EQ(p.cells(23, 1, 29), screen.rowText(23).substr(0, 29));
    EXPECT_EQ(p.cells(23, 51, 30), screen.rowText(23).substr(50, 30));
}

TEST(Calculator, RowsFromAnEarlierUseAreClearedFirst) {
    CalculatorRun p;
    // The 70 digits are echoed from column 5 to 74, well past what the first result overwrites.
    // Both uses share one run so that this tail is there for the second to clear.
    p.term.type(std::string(70, '7') + "\r+1\r");
    ASSERT_TRUE(p.run(calculator));
    // Makes sure there is something to clear; without a tail the check after the second use would
    // prove nothing.
    ASSERT_NE(p.cells(22, 60, 10), std::string(10, ' '));
    p.term.type("1\r+1\r");
    ASSERT_TRUE(p.run(calculator));
    EXPECT_EQ(p.cells(22, 1, 77),
              "          1.00     +         1.00      =     2.00" + std::string(28, ' '));
}

// A number far beyond single precision must end in a report and a 0, not in a stop: the
// calculation goes on and gives 0 + 4 = 4.
TEST(Calculator, AFullLineOfDigitsIsReportedAndReadsAsZero) {
    CalculatorRun p;
    p.term.type(std::string(255, '9') + "\r+4\r");
    ASSERT_TRUE(p.run(calculator));
    EXPECT_TRUE(p.term.showed(23, 29, kInvalidEntry));
    EXPECT_EQ(p.cells(22, 5, 10), "      0.00");
    EXPECT_EQ(p.cells(22, 40, 10), "=     4.00");
}

TEST(Calculator, TheMainLoopRunsItOnSlashAndPromptsBelowTheResult) {
    CalculatorRun p;
    // The slash and Enter pick the calculator, 7 and 2.5 are its entries with the minus between
    // them as operator, and q with Enter leaves the main loop so that run returns true.
    p.term.type("/\r7\r-2.5\rq\r");
    ASSERT_TRUE(p.run(mainLoop));
    bool seen = false;
    for (const Screen& frame : p.term.frames()) {
        if (frame.rowText(23).substr(28, 25) != " Your Selection Please   ") continue;
        // Both rows must match in the same frame. A result that was shown once but wiped before
        // the next prompt would not count.
        if (frame.rowText(22).substr(0, 50) != "          7.00     -         2.50      =     4.50 ")
            continue;
        seen = true;
    }
    EXPECT_TRUE(seen) << "the calculation stays on row 22 under the next selection prompt";
}

}  // namespace
}  // namespace kavorin
