// Items 2 and 3 work in place on the main worksheet screen: the amounts are
// already shown there, so these draw nothing but the prompts on row 23 and
// the new total.
#include <array>

#include "core/calculation.h"
#include "core/context.h"
#include "core/figures.h"
#include "core/main_screen.h"
#include "core/message_row.h"
#include "core/recovery.h"
#include "core/screen_text.h"
#include "entry/amount_entries.h"
#include "entry/review.h"

namespace kavorin {

namespace {

constexpr std::string_view kClosingPrompt = "             Press ENTER to contiune             ";

// An amount typed where it stands on the main worksheet screen.
constexpr EntryField inPlace(const ScreenPlace& p, float& target) {
    return {p.row, p.col, p.row, p.col, p.width(), &target, nullptr, p.format};
}

void reviewOnMainScreen(Context& ctx, std::span<const EntryField> fields) {
    ctx.console.setColors(ctx.colors.normal);
    writeAt(ctx, kMessageRow, kEntryPromptCol, kReviewPrompt);
    reviewFields(ctx, fields);
}

// The total goes out with the cursor already hidden as a thin line.
void writeTotal(Context& ctx, MainPlace what, float total) {
    const ScreenPlace& p = place(what);
    ctx.console.placeCursor(p.row, p.col, Cursor::HiddenUnderline);
    ctx.console.setColors(ctx.colors.normal);
    writeFigure(ctx, what, total);
}

}  // namespace

void incomeEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    const std::array<EntryField, 4> fields = {{
        inPlace(incomePlace(0), w.incomeItems[0]),  // salary/income
        inPlace(incomePlace(1), w.incomeItems[1]),  // alimony/child support
        inPlace(incomePlace(2), w.incomeItems[2]),  // interest/dividends
        inPlace(incomePlace(3), w.incomeItems[3]),  // other
    }};
    reviewOnMainScreen(ctx, fields);
    storeSingle(ctx, w.totalIncome, incomeTotal(w));
    writeTotal(ctx, MainPlace::TotalIncome, w.totalIncome);
    finishEntry(ctx, kMessageRow, kClosingPrompt);
}

void reservesEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    const std::array<EntryField, 2> fields = {{
        inPlace(place(MainPlace::EmergencyFund), w.emergencyFund),
        inPlace(place(MainPlace::ClosingCost), w.closingCost),
    }};
    reviewOnMainScreen(ctx, fields);
    // The reserves and the funds for the down payment they leave, as the main
    // screen works them out; its other figures follow when it is shown again.
    const Figures figures = computeFigures(w, ctx.settings);
    for (const FigureFailure& failure : figures.failures)
        if (failure.step <= FigureStep::DownPaymentFunds)
            reportFigureFailure(ctx, figures, failure);
    storeFigures(w, figures, FigureStep::DownPaymentFunds);
    writeTotal(ctx, MainPlace::DownPaymentFunds, w.downPaymentFunds);
    finishEntry(ctx, kMessageRow, kClosingPrompt);
}

}  // namespace kavorin
