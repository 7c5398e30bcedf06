#pragma once

namespace kavorin {
struct Context;

// Computes the qualification results from the worksheet and writes every
// figure of the main worksheet screen into its cells. Where the window has
// scrolled since the screen was drawn, the screen is drawn whole first.
void recalculate(Context& ctx);
}  // namespace kavorin
