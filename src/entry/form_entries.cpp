// Items 1, 4 and 5: forms of their own in the shadowed entry panel, drawn
// over the main worksheet screen, which the caller redraws afterwards.
#include <array>
#include <span>

#include "console/cp437.h"
#include "core/context.h"
#include "core/figures.h"
#include "core/recovery.h"
#include "core/screen_text.h"
#include "entry/amount_entries.h"
#include "entry/review.h"

namespace kavorin {

namespace {

constexpr std::string_view kClosingPrompt = "           Press ENTER to Continue               ";

struct FormText {
    int row, col;
    std::string_view text;
};

void drawForm(Context& ctx, std::span<const FormText> texts) {
    drawEntryPanel(ctx);
    ctx.console.setColors(ctx.colors.normal);
    for (const FormText& t : texts) writeAt(ctx, t.row, t.col, t.text);
}

void writeTotal(Context& ctx, int row, int col, float total) {
    ctx.console.setColors(ctx.colors.normal);
    writeNumberAt(ctx, row, col, total);
}

// A field whose cursor and typing are both at column 46 of its row.
constexpr EntryField amountAt(int row, float& target) {
    return {row, 46, row, 46, 11, &target};
}

constexpr FormText kFundsForm[] = {
    {6, 24, "FUNDS AVAILABLE FOR DOWN PAYMENT"},
    {7, 16, "CASH           "},
    {8, 16, "SAVING ACCOUNTS  "},
    {9, 16, "CHECKING ACCOUNTS"},
    {10, 16, "STOCK AND BONDS      "},
    {11, 16, "MUTUAL FUNDS      "},
    {12, 16, "OTHER INVESTMENTS"},
    {13, 16, "LIFE INS. CASH VALUE "},
    {14, 16, "EMPLOYEE SAVING PLAN"},
    {15, 16, "FAMILY ASSISTANCE   "},
    {16, 16, "PROCEEDS/SALE OF HOME"},
    {17, 46, "-----------"},
    {19, 16, " SUBTOTAL"},
};

constexpr FormText kExpensesForm[] = {
    {6, 34, "MONTHLY EXPENSES   "},
    {7, 16, "◄10► Monthly Cash/Checking"_cp},
    {8, 16, "FOOD CLOTHES/CARE"},
    {9, 16, "MEDICAL/DENTAL "},
    {10, 16, "ALIMONY/CHILD SUPPORT ☼"_cp},
    {11, 16, "DAY CARE/EDUCATION"},
    {12, 16, "AUTOMOBILE            ☼"_cp},
    {13, 16, "CHARGE ACCOUNTS/LOANS ☼"_cp},
    {14, 16, "CONTRIBUTIONS    "},
    {15, 16, "SAVINGS ACCOUNTS    "},
    {16, 16, "INSURANCE      "},
    {17, 16, "OTHER PAYMENTS        ☼"_cp},
    {18, 46, "-----------"},
    {19, 16, " SUBTOTAL"},
};

constexpr FormText kOwnershipForm[] = {
    {6, 25, "ESTIMATED HOME OWNERSHIP COST"},
    {7, 16, "Annual Property Taxes ÷ 12"_cp},
    {9, 16, "Annual Homeowner Ins. ÷ 12"_cp},
    {11, 16, "Monthly Utility costs"},
    {12, 16, "Elec/Heat/Water/Tel"},
    {14, 16, "Monthly repairs and "},
    {15, 16, "Maintenance"},
    {18, 16, "Total Ownership Cost"},
};

// An annual amount just typed gives its monthly amount at once, shown where
// the cursor waited for the field.
void deriveMonthly(Context& ctx, const EntryField& annual, float& monthly) {
    storeSingle(ctx, monthly, monthlyAmount(*annual.target));
    ctx.console.setColors(ctx.colors.normal);
    writeNumberAt(ctx, annual.reviewRow, annual.reviewCol, monthly);
}

void deriveMonthlyTaxes(Context& ctx, const EntryField& f) {
    deriveMonthly(ctx, f, ctx.worksheet.monthlyTaxes);
}

void deriveMonthlyInsurance(Context& ctx, const EntryField& f) {
    deriveMonthly(ctx, f, ctx.worksheet.monthlyInsurance);
}

}  // namespace

void fundsEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    drawForm(ctx, kFundsForm);
    std::array<EntryField, 10> fields;
    for (int i = 0; i < 10; ++i) {
        float& item = w.fundItems[static_cast<std::size_t>(i)];
        writeNumberAt(ctx, 7 + i, 46, item);
        fields[static_cast<std::size_t>(i)] = amountAt(7 + i, item);
    }
    writeNumberAt(ctx, 19, 46, w.fundsAvailable);  // as stored until the review is over

    reviewFields(ctx, fields);
    storeSingle(ctx, w.fundsAvailable, fundsTotal(w));
    writeTotal(ctx, 19, 46, w.fundsAvailable);
    finishEntry(ctx, 20, kClosingPrompt);
}

void expensesEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    drawForm(ctx, kExpensesForm);
    std::array<EntryField, 11> fields;
    writeNumberAt(ctx, 7, 46, w.cashChecking);
    fields[0] = amountAt(7, w.cashChecking);
    for (int i = 0; i < 10; ++i) {
        float& item = w.expenseItems[static_cast<std::size_t>(i)];
        writeNumberAt(ctx, 8 + i, 46, item);
        fields[static_cast<std::size_t>(i + 1)] = amountAt(8 + i, item);
    }
    writeNumberAt(ctx, 19, 46, w.totalExpenses);  // as stored until the review is over

    reviewFields(ctx, fields);
    storeSingle(ctx, w.totalExpenses, expensesTotal(w));
    writeTotal(ctx, 19, 46, w.totalExpenses);
    finishEntry(ctx, 20, kClosingPrompt);
}

void ownershipEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    drawForm(ctx, kOwnershipForm);
    // Each annual amount stands on the line below its label; the monthly
    // amount derived from it on the label's own line.
    writeNumberAt(ctx, 7, 46, w.monthlyTaxes);
    writeNumberAt(ctx, 8, 20, w.annualTaxes);
    writeNumberAt(ctx, 9, 46, w.monthlyInsurance);
    writeNumberAt(ctx, 10, 20, w.annualInsurance);
    writeNumberAt(ctx, 11, 46, w.monthlyUtilities);
    writeNumberAt(ctx, 14, 46, w.monthlyRepairs);
    writeNumberAt(ctx, 18, 46, w.ownershipCost);

    // The cursor waits on a monthly amount, but the space bar opens the
    // annual amount below it.
    const std::array<EntryField, 4> fields = {{
        {7, 46, 8, 20, 11, &w.annualTaxes, deriveMonthlyTaxes},
        {9, 46, 10, 20, 11, &w.annualInsurance, deriveMonthlyInsurance},
        amountAt(11, w.monthlyUtilities),
        amountAt(14, w.monthlyRepairs),
    }};
    reviewFields(ctx, fields);
    storeSingle(ctx, w.ownershipCost, ownershipTotal(w));
    writeTotal(ctx, 18, 46, w.ownershipCost);
    finishEntry(ctx, 20, kClosingPrompt);
}

}  // namespace kavorin
