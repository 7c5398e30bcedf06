#pragma once
// Totals of the multi-amount screens.
#include <initializer_list>

namespace kavorin {
struct Context;

// Adds the amounts in the order given, in double precision, and stores the
// sum; a sum too large for single precision is reported and the total keeps
// what it held.
void storeSum(Context& ctx, float& total, std::initializer_list<float> amounts);
}  // namespace kavorin
