/*
 * Works out the worksheet's totals and qualification figures as plain arithmetic, with no drawing.
 * computeFigures starts from the figures the worksheet already keeps, replaces them step by step
 * and notes failures instead of stopping, so later steps go on with whatever an earlier one left.
 * It reads the stored totals rather than adding the items up again, so these must be up to date
 * before it runs. The worksheet changes only when storeFigures copies the results back.
 */
#include "core/figures.h"

#include <cmath>
#include <cstddef>

#include "console/number_rule.h"

namespace kavorin {

namespace {

double sum(std::initializer_list<float> amounts) {
    double total = 0;
    for (float amount : amounts) total += amount;
    return total;
}

// Takes the payment funds as an argument because computeFigures passes the value just worked out,
// while paymentInclTaxIns passes the one the worksheet keeps.
double withTaxesAndInsurance(float paymentFunds, const Worksheet& w) {
    return double(paymentFunds) + w.monthlyTaxes + w.monthlyInsurance;
}

// A ratio exactly at its limit is not over it.
bool over(float ratio, float limit) {
    return ratio > limit;
}

// The figures a step keeps, and where the worksheet keeps them.
struct KeptFigure {
    FigureStep step;
    float Figures::*figure;
    float Worksheet::*kept;
};

// Read in both directions: computeFigures fills Figures from the worksheet through it, and
// storeFigures writes back through it. A figure without a row here would be neither carried over
// nor kept.
constexpr KeptFigure kKeptFigures[] = {
    {FigureStep::ReservesTotal, &Figures::reservesTotal, &Worksheet::reservesTotal},
    {FigureStep::DownPaymentFunds, &Figures::downPaymentFunds, &Worksheet::downPaymentFunds},
    {FigureStep::PaymentFunds, &Figures::paymentFunds, &Worksheet::paymentFunds},
    {FigureStep::PaymentPer1000, &Figures::paymentPer1000, &Worksheet::paymentPer1000},
    {FigureStep::LoanAmount, &Figures::loanAmount, &Worksheet::loanAmount},
    {FigureStep::SalePrice, &Figures::salePrice, &Worksheet::salePrice},
    {FigureStep::MortgageRatio, &Figures::mortgageRatio, &Worksheet::mortgageRatio},
    {FigureStep::TotalRatio, &Figures::totalRatio, &Worksheet::totalRatio},
};

// The steps' arithmetic, each failure written down with its step.
class Steps {
  public:
    explicit Steps(Figures& f) : f_(f) {}

    // Rounds value into figure; too large, figure keeps what it held.
    void keep(FigureStep step, float& figure, double value) {
        if (const std::optional<float> single = shown(step, value)) figure = *single;
    }

    std::optional<float> shown(FigureStep step, double value) {
        const std::optional<float> single = toSingle(value);
        if (!single) f_.failures.push_back({step, Failure::Overflow});
        return single;
    }

    std::optional<double> divide(FigureStep step, double a, double b) {
        // Tested before dividing, so that a zero divisor becomes a recorded failure and not an
        // infinity or NaN passed on to the next step.
        if (b == 0) {
            f_.failures.push_back({step, Failure::DivisionByZero});
            return std::nullopt;
        }
        return a / b;
    }

  private:
    Figures& f_;
};

}  // namespace

double fundsTotal(const Worksheet& w) {
    const auto& f = w.fundItems;
    return sum({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
}

double incomeTotal(const Worksheet& w) {
    const auto& i = w.incomeItems;
    return sum({i[0], i[1], i[2], i[3]});
}

double expensesTotal(const Worksheet& w) {
    const auto& e = w.expenseItems;
    return sum({w.cashChecking, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9]});
}

double ownershipTotal(const Worksheet& w) {
    return sum({w.monthlyTaxes, w.monthlyInsurance, w.monthlyUtilities, w.monthlyRepairs});
}

double monthlyAmount(float annual) {
    return double(annual) / 12.0;
}

double paymentInclTaxIns(const Worksheet& w) {
    return withTaxesAndInsurance(w.paymentFunds, w);
}

Figures computeFigures(const Worksheet& w, const Settings& s) {
    Figures f;
    // Gives each kept figure its old value first, so a step that fails or is skipped leaves the
    // worksheet's own figure standing.
    for (const KeptFigure& k : kKeptFigures) f.*k.figure = w.*k.kept;
    Steps steps(f);
    using enum FigureStep;

    steps.keep(ReservesTotal, f.reservesTotal, double(w.emergencyFund) + w.closingCost);
    // Nothing is clipped at zero: reserves above the funds leave a negative amount.
    steps.keep(DownPaymentFunds, f.downPaymentFunds,
               double(w.fundsAvailable) - w.emergencyFund - w.closingCost);
    // expensesTotal counts cash/checking in, so it is taken out again for display: a total of 900
    // with 200 cash/checking shows 700. The payment funds below subtract the full 900.
    f.expensesShown = steps.shown(ExpensesShown, double(w.totalExpenses) - w.cashChecking);
    steps.keep(PaymentFunds, f.paymentFunds,
               double(w.totalIncome) - w.totalExpenses - w.ownershipCost);
    f.paymentInclTaxIns = steps.shown(PaymentInclTaxIns, withTaxesAndInsurance(f.paymentFunds, w));

    if (w.interestRate > 0 && w.yearsFinanced > 0) {
        // The level monthly payment of a 1000-dollar loan at interestRate/1200 a month.
        const double rate = w.interestRate;
        // The share of the loan still discounted after all months. At 12 percent over 30 years it
        // is 1.01 to the power -360, about 0.0278, so the payment per 1000 is 12 / (0.9722 * 1200)
        // * 1000, about 10.29.
        const double growth = std::pow(1.0 + rate / 1200.0, -(double(w.yearsFinanced) * 12.0));
        if (auto per1000 = steps.divide(PaymentPer1000, rate, (1.0 - growth) * 1200.0))
            steps.keep(PaymentPer1000, f.paymentPer1000, *per1000 * 1000.0);
        // Payment funds of 3500 at 10.286 per 1000 give a loan of about 340,260. If the step above
        // failed, this divides by the payment per 1000 kept from before, and a 0 there is a
        // failure of its own.
        if (auto loan = steps.divide(LoanAmount, f.paymentFunds, f.paymentPer1000))
            steps.keep(LoanAmount, f.loanAmount, *loan * 1000.0);
    }
    // Worked out even when the loan was skipped; it then adds the loan kept from before to the new
    // down payment.
    steps.keep(SalePrice, f.salePrice, double(f.loanAmount) + f.downPaymentFunds);

    double payments = f.paymentFunds;
    for (int i : kPaymentExpenses) payments += w.expenseItems[static_cast<std::size_t>(i)];
    // Starts at 0 so that an overflow in the sum skips both ratios below, which then keep their
    // old values.
    float totalPayments = 0;
    steps.keep(TotalPayments, totalPayments, payments);

    // The income test also keeps the divisor above zero. Payment funds of 3500 from an income of
    // 5000 give a mortgage ratio of 70.
    if (w.totalIncome > 0 && totalPayments > 0) {
        steps.keep(MortgageRatio, f.mortgageRatio, double(f.paymentFunds) / w.totalIncome * 100.0);
        steps.keep(TotalRatio, f.totalRatio, double(totalPayments) / w.totalIncome * 100.0);
    }
    // Compares whatever the ratios hold now, including ones carried over from the worksheet.
    f.mortgageOver = over(f.mortgageRatio, s.maxMortgageRatio);
    f.totalOver = over(f.totalRatio, s.maxTotalRatio);
    return f;
}

void storeFigures(Worksheet& w, const Figures& figures, FigureStep last) {
    // Relies on FigureStep being declared in the order of calculation; the default last,
    // TotalRatio, lets every row through.
    for (const KeptFigure& k : kKeptFigures)
        if (k.step <= last) w.*k.kept = figures.*k.figure;
}

}  // namespace kavorin
