#pragma once

namespace kavorin {
struct Context;

// Computes the qualification results from the worksheet and writes every
// figure of the main worksheet screen into its cells.
void recalculate(Context& ctx);
}  // namespace kavorin
