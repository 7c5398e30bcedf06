#pragma once
// The figures worked out from a worksheet, each in this one place: the totals
// the entry screens keep, and the qualification figures of the main
// worksheet screen. Arithmetic is done in double precision and rounded once
// to single precision where a figure is kept or shown. Nothing here needs a
// screen or a terminal: the command line works the figures out the same way.
#include <optional>
#include <vector>

#include "console/failure.h"
#include "core/records.h"

namespace kavorin {

// The totals of the entry screens, kept when the screen closes; each adds
// its amounts in the order given.
double fundsTotal(const Worksheet& w);      // item 1: the ten funds
double incomeTotal(const Worksheet& w);     // item 3: the four incomes
double expensesTotal(const Worksheet& w);   // items 4 and 10: cash/checking, then the ten expenses
double ownershipTotal(const Worksheet& w);  // item 5: taxes, insurance, utilities, repairs a month
double monthlyAmount(float annual);         // item 5: an annual amount, a month of it

// The monthly payment with the taxes and the insurance, from the payment
// funds as kept: the main screen shows it, the affordability page prints it.
double paymentInclTaxIns(const Worksheet& w);

// The steps of the main screen's calculation, in the order they are worked
// out. A step that fails (a figure too large for single precision, a
// division by zero) leaves its figure as it was and is reported in its turn.
enum class FigureStep {
    ReservesTotal,
    DownPaymentFunds,
    ExpensesShown,  // the monthly expenses less cash/checking, shown only
    PaymentFunds,
    PaymentInclTaxIns,  // shown only
    PaymentPer1000,
    LoanAmount,
    SalePrice,
    TotalPayments,  // the payments the total ratio counts, never shown
    MortgageRatio,
    TotalRatio,
};

struct FigureFailure {
    FigureStep step;
    Failure failure;
    friend bool operator==(const FigureFailure&, const FigureFailure&) = default;
};

struct Figures {
    // The figures the worksheet keeps: where a step failed, or was not
    // taken, the worksheet's own.
    float reservesTotal = 0;
    float downPaymentFunds = 0;
    float paymentFunds = 0;
    float paymentPer1000 = 0;
    float loanAmount = 0;
    float salePrice = 0;
    float mortgageRatio = 0;
    float totalRatio = 0;
    // Shown, never kept: none where the step failed.
    std::optional<float> expensesShown;
    std::optional<float> paymentInclTaxIns;
    // Over the limits of the settings: the figures blink and the message shows.
    bool mortgageOver = false;
    bool totalOver = false;
    std::vector<FigureFailure> failures;  // at most one a step, in the order of the steps
};

// Every figure of the main worksheet screen from the amounts and totals of
// the worksheet and the limits of the settings. The payment per 1000 and the
// loan are worked out only for a rate and a term above 0, the ratios only
// for an income and payments above 0; otherwise they stay as they were.
Figures computeFigures(const Worksheet& w, const Settings& s);

// Puts the kept figures of the steps up to and with last into the worksheet.
void storeFigures(Worksheet& w, const Figures& figures, FigureStep last = FigureStep::TotalRatio);

}  // namespace kavorin
