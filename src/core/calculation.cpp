#include "core/calculation.h"

#include <cmath>

#include "console/cp437.h"
#include "core/context.h"
#include "core/main_screen.h"
#include "core/recovery.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {
constexpr std::string_view kRatioFormat = "##.## %";
constexpr std::string_view kRatioMessage = "Ratio to High Adjust ◄10►"_cp;

// Blinking on the normal background.
ColorPair alertColors(const Context& ctx) {
    return {ctx.colors.alertFg, ctx.colors.normal.bg};
}
}  // namespace

bool mortgageRatioOver(const Worksheet& w, const Settings& s) {
    return w.mortgageRatio > s.maxMortgageRatio;
}

bool totalRatioOver(const Worksheet& w, const Settings& s) {
    return w.totalRatio > s.maxTotalRatio;
}

void recalculate(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    const Settings& s = ctx.settings;

    // The figures go to fixed rows. An input line that ran past row 24 has
    // scrolled the labels up since the screen was drawn, so it is drawn whole
    // again first; a screen that never scrolled is left as it is.
    if (ctx.console.scrollCount() != ctx.mainScreenScrolls) drawMainScreen(ctx);

    writeNumberAt(ctx, 4, 25, w.fundsAvailable);
    writeNumberAt(ctx, 6, 25, w.emergencyFund);
    writeNumberAt(ctx, 7, 25, w.closingCost);
    storeSingle(ctx, w.reservesTotal, double(w.emergencyFund) + w.closingCost);
    storeSingle(ctx, w.downPaymentFunds,
                double(w.fundsAvailable) - w.emergencyFund - w.closingCost);
    writeNumberAt(ctx, 10, 25, w.downPaymentFunds);
    for (int i = 0; i < 4; ++i)
        writeNumberAt(ctx, 3 + i, 68, w.incomeItems[static_cast<std::size_t>(i)]);
    writeNumberAt(ctx, 8, 68, w.totalIncome);
    if (auto expenses = checkedSingle(ctx, double(w.totalExpenses) - w.cashChecking))
        writeNumberAt(ctx, 9, 68, *expenses);
    writeNumberAt(ctx, 10, 68, w.ownershipCost);
    writeNumberAt(ctx, 11, 68, w.cashChecking);
    storeSingle(ctx, w.paymentFunds, double(w.totalIncome) - w.totalExpenses - w.ownershipCost);
    writeNumberAt(ctx, 13, 68, w.paymentFunds);
    const double paymentInclTaxIns = double(w.paymentFunds) + w.monthlyTaxes + w.monthlyInsurance;
    if (auto payment = checkedSingle(ctx, paymentInclTaxIns)) writeNumberAt(ctx, 14, 68, *payment);
    writeNumberAt(ctx, 16, 25, w.yearsFinanced, "##");
    writeNumberAt(ctx, 17, 22, w.interestRate, "##.##");

    if (w.interestRate > 0 && w.yearsFinanced > 0) {
        // The level monthly payment of a 1000-dollar loan at interestRate/1200 a month.
        const double rate = w.interestRate;
        const double growth = std::pow(1.0 + rate / 1200.0, -(double(w.yearsFinanced) * 12.0));
        if (auto per1000 = checkedDivide(ctx, rate, (1.0 - growth) * 1200.0))
            storeSingle(ctx, w.paymentPer1000, *per1000 * 1000.0);
        if (auto loan = checkedDivide(ctx, w.paymentFunds, w.paymentPer1000))
            storeSingle(ctx, w.loanAmount, *loan * 1000.0);
    }
    storeSingle(ctx, w.salePrice, double(w.loanAmount) + w.downPaymentFunds);

    double payments = w.paymentFunds;
    for (int i : kPaymentExpenses) payments += w.expenseItems[static_cast<std::size_t>(i)];
    float totalPayments = 0;
    storeSingle(ctx, totalPayments, payments);

    if (w.totalIncome > 0 && totalPayments > 0) {
        storeSingle(ctx, w.mortgageRatio, double(w.paymentFunds) / w.totalIncome * 100.0);
        storeSingle(ctx, w.totalRatio, double(totalPayments) / w.totalIncome * 100.0);
    }

    const bool mortgageOver = mortgageRatioOver(w, s);
    const bool totalOver = totalRatioOver(w, s);

    if (mortgageOver || totalOver) ctx.console.setColors(alertColors(ctx));
    writeNumberAt(ctx, 12, 25, w.loanAmount);
    writeNumberAt(ctx, 14, 25, w.salePrice);
    ctx.console.setColors(ctx.colors.normal);

    if (mortgageOver) {
        InColors alert(ctx, alertColors(ctx));
        writeNumberAt(ctx, 16, 72, w.mortgageRatio, kRatioFormat);
        writeAt(ctx, 21, 28, kRatioMessage);
    } else {
        writeNumberAt(ctx, 16, 72, w.mortgageRatio, kRatioFormat);
    }

    if (totalOver) {
        InColors alert(ctx, alertColors(ctx));
        writeAt(ctx, 21, 28, kRatioMessage);
        // Raising cash/checking lowers both ratios: it blinks with the total ratio.
        writeNumberAt(ctx, 11, 70, w.cashChecking, "######.##");
        writeNumberAt(ctx, 17, 72, w.totalRatio, kRatioFormat);
    } else {
        writeNumberAt(ctx, 17, 72, w.totalRatio, kRatioFormat);
    }

    if (!mortgageOver && !totalOver) writeAt(ctx, 21, 28, std::string(25, ' '));

    ctx.console.placeCursor(19, 72);
    ctx.console.writeText(
        formatUsing("##/## %", {s.maxMortgageRatio, s.maxTotalRatio}, ctx.console.failureHandler()),
        LineEnd::NewLine);
}

}  // namespace kavorin
