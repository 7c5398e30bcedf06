/*
 * Routes each failure that reaches the context, the console's included, to offScreenFailures if
 * that is set and otherwise to recoveryHandler.
 */
#include "core/context.h"

#include "core/recovery.h"

namespace kavorin {

Context::Context(Terminal& terminal, std::filesystem::path directory)
    : console(terminal), currentDirectory(std::move(directory)) {
    // The handler captures this, so the context must stay where it was built; its copying is
    // deleted.
    console.setFailureHandler([this](Failure f) { fail(f); });
}

void Context::fail(Failure failure) {
    if (offScreenFailures) {
        offScreenFailures(failure);
        return;
    }
    recoveryHandler(*this, failure);
}

std::string inputField(Context& ctx, FieldPlace field) {
    return inputField(ctx.console, field, ctx.colors.field, ctx.colors.normal);
}

}  // namespace kavorin
