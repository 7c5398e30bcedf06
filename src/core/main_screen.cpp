#include "core/main_screen.h"

#include "console/cp437.h"
#include "console/format.h"
#include "core/context.h"

namespace kavorin {

namespace {

struct Label {
    int row, col;
    std::string_view text;
    bool lineEnd;
};

// The labels in the order they are drawn.
constexpr Label kLabels[] = {
    {3, 6, "◄1► FUNDS Available:"_cp, false},
    {4, 8, "         Subtotal "_cp, false},
    {5, 6, "◄2► LESS:      "_cp, false},
    {6, 8, "  Emergency Fund  "_cp, false},
    {7, 8, "  Closing Cost"_cp, false},
    {8, 25, "-----------"_cp, false},
    {10, 2, " FUNDS:For Down Payment             "_cp, false},
    {12, 2, " PLUS: Loan Amount                  "_cp, false},
    {14, 2, " SALE PRICE to Consider             "_cp, false},
    {3, 40, "◄3► Monthly Salary/Income"_cp, false},
    {4, 40, "    Alimony/Child Sup."_cp, false},
    {5, 40, "    Interest/Dividends"_cp, false},
    {6, 40, "    Other"_cp, false},
    {7, 68, "-----------"_cp, false},
    {8, 44, "TOTAL: Income..........."_cp, false},
    {9, 40, "◄4► LESS: Monthly Expenses.."_cp, false},
    {10, 40, "◄5► LESS: Ownership Cost...."_cp, false},
    {11, 40, "◄10► Monthly Cash/Checking"_cp, true},
    {12, 68, "-----------"_cp, false},
    {13, 44, "For Monthly Payment....."_cp, false},
    {14, 44, "Payment Incl.(Tax & Ins)"_cp, false},
    {16, 2, "◄6► Years Financed"_cp, false},
    {17, 2, "◄7► Interest Rate"_cp, false},
    {16, 40, "Mortgage Payment: % of Income"_cp, false},
    {17, 40, "Total Payments ☼: % of Income"_cp, false},
    {18, 2, "◄8► Name(s):"_cp, true},
};

}  // namespace

void drawMainScreen(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    con.clearScreen();
    con.setColors(ctx.colors.bar);
    con.placeCursor(1, 1);
    con.writeText(std::string(80, ' '), true);
    con.placeCursor(1, 30);
    con.writeText("      I  KAVORIN      ", true);
    con.placeCursor(25, 1);
    con.writeText(
        "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   "_cp,
        false);

    con.setColors(ctx.colors.normal);
    for (const Label& label : kLabels) {
        con.placeCursor(label.row, label.col);
        con.writeText(label.text, label.lineEnd);
    }
    con.placeCursor(18, 15);
    con.writeText(formatUsing("\\                            \\", {ctx.worksheet.clientName}),
                  true);
    con.placeCursor(19, 2);
    con.writeText("◄9► Address:"_cp, true);
    con.placeCursor(19, 15);
    con.writeText(
        formatUsing("\\                                 \\", {ctx.worksheet.clientAddress}), true);
    con.placeCursor(19, 52);
    con.writeText("Qualifying Ratio:", false);
    ctx.mainScreenScrolls = con.scrollCount();
}

}  // namespace kavorin
