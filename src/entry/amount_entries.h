#pragma once
// Items 1 to 5: the screens that hold several amounts, each visited with the
// review pattern and closed with its recomputed totals.

namespace kavorin {
struct Context;

void fundsEntry(Context& ctx);      // item 1, in the entry panel
void reservesEntry(Context& ctx);   // item 2, in place on the main worksheet screen
void incomeEntry(Context& ctx);     // item 3, in place on the main worksheet screen
void expensesEntry(Context& ctx);   // item 4, in the entry panel
void ownershipEntry(Context& ctx);  // item 5, in the entry panel
}  // namespace kavorin
