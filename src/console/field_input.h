#pragma once
// Field input: every value the user types goes through inputField, which
// shows the field as a blank bar and reads one line there.
#include <string>

#include "console/console.h"

namespace kavorin {

// Where a value is typed: the row, the first column, and the cells the bar
// offers (typing may run on past them).
struct FieldPlace {
    int row = 1;
    int col = 1;
    int width = 0;
};

// The blank bar in the field colours, the cursor at its start, one line read
// there and returned as typed; leaves the normal colours set.
std::string inputField(Console& console, FieldPlace field, Style fieldColors, Style normalColors);

}  // namespace kavorin
