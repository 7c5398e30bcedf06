#include "core/recovery.h"

#include <cmath>

#include "console/number_rule.h"
#include "core/context.h"

namespace kavorin {

Context::Context(Terminal& terminal, std::filesystem::path directory)
    : console(terminal), currentDirectory(std::move(directory)) {
    console.setFailureHandler([this](Failure f) { fail(f); });
}

void Context::fail(Failure failure) {
    if (offScreenFailures) {
        offScreenFailures(failure);
        return;
    }
    recoveryHandler(*this, failure);
}

void inputField(Context& ctx) {
    inputField(ctx.console, ctx.field, ctx.colors.field, ctx.colors.normal);
}

void recoveryHandler(Context& ctx, Failure failure) {
    Console& con = ctx.console;
    con.placeCursor(23, 29, 0);
    con.setColors(ctx.colors.bar);
    con.soundTone(1500, 6);
    if (failure == Failure::FileNotFound) {
        con.writeText("     File Not Found      ", true);
        con.pauseOrKey(1);
        con.setColors(ctx.colors.normal);
        con.placeCursor(23, 29);
        con.writeText("    Invalid Filename     ", true);
    } else {
        con.writeText("     Invalid Entry       ", true);
        con.pauseOrKey(1);
        con.setColors(ctx.colors.normal);
    }
}

namespace {
// From half a unit above the largest single a value rounds to infinity.
constexpr double kSingleLimit = 0x1.ffffffp127;
}  // namespace

std::optional<float> checkedSingle(Context& ctx, double value) {
    float single = 0;
    if (!storeSingle(ctx, single, value)) return std::nullopt;
    return single;
}

bool storeSingle(Context& ctx, float& target, double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kSingleLimit) {
        ctx.fail(Failure::Overflow);
        return false;
    }
    target = static_cast<float>(value);
    return true;
}

bool storeNumber(Context& ctx, float& target, std::string_view text) {
    const std::optional<double> value = parseNumber(text);
    if (!value) {
        ctx.fail(Failure::Overflow);
        return false;
    }
    return storeSingle(ctx, target, *value);
}

std::optional<double> checkedDivide(Context& ctx, double a, double b) {
    if (b == 0) {
        ctx.fail(Failure::DivisionByZero);
        return std::nullopt;
    }
    return a / b;
}

}  // namespace kavorin
