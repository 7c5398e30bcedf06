#pragma once
// The failure handler and the helpers that make carrying on after a failed
// step the easy path: a failed store leaves the old value in place.
#include <optional>
#include <string_view>

#include "console/failure.h"

namespace kavorin {

struct Context;

// Shows the failure on row 23 with a beep and a pause, then returns to the
// failing routine, which goes on with its next step.
void recoveryHandler(Context& ctx, Failure failure);

// Stores a value computed in double precision into a single-precision
// field. A value too large for single precision (or not a number at all) is
// reported and the field keeps what it held. True when stored.
bool storeSingle(Context& ctx, float& target, double value);

// A figure shown or printed but never stored, rounded to single precision
// once. One too large for single precision is reported and std::nullopt
// returned: the step that would show it is left out.
std::optional<float> checkedSingle(Context& ctx, double value);

// The number rule applied to a typed or read text, stored as storeSingle does.
bool storeNumber(Context& ctx, float& target, std::string_view text);

// a / b, or a report and std::nullopt when b is 0.
std::optional<double> checkedDivide(Context& ctx, double a, double b);

}  // namespace kavorin
