// A new worksheet from the start-up choice through every entry screen to the
// selection prompt, as a loan officer types it.
#include <gtest/gtest.h>

#include <array>

#include "core/program.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// Keys typed one after another, each a little after the one before, so that
// a key is not already waiting when a screen looks at the keyboard early.
struct Typist {
    ScriptedTerminal& term;
    std::int64_t at = 0;

    void type(std::string_view chars) {
        for (char c : chars) press(Key::character(static_cast<std::uint8_t>(c)));
    }
    void press(Key key) { term.pressAt(at += 40, key); }
    // Keys that arrive together, as when two keys are hit at once.
    void together(std::string_view chars) {
        at += 40;
        for (char c : chars) term.pressAt(at, Key::character(static_cast<std::uint8_t>(c)));
    }
    void skip(int fields) { type(std::string(static_cast<std::size_t>(fields), '\r')); }
};

const char* const kFinalScreen =
    "                                   I  KAVORIN                                   \n"
    "                                                                                \n"
    "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income       4000.00  \n"
    "                Subtotal   25000.00        Alimony/Child Sup.             0.00  \n"
    "     ◄2► LESS:                             Interest/Dividends             0.00  \n"
    "         Emergency Fund     2000.00        Other                        500.00  \n"
    "         Closing Cost       3000.00                                -----------  \n"
    "                        -----------        TOTAL: Income...........    4500.00  \n"
    "                                       ◄4► LESS: Monthly Expenses..     600.00  \n"
    "  FUNDS:For Down Payment   20000.00    ◄5► LESS: Ownership Cost....     350.00  \n"
    "                                       ◄10► Monthly Cash/Checking       200.00  \n"
    "  PLUS: Loan Amount       416344.22                                -----------  \n"
    "                                           For Monthly Payment.....    3350.00  \n"
    "  SALE PRICE to Consider  436344.22        Payment Incl.(Tax & Ins)    3500.00  \n"
    "                                                                                \n"
    " ◄6► Years Financed     30             Mortgage Payment: % of Income   74.44 %  \n"
    " ◄7► Interest Rate    9.00             Total Payments ☼: % of Income   81.11 %  \n"
    " ◄8► Name(s): Pat Doe                                                           \n"
    " ◄9► Address: 1 Elm St                             Qualifying Ratio:    0/ 0 %  \n"
    "                                                                                \n"
    "                           Ratio to High Adjust ◄10►                            \n"
    "                                                                                \n"
    "                             Your Selection Please                              \n"
    "                                                                                \n"
    "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n";

TEST(NewWorksheet, EveryEntryScreenInTurnThenTheSelectionPrompt) {
    test::ProgramRun p;
    Typist keys{p.term};
    keys.type("x");   // the notice
    keys.type("\r");  // the start-up choice: a new worksheet

    // Item 1: cash and savings, the other eight lines skipped.
    keys.type(" 5000\r 20000\r");
    keys.skip(8);
    keys.type("\r");
    // Item 2: emergency fund and closing cost.
    keys.type(" 2000\r 3000\r");
    keys.type("\r");
    // Item 3: salary and other income.
    keys.type(" 4000\r\r\r 500\r");
    keys.type("\r");
    // Item 4: cash/checking, food, then three lines skipped with an arrow,
    // Esc and a digit, automobile and charge accounts, four more skipped.
    keys.type(" 200\r 300\r");
    keys.press(Key::extended(scan::Up));
    keys.type(
        "\x1b"
        "5");
    keys.type(" 250\r 50\r");
    keys.skip(4);
    keys.together("\rq");  // two keys at the closing prompt: neither reaches item 5
    // Item 5: annual taxes and insurance, monthly utilities and repairs.
    keys.type(" 1200\r 600\r 150\r 50\r");
    keys.type("\r");
    // Items 6 to 9.
    keys.type("30\r9\rPat Doe\r1 Elm St\r");

    p.writeSettings();
    EXPECT_FALSE(p.run(runProgram)) << "the program waits at the selection prompt";
    EXPECT_EQ(p.term.keysLeft(), 0u);

    // Each screen was shown on the way.
    EXPECT_TRUE(p.term.showed(6, 24, "FUNDS AVAILABLE FOR DOWN PAYMENT"));
    EXPECT_TRUE(p.term.showed(23, 29, "Press ENTER to contiune"));
    EXPECT_TRUE(p.term.showed(6, 34, "MONTHLY EXPENSES"));
    EXPECT_TRUE(p.term.showed(6, 25, "ESTIMATED HOME OWNERSHIP COST"));
    EXPECT_TRUE(p.term.showed(23, 16, " Enter term in whole numbers: 30 years enter 30  "));

    const Worksheet& w = p.ctx.worksheet;
    EXPECT_EQ(w.fundItems, (std::array<float, 10>{5000, 20000, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.fundsAvailable, 25000);
    EXPECT_EQ(w.reservesTotal, 5000);
    EXPECT_EQ(w.downPaymentFunds, 20000);
    EXPECT_EQ(w.incomeItems, (std::array<float, 4>{4000, 0, 0, 500}));
    EXPECT_EQ(w.totalIncome, 4500);
    EXPECT_EQ(w.cashChecking, 200);
    EXPECT_EQ(w.expenseItems, (std::array<float, 10>{300, 0, 0, 0, 250, 50, 0, 0, 0, 0}));
    EXPECT_EQ(w.totalExpenses, 800);
    EXPECT_EQ(w.annualTaxes, 1200);
    EXPECT_EQ(w.monthlyTaxes, 100);
    EXPECT_EQ(w.annualInsurance, 600);
    EXPECT_EQ(w.monthlyInsurance, 50);
    EXPECT_EQ(w.ownershipCost, 350);
    EXPECT_EQ(w.paymentFunds, 3350);
    EXPECT_EQ(w.clientName, "Pat Doe");
    EXPECT_EQ(w.clientAddress, "1 Elm St");
    EXPECT_TRUE(p.term.bells().empty()) << "nothing failed on the way";

    EXPECT_EQ(p.utf8(), kFinalScreen);
    // Both ratios are over the limits of 0 (no configuration file): the loan
    // amount, sale price, ratios and cash/checking blink.
    for (auto [row, col] : {std::pair{12, 35}, {14, 35}, {16, 76}, {17, 76}, {11, 78}})
        EXPECT_TRUE(p.cell(row, col).blink) << row << "," << col;
    EXPECT_FALSE(p.cell(13, 78).blink);
}

}  // namespace
}  // namespace kavorin
