// The figures worked out from a worksheet, without a screen.
#include "core/figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavorin {
namespace {

// Rate 9 % over 30 years, 1000 a month left for the payment out of an income
// of 4000, with payment-type expenses of 300.
Worksheet workedExample() {
    // The payment is 4000 - 3000 = 1000, and taxes of 150 and insurance of 50 bring it to 1200.
    // The expense total already includes the 700 of cash/checking.
    Worksheet w;
    w.interestRate = 9;
    w.yearsFinanced = 30;
    w.totalIncome = 4000;
    w.incomeItems = {4000, 0, 0, 0};
    w.expenseItems = {2000, 0, 100, 0, 100, 50, 0, 0, 0, 50};
    w.cashChecking = 700;
    w.totalExpenses = 3000;
    w.monthlyTaxes = 150;
    w.monthlyInsurance = 50;
    w.fundsAvailable = 30000;
    w.emergencyFund = 2000;
    w.closingCost = 3000;
    return w;
}

TEST(ComputeFigures, WorksOutEveryFigureAndChangesNothingUntilStored) {
    const Worksheet before = workedExample();
    Settings s;
    // Set one below the worked ratio of 25 so that the mortgage flag is raised, while 36 leaves
    // the total of 32.5 within its limit.
    s.maxMortgageRatio = 24;
    s.maxTotalRatio = 36;
    const Figures f = computeFigures(before, s);
    EXPECT_TRUE(f.failures.empty());
    EXPECT_FLOAT_EQ(f.reservesTotal, 5000);
    EXPECT_FLOAT_EQ(f.downPaymentFunds, 25000);
    EXPECT_FLOAT_EQ(f.paymentFunds, 1000);
    EXPECT_NEAR(f.paymentPer1000, 8.0462, 0.0001);
    EXPECT_NEAR(f.loanAmount, 124282.6, 1.0);
    EXPECT_FLOAT_EQ(f.salePrice, f.loanAmount + 25000);
    EXPECT_FLOAT_EQ(f.mortgageRatio, 25);
    EXPECT_FLOAT_EQ(f.totalRatio, 32.5);
    // The total of 3000 less the 700 of cash/checking, which has a line of its own on the screen.
    EXPECT_EQ(f.expensesShown, 2300.0f);
    EXPECT_EQ(f.paymentInclTaxIns, 1200.0f) << "from the payment funds just worked out";
    EXPECT_TRUE(f.mortgageOver);
    EXPECT_FALSE(f.totalOver);

    Worksheet w = before;
    EXPECT_EQ(w, before);
    // computeFigures only returns its results; the worksheet takes them over here. After that,
    // paymentInclTaxIns reads the stored payment and arrives at the same 1200 as the computed
    // figure.
    storeFigures(w, f);
    EXPECT_EQ(w.loanAmount, f.loanAmount);
    EXPECT_EQ(w.totalRatio, f.totalRatio);
    EXPECT_FLOAT_EQ(paymentInclTaxIns(w), 1200);
}

// Each case alters the worked example through a lambda without captures, which converts to the
// plain function pointer. The failures are compared as a list, so their order counts as well as
// their content.
struct FailureCase {
    const char* name;
    void (*change)(Worksheet&);
    std::vector<FigureFailure> failures;
};

class ComputeFigureFailures : public ::testing::TestWithParam<FailureCase> {};

// A step that fails keeps the figure the worksheet holds, and is listed in
// its turn; a later step works with the figure kept.
TEST_P(ComputeFigureFailures, ListsEachFailingStepInTurnAndKeepsItsFigure) {
    Worksheet w = workedExample();
    // The held figures get values that the calculation would not produce by itself, so a kept
    // figure can be told from a new one. The payment per 1000 is 0 on purpose: if its own step
    // fails, the loan then has nothing to divide by and fails too.
    w.paymentPer1000 = 0;
    w.loanAmount = 77;
    w.reservesTotal = 11;
    w.downPaymentFunds = 22;
    w.mortgageRatio = 33;
    GetParam().change(w);
    const Figures f = computeFigures(w, Settings{});
    EXPECT_EQ(f.failures, GetParam().failures);
    for (const FigureFailure& failure : f.failures) {
        switch (failure.step) {
            case FigureStep::ReservesTotal:
                EXPECT_EQ(f.reservesTotal, 11);
                break;
            case FigureStep::DownPaymentFunds:
                EXPECT_EQ(f.downPaymentFunds, 22);
                break;
            case FigureStep::PaymentPer1000:
                EXPECT_EQ(f.paymentPer1000, 0);
                break;
            case FigureStep::LoanAmount:
                EXPECT_EQ(f.loanAmount, 77);
                break;
            case FigureStep::ExpensesShown:
                // The worksheet has no stored figure to fall back on for this one or for the
                // payment with taxes, so a failure leaves the optional empty.
                EXPECT_FALSE(f.expensesShown);
                break;
            case FigureStep::PaymentInclTaxIns:
                EXPECT_FALSE(f.paymentInclTaxIns);
                break;
            default:
                // A new case that makes another step fail has to add its check above, or it ends
                // here as a test failure.
                ADD_FAILURE() << "no case for this step";
        }
    }
}

using enum FigureStep;
// Amounts of 3e38 fit a float, whose largest value is about 3.4e38, but the sum of two does not.
// In the reserves case the down payment overflows as well, so it is not taken from the kept
// reserves of 11: 30000 - 11 would have fitted.
INSTANTIATE_TEST_SUITE_P(
    Steps, ComputeFigureFailures,
    ::testing::Values(FailureCase{"a_rate_too_small_to_divide_by",
                                  [](Worksheet& w) { w.interestRate = 1e-30f; },
                                  {{PaymentPer1000, Failure::DivisionByZero},
                                   {LoanAmount, Failure::DivisionByZero}}},
                      FailureCase{"reserves_too_large",
                                  [](Worksheet& w) { w.emergencyFund = w.closingCost = 3e38f; },
                                  {{ReservesTotal, Failure::Overflow},
                                   {DownPaymentFunds, Failure::Overflow}}},
                      FailureCase{"expenses_shown_too_large",
                                  [](Worksheet& w) {
                                      // Income and expenses cancel to a payment of 0, which keeps
                                      // the other steps in range. Only the expenses without
                                      // cash/checking overflow, at 3e38 - (-3e38) = 6e38.
                                      w.totalIncome = 3e38f;
                                      w.totalExpenses = 3e38f;
                                      w.cashChecking = -3e38f;
                                  },
                                  {{ExpensesShown, Failure::Overflow}}},
                      FailureCase{"payment_with_taxes_too_large",
                                  [](Worksheet& w) {
                                      w.totalIncome = 3e38f;
                                      w.totalExpenses = 0;
                                      w.monthlyTaxes = 3e38f;
                                      // At 9 % the loan would be about 3e38 / 8.05 * 1000, itself
                                      // beyond a float, and would add a second failure to the
                                      // list.
                                      w.interestRate =
                                          0;  // no loan worked out from so large a payment
                                  },
                                  {{PaymentInclTaxIns, Failure::Overflow}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed step does not stop the ones after it. With 8 kept from before, the loan is 1000 / 8 *
// 1000 = 125000 and the list holds one failure instead of two.
TEST(ComputeFigures, ALoanFollowsThePaymentPer1000KeptWhenItsOwnStepFails) {
    Worksheet w = workedExample();
    w.interestRate = 1e-30f;
    w.paymentPer1000 = 8;
    const Figures f = computeFigures(w, Settings{});
    EXPECT_EQ(f.failures, (std::vector<FigureFailure>{{PaymentPer1000, Failure::DivisionByZero}}));
    EXPECT_FLOAT_EQ(f.loanAmount, 125000) << "1000 a month at 8 per 1000";
}

// The named step is included and the steps after it are left untouched. A pass broken off by a
// failure can thus keep what was worked out before it, as in the order reserves, down payment,
// payment.
TEST(StoreFigures, KeepsOnlyTheStepsUpToTheOneNamed) {
    const Worksheet before = workedExample();
    const Figures f = computeFigures(before, Settings{});
    Worksheet w = before;
    storeFigures(w, f, FigureStep::PaymentFunds);
    EXPECT_EQ(w.reservesTotal, 5000);
    EXPECT_EQ(w.downPaymentFunds, 25000);
    EXPECT_EQ(w.paymentFunds, 1000);
    EXPECT_EQ(w.paymentPer1000, before.paymentPer1000);
    EXPECT_EQ(w.loanAmount, before.loanAmount);
    EXPECT_EQ(w.salePrice, before.salePrice);
    EXPECT_EQ(w.mortgageRatio, before.mortgageRatio);
}

// The expense total adds cash/checking first: with amounts near the largest a
// float holds, another order gives another total.
TEST(EntryTotals, AddTheirAmountsInTheOrderOfTheScreen) {
    // 3e38 and -3e38 cancel first and the 1 survives. Were the items added before cash/checking,
    // the 1 would vanish next to -3e38, even in double precision, and the total would be 0.
    Worksheet w;
    w.cashChecking = 3e38f;
    w.expenseItems = {-3e38f, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expensesTotal(w), 1.0);
    // The same cancelling at the head of the list leaves 2.5 + 1 = 3.5, so the small amounts have
    // to come after the two large ones.
    w.fundItems = {3e38f, -3e38f, 2.5f, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(fundsTotal(w), 3.5);
    w.incomeItems = {4000, 350, 12.5f, 0.25f};
    EXPECT_EQ(incomeTotal(w), 4362.75);
    w.monthlyTaxes = 100;
    w.monthlyInsurance = 50;
    w.monthlyUtilities = 25.5f;
    w.monthlyRepairs = 4.5f;
    EXPECT_EQ(ownershipTotal(w), 180);
    // A yearly amount becomes a twelfth in double precision; rounding to single is left to whoever
    // stores it.
    EXPECT_EQ(monthlyAmount(2500), 2500.0 / 12.0);
}

}  // namespace
}  // namespace kavorin
