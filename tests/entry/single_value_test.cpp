// Items 6 to 10, typed in place on the main worksheet screen.
#include "entry/single_value.h"

#include <gtest/gtest.h>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

struct EntryRun : test::ProgramRun {
    // Starts from a worksheet with nothing entered, drawn and calculated, so that the single
    // values have their labels and figures around them when they are typed in place.
    EntryRun() {
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

struct NumberCase {
    const char* name;
    void (*entry)(Context&);
    const char* typed;
    // A pointer to a member lets the one test body set and check whichever amount the case's entry
    // function is for.
    float Worksheet::*target;
    float expected;
    int row, col;
    const char* shown;
};

class SingleNumberEntry : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SingleNumberEntry, StoresTheNumberAndWritesItBack) {
    const NumberCase& c = GetParam();
    EntryRun p;
    p.ctx.worksheet.*c.target = 4;  // the value an entry that fails keeps
    p.term.type(std::string(c.typed) + "\r");
    ASSERT_TRUE(p.run(c.entry));
    EXPECT_EQ(p.ctx.worksheet.*c.target, c.expected);
    // The length of the expected text sets the width compared: 2 cells for the term, 5 for the
    // rate, 9 for the cash amount.
    EXPECT_EQ(p.cells(c.row, c.col, static_cast<int>(std::string(c.shown).size())), c.shown);
    EXPECT_EQ(p.cells(23, 16, 49), std::string(49, ' ')) << "the prompt row is cleared";
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
}

// Fractions are stored in full and rounded only on the screen: 15.5 years stay 15.5 and show as
// "16". An empty line or letters store 0. "9%" reads as 9, but "9.5%" and 1e39 are refused, and
// those cases expect the 4 that the test put there beforehand.
INSTANTIATE_TEST_SUITE_P(
    Items, SingleNumberEntry,
    ::testing::Values(
        NumberCase{"term", termEntry, "30", &Worksheet::yearsFinanced, 30, 16, 25, "30"},
        NumberCase{"term_fraction", termEntry, "15.5", &Worksheet::yearsFinanced, 15.5f, 16, 25,
                   "16"},
        NumberCase{"term_empty", termEntry, "", &Worksheet::yearsFinanced, 0, 16, 25, " 0"},
        NumberCase{"rate", rateEntry, "9", &Worksheet::interestRate, 9, 17, 22, " 9.00"},
        NumberCase{"rate_percent", rateEntry, "9%", &Worksheet::interestRate, 9, 17, 22, " 9.00"},
        NumberCase{"rate_fraction", rateEntry, "7.25", &Worksheet::interestRate, 7.25f, 17, 22,
                   " 7.25"},
        NumberCase{"rate_bad_percent_keeps", rateEntry, "9.5%", &Worksheet::interestRate, 4, 17, 22,
                   " 4.00"},
        NumberCase{"rate_too_large_keeps", rateEntry, "1e39", &Worksheet::interestRate, 4, 17, 22,
                   " 4.00"},
        NumberCase{"rate_letters", rateEntry, "abc", &Worksheet::interestRate, 0, 17, 22, " 0.00"},
        NumberCase{"cash", cashCheckingEntry, "250", &Worksheet::cashChecking, 250, 11, 70,
                   "   250.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message and the prompt share row 23, so the order matters: the report is only found among
// the earlier screens, and at the end the row is empty and the old 6.50 is back in its field.
TEST(SingleValueEntry, AFailedEntryReportsThenTheValueIsWrittenBackAndThePromptCleared) {
    EntryRun p;
    p.ctx.worksheet.interestRate = 6.5f;
    p.term.type("9.5%\r");
    ASSERT_TRUE(p.run(rateEntry));
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(p.term.bells().size(), 1u);
    EXPECT_EQ(p.cells(17, 22, 5), " 6.50");
    EXPECT_EQ(p.cells(23, 1, 80), std::string(80, ' '));
}

TEST(SingleValueEntry, PromptAndFieldWhileTyping) {
    EntryRun p;
    // With no key typed the run stops inside the entry, which keeps the prompt and the coloured
    // field on the screen for the checks.
    EXPECT_FALSE(p.run(termEntry));  // waits for the term
    EXPECT_EQ(p.cells(23, 16, 49), " Enter term in whole numbers: 30 years enter 30  ");
    EXPECT_EQ(p.cell(16, 25), (Cell{' ', 1, 7, false}));
    EXPECT_EQ(p.cell(16, 26), (Cell{' ', 1, 7, false}));
    // The term's field is two cells wide, columns 25 and 26; column 27 has the normal background.
    EXPECT_EQ(p.cell(16, 27).bg, 1);
    EXPECT_EQ(p.term.lastCursor().row, 16);
    EXPECT_EQ(p.term.lastCursor().col, 25);
    EXPECT_TRUE(p.term.lastCursor().visible);
}

TEST(SingleValueEntry, NamesAreStoredWholeAndShownInTheirField) {
    EntryRun p;
    const std::string name(60, 'n');
    // The 60 letters run from column 15 to column 74 of row 18. The field ends at column 44, so
    // writing the name back covers only the first 30, and the other 30 remain as they were typed.
    p.term.type(name + "\r");
    ASSERT_TRUE(p.run(nameEntry));
    EXPECT_EQ(p.ctx.worksheet.clientName, name);
    EXPECT_EQ(p.cells(18, 15, 30), std::string(30, 'n'));
    EXPECT_EQ(p.cells(18, 45, 30), std::string(30, 'n'))
        << "what ran past the field stays until a redraw";
    drawMainScreen(p.ctx);
    EXPECT_EQ(p.cells(18, 45, 30), std::string(30, ' '));
}

TEST(SingleValueEntry, EmptyAddressIsABlankField) {
    EntryRun p;
    p.ctx.worksheet.clientAddress = "Old Street 1";
    // The old address has to be on the screen first, or 35 blank cells would not show that the
    // entry erased it.
    drawMainScreen(p.ctx);
    p.term.type("\r");
    ASSERT_TRUE(p.run(addressEntry));
    EXPECT_EQ(p.ctx.worksheet.clientAddress, "");
    EXPECT_EQ(p.cells(19, 15, 35), std::string(35, ' '));
    EXPECT_EQ(p.cell(19, 15).bg, 1) << "rewritten in the normal colours";
}

// The entry itself brings the total up to date, with no call to recalculate after it: ten items of
// 100 and the 250 in cash make 1250.
TEST(SingleValueEntry, CashCheckingKeepsTotalExpensesInStep) {
    EntryRun p;
    p.ctx.worksheet.expenseItems = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    p.term.type("250\r");
    ASSERT_TRUE(p.run(cashCheckingEntry));
    EXPECT_EQ(p.ctx.worksheet.totalExpenses, 1250);
}

// Thirteen characters from column 70 fill the row to column 80 and put "kl" into columns 1 and 2
// of row 12. The value written back is 9 cells wide, columns 70 to 78, so "ij" is left in columns
// 79 and 80.
TEST(SingleValueEntry, LongCashEntryRunsOnToTheNextRow) {
    EntryRun p;
    p.term.type("5abcdefghijkl\r");  // reads as 5
    ASSERT_TRUE(p.run(cashCheckingEntry));
    EXPECT_EQ(p.cells(11, 70, 11), "     5.00ij") << "cells after the field keep the typed text";
    EXPECT_EQ(p.cells(12, 1, 4), "klPL") << "and the text ran on over the loan amount label";
}

}  // namespace
}  // namespace kavorin
