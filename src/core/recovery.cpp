/*
 * Shows failures on the message row and narrows doubles to single precision; storeNumber and
 * checkedSingle both go through storeSingle, so a value that does not fit is reported once.
 */
#include "core/recovery.h"

#include "console/number_rule.h"
#include "core/context.h"
#include "core/message_row.h"

namespace kavorin {

void recoveryHandler(Context& ctx, Failure failure) {
    if (failure == Failure::FileNotFound) {
        showNotice(ctx, Notice::FileNotFound);
        // Covers the same 25 cells once the first notice's pause ends, and has no pause of its
        // own.
        showNotice(ctx, Notice::InvalidFilename);
    } else {
        showNotice(ctx, Notice::InvalidEntry);
    }
}

std::optional<float> checkedSingle(Context& ctx, double value) {
    float single = 0;
    if (!storeSingle(ctx, single, value)) return std::nullopt;
    return single;
}

bool storeSingle(Context& ctx, float& target, double value) {
    const std::optional<float> single = toSingle(value);
    if (!single) {
        ctx.fail(Failure::Overflow);
        return false;
    }
    target = *single;
    return true;
}

bool storeNumber(Context& ctx, float& target, std::string_view text) {
    const std::optional<double> value = parseNumber(text);
    if (!value) {
        ctx.fail(Failure::Overflow);
        return false;
    }
    // A parsed number can still fail here: 1e39 fits a double but not a float.
    return storeSingle(ctx, target, *value);
}

std::optional<double> checkedDivide(Context& ctx, double a, double b) {
    // Tested before dividing, since floating-point division would quietly give infinity or NaN;
    // -0.0 matches too.
    if (b == 0) {
        ctx.fail(Failure::DivisionByZero);
        return std::nullopt;
    }
    return a / b;
}

}  // namespace kavorin
