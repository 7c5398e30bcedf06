#pragma once
// The set-up options screen: monitor type, printer type and the two ratio limits.

namespace kavorin {
struct Context;
void setupOptions(Context& ctx);
}  // namespace kavorin
