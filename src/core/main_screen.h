#pragma once
// The main worksheet screen: title bar, labels, client name and address,
// menu bar, and the places of everything written into it afterwards: the
// figures (drawn by recalculate, core/calculation.h) and the values typed in
// place (the entry screens of items 2, 3 and 6 to 10).
#include <array>
#include <cstddef>
#include <string_view>

#include "console/field_input.h"
#include "core/screen_text.h"

namespace kavorin {
struct Context;

// What stands in a place of the main worksheet screen.
enum class MainPlace {
    FundsAvailable,
    EmergencyFund,
    ClosingCost,
    DownPaymentFunds,
    LoanAmount,
    SalePrice,
    SalaryIncome,
    AlimonyIncome,
    InterestIncome,
    OtherIncome,
    TotalIncome,
    ExpensesShown,
    OwnershipCost,
    CashChecking,
    CashCheckingField,
    PaymentFunds,
    PaymentInclTaxIns,
    YearsFinanced,
    InterestRate,
    ClientName,
    ClientAddress,
    MortgageRatio,
    TotalRatio,
    RatioLimits,
};

// A place: the item whose selection changes what stands there (0 for a
// figure worked out), where it stands, and the format it is written in,
// whose length is the cells it takes and a typed value is offered.
struct ScreenPlace {
    MainPlace what;
    int item;
    int row, col;
    std::string_view format;

    constexpr int width() const { return static_cast<int>(format.size()); }
    constexpr FieldPlace field() const { return {row, col, width()}; }
};

inline constexpr std::string_view kNameFormat = "\\                            \\";
inline constexpr std::string_view kAddressFormat = "\\                                 \\";
inline constexpr std::string_view kRatioFormat = "##.## %";

// clang-format off
inline constexpr std::array<ScreenPlace, 24> kMainPlaces = {{
    // what                          item  row col  format
    {MainPlace::FundsAvailable,        1,   4, 25, kAmountFormat},
    {MainPlace::EmergencyFund,         2,   6, 25, kAmountFormat},
    {MainPlace::ClosingCost,           2,   7, 25, kAmountFormat},
    {MainPlace::DownPaymentFunds,      0,  10, 25, kAmountFormat},
    {MainPlace::LoanAmount,            0,  12, 25, kAmountFormat},
    {MainPlace::SalePrice,             0,  14, 25, kAmountFormat},
    {MainPlace::SalaryIncome,          3,   3, 68, kAmountFormat},
    {MainPlace::AlimonyIncome,         3,   4, 68, kAmountFormat},
    {MainPlace::InterestIncome,        3,   5, 68, kAmountFormat},
    {MainPlace::OtherIncome,           3,   6, 68, kAmountFormat},
    {MainPlace::TotalIncome,           0,   8, 68, kAmountFormat},
    {MainPlace::ExpensesShown,         4,   9, 68, kAmountFormat},
    {MainPlace::OwnershipCost,         5,  10, 68, kAmountFormat},
    {MainPlace::CashChecking,         10,  11, 68, kAmountFormat},
    // Cash/checking as typed, and blinking with the total ratio: the two
    // cells left of it keep what the amount above wrote there.
    {MainPlace::CashCheckingField,    10,  11, 70, "######.##"},
    {MainPlace::PaymentFunds,          0,  13, 68, kAmountFormat},
    {MainPlace::PaymentInclTaxIns,     0,  14, 68, kAmountFormat},
    {MainPlace::YearsFinanced,         6,  16, 25, "##"},
    {MainPlace::InterestRate,          7,  17, 22, "##.##"},
    {MainPlace::ClientName,            8,  18, 15, kNameFormat},
    {MainPlace::ClientAddress,         9,  19, 15, kAddressFormat},
    {MainPlace::MortgageRatio,         0,  16, 72, kRatioFormat},
    {MainPlace::TotalRatio,            0,  17, 72, kRatioFormat},
    {MainPlace::RatioLimits,           0,  19, 72, "##/## %"},
}};
// clang-format on

constexpr const ScreenPlace& place(MainPlace what) {
    return kMainPlaces[static_cast<std::size_t>(what)];
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kMainPlaces.size(); ++i)
            if (static_cast<std::size_t>(kMainPlaces[i].what) != i) return false;
        return true;
    }(),
    "kMainPlaces lists the places in the order of MainPlace");

// The places of the four incomes of item 3, top to bottom.
constexpr const ScreenPlace& incomePlace(std::size_t i) {
    return kMainPlaces[static_cast<std::size_t>(MainPlace::SalaryIncome) + i];
}

// Writes value at its place through the place's format.
void writeFigure(Context& ctx, MainPlace what, float value, LineEnd end = LineEnd::Stay);

// A text of the client (name or address) at its place, through the place's
// format: cut to the field, or padded with blanks to its width.
void writeClientText(Context& ctx, MainPlace what, std::string_view text);

void drawMainScreen(Context& ctx);

}  // namespace kavorin
