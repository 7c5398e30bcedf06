#pragma once
// Puts every screen of the program into the context's dispatch table.

namespace kavorin {
struct Context;
void installScreens(Context& ctx);
}  // namespace kavorin
