#pragma once
// The file menu on row 23: save, open, or leave.

namespace kavorin {
struct Context;
void fileMenu(Context& ctx);
}  // namespace kavorin
