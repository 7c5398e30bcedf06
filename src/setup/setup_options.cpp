#include "setup/setup_options.h"

#include "console/cp437.h"
#include "core/context.h"
#include "entry/form.h"
#include "setup/config_file.h"

namespace kavorin {

namespace {

// The types are typed in one cell, the limits in two and shown as percents.
constexpr ValueFormat kType{"#", 1};
constexpr ValueFormat kLimit{"## %", 2};

// The second line of the printer type's label, beside its value.
constexpr std::string_view kPrinterTypes = "◄0► Epson ◄1► IBM Proprinter ◄2► LaserJet"_cp;

}  // namespace

void setupOptions(Context& ctx) {
    using enum FormRole;
    Settings& s = ctx.settings;
    // clang-format off
    const FormPlace form[] = {
        // role row col value                format  label (a value's at column 16)
        {Text,   6, 25, nullptr,             {},     "        SET-UP OPTIONS       "},
        {Field,  7, 60, &s.monitorType,      kType,  "Monitor Type: ◄0► Color  ◄1► Monochrome"_cp},
        {Text,   8, 16, nullptr,             {},     "Printer Type: "},
        {Field,  9, 60, &s.printerType,      kType,  kPrinterTypes},
        {Field, 11, 60, &s.maxMortgageRatio, kLimit, "RATIO: Mortgage Payment / Monthly Income"},
        {Field, 13, 60, &s.maxTotalRatio,    kLimit, "RATIO: Total   Payments / Monthly Income"},
    };
    // clang-format on
    // Each label and value ends its line, and so does each value typed.
    drawForm(ctx, form, LineEnd::NewLine);
    // Every edit counts as a change, even one that types the same value again.
    const bool changed = reviewForm(ctx, form, LineEnd::NewLine);

    ctx.console.placeCursor(20, 16, Cursor::HiddenUnderline);
    ctx.console.writeText("           Press ENTER to Continue               ", LineEnd::NewLine);
    ctx.console.waitKey();
    chooseColorScheme(ctx.settings, ctx.colors);
    if (changed) saveSettings(ctx);
    ctx.console.pollKey();  // a second key pressed with the closing one is dropped
}

}  // namespace kavorin
