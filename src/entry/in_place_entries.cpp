// Items 2 and 3 work in place on the main worksheet screen: the amounts are
// already shown there, so these draw nothing but the prompts on row 23 and
// the new total.
#include <array>

#include "core/context.h"
#include "core/message_row.h"
#include "core/recovery.h"
#include "core/screen_text.h"
#include "entry/amount_entries.h"
#include "entry/review.h"
#include "entry/totals.h"

namespace kavorin {

namespace {

constexpr std::string_view kClosingPrompt = "             Press ENTER to contiune             ";

void reviewOnMainScreen(Context& ctx, std::span<const EntryField> fields) {
    ctx.console.setColors(ctx.colors.normal);
    writeAt(ctx, kMessageRow, kEntryPromptCol, kReviewPrompt);
    reviewFields(ctx, fields);
}

// The total goes out with the cursor already hidden as a thin line.
void writeTotal(Context& ctx, int row, int col, float total) {
    ctx.console.placeCursor(row, col, 0, 7);
    ctx.console.setColors(ctx.colors.normal);
    writeNumberAt(ctx, row, col, total);
}

}  // namespace

void incomeEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    const std::array<EntryField, 4> fields = {{
        {3, 68, 3, 68, 11, &w.incomeItems[0]},  // salary/income
        {4, 68, 4, 68, 11, &w.incomeItems[1]},  // alimony/child support
        {5, 68, 5, 68, 11, &w.incomeItems[2]},  // interest/dividends
        {6, 68, 6, 68, 11, &w.incomeItems[3]},  // other
    }};
    reviewOnMainScreen(ctx, fields);
    storeSum(ctx, w.totalIncome,
             {w.incomeItems[0], w.incomeItems[1], w.incomeItems[2], w.incomeItems[3]});
    writeTotal(ctx, 8, 68, w.totalIncome);
    finishEntry(ctx, kMessageRow, kClosingPrompt);
}

void reservesEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    const std::array<EntryField, 2> fields = {{
        {6, 25, 6, 25, 11, &w.emergencyFund},
        {7, 25, 7, 25, 11, &w.closingCost},
    }};
    reviewOnMainScreen(ctx, fields);
    storeSingle(ctx, w.reservesTotal, double(w.emergencyFund) + w.closingCost);
    // Nothing is clipped at zero: reserves above the funds leave a negative amount.
    storeSingle(ctx, w.downPaymentFunds,
                double(w.fundsAvailable) - w.emergencyFund - w.closingCost);
    writeTotal(ctx, 10, 25, w.downPaymentFunds);
    finishEntry(ctx, kMessageRow, kClosingPrompt);
}

}  // namespace kavorin
