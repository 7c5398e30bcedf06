#pragma once
// Field input: every value the user types goes through inputField, which
// shows the field as a blank bar and reads one line there.
#include <cstdint>
#include <string>

#include "console/console.h"

namespace kavorin {

// Set by the caller right before each inputField; inputText is its result.
struct FieldInput {
    std::int16_t fieldRow = 1;
    std::int16_t fieldCol = 1;
    std::int16_t fieldWidth = 0;
    std::string inputText;
};

// The blank bar in the field colours, the cursor at its start, one line read
// there; leaves the normal colours set.
void inputField(Console& console, FieldInput& field, ColorPair fieldColors, ColorPair normalColors);

}  // namespace kavorin
