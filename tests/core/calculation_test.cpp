// The qualification results and how they are shown.
#include "core/calculation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main_screen.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// Rate 9 % over 30 years, 1000 a month left for the payment out of an income
// of 4000, with payment-type expenses of 300.
void workedExample(Worksheet& w) {
    // The rate is in percent and the term in years. A zero in either one stops the loan from being
    // worked out, so a test that changes them must keep both above zero to get a new loan amount.
    w.interestRate = 9;
    w.yearsFinanced = 30;
    w.totalIncome = 4000;
    w.incomeItems = {4000, 0, 0, 0};
    // The entries 100, 100, 50 and 50 are the payment-type ones that make up the 300; the 2000
    // counts only as an expense. The ten sum to 2300, and the 700 of cash/checking brings them to
    // the 3000 in totalExpenses. recalculate takes the totals as given, so they have to be kept in
    // step with the items by hand.
    w.expenseItems = {2000, 0, 100, 0, 100, 50, 0, 0, 0, 50};
    w.cashChecking = 700;
    w.totalExpenses = 3000;
    w.ownershipCost = 0;
    w.fundsAvailable = 30000;
    w.emergencyFund = 2000;
    w.closingCost = 3000;
}

// Income of 4000 less expenses of 3000 leaves 1000, which at about 8.0462 a month per 1000
// borrowed carries a loan of about 124282. Funds of 30000 less reserves of 5000 give the 25000
// down payment. The ratios are 1000 / 4000 = 25 % and (1000 + 300) / 4000 = 32.5 %.
TEST(Recalculate, WorkedExample) {
    test::ProgramRun p;
    workedExample(p.ctx.worksheet);
    p.ctx.settings.maxMortgageRatio = 28;
    p.ctx.settings.maxTotalRatio = 36;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    const Worksheet& w = p.ctx.worksheet;
    EXPECT_NEAR(w.paymentPer1000, 8.0462, 0.0001);
    EXPECT_NEAR(w.loanAmount, 124282.6, 1.0);
    EXPECT_FLOAT_EQ(w.paymentFunds, 1000);
    EXPECT_FLOAT_EQ(w.reservesTotal, 5000);
    EXPECT_FLOAT_EQ(w.downPaymentFunds, 25000);
    EXPECT_FLOAT_EQ(w.salePrice, w.loanAmount + 25000);
    EXPECT_FLOAT_EQ(w.mortgageRatio, 25);
    EXPECT_FLOAT_EQ(w.totalRatio, 32.5);
    EXPECT_EQ(p.cells(16, 72, 7), "25.00 %");
    EXPECT_EQ(p.cells(17, 72, 7), "32.50 %");
    EXPECT_EQ(p.cells(19, 72, 7), "28/36 %");
    EXPECT_EQ(p.cells(12, 25, 11), "  124281.86");
    EXPECT_EQ(p.cells(10, 25, 11), "   25000.00");
    EXPECT_EQ(p.cells(9, 68, 11), "    2300.00") << "expenses without cash/checking";
    EXPECT_EQ(p.cells(11, 68, 11), "     700.00");
    // Both ratios are under their limits of 28 and 36, so the 25 cells of the warning stay blank.
    EXPECT_EQ(p.cells(21, 28, 25), std::string(25, ' '));
}

// One pair of limits, tried against the worked example's ratios of 25 and 32.5, with the figures
// expected to blink. The message is expected whenever either ratio is over.
struct AlertCase {
    const char* name;
    float maxMortgage, maxTotal;
    bool mortgageBlinks, totalBlinks, message;
};

class RecalculateAlerts : public ::testing::TestWithParam<AlertCase> {};

// The loan amount and sale price blink when either ratio is over, cash/checking only with the
// total ratio, and the monthly payment in row 13 in none of the cases.
TEST_P(RecalculateAlerts, OverLimitFiguresBlink) {
    const AlertCase& c = GetParam();
    test::ProgramRun p;
    workedExample(p.ctx.worksheet);
    p.ctx.settings.maxMortgageRatio = c.maxMortgage;
    p.ctx.settings.maxTotalRatio = c.maxTotal;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    const bool any = c.mortgageBlinks || c.totalBlinks;
    // Normal figures are yellow on blue too, so only the blink flag tells an alert from them.
    auto blinking = [&](int row, int col) {
        const Cell& cell = p.cell(row, col);
        return cell.blink && cell.fg == 14 && cell.bg == 1;
    };
    auto normal = [&](int row, int col) {
        const Cell& cell = p.cell(row, col);
        return !cell.blink && cell.fg == 14 && cell.bg == 1;
    };
    EXPECT_TRUE(c.mortgageBlinks ? blinking(16, 72) : normal(16, 72));
    EXPECT_TRUE(c.totalBlinks ? blinking(17, 72) : normal(17, 72));
    EXPECT_TRUE(c.totalBlinks ? blinking(11, 70) : normal(11, 70))
        << "cash/checking blinks with the total";
    EXPECT_TRUE(normal(11, 68)) << "the first two cells of cash/checking are not rewritten";
    EXPECT_TRUE(any ? blinking(12, 30) : normal(12, 30)) << "loan amount";
    EXPECT_TRUE(any ? blinking(14, 30) : normal(14, 30)) << "sale price";
    EXPECT_TRUE(normal(13, 70));
    // The literal is split after \x11 because a hex escape takes in every hex digit that follows
    // it, so "\x1110" would be read as one character. The two codes are drawn as the arrows around
    // a menu number, here entry 10, cash/checking. 21 characters of text and 4 for the entry fill
    // the 25 cells.
    const std::string message = c.message ? std::string(
                                                "Ratio to High Adjust \x11"
                                                "10\x10")
                                          : std::string(25, ' ');
    EXPECT_EQ(p.cells(21, 28, 25), message);
    if (c.message) {
        EXPECT_TRUE(blinking(21, 28));
    }
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal) << "normal colours are set again";
}

// The equal case pins the comparison as strictly greater; 25 and 32.5 are exact in binary, so
// rounding cannot tip them over. With both limits at 0 the figures still blink, so 0 is a real
// limit and does not switch the check off.
INSTANTIATE_TEST_SUITE_P(Limits, RecalculateAlerts,
                         ::testing::Values(AlertCase{"mortgage_over", 20, 40, true, false, true},
                                           AlertCase{"total_over", 30, 30, false, true, true},
                                           AlertCase{"both_over", 0, 0, true, true, true},
                                           AlertCase{"equal_to_the_limits", 25, 32.5f, false, false,
                                                     false},
                                           AlertCase{"under", 28, 36, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A zero rate, term or income skips the step that needs it and leaves its earlier result in place,
// while the steps that don't depend on it still run.
TEST(Recalculate, GuardedResultsKeepWhatTheyHeld) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    workedExample(w);
    recalculate(p.ctx);
    const float loan = w.loanAmount, per1000 = w.paymentPer1000;
    w.interestRate = 0;
    w.fundsAvailable = 40000;
    recalculate(p.ctx);
    EXPECT_EQ(w.loanAmount, loan);
    EXPECT_EQ(w.paymentPer1000, per1000);
    EXPECT_FLOAT_EQ(w.salePrice, loan + 35000) << "sale price follows the new down payment";
    w.interestRate = 9;
    w.yearsFinanced = 0;
    // Payment funds drop to 500, so a loan worked out afresh would be about half as large. The
    // mortgage ratio does follow, to 500 / 4000 = 12.5 %, and this is what the pass without income
    // must keep.
    w.totalExpenses = 3500;
    recalculate(p.ctx);
    EXPECT_EQ(w.loanAmount, loan);
    const float mortgage = w.mortgageRatio;
    w.totalIncome = 0;
    recalculate(p.ctx);
    EXPECT_EQ(w.mortgageRatio, mortgage) << "no income: the ratios stay as last computed";
}

// Nothing is clamped at zero: 4000 - 4100 = -100, and -100 / 4000 = -2.5 %. The total ratio is
// (-100 + 300) / 4000 = 5 %, far below 99, so only the mortgage limit decides the blinking here.
TEST(Recalculate, ExpensesAboveIncomeGoNegative) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    workedExample(w);
    w.totalExpenses = 4100;  // 100 more than the income; the payments still add up to 200
    p.ctx.settings.maxMortgageRatio = -3;
    p.ctx.settings.maxTotalRatio = 99;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    EXPECT_FLOAT_EQ(w.paymentFunds, -100);
    EXPECT_LT(w.loanAmount, 0);
    EXPECT_FLOAT_EQ(w.mortgageRatio, -2.5);
    EXPECT_EQ(p.cells(16, 72, 7), "-2.50 %");
    EXPECT_TRUE(p.cell(16, 72).blink) << "-2.5 is over a limit of -3";
    // The second pass also has to clear the blink that the first one left in these cells.
    p.ctx.settings.maxMortgageRatio = -2;
    recalculate(p.ctx);
    EXPECT_FALSE(p.cell(16, 72).blink) << "and not over a limit of -2";
}

// 1500 / 1000 is 150 %, one digit more than the figure has room for. It is written whole behind a
// "%" mark and takes nine cells instead of seven.
TEST(Recalculate, RatioOf100OrMoreRunsPastItsCells) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    w.totalIncome = 1000;
    w.expenseItems[2] = 1500;  // a payment larger than the income
    w.totalExpenses = -500;    // leaves 1500 for the mortgage payment
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    EXPECT_EQ(p.cells(16, 72, 9), "%150.00 %");
}

TEST(Recalculate, AShownFigureTooLargeForSinglePrecisionIsReportedAndNotWritten) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    drawMainScreen(p.ctx);
    // This pass puts 0.00 into the cells, so that the check below can tell a figure left alone
    // from one overwritten.
    recalculate(p.ctx);
    w.totalIncome = 3e38f;   // leaves 3e38 for the payment
    w.monthlyTaxes = 3e38f;  // and the payment with taxes is beyond single precision
    recalculate(p.ctx);
    EXPECT_EQ(p.cells(14, 68, 11), "       0.00") << "the figure of the last pass stays";
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(p.cells(13, 68, 1), "%") << "the payment itself is shown in its overflow form";
}

// The rate is not zero and so passes the guard, but its monthly share is lost when added to 1 in
// double precision, which leaves a zero divisor. Neither result is stored, and both keep their
// initial 0.
TEST(Recalculate, ATinyRateIsADivisionByZeroReported) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    w.interestRate = 1e-30f;
    w.yearsFinanced = 30;
    w.totalIncome = 100;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    EXPECT_EQ(w.paymentPer1000, 0);
    EXPECT_EQ(w.loanAmount, 0);
    EXPECT_EQ(p.term.bells().size(), 2u) << "both divisions fail, each with its report";
    EXPECT_EQ(p.cells(23, 29, 25), "     Invalid Entry       ");
}

// A failing step is reported between the figures before it and those after
// it: what the screen shows during its pause, and what the worksheet holds
// then (what a run made to end during the pause keeps).
TEST(Recalculate, AFailureComesWithTheFiguresBeforeItShownAndKept) {
    test::ProgramRun p;
    Worksheet& w = p.ctx.worksheet;
    workedExample(w);
    w.interestRate = 1e-30f;
    drawMainScreen(p.ctx);
    struct AtFailure {
        Failure failure;
        float paymentFunds, mortgageRatio;
        std::string paymentShown, ratioShown;
    };
    std::vector<AtFailure> seen;
    // The hook runs in the middle of recalculate and copies the worksheet and the cells at that
    // moment. Read after the return, they would show the finished pass.
    p.ctx.offScreenFailures = [&](Failure f) {
        seen.push_back(
            {f, w.paymentFunds, w.mortgageRatio, p.cells(13, 68, 11), p.cells(16, 72, 7)});
    };
    recalculate(p.ctx);
    ASSERT_EQ(seen.size(), 2u) << "the payment per 1000 and the loan";
    for (const AtFailure& at : seen) {
        EXPECT_EQ(at.failure, Failure::DivisionByZero);
        EXPECT_EQ(at.paymentFunds, 1000) << "kept before the failure";
        EXPECT_EQ(at.mortgageRatio, 0) << "not yet";
        EXPECT_EQ(at.paymentShown, "    1000.00");
        // Drawing leaves the ratio cells blank, and the ratios are worked out only after the loan.
        EXPECT_EQ(at.ratioShown, std::string(7, ' '));
    }
    // The ratio needs just the payment funds and the income, so the two failures do not hold it
    // back.
    EXPECT_FLOAT_EQ(w.mortgageRatio, 25);
    EXPECT_EQ(p.cells(16, 72, 7), "25.00 %");
}

}  // namespace
}  // namespace kavorin
