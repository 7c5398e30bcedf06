#include "files/worksheet_file.h"

#include <cstddef>

#include "console/format.h"
#include "core/context.h"
#include "core/records.h"
#include "files/text_file.h"

namespace kavorin {
namespace {

constexpr std::size_t kNumbersPerLine = 18;
constexpr std::size_t kTextsPerLine = 8;

// Where each item of the file lives in the Worksheet, line by line, in the
// order the items stand; the writer and the reader both walk these tables,
// so they cannot drift apart. A null entry is a reserved item: written as 0
// (or an empty text) and read past. W is Worksheet or const Worksheet.
template <class W>
auto numberFields(W& w) {
    using Field = decltype(&w.cashChecking);
    auto& e = w.expenseItems;
    auto& i = w.incomeItems;
    auto& f = w.fundItems;
    auto& s = w.spareAmounts;
    constexpr Field reserved = nullptr;
    return std::array<std::array<Field, kNumbersPerLine>, 4>{{
        // The monthly budget.
        {&w.cashChecking, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7], &e[8], &e[9],
         &w.totalExpenses, &i[0], &i[1], &i[2], &i[3], &w.totalIncome, &s[0]},
        // The funds.
        {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &w.reservesTotal,
         &w.fundsAvailable, &w.emergencyFund, &w.closingCost, &w.downPaymentFunds, &s[1], &s[2],
         &s[3]},
        // Ownership cost and loan.
        {&w.monthlyTaxes, &w.monthlyInsurance, &w.monthlyUtilities, &w.monthlyRepairs,
         &w.ownershipCost, &w.paymentFunds, &w.interestRate, &w.loanAmount, &w.paymentPer1000,
         &w.yearsFinanced, &w.salePrice, &w.mortgageRatio, &w.totalRatio, &s[4], &s[5],
         &w.annualTaxes, &w.annualInsurance, &s[6]},
        // Reserved.
        {reserved, reserved, reserved, reserved, reserved, reserved, reserved, reserved, reserved,
         reserved, reserved, reserved, reserved, reserved, reserved, reserved, reserved, reserved},
    }};
}

// Line 5: name, address, six reserved texts.
template <class W>
auto textFields(W& w) {
    using Field = decltype(&w.clientName);
    return std::array<Field, kTextsPerLine>{&w.clientName, &w.clientAddress};
}

}  // namespace

std::string worksheetText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '"') c = '\'';
    return out;
}

std::array<std::string, 5> worksheetLines(const Worksheet& w) {
    std::array<std::string, 5> lines;
    const auto numbers = numberFields(w);
    for (std::size_t l = 0; l < numbers.size(); ++l) {
        for (const float* field : numbers[l]) {
            if (!lines[l].empty()) lines[l] += ',';
            lines[l] += numberText(field ? *field : 0.0f);
        }
    }
    std::string& texts = lines[4];
    for (const std::string* field : textFields(w)) {
        if (!texts.empty()) texts += ',';
        texts.append("\"").append(field ? worksheetText(*field) : std::string()).append("\"");
    }
    return lines;
}

void readWorksheetRecords(Worksheet& w, ItemSource& file) {
    for (const auto& line : numberFields(w)) {
        std::array<Item, kNumbersPerLine> items;
        for (std::size_t k = 0; k < line.size(); ++k)
            items[k] = line[k] ? numberItem(*line[k]) : kDroppedNumber;
        file.readItems(items);
    }
    std::array<Item, kTextsPerLine> items;
    const auto texts = textFields(w);
    for (std::size_t k = 0; k < texts.size(); ++k)
        items[k] = texts[k] ? textItem(*texts[k]) : kDroppedText;
    file.readItems(items);
}

void readWorksheetRecords(Context& ctx, TextFile& file) {
    readWorksheetRecords(ctx.worksheet, file);
}

bool writeWorksheetFile(const FoundFile& found, const Worksheet& ws,
                        const FailureHandler& onFailure, const std::function<void()>& afterOpen) {
    bool clean = true;
    // The name is looked up already: the directory is never used.
    TextFile file(std::filesystem::path(), [&](Failure f) {
        clean = false;
        onFailure(f);
    });
    file.openForWriting(found);
    if (afterOpen) afterOpen();
    for (const std::string& line : worksheetLines(ws)) file.writeLine(line);
    file.close();
    return clean;
}

std::optional<Worksheet> readWorksheetFile(const std::filesystem::path& directory,
                                           std::string_view name, const Worksheet& current,
                                           const FailureHandler& onFailure) {
    return readWorksheetFile(findFile(directory, name), current, onFailure);
}

std::optional<Worksheet> readWorksheetFile(const FoundFile& found, const Worksheet& current,
                                           const FailureHandler& onFailure) {
    bool clean = true;
    // The name is looked up already: the directory is never used.
    TextFile file(std::filesystem::path(), [&](Failure f) {
        clean = false;
        onFailure(f);
    });
    file.openForReading(found);
    Worksheet scratch = current;
    readWorksheetRecords(scratch, file);
    file.close();
    if (!clean) return std::nullopt;
    return scratch;
}

}  // namespace kavorin
