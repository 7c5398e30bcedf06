/*
 * Paints the panel row by row, each row's shadow cells following its blanks with no new cursor
 * placement.
 */
#include "core/screen_text.h"

#include <string>

namespace kavorin {

void drawShadowedPanel(Context& ctx, int top, int bottom, int left, int right, int shadowLeft) {
    Console& con = ctx.console;
    for (int row = top; row < bottom; ++row) {
        // Set again for every row, since the shadow cells leave kShadow in force.
        con.setColors(Style{kPanelFg, ctx.colors.field.bg});
        con.placeCursor(row, left);
        con.writeText(std::string(static_cast<std::size_t>(right - left + 1), ' '), LineEnd::Stay);
        if (row > top) {
            con.setColors(kShadow);
            con.writeText("  ", LineEnd::Stay);
        }
    }
    con.setColors(kShadow);
    con.placeCursor(bottom, shadowLeft);
    // Both ends count: right 67 and shadowLeft 14 give 56 cells, columns 14 to 69.
    con.writeText(std::string(static_cast<std::size_t>(right + 2 - shadowLeft + 1), ' '),
                  LineEnd::Stay);
}

}  // namespace kavorin
