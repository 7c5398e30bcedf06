// Items 1, 4 and 5: forms of their own in the shadowed entry panel, drawn
// over the main worksheet screen, which the caller redraws afterwards.
#include "console/cp437.h"
#include "core/context.h"
#include "core/figures.h"
#include "core/recovery.h"
#include "entry/amount_entries.h"
#include "entry/form.h"

namespace kavorin {

namespace {

constexpr std::string_view kClosingPrompt = "           Press ENTER to Continue               ";

using enum FormRole;

// The form drawn with its amounts as kept, the review, the total worked out
// from the amounts, and the closing prompt where the review prompt was.
void runAmountForm(Context& ctx, std::span<const FormPlace> form) {
    drawForm(ctx, form);
    reviewForm(ctx, form);
    writeTotals(ctx, form);
    finishEntry(ctx, 20, kClosingPrompt);
}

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
    // clang-format off
    const FormPlace form[] = {
        // role row col  value             format        label (a value's at column 16)
        {Text,   6, 24,  nullptr,          {},           "FUNDS AVAILABLE FOR DOWN PAYMENT"},
        {Field,  7, 46,  &w.fundItems[0],  kAmountField, "CASH           "},
        {Field,  8, 46,  &w.fundItems[1],  kAmountField, "SAVING ACCOUNTS  "},
        {Field,  9, 46,  &w.fundItems[2],  kAmountField, "CHECKING ACCOUNTS"},
        {Field, 10, 46,  &w.fundItems[3],  kAmountField, "STOCK AND BONDS      "},
        {Field, 11, 46,  &w.fundItems[4],  kAmountField, "MUTUAL FUNDS      "},
        {Field, 12, 46,  &w.fundItems[5],  kAmountField, "OTHER INVESTMENTS"},
        {Field, 13, 46,  &w.fundItems[6],  kAmountField, "LIFE INS. CASH VALUE "},
        {Field, 14, 46,  &w.fundItems[7],  kAmountField, "EMPLOYEE SAVING PLAN"},
        {Field, 15, 46,  &w.fundItems[8],  kAmountField, "FAMILY ASSISTANCE   "},
        {Field, 16, 46,  &w.fundItems[9],  kAmountField, "PROCEEDS/SALE OF HOME"},
        {Text,  17, 46,  nullptr,          {},           "-----------"},
        {Total, 19, 46,  &w.fundsAvailable, kAmountField, " SUBTOTAL", fundsTotal},
    };
    // clang-format on
    runAmountForm(ctx, form);
}

// Cash/checking is the same amount item 10 changes on the main worksheet
// screen, and the first that the total counts.
void expensesEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    // clang-format off
    const FormPlace form[] = {
        // role row col  value               format        label (a value's at column 16)
        {Text,   6, 34,  nullptr,            {},           "MONTHLY EXPENSES   "},
        {Field,  7, 46,  &w.cashChecking,    kAmountField, "◄10► Monthly Cash/Checking"_cp},
        {Field,  8, 46,  &w.expenseItems[0], kAmountField, "FOOD CLOTHES/CARE"},
        {Field,  9, 46,  &w.expenseItems[1], kAmountField, "MEDICAL/DENTAL "},
        {Field, 10, 46,  &w.expenseItems[2], kAmountField, "ALIMONY/CHILD SUPPORT ☼"_cp},
        {Field, 11, 46,  &w.expenseItems[3], kAmountField, "DAY CARE/EDUCATION"},
        {Field, 12, 46,  &w.expenseItems[4], kAmountField, "AUTOMOBILE            ☼"_cp},
        {Field, 13, 46,  &w.expenseItems[5], kAmountField, "CHARGE ACCOUNTS/LOANS ☼"_cp},
        {Field, 14, 46,  &w.expenseItems[6], kAmountField, "CONTRIBUTIONS    "},
        {Field, 15, 46,  &w.expenseItems[7], kAmountField, "SAVINGS ACCOUNTS    "},
        {Field, 16, 46,  &w.expenseItems[8], kAmountField, "INSURANCE      "},
        {Field, 17, 46,  &w.expenseItems[9], kAmountField, "OTHER PAYMENTS        ☼"_cp},
        {Text,  18, 46,  nullptr,            {},           "-----------"},
        {Total, 19, 46,  &w.totalExpenses,   kAmountField, " SUBTOTAL", expensesTotal},
    };
    // clang-format on
    runAmountForm(ctx, form);
}

// Each annual amount stands on the line below its label and the monthly
// amount derived from it on the label's own line: the cursor waits on the
// monthly amount, but the space bar opens the annual one. The form has no
// rule above its total.
void ownershipEntry(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    // clang-format off
    const FormPlace form[] = {
        // role row col  value                format        label (a value's at column 16)
        {Text,   6, 25,  nullptr,             {},           "ESTIMATED HOME OWNERSHIP COST"},
        {Shown,  7, 46,  &w.monthlyTaxes,     kAmountField, "Annual Property Taxes ÷ 12"_cp},
        {Field,  8, 20,  &w.annualTaxes,      kAmountField, "", nullptr,
         &w.monthlyTaxes, deriveMonthlyTaxes},
        {Shown,  9, 46,  &w.monthlyInsurance, kAmountField, "Annual Homeowner Ins. ÷ 12"_cp},
        {Field, 10, 20,  &w.annualInsurance,  kAmountField, "", nullptr,
         &w.monthlyInsurance, deriveMonthlyInsurance},
        {Field, 11, 46,  &w.monthlyUtilities, kAmountField, "Monthly Utility costs"},
        {Text,  12, 16,  nullptr,             {},           "Elec/Heat/Water/Tel"},
        {Field, 14, 46,  &w.monthlyRepairs,   kAmountField, "Monthly repairs and "},
        {Text,  15, 16,  nullptr,             {},           "Maintenance"},
        {Total, 18, 46,  &w.ownershipCost,    kAmountField, "Total Ownership Cost", ownershipTotal},
    };
    // clang-format on
    runAmountForm(ctx, form);
}

}  // namespace kavorin
