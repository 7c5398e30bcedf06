#include "console/field_input.h"

namespace kavorin {

void inputField(Console& console, FieldInput& field, ColorPair fieldColors,
                ColorPair normalColors) {
    console.placeCursor(field.fieldRow, field.fieldCol);
    console.setColors(fieldColors);
    console.writeText(
        std::string(static_cast<std::size_t>(std::max<int>(field.fieldWidth, 0)), ' '),
        LineEnd::NewLine);
    console.setColors(normalColors);
    console.placeCursor(field.fieldRow, field.fieldCol);
    field.inputText = console.readLine("", false);
}

}  // namespace kavorin
