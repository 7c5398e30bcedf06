#include "files/worksheet_file.h"

#include <initializer_list>

#include "console/format.h"
#include "core/records.h"

namespace kavorin {
namespace {

std::string numberLine(std::initializer_list<float> values) {
    std::string line;
    for (float v : values) {
        if (!line.empty()) line += ',';
        line += numberText(v);
    }
    return line;
}

std::string textLine(std::initializer_list<std::string_view> texts) {
    std::string line;
    for (std::string_view t : texts) {
        if (!line.empty()) line += ',';
        line.append("\"").append(t).append("\"");
    }
    return line;
}

}  // namespace

std::array<std::string, 5> worksheetLines(const Worksheet& w) {
    const auto& e = w.expenseItems;
    const auto& i = w.incomeItems;
    const auto& f = w.fundItems;
    const auto& s = w.spareAmounts;
    return {
        // The monthly budget.
        numberLine({w.cashChecking, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9],
                    w.totalExpenses, i[0], i[1], i[2], i[3], w.totalIncome, s[0]}),
        // The funds.
        numberLine({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], w.reservesTotal,
                    w.fundsAvailable, w.emergencyFund, w.closingCost, w.downPaymentFunds, s[1],
                    s[2], s[3]}),
        // Ownership cost and loan.
        numberLine({w.monthlyTaxes, w.monthlyInsurance, w.monthlyUtilities, w.monthlyRepairs,
                    w.ownershipCost, w.paymentFunds, w.interestRate, w.loanAmount, w.paymentPer1000,
                    w.yearsFinanced, w.salePrice, w.mortgageRatio, w.totalRatio, s[4], s[5],
                    w.annualTaxes, w.annualInsurance, s[6]}),
        // Reserved.
        numberLine({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        // Name, address, six reserved texts.
        textLine({w.clientName, w.clientAddress, "", "", "", "", "", ""}),
    };
}

void readWorksheetRecords(Worksheet& w, ItemSource& file) {
    auto& e = w.expenseItems;
    auto& i = w.incomeItems;
    auto& f = w.fundItems;
    auto& s = w.spareAmounts;
    auto n = [](float& target) { return numberItem(target); };
    const Item x = kDroppedNumber;

    file.readItems({n(w.cashChecking), n(e[0]), n(e[1]), n(e[2]), n(e[3]), n(e[4]), n(e[5]),
                    n(e[6]), n(e[7]), n(e[8]), n(e[9]), n(w.totalExpenses), n(i[0]), n(i[1]),
                    n(i[2]), n(i[3]), n(w.totalIncome), n(s[0])});
    file.readItems({n(f[0]), n(f[1]), n(f[2]), n(f[3]), n(f[4]), n(f[5]), n(f[6]), n(f[7]), n(f[8]),
                    n(f[9]), n(w.reservesTotal), n(w.fundsAvailable), n(w.emergencyFund),
                    n(w.closingCost), n(w.downPaymentFunds), n(s[1]), n(s[2]), n(s[3])});
    file.readItems({n(w.monthlyTaxes), n(w.monthlyInsurance), n(w.monthlyUtilities),
                    n(w.monthlyRepairs), n(w.ownershipCost), n(w.paymentFunds), n(w.interestRate),
                    n(w.loanAmount), n(w.paymentPer1000), n(w.yearsFinanced), n(w.salePrice),
                    n(w.mortgageRatio), n(w.totalRatio), n(s[4]), n(s[5]), n(w.annualTaxes),
                    n(w.annualInsurance), n(s[6])});
    file.readItems({x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x});
    file.readItems({textItem(w.clientName), textItem(w.clientAddress), kDroppedText, kDroppedText,
                    kDroppedText, kDroppedText, kDroppedText, kDroppedText});
}

}  // namespace kavorin
