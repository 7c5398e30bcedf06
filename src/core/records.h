#pragma once
// The three records of a run: the client's Worksheet, the Settings kept in
// kavorin.ini, and the ColorScheme every screen draws with.
#include <array>
#include <string>

#include "console/console.h"

namespace kavorin {

struct Worksheet {
    // Figures the loan officer enters, by item of the main worksheet screen.
    std::array<float, 10> fundItems{};     // item 1: cash, savings, checking, stocks and bonds,
                                           // mutual funds, other investments, life insurance cash
                                           // value, employee saving plan, family assistance,
                                           // proceeds/sale of home
    float emergencyFund = 0;               // item 2
    float closingCost = 0;                 // item 2
    std::array<float, 4> incomeItems{};    // item 3: salary, alimony/child support,
                                           // interest/dividends, other
    float cashChecking = 0;                // item 10, also the first line of item 4
    std::array<float, 10> expenseItems{};  // item 4; 2, 4, 5 and 9 are payments
    float annualTaxes = 0;                 // item 5
    float annualInsurance = 0;
    float monthlyUtilities = 0;
    float monthlyRepairs = 0;
    float yearsFinanced = 0;    // item 6
    float interestRate = 0;     // item 7, in percent
    std::string clientName;     // item 8, whole as typed
    std::string clientAddress;  // item 9

    // Figures worked out from the ones above (core/figures.h) and kept here:
    // each entry screen keeps the totals of its amounts when it closes, the
    // main screen's calculation (recalculate) keeps the rest each time it
    // runs. The pages and the files take them as kept.
    float fundsAvailable = 0;
    float reservesTotal = 0;
    float downPaymentFunds = 0;
    float totalIncome = 0;
    float totalExpenses = 0;
    float monthlyTaxes = 0;
    float monthlyInsurance = 0;
    float ownershipCost = 0;
    float paymentFunds = 0;
    float paymentPer1000 = 0;
    float loanAmount = 0;
    float salePrice = 0;
    float mortgageRatio = 0;
    float totalRatio = 0;
    std::array<float, 7> spareAmounts{};  // carried through worksheet files unchanged

    friend bool operator==(const Worksheet&, const Worksheet&) = default;
};

// The expense items that are payments (marked ☼ on screen, * on paper).
inline constexpr std::array<int, 4> kPaymentExpenses = {2, 4, 5, 9};

struct Settings {
    float monitorType = 0;  // above 0: monochrome
    float printerType = 0;  // 0 Epson, 1 IBM Proprinter, 2 LaserJet
    float maxMortgageRatio = 0;
    float maxTotalRatio = 0;
    std::string reservedText;  // the fifth item of kavorin.ini, read and never used
    // NO_COLOR: the monochrome scheme whatever monitorType says. Not part of
    // kavorin.ini, so the set-up screen never writes it there.
    bool noColor = false;
};

struct ColorScheme {
    Style normal;
    Style bar;
    Style field;
    Style alert;  // the ratios over their limits: blinking, on the normal background
};

// Fixed colours of the shadowed panels, in no scheme.
inline constexpr Color kPanelFg = Color::Black;
inline constexpr Style kShadow{Color::Black, Color::Black};

// The colour or the monochrome scheme, from settings.monitorType (and noColor).
void chooseColorScheme(const Settings& settings, ColorScheme& colors);

}  // namespace kavorin
