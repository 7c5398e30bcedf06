/*
 * Turns labels, amounts and texts into the lines of a report page on a printer channel. The line
 * helpers queue column stops and text on the channel and then call send, so a line goes out in one
 * or more steps. A page is begun by printerSetup and heading, filled by the other helpers and
 * closed by pageEnd. Nothing here checks that order or counts lines, so both are up to the caller.
 */
#include "reports/page_lines.h"

#include <string>

#include "console/format.h"
#include "core/context.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {
constexpr std::string_view kDollars = "$#######.##";
constexpr int kLabelColumn = 15;
constexpr int kTotalColumn = 10;
constexpr int kAmountColumn = 60;

// The bytes that begin each page, by printer type; any other type gets none.
// (Octal escapes: \033 is ESC and never swallows the character after it.)
struct PrinterSetup {
    float printerType;
    std::string_view bytes;
    LineEnd end;
};
constexpr PrinterSetup kSetups[] = {
    {0, "\0332", LineEnd::NewLine},               // Epson: ESC "2", 1/6 inch line spacing
    {1, "\0333$", LineEnd::NewLine},              // IBM Proprinter: ESC "3" 0x24, 36/216 inch
    {2, "\033E\033&l1X\033&l6D", LineEnd::Stay},  // LaserJet: reset, one copy, 6 lines per inch
};
}  // namespace

std::string PageWriter::format(std::string_view picture, std::initializer_list<FormatItem> items) {
    return formatUsing(picture, items, ctx_.console.failureHandler());
}

void PageWriter::printerSetup() {
    for (const PrinterSetup& setup : kSetups) {
        // The type is a float compared exactly, so 1.5 matches no row and the page begins without
        // set-up bytes.
        if (ctx_.settings.printerType != setup.printerType) continue;
        ch_.command(setup.bytes);
        if (setup.end == LineEnd::NewLine) ch_.lineEnd();
        ch_.send();
    }
}

// Ten lines are 3 blank, the title, 3 blank, the name, the address and the rule; a fourth blank
// after the title makes eleven.
void PageWriter::heading(std::string_view title, std::string_view titleEnd, Heading lines) {
    const Worksheet& w = ctx_.worksheet;
    for (int i = 0; i < 3; ++i) blank("  ");
    ch_.stop(10).text(title).text(titleEnd).lineEnd().send();
    for (int i = 0; i < (lines == Heading::ElevenLines ? 4 : 3); ++i) blank("  ");
    const std::string date = ctx_.console.todayText();
    ch_.stop(10)
        .text("NAME(s) ")
        .stop(20)
        .text(w.clientName)
        .stop(55)
        .text("Date")
        .stop(60)
        .text(date);
    ch_.lineEnd().send();
    ch_.stop(10)
        .text("ADDRESS:")
        .stop(20)
        .text(w.clientAddress)
        .stop(55)
        .text("  ")
        .lineEnd()
        .send();
    rule();
}

void PageWriter::blank(std::string_view spaces) {
    ch_.text(spaces).lineEnd().send();
}

void PageWriter::literal(std::string_view text) {
    ch_.text(text).lineEnd().send();
}

// Label lines go in two steps: the label up to the amount's column stop, then
// the amount with the line end.
void PageWriter::labelAt(int column, std::string_view label) {
    // Sent without a line end, so the caller must finish the line; a failure while formatting the
    // amount comes when the label has already gone out.
    ch_.stop(column).text(label).stop(kAmountColumn).send();
}

void PageWriter::item(std::string_view label, float amount) {
    labelAt(kLabelColumn, label);
    ch_.text(format(kAmountFormat, {amount})).lineEnd().send();
}

void PageWriter::subtotalRule() {
    // Ten dashes from column 61 end at column 70, as does the 11-character kDollars picture begun
    // at column 60.
    ch_.stop(61).text("----------").lineEnd().send();
}

void PageWriter::subtotal(float amount, std::string_view label) {
    labelAt(kLabelColumn, label);
    ch_.text(format(kDollars, {amount})).lineEnd().send();
}

void PageWriter::total(std::string_view label, float amount) {
    labelAt(kTotalColumn, label);
    ch_.text(format(kDollars, {amount})).lineEnd().send();
}

void PageWriter::total(std::string_view label, std::optional<float> amount) {
    // The dereferenced float selects the other overload, so this does not recurse; an amount of 0
    // is still printed, and only an empty one leaves the label alone.
    if (amount) return total(label, *amount);
    labelAt(kTotalColumn, label);
    ch_.lineEnd().send();
}

void PageWriter::figures(std::string_view label, std::string_view picture,
                         std::initializer_list<FormatItem> values) {
    labelAt(kTotalColumn, label);
    ch_.text(format(picture, values)).lineEnd().send();
}

void PageWriter::rule() {
    // From column 10, 61 underscores end at column 70, flush with the amounts.
    ch_.stop(kTotalColumn).text(std::string(61, '_')).lineEnd().send();
}

void PageWriter::textAt(int column, std::string_view text, LineEnd end) {
    ch_.stop(column).text(text);
    // With LineEnd::Stay the text is still sent, and the next helper continues on the same line.
    if (end == LineEnd::NewLine) ch_.lineEnd();
    ch_.send();
}

void PageWriter::footer(std::string_view text) {
    ch_.stop(kAmountColumn).text(text).lineEnd().send();
}

void PageWriter::pageEnd() {
    ch_.formFeed().send();
}

}  // namespace kavorin
