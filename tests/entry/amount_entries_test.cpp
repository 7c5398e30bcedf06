// Items 1 to 5: the forms, the in-place entries and the totals they keep.
#include "entry/amount_entries.h"

#include <gtest/gtest.h>

#include <array>

#include "core/calculation.h"
#include "core/main_screen.h"
#include "core/program.h"
#include "entry/review.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// A worksheet whose stored totals disagree with their items, shown on the
// main worksheet screen with the selection prompt waiting.
struct FormRun : test::ProgramRun {
    // The stored totals are deliberately wrong so that a test can tell a stored amount from a
    // recomputed one. The fund items add up to 81808.25 against a stored 999, the expenses with
    // cash/checking to 812.50 against 1, and the ownership lines to 315 against 7. An expected
    // 999, 1 or 7 therefore means that no recomputation has happened yet.
    FormRun() {
        Worksheet& w = ctx.worksheet;
        // These amounts, including the negative one, have exact binary fractions, so their sums
        // can be compared with EXPECT_EQ without rounding trouble.
        w.fundItems = {100, 1500, 250.5f, -42.25f, 0, 0, 0, 0, 0, 80000};
        w.fundsAvailable = 999;
        w.cashChecking = 200;
        w.expenseItems = {300, 0, 0, 0, 250, 50, 0, 0, 0, 12.5f};
        w.totalExpenses = 1;
        w.annualTaxes = 1200;
        w.monthlyTaxes = 100;
        w.annualInsurance = 600;
        // 600 / 12 would be 50. The gap shows whether an entry derived the monthly amount again or
        // left it alone.
        w.monthlyInsurance = 40;  // disagrees with the annual amount
        w.monthlyUtilities = 150;
        w.monthlyRepairs = 25;
        w.ownershipCost = 7;
        // Tests that run an entry directly, without mainLoop, start from the screen drawn here.
        // The recalculation supplies the result lines but leaves the wrong stored totals of items
        // 1, 4 and 5 as they are, which the tests below rely on.
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

// Each form, selected at the selection prompt, waiting at its first field.
const char* const kFundsForm =
    "                                   I  KAVORIN                                   \n"
    "                                                                                \n"
    "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income          0.00  \n"
    "                                                                          0.00  \n"
    "     ◄2► LES                                                              0.00  \n"
    "         Eme           FUNDS AVAILABLE FOR DOWN PAYMENT                   0.00  \n"
    "         Clo   CASH                               100.00             ---------  \n"
    "               SAVING ACCOUNTS                   1500.00                  0.00  \n"
    "               CHECKING ACCOUNTS                  250.50               -199.00  \n"
    "  FUNDS:For    STOCK AND BONDS                    -42.25                  7.00  \n"
    "               MUTUAL FUNDS                         0.00                200.00  \n"
    "  PLUS: Loan   OTHER INVESTMENTS                    0.00             ---------  \n"
    "               LIFE INS. CASH VALUE                 0.00                 -8.00  \n"
    "  SALE PRICE   EMPLOYEE SAVING PLAN                 0.00                132.00  \n"
    "               FAMILY ASSISTANCE                    0.00                        \n"
    " ◄6► Years F   PROCEEDS/SALE OF HOME            80000.00                0.00 %  \n"
    " ◄7► Interes                                 -----------                0.00 %  \n"
    " ◄8► Name(s)                                                                    \n"
    " ◄9► Address    SUBTOTAL                          999.00                0/ 0 %  \n"
    "                   Press SPACEBAR to Change or ENTER to Skip                    \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n";

// The right-hand column still shows the main screen's results from the stored totals. Expenses are
// 1 - 200 = -199, the monthly payment is 0 + 199 - 7 - 200 = -8, and adding the monthly taxes and
// insurance, 100 + 40, gives 132. The subtotal of 1.00 is the stored one, not the sum of the lines
// above it.
const char* const kExpensesForm =
    "                                   I  KAVORIN                                   \n"
    "                                                                                \n"
    "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income          0.00  \n"
    "                                                                          0.00  \n"
    "     ◄2► LES                                                              0.00  \n"
    "         Eme                     MONTHLY EXPENSES                         0.00  \n"
    "         Clo   ◄10► Monthly Cash/Checking         200.00             ---------  \n"
    "               FOOD CLOTHES/CARE                  300.00                  0.00  \n"
    "               MEDICAL/DENTAL                       0.00               -199.00  \n"
    "  FUNDS:For    ALIMONY/CHILD SUPPORT ☼              0.00                  7.00  \n"
    "               DAY CARE/EDUCATION                   0.00                200.00  \n"
    "  PLUS: Loan   AUTOMOBILE            ☼            250.00             ---------  \n"
    "               CHARGE ACCOUNTS/LOANS ☼             50.00                 -8.00  \n"
    "  SALE PRICE   CONTRIBUTIONS                        0.00                132.00  \n"
    "               SAVINGS ACCOUNTS                     0.00                        \n"
    " ◄6► Years F   INSURANCE                            0.00                0.00 %  \n"
    " ◄7► Interes   OTHER PAYMENTS        ☼             12.50                0.00 %  \n"
    " ◄8► Name(s)                                 -----------                        \n"
    " ◄9► Address    SUBTOTAL                            1.00                0/ 0 %  \n"
    "                   Press SPACEBAR to Change or ENTER to Skip                    \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n";

// Each annual amount stands below its label and its monthly amount to the right. Insurance shows
// 600.00 with 40.00, not 50.00, because drawing the form does no division.
const char* const kOwnershipForm =
    "                                   I  KAVORIN                                   \n"
    "                                                                                \n"
    "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income          0.00  \n"
    "                                                                          0.00  \n"
    "     ◄2► LES                                                              0.00  \n"
    "         Eme            ESTIMATED HOME OWNERSHIP COST                     0.00  \n"
    "         Clo   Annual Property Taxes ÷ 12         100.00             ---------  \n"
    "                       1200.00                                            0.00  \n"
    "               Annual Homeowner Ins. ÷ 12          40.00               -199.00  \n"
    "  FUNDS:For             600.00                                            7.00  \n"
    "               Monthly Utility costs              150.00                200.00  \n"
    "  PLUS: Loan   Elec/Heat/Water/Tel                                   ---------  \n"
    "                                                                         -8.00  \n"
    "  SALE PRICE   Monthly repairs and                 25.00                132.00  \n"
    "               Maintenance                                                      \n"
    " ◄6► Years F                                                            0.00 %  \n"
    " ◄7► Interes                                                            0.00 %  \n"
    " ◄8► Name(s)   Total Ownership Cost                 7.00                        \n"
    " ◄9► Address                                                            0/ 0 %  \n"
    "                   Press SPACEBAR to Change or ENTER to Skip                    \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n";

// The screen member points at one of the constant pointers above, so the test dereferences it once
// to reach the text. Those constants have static storage and outlive the parameters.
struct FormCase {
    const char* name;
    const char* selection;
    const char* const* screen;
};

class EntryForm : public ::testing::TestWithParam<FormCase> {};

// The script holds only the selection and its Enter. The run returns false because the keys are
// used up while the form still waits, which leaves the screen as the user would see it before the
// first answer.
TEST_P(EntryForm, DrawnInThePanelOverTheMainScreenWithTheAmountsAsStored) {
    FormRun p;
    p.term.type(GetParam().selection);
    ASSERT_FALSE(p.run(mainLoop));
    EXPECT_EQ(p.utf8(), *GetParam().screen);
    // Labels and amounts in the normal colours, inside the panel fill.
    EXPECT_EQ(p.cell(7, 16).bg, 1);
    // Amounts are 11 columns wide, from 46 to 56, and right-aligned, so column 56 holds the last
    // digit in all three forms.
    EXPECT_EQ(p.cell(7, 56).fg, 14);
    // Columns 15 and 65 lie just outside the text area of columns 16 to 64 and have background 7
    // instead of the fill's 1.
    EXPECT_EQ(p.cell(7, 15), (Cell{' ', 0, 7, false}));
    EXPECT_EQ(p.cell(20, 65), (Cell{' ', 0, 7, false}));
    // The panel also blanks cells beyond that edge. The main screen has eleven dashes from column
    // 68 in row 12, and the form leaves only nine, from column 70, so column 69 must now be a
    // black blank.
    EXPECT_EQ(p.cell(12, 69), (Cell{' ', 0, 0, false}));
    EXPECT_EQ(p.cell(22, 40), (Cell{' ', 0, 0, false}));
    // Row 18 has no text in the funds form, so its background shows that the fill covers blank
    // rows too and not just the rows with labels.
    EXPECT_EQ(p.cell(18, 30).bg, 1) << "the form area reaches row 19";
    EXPECT_EQ(p.cell(18, 30).fg, 14);
    // All three forms put their first field on row 7, and the cursor waits at the left end of the
    // amount, not at its last digit.
    EXPECT_EQ(p.ctx.console.cursorRow(), 7);
    EXPECT_EQ(p.ctx.console.cursorCol(), 46);
    EXPECT_TRUE(p.ctx.console.cursorVisible());
}

// Items 1, 4 and 5 open a panel. Items 2 and 3 work on the main screen itself and are tested with
// InPlaceRun.
INSTANTIATE_TEST_SUITE_P(Forms, EntryForm,
                         ::testing::Values(FormCase{"funds", "1\r", &kFundsForm},
                                           FormCase{"expenses", "4\r", &kExpensesForm},
                                           FormCase{"ownership", "5\r", &kOwnershipForm}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs stop the same review at different points. The first is still inside the form, and the
// second has answered all ten fields and waits at the closing prompt.
TEST(EntryForm, FundsTotalIsRecomputedOnlyWhenTheReviewIsOver) {
    FormRun during;
    // The space opens the field for change, the digits replace the amount, and Enter stores it and
    // moves on.
    during.term.type(" 500\r");  // the cash line, then the form waits at savings
    ASSERT_FALSE(during.run(fundsEntry));
    EXPECT_EQ(during.ctx.worksheet.fundItems[0], 500);
    // The new cash amount is already stored and shown, yet the subtotal is the old one both in the
    // worksheet and on row 19.
    EXPECT_EQ(during.ctx.worksheet.fundsAvailable, 999);
    EXPECT_EQ(during.cells(19, 46, 11), "     999.00");
    EXPECT_EQ(during.cells(7, 46, 11), "     500.00");

    // One field is changed and nine are skipped, which makes the form's ten. No key is left for
    // the closing prompt, so the run ends there and returns false.
    FormRun after;
    after.term.type(" 500\r" + std::string(9, '\r'));
    ASSERT_FALSE(after.run(fundsEntry));  // waiting at the closing prompt
    // The sum is 82208.25, the untouched total of 81808.25 plus the 400 by which cash rose.
    EXPECT_EQ(after.ctx.worksheet.fundsAvailable, 500 + 1500 + 250.5f - 42.25f + 80000);
    EXPECT_EQ(after.cells(19, 46, 11), "   82208.25");
    // The closing prompt takes the place of the review prompt on row 20 and fills the same 49
    // columns, so nothing of the longer text remains.
    EXPECT_EQ(after.cells(20, 16, 49), "           Press ENTER to Continue               ");
    EXPECT_EQ(after.cell(18, 46).ch, ' ') << "row 18 stays blank";
}

// The two items that work in place on the main worksheet screen, after the
// review, waiting for the closing key. Only the amounts typed and the item's
// own total have changed; the result lines wait for the next recalculation.
struct InPlaceRun : test::ProgramRun {
    // Here too the stored totals differ from their items: income is 999 while its items make 4500,
    // and expenses are 800 with no items at all. Taxes and insurance stay at zero, so both payment
    // lines read 999 - 600 - 350 - 200 = -151.
    InPlaceRun() {
        Worksheet& w = ctx.worksheet;
        w.fundsAvailable = 25000;
        w.emergencyFund = 2000;
        w.closingCost = 3000;
        w.incomeItems = {4000, 0, 0, 500};
        w.totalIncome = 999;
        w.totalExpenses = 800;
        w.cashChecking = 200;
        w.ownershipCost = 350;
        drawMainScreen(ctx);
        recalculate(ctx);
    }
};

// The income fields lie on the main screen, so the review prompt has to use row 23, where the
// selection prompt was, instead of a panel row.
TEST(InPlaceEntry, IncomeShowsItsReviewPromptOverTheSelectionPrompt) {
    InPlaceRun p;
    p.term.type("3\r");
    ASSERT_FALSE(p.run(mainLoop));
    // The whole row is compared, so a leftover from the selection prompt would show. That prompt
    // fills columns 29 to 53, and the review prompt covers 16 to 64.
    EXPECT_EQ(p.cells(23, 1, 80),
              std::string(15, ' ') + std::string(kReviewPrompt) + std::string(16, ' '));
    // The first income field is the salary on row 3. The right-hand amounts start at column 68.
    EXPECT_EQ(p.ctx.console.cursorRow(), 3);
    EXPECT_EQ(p.ctx.console.cursorCol(), 68);
}

// The last screen shown with text at row, col: what the user saw then.
std::string lastScreenShowing(const test::ProgramRun& p, int row, int col, std::string_view text) {
    // The frames are searched from the newest back, because a prompt can appear more than once and
    // the state wanted is the last one before it was overwritten.
    const auto& frames = p.term.frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->rowText(row).compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0)
            return it->toUtf8();
    // With no match the result is empty, so a comparison with a full screen fails instead of
    // passing by chance.
    return "";
}

// The keys run through the closing prompt and back to the selection prompt, so the screen at the
// end of the run no longer shows the state under test. That state is taken from the recorded
// frames.
TEST(InPlaceEntry, IncomeAfterTheReview) {
    InPlaceRun p;
    // This selects item 3, changes the salary to 4250 and skips the other three income fields.
    p.term.type("3\r 4250\r\r\r\r");
    p.term.type("\r");              // the closing key
    ASSERT_FALSE(p.run(mainLoop));  // back at the selection prompt
    // The total already reads 4250 + 500 = 4750, while the payment lines still show -151, worked
    // out from the old income of 999.
    EXPECT_EQ(lastScreenShowing(p, 23, 29, "Press ENTER to contiune"),
              "                                   I  KAVORIN                                   \n"
              "                                                                                \n"
              "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income       4250.00  \n"
              "                Subtotal   25000.00        Alimony/Child Sup.             0.00  \n"
              "     ◄2► LESS:                             Interest/Dividends             0.00  \n"
              "         Emergency Fund     2000.00        Other                        500.00  \n"
              "         Closing Cost       3000.00                                -----------  \n"
              "                        -----------        TOTAL: Income...........    4750.00  \n"
              "                                       ◄4► LESS: Monthly Expenses..     600.00  \n"
              "  FUNDS:For Down Payment   20000.00    ◄5► LESS: Ownership Cost....     350.00  \n"
              "                                       ◄10► Monthly Cash/Checking       200.00  \n"
              "  PLUS: Loan Amount            0.00                                -----------  \n"
              "                                           For Monthly Payment.....    -151.00  \n"
              "  SALE PRICE to Consider   20000.00        Payment Incl.(Tax & Ins)    -151.00  \n"
              "                                                                                \n"
              " ◄6► Years Financed      0             Mortgage Payment: % of Income    0.00 %  \n"
              " ◄7► Interest Rate    0.00             Total Payments ☼: % of Income    0.00 %  \n"
              " ◄8► Name(s):                                                                   \n"
              " ◄9► Address:                                      Qualifying Ratio:    0/ 0 %  \n"
              "                                                                                \n"
              "                                                                                \n"
              "                                                                                \n"
              "                            Press ENTER to contiune                             \n"
              "                                                                                \n"
              "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n");
    EXPECT_EQ(p.ctx.worksheet.totalIncome, 4750);
    // After the closing key the loop recalculates and writes its prompt over
    // the blanks of the closing prompt.
    EXPECT_EQ(p.cells(23, 1, 80),
              std::string(28, ' ') + " Your Selection Please   " + std::string(27, ' '));
    // Back in the loop, the recalculation uses the new total: 4750 - 600 - 350 - 200 = 3600.
    EXPECT_EQ(p.cells(13, 68, 11), "    3600.00")
        << "the payment line follows at the recalculation";
}

// Unlike the income test, the script stops before the closing key, so the current screen can be
// compared directly.
TEST(InPlaceEntry, ReservesAfterTheReview) {
    InPlaceRun p;
    p.term.type("2\r 2500\r\r");
    ASSERT_FALSE(p.run(mainLoop));
    // The down payment line follows at once, 25000 - 2500 - 3000 = 19500, but the sale price below
    // still reads 20000. Total income also stays at the stored 999, since this item doesn't touch
    // it.
    EXPECT_EQ(p.utf8(),
              "                                   I  KAVORIN                                   \n"
              "                                                                                \n"
              "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income       4000.00  \n"
              "                Subtotal   25000.00        Alimony/Child Sup.             0.00  \n"
              "     ◄2► LESS:                             Interest/Dividends             0.00  \n"
              "         Emergency Fund     2500.00        Other                        500.00  \n"
              "         Closing Cost       3000.00                                -----------  \n"
              "                        -----------        TOTAL: Income...........     999.00  \n"
              "                                       ◄4► LESS: Monthly Expenses..     600.00  \n"
              "  FUNDS:For Down Payment   19500.00    ◄5► LESS: Ownership Cost....     350.00  \n"
              "                                       ◄10► Monthly Cash/Checking       200.00  \n"
              "  PLUS: Loan Amount            0.00                                -----------  \n"
              "                                           For Monthly Payment.....    -151.00  \n"
              "  SALE PRICE to Consider   20000.00        Payment Incl.(Tax & Ins)    -151.00  \n"
              "                                                                                \n"
              " ◄6► Years Financed      0             Mortgage Payment: % of Income    0.00 %  \n"
              " ◄7► Interest Rate    0.00             Total Payments ☼: % of Income    0.00 %  \n"
              " ◄8► Name(s):                                                                   \n"
              " ◄9► Address:                                      Qualifying Ratio:    0/ 0 %  \n"
              "                                                                                \n"
              "                                                                                \n"
              "                                                                                \n"
              "                            Press ENTER to contiune                             \n"
              "                                                                                \n"
              "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n");
    EXPECT_EQ(p.ctx.worksheet.reservesTotal, 5500);
    EXPECT_EQ(p.ctx.worksheet.downPaymentFunds, 19500);
    // The reserves are subtracted for the down payment only; the funds amount they are taken from
    // must not change.
    EXPECT_EQ(p.ctx.worksheet.fundsAvailable, 25000);
}

// The four amounts are the worksheet values expected after the entry, in the order emergency fund,
// closing cost, their sum, and the funds left of 25000.
struct ReservesCase {
    const char* name;
    const char* typed;  // the keys at the two fields
    float emergency, closing, reserves, downPayment;
    const char* shown;  // row 10 from column 25
};

class Reserves : public ::testing::TestWithParam<ReservesCase> {};

TEST_P(Reserves, StoresBothTotalsFromTheCurrentAmounts) {
    const ReservesCase& c = GetParam();
    InPlaceRun p;
    // The values 1 and 2 match no expected result, so even the case that skips both fields proves
    // that the totals were written.
    p.ctx.worksheet.reservesTotal = 1;  // stale totals
    p.ctx.worksheet.downPaymentFunds = 2;
    // The x answers the closing prompt. With it the entry returns, which is why the run is
    // expected to be true here.
    p.term.type(std::string(c.typed) + "x");
    ASSERT_TRUE(p.run(reservesEntry));
    EXPECT_EQ(p.ctx.worksheet.emergencyFund, c.emergency);
    EXPECT_EQ(p.ctx.worksheet.closingCost, c.closing);
    EXPECT_EQ(p.ctx.worksheet.reservesTotal, c.reserves);
    EXPECT_EQ(p.ctx.worksheet.downPaymentFunds, c.downPayment);
    EXPECT_EQ(p.cells(10, 25, 11), c.shown);
}

// A space followed by Enter empties a field and stores 0, while Enter alone keeps the amount.
// Reserves above the funds give a negative down payment, 25000 - 27500.5 = -2500.5, which is
// stored and shown with its sign and not cut off at zero.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Reserves,
    ::testing::Values(ReservesCase{"skipped", "\r\r", 2000, 3000, 5000, 20000, "   20000.00"},
                      ReservesCase{"both_zero", " \r \r", 0, 0, 0, 25000, "   25000.00"},
                      ReservesCase{"above_the_funds", " 20000\r 7500.5\r", 20000, 7500.5f, 27500.5f,
                                   -2500.5f, "   -2500.50"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every screen answered with Enter at every field: nothing entered changes,
// the total is recomputed from the amounts, stored and shown.
struct TotalCase {
    const char* name;
    Routine entry;
    // This must equal the number of fields on the screen. With too few Enters the x would land in
    // a field, and with too many an Enter would already answer the closing prompt.
    int fields;
    // A pointer to member lets one test body read the total in the worksheet and also set it in
    // the saved copy.
    float Worksheet::*total;
    float expected;
    int row, col;
    const char* shown;
};

class SkippedScreen : public ::testing::TestWithParam<TotalCase> {};

// The income items are set here because FormRun leaves them alone; they add up to 1234.25 against
// a stored 3. The other three screens use the fixture's own amounts.
TEST_P(SkippedScreen, StillRecomputesAndStoresItsTotal) {
    const TotalCase& c = GetParam();
    FormRun p;
    p.ctx.worksheet.incomeItems = {1000, 200.25f, 30, 4};
    p.ctx.worksheet.totalIncome = 3;
    Worksheet before = p.ctx.worksheet;
    p.term.type(std::string(static_cast<std::size_t>(c.fields), '\r') + "x");
    ASSERT_TRUE(p.run(c.entry));
    EXPECT_EQ(p.ctx.worksheet.*c.total, c.expected);
    EXPECT_EQ(p.cells(c.row, c.col, 11), c.shown);
    // Putting the expected total into the copy makes it the only permitted difference, so the
    // comparison of whole worksheets catches a change to any other compared field.
    before.*c.total = c.expected;
    EXPECT_EQ(p.ctx.worksheet, before) << "only the total changed";
    // A rejected amount rings the bell, as the overflow tests below show, so silence means that no
    // skipped field was treated as a bad entry.
    EXPECT_TRUE(p.term.bells().empty());
}

// Expenses count eleven fields, the cash/checking line and ten items: 200 + 612.5 = 812.5.
// Ownership gives 100 + 40 + 150 + 25 = 315, using the stored 40 for insurance, because skipping
// the annual field must not derive 50 from 600.
INSTANTIATE_TEST_SUITE_P(
    Screens, SkippedScreen,
    ::testing::Values(TotalCase{"funds", fundsEntry, 10, &Worksheet::fundsAvailable, 81808.25f, 19,
                                46, "   81808.25"},
                      TotalCase{"income", incomeEntry, 4, &Worksheet::totalIncome, 1234.25f, 8, 68,
                                "    1234.25"},
                      TotalCase{"expenses", expensesEntry, 11, &Worksheet::totalExpenses, 812.5f,
                                19, 46, "     812.50"},
                      TotalCase{"ownership", ownershipEntry, 4, &Worksheet::ownershipCost, 315, 18,
                                46, "     315.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The home ownership form: an annual amount typed gives its monthly amount
// at once; a skipped annual field leaves both as they were.
struct OwnershipCase {
    // The fields are annual taxes, annual insurance, utilities and repairs, in that order. The
    // monthly tax and insurance amounts have no field of their own and change only through the
    // annual ones.
    const char* name;
    const char* typed;  // keys at the four fields
    float annualTaxes, monthlyTaxes, annualInsurance, monthlyInsurance, utilities, repairs, cost;
    const char* taxesShown;      // row 7 from column 46
    const char* annualShown;     // row 8 from column 20
    const char* insuranceShown;  // row 9 from column 46
};

class Ownership : public ::testing::TestWithParam<OwnershipCase> {};

// Both annual amounts, their monthly amounts and the total are checked after every case, so a
// change to one pair that leaks into the other is caught.
TEST_P(Ownership, AnnualAmountsGiveTheirMonthlyAmounts) {
    const OwnershipCase& c = GetParam();
    FormRun p;
    p.term.type(std::string(c.typed) + "x");
    ASSERT_TRUE(p.run(ownershipEntry));
    const Worksheet& w = p.ctx.worksheet;
    EXPECT_EQ(w.annualTaxes, c.annualTaxes);
    EXPECT_EQ(w.monthlyTaxes, c.monthlyTaxes);
    EXPECT_EQ(w.annualInsurance, c.annualInsurance);
    EXPECT_EQ(w.monthlyInsurance, c.monthlyInsurance);
    EXPECT_EQ(w.monthlyUtilities, c.utilities);
    EXPECT_EQ(w.monthlyRepairs, c.repairs);
    EXPECT_EQ(w.ownershipCost, c.cost);
    EXPECT_EQ(p.cells(7, 46, 11), c.taxesShown);
    EXPECT_EQ(p.cells(8, 20, 11), c.annualShown);
    EXPECT_EQ(p.cells(9, 46, 11), c.insuranceShown);
}

// Typing the annual insurance again as 600 is not the same as skipping it: the monthly amount
// becomes 50 and the cost 100 + 50 + 150 + 25 = 325. For the tax amount that is too large,
// deriving from the old 1200 gives 100 again, so the cost stays at 315.
INSTANTIATE_TEST_SUITE_P(
    Typed, Ownership,
    ::testing::Values(
        // 1000 / 12 in single precision is 83.333336.
        OwnershipCase{"taxes_typed", " 1000\r\r\r\r", 1000, 83.333336f, 600, 40, 150, 25,
                      298.33334f, "      83.33", "    1000.00", "      40.00"},
        OwnershipCase{"skipped_annual_keeps_a_disagreeing_monthly", "\r\r\r\r", 1200, 100, 600, 40,
                      150, 25, 315, "     100.00", "    1200.00", "      40.00"},
        OwnershipCase{"empty_insurance_clears_both", "\r \r\r\r", 1200, 100, 0, 0, 150, 25, 275,
                      "     100.00", "    1200.00", "       0.00"},
        OwnershipCase{"monthly_lines_are_not_divided", "\r\r 90\r 12\r", 1200, 100, 600, 40, 90, 12,
                      242, "     100.00", "    1200.00", "      40.00"},
        // The store fails, the old annual amount stays, and the monthly
        // amount is derived from it as the next step.
        OwnershipCase{"too_large_keeps_the_annual", " 1e39\r\r\r\r", 1200, 100, 600, 40, 150, 25,
                      315, "     100.00", "    1200.00", "      40.00"},
        OwnershipCase{"insurance_typed", "\r 600\r\r\r", 1200, 100, 600, 50, 150, 25, 325,
                      "     100.00", "    1200.00", "      50.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The form's first field is refused and its second is changed, which shows that a refusal neither
// ends the review nor disturbs the field after it.
TEST(Overflow, AnAmountTooLargeKeepsTheOldValueAndTheFormGoesOn) {
    FormRun p;
    // The largest float is about 3.4e38, so 1e39 can't be stored. The first space opens the field
    // and the second is typed into it.
    p.term.type("  1e39\r 75\r");  // cash/checking too large, then food
    // Nine Enters skip the rest of the eleven fields, and the x answers the closing prompt.
    p.term.type(std::string(9, '\r') + "x");
    ASSERT_TRUE(p.run(expensesEntry));
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(p.term.bells().size(), 1u);
    EXPECT_EQ(p.ctx.worksheet.cashChecking, 200);
    EXPECT_EQ(p.cells(7, 46, 11), "     200.00") << "the old value is written back";
    EXPECT_EQ(p.ctx.worksheet.expenseItems[0], 75) << "the next field is edited as usual";
    // The total is built from the kept 200 and the new 75, so the refused amount leaves no trace
    // in it.
    EXPECT_EQ(p.ctx.worksheet.totalExpenses, 200 + 75 + 250 + 50 + 12.5f);
    EXPECT_EQ(p.cells(19, 46, 11), "     587.50");
    EXPECT_EQ(p.cells(20, 16, 49), "           Press ENTER to Continue               ");
}

// Every field is skipped, so the only thing that can fail is the sum made after the review.
TEST(Overflow, ATotalTooLargeIsReportedAndKeepsTheStoredTotal) {
    FormRun p;
    // Together they make 6e38, beyond the largest float of about 3.4e38, although each one is a
    // valid amount.
    p.ctx.worksheet.fundItems[4] = 3e38f;
    p.ctx.worksheet.fundItems[5] = 3e38f;  // each fits, their sum does not
    p.term.type(std::string(10, '\r') + "x");
    ASSERT_TRUE(p.run(fundsEntry));
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(p.cell(23, 29).bg, 4) << "the report stays on row 23 in the bar colours";
    // The stored total and the subtotal on row 19 must agree after the failure, both still at the
    // old 999.
    EXPECT_EQ(p.ctx.worksheet.fundsAvailable, 999);
    EXPECT_EQ(p.cells(19, 46, 11), "     999.00");
    EXPECT_EQ(p.cells(20, 16, 49), "           Press ENTER to Continue               ")
        << "the closing step still runs";
}

// Here the amounts that overflow are typed by the user: the first and last of the four fields are
// accepted one by one, and only their sum is refused.
TEST(Overflow, IncomeTotalTooLargeKeepsTheStoredTotal) {
    InPlaceRun p;
    p.term.type(" 3e38\r\r\r 3e38\rx");
    ASSERT_TRUE(p.run(incomeEntry));
    // A failed total doesn't undo the entries that led to it, so the item keeps its new amount
    // beside the old total.
    EXPECT_EQ(p.ctx.worksheet.incomeItems[0], 3e38f);
    EXPECT_EQ(p.ctx.worksheet.totalIncome, 999);
    EXPECT_EQ(p.cells(8, 68, 11), "     999.00");
}

// The first line of the expenses form edits the same worksheet amount that the main screen shows
// as item 10, so a change made in the form must appear there as well.
TEST(ExpensesEntry, TheCashCheckingLineIsTheAmountOfItemTen) {
    FormRun p;
    // The keys change cash/checking, skip the ten expense items and answer the closing prompt,
    // after which the loop waits for the next selection.
    p.term.type("4\r 250\r" + std::string(10, '\r') + "x");
    ASSERT_FALSE(p.run(mainLoop));  // back at the selection prompt, the screen redrawn
    EXPECT_EQ(p.ctx.worksheet.cashChecking, 250);
    EXPECT_EQ(p.ctx.worksheet.totalExpenses, 862.5f);
    EXPECT_EQ(p.cells(11, 68, 11), "     250.00");
    // The stored total of 862.50 includes cash/checking, so 250 is taken off for this line.
    // Otherwise the amount would count twice against the payment, as it has its own line on row
    // 11.
    EXPECT_EQ(p.cells(9, 68, 11), "     612.50") << "the expenses line leaves cash/checking out";
    // The panel covered these columns with the form's heading row, so finding the label here shows
    // that the main screen was drawn again.
    EXPECT_EQ(p.cells(6, 40, 9), "    Other") << "the main worksheet screen is back";
}

}  // namespace
}  // namespace kavorin
