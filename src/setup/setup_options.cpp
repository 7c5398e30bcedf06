/*
 * Draws the set-up screen over the entry panel, shows the four settings and lets the user edit
 * them in place. The field list points straight into ctx.settings, so the colour choice and the
 * save that follow read the edited values from there without any copying back. Each value is first
 * drawn by hand and then listed as a field, so its row, column and format must agree in both
 * places.
 */
#include "setup/setup_options.h"

#include <array>

#include "console/cp437.h"
#include "core/context.h"
#include "entry/review.h"
#include "setup/config_file.h"

namespace kavorin {

namespace {

constexpr std::string_view kTypeFormat = "#";
constexpr std::string_view kLimitFormat = "## %";

struct Label {
    int row;
    std::string_view text;
};

constexpr Label kMonitorLabel{7, "Monitor Type: ◄0► Color  ◄1► Monochrome"_cp};
constexpr Label kPrinterLabels[] = {{8, "Printer Type: "},
                                    {9, "◄0► Epson ◄1► IBM Proprinter ◄2► LaserJet"_cp}};
constexpr Label kMortgageLabel{11, "RATIO: Mortgage Payment / Monthly Income"};
constexpr Label kTotalLabel{13, "RATIO: Total   Payments / Monthly Income"};

void writeLabel(Context& ctx, const Label& label) {
    // Labels start at column 16 and the longest, the second printer line with 41 characters, ends
    // at column 56, which keeps clear of the values at column 60.
    writeAt(ctx, label.row, 16, label.text, LineEnd::NewLine);
}

}  // namespace

void setupOptions(Context& ctx) {
    Settings& s = ctx.settings;
    drawEntryPanel(ctx);

    ctx.console.setColors(ctx.colors.normal);
    writeAt(ctx, 6, 25, "        SET-UP OPTIONS       ", LineEnd::NewLine);
    writeLabel(ctx, kMonitorLabel);
    writeNumberAt(ctx, 7, 60, s.monitorType, kTypeFormat, LineEnd::NewLine);
    for (const Label& label : kPrinterLabels) writeLabel(ctx, label);
    writeNumberAt(ctx, 9, 60, s.printerType, kTypeFormat, LineEnd::NewLine);
    writeLabel(ctx, kMortgageLabel);
    writeNumberAt(ctx, 11, 60, s.maxMortgageRatio, kLimitFormat, LineEnd::NewLine);
    writeLabel(ctx, kTotalLabel);
    writeNumberAt(ctx, 13, 60, s.maxTotalRatio, kLimitFormat, LineEnd::NewLine);

    const std::array<EntryField, 4> fields = {{
        {7, 60, 7, 60, 1, &s.monitorType, nullptr, kTypeFormat, LineEnd::NewLine},
        {9, 60, 9, 60, 1, &s.printerType, nullptr, kTypeFormat, LineEnd::NewLine},
        {11, 60, 11, 60, 2, &s.maxMortgageRatio, nullptr, kLimitFormat, LineEnd::NewLine},
        {13, 60, 13, 60, 2, &s.maxTotalRatio, nullptr, kLimitFormat, LineEnd::NewLine},
    }};
    // Every edit counts as a change, even one that types the same value again.
    const bool changed = reviewFields(ctx, fields);

    ctx.console.placeCursor(20, 16, Cursor::HiddenUnderline);
    ctx.console.writeText("           Press ENTER to Continue               ", LineEnd::NewLine);
    ctx.console.waitKey();
    // The key wait comes first, so the screen keeps its old colours until the user leaves it; the
    // scheme is chosen again even when nothing was edited.
    chooseColorScheme(ctx.settings, ctx.colors);
    if (changed) saveSettings(ctx);
    ctx.console.pollKey();  // a second key pressed with the closing one is dropped
}

}  // namespace kavorin
