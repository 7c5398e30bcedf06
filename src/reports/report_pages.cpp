// The three report pages, line by line. Each only reads the worksheet; the
// comments give the page's line numbers, counted after the printer set-up.
#include "reports/report_pages.h"

#include <string>

#include "console/format.h"
#include "core/context.h"
#include "core/figures.h"
#include "core/recovery.h"
#include "reports/page_lines.h"
#include "reports/print_menu.h"

namespace kavorin {

namespace {
// Prints a worksheet's figures as three fixed-layout report pages, written line by line to a
// printer channel. A page builds its own PageWriter over the context and channel, sends the
// printer set-up first, then the heading and body lines, and closes with the footer and the page
// end. Totals come ready from the worksheet and are not added up here, so it must be calculated
// before printing. Blank runs hold the footers at fixed lines, so the order and number of calls
// are the layout. The all-pages job runs the three in order and looks at the channel between them.
constexpr std::string_view kLimits = "    ##/## %";
// One field with two decimals, for a ratio reached. The mask above has two whole-number fields
// instead, because it takes a pair of limits in one go: 28 and 36 come out as 28/36 %.
constexpr std::string_view kRatio = "    ##.## %";
}  // namespace

// Reads from top to bottom as income, less expenses, less ownership costs, leaving the payment
// funds. The page does not subtract: the figure on each total line is the one the worksheet keeps.
void printIncomePage(Context& ctx, PrinterChannel& channel) {
    const Worksheet& w = ctx.worksheet;
    PageWriter p(ctx, channel);
    // Has to come before the heading, since the line numbers count from the end of the set-up.
    // Each page sends its own, so it can be printed alone or after another.
    p.printerSetup();
    p.heading("                      INCOME & EXPENSE STATEMENT ", "  ",
              Heading::TenLines);                                            // 1-10
    p.literal("         MONTHLY INCOME  ");                                  // 11
    // Labels are filled out with dots to 30 characters, which keeps the amounts in one column; a
    // new label needs the same width. The index ties the label to its value, so the two have to
    // move together.
    p.item("Salary/Income.................", w.incomeItems[0]);              // 12
    p.item("Alimony/Child Support.........", w.incomeItems[1]);              // 13
    p.item("Interest/Dividends............", w.incomeItems[2]);              // 14
    p.item("Other Income..................", w.incomeItems[3]);              // 15
    p.subtotalRule();                                                        // 16
    // Takes the worksheet's total, not a sum of the four items just printed. An item added above
    // shows up in this amount only if the worksheet's own calculation includes it.
    p.subtotal(w.totalIncome);                                               // 17
    p.blank();                                                               // 18
    p.blank();                                                               // 19
    p.literal("         LESS: MONTHLY EXPENSES");                            // 20
    // Kept in a field of its own, outside expenseItems, so the ten items that follow start at
    // index 0 one line further down.
    p.item("Misc.(Cash/Checking Monthly)..", w.cashChecking);                // 21
    p.item("Food/Clothes/Care.............", w.expenseItems[0]);             // 22
    p.item("Medical/Dental................", w.expenseItems[1]);             // 23
    p.item("Alimony/Child Support * ......", w.expenseItems[2]);             // 24
    p.item("Daycare/Education.............", w.expenseItems[3]);             // 25
    p.item("Automobile * ..... ...........", w.expenseItems[4]);             // 26
    p.item("Charge Accounts/Loans * ......", w.expenseItems[5]);             // 27
    p.item("Contributions.................", w.expenseItems[6]);             // 28
    p.item("Saving Accounts...............", w.expenseItems[7]);             // 29
    p.item("Insurance.....................", w.expenseItems[8]);             // 30
    p.item("Other Payments * .............", w.expenseItems[9]);             // 31
    p.subtotalRule();                                                        // 32
    p.subtotal(w.totalExpenses);                                             // 33
    p.blank();                                                               // 34
    p.blank();                                                               // 35
    p.literal("          LESS: HOME OWNERSHIP COSTS ");                      // 36
    p.item("Taxes.........................", w.monthlyTaxes);                // 37
    p.item("Insurance.....................", w.monthlyInsurance);            // 38
    p.item("Utilities.....................", w.monthlyUtilities);            // 39
    p.item("Repairs/Maintenance...........", w.monthlyRepairs);              // 40
    p.subtotalRule();                                                        // 41
    p.subtotal(w.ownershipCost);                                             // 42
    p.blank();                                                               // 43
    p.rule();                                                                // 44
    p.blank(" ");                                                            // 45
    p.total("Funds Available for Home Mortgage Payment *", w.paymentFunds);  // 46
    // Seven blank lines fill the gap between the total on 46 and the footer on 54. A line added
    // above must be taken off this run, or the footer moves down.
    for (int line = 47; line <= 53; ++line) p.blank(" ");                    // 47-53
    p.footer("Page 1 of 3");                                                 // 54
    p.pageEnd();
}

// Has the same shape as the income page: ten fund items and their total, less two reserves and
// their total, leaving the down payment funds.
void printAssetPage(Context& ctx, PrinterChannel& channel) {
    const Worksheet& w = ctx.worksheet;
    PageWriter p(ctx, channel);
    p.printerSetup();
    p.heading("                          ASSET STATEMENT", "  ", Heading::TenLines);  // 1-10
    p.literal("         FUNDS AVAILABLE  ");                                          // 11
    p.item("Cash..........................", w.fundItems[0]);                         // 12
    p.item("Saving Account................", w.fundItems[1]);                         // 13
    p.item("Checking Account..............", w.fundItems[2]);                         // 14
    p.item("Stocks/Bonds..................", w.fundItems[3]);                         // 15
    p.item("Mutual Funds..................", w.fundItems[4]);                         // 16
    p.item("Other Investments.............", w.fundItems[5]);                         // 17
    p.item("Life Insurance Cash Value.....", w.fundItems[6]);                         // 18
    p.item("Employee Saving Account.......", w.fundItems[7]);                         // 19
    p.item("Family Assistance.............", w.fundItems[8]);                         // 20
    p.item("Proceeds/Sale of Home.........", w.fundItems[9]);                         // 21
    p.subtotalRule();                                                                 // 22
    p.subtotal(w.fundsAvailable);                                                     // 23
    p.blank();                                                                        // 24
    p.blank();                                                                        // 25
    p.literal("          LESS:");                                                     // 26
    p.item("Emergency Funds...............", w.emergencyFund);                        // 27
    p.item("Closing Cost..................", w.closingCost);                          // 28
    p.subtotalRule();                                                                 // 29
    p.subtotal(w.reservesTotal);                                                      // 30
    p.blank();                                                                        // 31
    p.rule();                                                                         // 32
    p.blank(" ");                                                                     // 33
    p.total("Funds Available for Down Payment", w.downPaymentFunds);                  // 34
    for (int line = 35; line <= 37; ++line) p.blank();                                // 35-37
    p.blank(" ");                                                                     // 38
    for (int line = 39; line <= 51; ++line) p.blank();                                // 39-51
    p.blank(" ");                                                                     // 52
    p.blank(" ");                                                                     // 53
    p.footer("Page 2 of 3");                                                          // 54
    p.blank(" ");                                                                     // 55
    p.pageEnd();
}

// Brings together results shown on the other two pages, the payment funds and the down payment
// funds, with the loan, the price and the ratios. The limits come from the settings, everything
// else from the worksheet.
void printAffordabilityPage(Context& ctx, PrinterChannel& channel) {
    const Worksheet& w = ctx.worksheet;
    const Settings& s = ctx.settings;
    // The main screen's payment including taxes and insurance, from the
    // payment funds as kept. Too large for single precision: reported, and
    // line 25 goes without its amount.
    const std::optional<float> paymentWithTaxIns = checkedSingle(ctx, paymentInclTaxIns(w));
    // Made after the payment with taxes and insurance is worked out, so a value too large is
    // reported before this page's set-up is sent.
    PageWriter p(ctx, channel);
    // 14 characters, 30 underscores and 18 characters make 62, so from column 10 the text runs to
    // column 71 and stays within an 80-column line.
    const std::string signature = "Prepared By:  " + std::string(30, '_') + ", from Information";
    p.printerSetup();
    p.heading("                            AFFORDABILITY ", "", Heading::ElevenLines);  // 1-11
    p.blank("  ");                                                                      // 12
    p.item("Estimated Home Mortgage Loan..", w.loanAmount);                             // 13
    p.item("Estimated Down Payment........", w.downPaymentFunds);                       // 14
    p.subtotalRule();                                                                   // 15
    p.subtotal(w.salePrice, "Approximate Price Home To Consider");                      // 16
    p.blank("  ");                                                                      // 17
    p.rule();                                                                           // 18
    p.literal("         ESTIMATED HOME MORTGAGE PAYMENT");                              // 19
    p.blank("  ");                                                                      // 20
    // The values go to the mask's fields from left to right: the rate to ##.##, the years to ##
    // and the payment to #####.##. Mask and list have to be changed together.
    p.literal(p.format("         Interest Rate: ##.## %    Term: ## years    Payment: #####.##",
                       {w.interestRate, w.yearsFinanced, w.paymentFunds}));                  // 21
    p.rule();                                                                                // 22
    p.blank(" ");                                                                            // 23
    p.total("Funds Available for Home Mortgage Payment", w.paymentFunds);                    // 24
    p.total("Home Mortgage Payment Incl.(Taxes & Ins.)", paymentWithTaxIns);                 // 25
    p.blank(" ");                                                                            // 26
    p.rule();                                                                                // 27
    p.blank(" ");                                                                            // 28
    p.figures("MAXIMUM QUALIFYING RATIO:", kLimits, {s.maxMortgageRatio, s.maxTotalRatio});  // 29
    p.blank(" ");                                                                            // 30
    p.figures("Mortgage Payment: % of Income             ", kRatio, {w.mortgageRatio});      // 31
    p.figures("Total Payments *: % of Income                ", kRatio, {w.totalRatio});      // 32
    for (int line = 33; line <= 41; ++line) p.blank(" ");  // 33-41
    // Lines 42 and 43 are one sentence: the signature line has no line end of
    // its own; the column stop that begins line 43 ends it.
    p.textAt(10, signature, LineEnd::Stay);                                           // 42
    // The signature has already passed column 10, so this stop can only be reached on a new line.
    // A signature text short enough to end before column 10 would leave both parts on one line.
    // The name replaces the & and the full stop closes the sentence.
    p.textAt(10, p.format("provided by &.", {std::string_view(w.clientName)}));       // 43
    for (int line = 44; line <= 48; ++line) p.blank(" ");                             // 44-48
    p.textAt(10, "   * Total Payments Include; Funds available for Home Mortgage,");  // 49
    p.textAt(10, "     Alimony/Child Support, Automobile, Charge Accounts/Loans,");   // 50
    p.textAt(10, "     Other payments.");                                             // 51
    p.blank("   ");                                                                   // 52
    p.blank("   ");                                                                   // 53
    p.blank(" ");                                                                     // 54
    p.blank(" ");                                                                     // 55
    p.footer("Page 3 of 3");                                                          // 56
    p.pageEnd();
}

void printAllPages(Context& ctx, PrinterChannel& channel) {
    // The status is asked only after a failed step: a printer that takes
    // every step is not disturbed in the middle of its job (a CUPS job goes
    // over the same connection as the status).
    auto goOn = [&] { return !channel.stepFailed() || printerReady(ctx, 1) != 0; };
    printIncomePage(ctx, channel);
    // A failed step alone does not end the job. If the printer still reports ready, the next page
    // is printed and the failed one is not repeated; only a failure together with a status of 0
    // stops here.
    if (!goOn()) return;
    printAssetPage(ctx, channel);
    if (!goOn()) return;
    // No check follows, because there is no later page to hold back. The function returns nothing,
    // so a caller cannot tell from it whether all three pages were sent.
    printAffordabilityPage(ctx, channel);
}

}  // namespace kavorin
