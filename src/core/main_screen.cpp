/*
 * Draws the fixed parts of the main worksheet screen and offers the writers that put values into
 * its places. A caller names a MainPlace, and the table in the header supplies the row, column and
 * format, so positions are not repeated at each call. drawMainScreen clears everything and writes
 * no figures, so they have to be drawn after it, as drawFigures does. The two share
 * mainScreenScrolls, which tells drawFigures whether the labels are still where they were put.
 */
#include "core/main_screen.h"

#include "console/cp437.h"
#include "console/format.h"
#include "core/context.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {

// One fixed text, the cell it starts in, and how the write ends. Some texts reach into figure
// cells: the Emergency Fund label covers columns 8 to 25 of row 6, and its figure starts at column
// 25, so labels must come before figures.
struct Label {
    int row, col;
    std::string_view text;
    LineEnd end;
};

// The labels in the order they are drawn.
constexpr Label kLabels[] = {
    {3, 6, "◄1► FUNDS Available:"_cp, LineEnd::Stay},
    {4, 8, "         Subtotal "_cp, LineEnd::Stay},
    {5, 6, "◄2► LESS:      "_cp, LineEnd::Stay},
    {6, 8, "  Emergency Fund  "_cp, LineEnd::Stay},
    {7, 8, "  Closing Cost"_cp, LineEnd::Stay},
    {8, 25, "-----------"_cp, LineEnd::Stay},
    {10, 2, " FUNDS:For Down Payment             "_cp, LineEnd::Stay},
    {12, 2, " PLUS: Loan Amount                  "_cp, LineEnd::Stay},
    {14, 2, " SALE PRICE to Consider             "_cp, LineEnd::Stay},
    {3, 40, "◄3► Monthly Salary/Income"_cp, LineEnd::Stay},
    {4, 40, "    Alimony/Child Sup."_cp, LineEnd::Stay},
    {5, 40, "    Interest/Dividends"_cp, LineEnd::Stay},
    {6, 40, "    Other"_cp, LineEnd::Stay},
    {7, 68, "-----------"_cp, LineEnd::Stay},
    {8, 44, "TOTAL: Income..........."_cp, LineEnd::Stay},
    {9, 40, "◄4► LESS: Monthly Expenses.."_cp, LineEnd::Stay},
    {10, 40, "◄5► LESS: Ownership Cost...."_cp, LineEnd::Stay},
    {11, 40, "◄10► Monthly Cash/Checking"_cp, LineEnd::NewLine},
    {12, 68, "-----------"_cp, LineEnd::Stay},
    {13, 44, "For Monthly Payment....."_cp, LineEnd::Stay},
    {14, 44, "Payment Incl.(Tax & Ins)"_cp, LineEnd::Stay},
    {16, 2, "◄6► Years Financed"_cp, LineEnd::Stay},
    {17, 2, "◄7► Interest Rate"_cp, LineEnd::Stay},
    {16, 40, "Mortgage Payment: % of Income"_cp, LineEnd::Stay},
    {17, 40, "Total Payments ☼: % of Income"_cp, LineEnd::Stay},
    {18, 2, "◄8► Name(s):"_cp, LineEnd::NewLine},
};

}  // namespace

void writeFigure(Context& ctx, MainPlace what, float value, LineEnd end) {
    const ScreenPlace& p = place(what);
    writeNumberAt(ctx, p.row, p.col, value, p.format, end);
}

void writeClientText(Context& ctx, MainPlace what, std::string_view text) {
    const ScreenPlace& p = place(what);
    ctx.console.placeCursor(p.row, p.col);
    // The client's text is wrapped in UserText, unlike the program's own labels, which are written
    // as they are. A failure while formatting goes to the console's failure handler.
    ctx.console.writeText(UserText{formatUsing(p.format, {text}, ctx.console.failureHandler())},
                          LineEnd::NewLine);
}

void drawMainScreen(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    con.clearScreen();
    {
        InColors bar(ctx, ctx.colors.bar);
        // Fills the whole row before the title goes over its middle; the other way round, the
        // blanks would erase the title.
        writeAt(ctx, 1, 1, std::string(80, ' '), LineEnd::NewLine);
        writeAt(ctx, 1, 30, "      I  KAVORIN      ", LineEnd::NewLine);
        writeAt(
            ctx, 25, 1,
            "   ◄#► Change   ◄/► Calculator   ◄P► Print   ◄F► File   ◄O► Options  ◄Q► Quit   "_cp);
    }
    for (const Label& label : kLabels) {
        con.placeCursor(label.row, label.col);
        con.writeText(label.text, label.end);
    }
    writeClientText(ctx, MainPlace::ClientName, ctx.worksheet.clientName);
    con.placeCursor(19, 2);
    con.writeText("◄9► Address:"_cp, LineEnd::NewLine);
    writeClientText(ctx, MainPlace::ClientAddress, ctx.worksheet.clientAddress);
    con.placeCursor(19, 52);
    con.writeText("Qualifying Ratio:", LineEnd::Stay);
    // Taken after the last write, so that scrolling during the drawing itself does not count as a
    // later scroll and make drawFigures draw the screen again.
    ctx.mainScreenScrolls = con.scrollCount();
}

}  // namespace kavorin
