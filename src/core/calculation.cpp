/*
 * Runs one pass over the main worksheet screen: recalculate has the figures worked out without
 * touching the worksheet, drawFigures writes them to the screen, and storeFigures then puts them
 * into the worksheet. Failures are only collected during the computing and come up during the
 * drawing, through a callback that first stores the figures up to the failed step. While drawing,
 * inputs and totals therefore come from the worksheet and results from Figures.
 */
#include "core/calculation.h"

#include <cstddef>
#include <string>

#include "console/cp437.h"
#include "core/context.h"
#include "core/main_screen.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {
constexpr std::string_view kRatioMessage = "Ratio to High Adjust ◄10►"_cp;
constexpr int kRatioMessageRow = 21, kRatioMessageCol = 28;

// Hands the failures of figures to report in order, up to and with those of
// the step last; each only once.
class FailuresInTurn {
  public:
    FailuresInTurn(const Figures& figures, const FigureFailureReport& report)
        : failures_(figures.failures), report_(report) {}

    void upTo(FigureStep last) {
        // Needs the failures in step order, as computeFigures appends them, and compares by the
        // order of the FigureStep values. upTo(DownPaymentFunds) thus also reports a failure of
        // ReservesTotal, which has no cell of its own here.
        for (; next_ < failures_.size() && failures_[next_].step <= last; ++next_)
            report_(failures_[next_]);
    }

  private:
    const std::vector<FigureFailure>& failures_;
    const FigureFailureReport& report_;
    std::size_t next_ = 0;
};
}  // namespace

void drawFigures(Context& ctx, const Figures& f, const FigureFailureReport& report) {
    const Worksheet& w = ctx.worksheet;
    const Settings& s = ctx.settings;
    FailuresInTurn failures(f, report);
    using enum MainPlace;

    // The figures go to fixed rows. An input line that ran past row 24 has
    // scrolled the labels up since the screen was drawn, so it is drawn whole
    // again first; a screen that never scrolled is left as it is.
    if (ctx.console.scrollCount() != ctx.mainScreenScrolls) drawMainScreen(ctx);

    writeFigure(ctx, FundsAvailable, w.fundsAvailable);
    writeFigure(ctx, EmergencyFund, w.emergencyFund);
    writeFigure(ctx, ClosingCost, w.closingCost);
    failures.upTo(FigureStep::DownPaymentFunds);
    writeFigure(ctx, DownPaymentFunds, f.downPaymentFunds);
    for (std::size_t i = 0; i < w.incomeItems.size(); ++i) {
        const ScreenPlace& p = incomePlace(i);
        writeNumberAt(ctx, p.row, p.col, w.incomeItems[i], p.format);
    }
    writeFigure(ctx, TotalIncome, w.totalIncome);
    failures.upTo(FigureStep::ExpensesShown);
    // Without a value nothing is written, so the cells keep what they showed before.
    if (f.expensesShown) writeFigure(ctx, ExpensesShown, *f.expensesShown);
    writeFigure(ctx, OwnershipCost, w.ownershipCost);
    writeFigure(ctx, CashChecking, w.cashChecking);
    failures.upTo(FigureStep::PaymentFunds);
    writeFigure(ctx, PaymentFunds, f.paymentFunds);
    failures.upTo(FigureStep::PaymentInclTaxIns);
    if (f.paymentInclTaxIns) writeFigure(ctx, PaymentInclTaxIns, *f.paymentInclTaxIns);
    writeFigure(ctx, YearsFinanced, w.yearsFinanced);
    writeFigure(ctx, InterestRate, w.interestRate);
    // TotalRatio is the last step, so whatever is still unreported comes out here, before the
    // loan, the price or a ratio is drawn.
    failures.upTo(FigureStep::TotalRatio);

    // Either ratio over its limit puts the loan and the price in the alert colours; each ratio
    // below answers to its own limit only.
    if (f.mortgageOver || f.totalOver) ctx.console.setColors(ctx.colors.alert);
    writeFigure(ctx, LoanAmount, f.loanAmount);
    writeFigure(ctx, SalePrice, f.salePrice);
    ctx.console.setColors(ctx.colors.normal);

    if (f.mortgageOver) {
        InColors alert(ctx, ctx.colors.alert);
        writeFigure(ctx, MortgageRatio, f.mortgageRatio);
        writeAt(ctx, kRatioMessageRow, kRatioMessageCol, kRatioMessage);
    } else {
        writeFigure(ctx, MortgageRatio, f.mortgageRatio);
    }

    if (f.totalOver) {
        InColors alert(ctx, ctx.colors.alert);
        writeAt(ctx, kRatioMessageRow, kRatioMessageCol, kRatioMessage);
        // Raising cash/checking lowers both ratios: it blinks with the total ratio.
        writeFigure(ctx, CashCheckingField, w.cashChecking);
        writeFigure(ctx, TotalRatio, f.totalRatio);
    } else {
        writeFigure(ctx, TotalRatio, f.totalRatio);
    }

    // The screen is not redrawn on every pass, so a message left by an earlier one has to be
    // blanked out here.
    if (!f.mortgageOver && !f.totalOver)
        writeAt(ctx, kRatioMessageRow, kRatioMessageCol, std::string(kRatioMessage.size(), ' '));

    const ScreenPlace& limits = place(RatioLimits);
    ctx.console.placeCursor(limits.row, limits.col);
    ctx.console.writeText(formatUsing(limits.format, {s.maxMortgageRatio, s.maxTotalRatio},
                                      ctx.console.failureHandler()),
                          LineEnd::NewLine);
}

void reportFigureFailure(Context& ctx, const Figures& figures, const FigureFailure& failure) {
    // This includes the failed step itself, which changes nothing: a kept figure that failed still
    // holds the worksheet's own value.
    storeFigures(ctx.worksheet, figures, failure.step);
    ctx.fail(failure.failure);
}

void recalculate(Context& ctx) {
    const Figures figures = computeFigures(ctx.worksheet, ctx.settings);
    drawFigures(ctx, figures,
                [&](const FigureFailure& failure) { reportFigureFailure(ctx, figures, failure); });
    // Without failures this is the only store; after one it adds the figures of the later steps.
    storeFigures(ctx.worksheet, figures);
}

}  // namespace kavorin
