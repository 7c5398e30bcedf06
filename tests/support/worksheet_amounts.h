#pragma once
// Every amount of a worksheet that is not a line of a form (funds, income,
// expenses, spare amounts), for the tests that give each one a value of its
// own.
#include <array>

#include "core/records.h"

namespace kavorin::test {

inline std::array<float*, 23> singleAmounts(Worksheet& w) {
    return {&w.emergencyFund,   &w.closingCost,      &w.cashChecking,   &w.annualTaxes,
            &w.annualInsurance, &w.monthlyUtilities, &w.monthlyRepairs, &w.yearsFinanced,
            &w.interestRate,    &w.fundsAvailable,   &w.reservesTotal,  &w.downPaymentFunds,
            &w.totalIncome,     &w.totalExpenses,    &w.monthlyTaxes,   &w.monthlyInsurance,
            &w.ownershipCost,   &w.paymentFunds,     &w.paymentPer1000, &w.loanAmount,
            &w.salePrice,       &w.mortgageRatio,    &w.totalRatio};
}

}  // namespace kavorin::test
