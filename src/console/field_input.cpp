/*
 * Blanks a field in its colours, then reads a line from its first cell.
 */
#include "console/field_input.h"

namespace kavorin {

std::string inputField(Console& console, FieldPlace field, Style fieldColors, Style normalColors) {
    console.placeCursor(field.row, field.col);
    console.setColors(fieldColors);
    // A negative width becomes 0; cast unclamped, it would ask for a huge string.
    console.writeText(std::string(static_cast<std::size_t>(std::max(field.width, 0)), ' '),
                      LineEnd::NewLine);
    console.setColors(normalColors);
    console.placeCursor(field.row, field.col);
    return console.readLine("", LineEnd::NewLine);
}

}  // namespace kavorin
