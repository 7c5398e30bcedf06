#include "reports/page_lines.h"

#include <string>

#include "console/format.h"
#include "core/context.h"

namespace kavorin {

namespace {
constexpr std::string_view kAmount = "########.##";
constexpr std::string_view kDollars = "$#######.##";
constexpr int kLabelColumn = 15;
constexpr int kTotalColumn = 10;
constexpr int kAmountColumn = 60;
}  // namespace

std::string PageWriter::format(std::string_view picture, float value) {
    return formatUsing(picture, {value}, ctx_.console.failureHandler());
}

// Exactly 0, 1 and 2 choose a printer; any other type gets no set-up.
void PageWriter::printerSetup() {
    const float type = ctx_.settings.printerType;
    if (type == 0) {
        ch_.command("\x1b" "2").lineEnd().send();  // Epson: 1/6 inch line spacing
    } else if (type == 1) {
        ch_.command("\x1b" "3" "\x24").lineEnd().send();  // Proprinter: 36/216 inch
    } else if (type == 2) {
        // LaserJet: reset, one copy, 6 lines per inch
        ch_.command("\x1b" "E" "\x1b" "&l1X" "\x1b" "&l6D").send();
    }
}

void PageWriter::heading(std::string_view title, std::string_view titleEnd, bool extraBlank) {
    const Worksheet& w = ctx_.worksheet;
    for (int i = 0; i < 3; ++i) blank("  ");
    ch_.stop(10).text(title).text(titleEnd).lineEnd().send();
    for (int i = 0; i < (extraBlank ? 4 : 3); ++i) blank("  ");
    const std::string date = ctx_.console.todayText();
    ch_.stop(10).text("NAME(s) ").stop(20).text(w.clientName).stop(55).text("Date").stop(60).text(date);
    ch_.lineEnd().send();
    ch_.stop(10).text("ADDRESS:").stop(20).text(w.clientAddress).stop(55).text("  ").lineEnd().send();
    rule();
}

void PageWriter::blank(std::string_view spaces) { ch_.text(spaces).lineEnd().send(); }

void PageWriter::literal(std::string_view text) { ch_.text(text).lineEnd().send(); }

// Label lines go in two steps: the label up to the amount's column stop, then
// the amount with the line end.
void PageWriter::labelAt(int column, std::string_view label) {
    ch_.stop(column).text(label).stop(kAmountColumn).send();
}

void PageWriter::item(std::string_view label, float amount) {
    labelAt(kLabelColumn, label);
    ch_.text(format(kAmount, amount)).lineEnd().send();
}

void PageWriter::subtotalRule() { ch_.stop(61).text("----------").lineEnd().send(); }

void PageWriter::subtotal(float amount, std::string_view label) {
    labelAt(kLabelColumn, label);
    ch_.text(format(kDollars, amount)).lineEnd().send();
}

void PageWriter::total(std::string_view label, float amount) {
    labelAt(kTotalColumn, label);
    ch_.text(format(kDollars, amount)).lineEnd().send();
}

void PageWriter::figures(std::string_view label, std::string_view picture, float first, float second) {
    labelAt(kTotalColumn, label);
    ch_.text(formatUsing(picture, {first, second}, ctx_.console.failureHandler())).lineEnd().send();
}

void PageWriter::figure(std::string_view label, std::string_view picture, float value) {
    labelAt(kTotalColumn, label);
    ch_.text(format(picture, value)).lineEnd().send();
}

void PageWriter::rule() { ch_.stop(kTotalColumn).text(std::string(61, '_')).lineEnd().send(); }

void PageWriter::at10(std::string_view text) { ch_.stop(10).text(text).lineEnd().send(); }

void PageWriter::footer(std::string_view text) { ch_.stop(kAmountColumn).text(text).lineEnd().send(); }

void PageWriter::pageEnd() { ch_.formFeed().send(); }

}  // namespace kavorin
