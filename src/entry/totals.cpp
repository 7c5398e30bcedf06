/*
 * Sums in double, so only the finished total is narrowed to float; an empty list gives 0.
 */
#include "entry/totals.h"

#include "core/recovery.h"

namespace kavorin {

void storeSum(Context& ctx, float& total, std::initializer_list<float> amounts) {
    double sum = 0;
    for (float amount : amounts) sum += amount;
    storeSingle(ctx, total, sum);
}

}  // namespace kavorin
