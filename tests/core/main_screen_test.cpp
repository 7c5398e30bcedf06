// The main worksheet screen and the figures recalculate writes into it.
#include "core/main_screen.h"

#include <gtest/gtest.h>

#include "core/calculation.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

// The expected picture, 25 rows of 80 cells with a line feed after each. Trailing blanks count,
// since the comparison is of whole strings. The arrows and the sun stand for single cells that
// hold control codes, such as 0x11 for the left arrow, so a row has more bytes than its 80 cells.
const char* const kAllZeroScreen =
    "                                   I  KAVORIN                                   \n"
    "                                                                                \n"
    "     ◄1► FUNDS Available:              ◄3► Monthly Salary/Income          0.00  \n"
    "                Subtotal       0.00        Alimony/Child Sup.             0.00  \n"
    "     ◄2► LESS:                             Interest/Dividends             0.00  \n"
    "         Emergency Fund        0.00        Other                          0.00  \n"
    "         Closing Cost          0.00                                -----------  \n"
    "                        -----------        TOTAL: Income...........       0.00  \n"
    "                                       ◄4► LESS: Monthly Expenses..       0.00  \n"
    "  FUNDS:For Down Payment       0.00    ◄5► LESS: Ownership Cost....       0.00  \n"
    "                                       ◄10► Monthly Cash/Checking         0.00  \n"
    "  PLUS: Loan Amount            0.00                                -----------  \n"
    "                                           For Monthly Payment.....       0.00  \n"
    "  SALE PRICE to Consider       0.00        Payment Incl.(Tax & Ins)       0.00  \n"
    "                                                                                \n"
    " ◄6► Years Financed      0             Mortgage Payment: % of Income    0.00 %  \n"
    " ◄7► Interest Rate    0.00             Total Payments ☼: % of Income    0.00 %  \n"
    " ◄8► Name(s):                                                                   \n"
    " ◄9► Address:                                      Qualifying Ratio:    0/ 0 %  \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "                                                                                \n"
    "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   \n";

// Drawing supplies the labels and bars, and recalculate the figures, so the full picture needs
// both calls in this order. The text comparison says nothing about colours, which is why single
// cells are probed after it.
TEST(MainScreen, AllZeroWorksheetCellForCell) {
    test::ProgramRun p;
    drawMainScreen(p.ctx);
    recalculate(p.ctx);
    EXPECT_EQ(p.utf8(), kAllZeroScreen);
    // Title and menu bars in the bar colours, the rest in the normal colours.
    EXPECT_EQ(p.cell(1, 1), (Cell{' ', 7, 4, false}));
    EXPECT_EQ(p.cell(1, 36), (Cell{'I', 7, 4, false}));
    // The last cell of the screen belongs to the menu bar. Filling it must not scroll the screen,
    // or every row of the picture would be one too high.
    EXPECT_EQ(p.cell(25, 80), (Cell{' ', 7, 4, false}));
    // The arrow is compared by its raw code here, in yellow on blue, whereas the picture above
    // holds its UTF-8 form.
    EXPECT_EQ(p.cell(3, 6), (Cell{0x11, 14, 1, false}));
    EXPECT_EQ(p.cell(24, 1), (Cell{' ', 14, 1, false}));
    // recalculate leaves the cursor at the start of row 20 in the normal colours.
    EXPECT_EQ(p.ctx.console.cursorRow(), 20);
    EXPECT_EQ(p.ctx.console.cursorCol(), 1);
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
}

// The second drawing goes over a screen that is already filled, so leftovers or a shifted cursor
// would show as a difference. The name is set so that the text taken from the worksheet is covered
// as well as the fixed labels.
TEST(MainScreen, DrawingTwiceGivesTheSamePicture) {
    test::ProgramRun p;
    p.ctx.worksheet.clientName = "Ann";
    drawMainScreen(p.ctx);
    const std::string first = p.screen().toString();
    drawMainScreen(p.ctx);
    EXPECT_EQ(p.screen().toString(), first);
}

// Only the display is cut. The 42-character name shows its first 30 characters, and the blank read
// after them proves that the 31st is not drawn. The worksheet must still hold the whole name
// afterwards.
TEST(MainScreen, NameAndAddressShowTheirFieldWidthAndStayWhole) {
    test::ProgramRun p;
    const std::string name = "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklm";  // 42 characters
    p.ctx.worksheet.clientName = name;
    p.ctx.worksheet.clientAddress = "12 Elm St";
    drawMainScreen(p.ctx);
    EXPECT_EQ(p.cells(18, 15, 31), name.substr(0, 30) + " ");
    // 9 characters of address and 26 blanks make up the 35 cells read.
    EXPECT_EQ(p.cells(19, 15, 35), "12 Elm St" + std::string(26, ' '));
    EXPECT_EQ(p.ctx.worksheet.clientName, name);
}

}  // namespace
}  // namespace kavorin
