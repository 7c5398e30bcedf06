#pragma once
// The review pattern of the screens that hold several amounts: every amount
// is shown, then visited from top to bottom; the space bar opens it for a new
// amount, any other key leaves it as it is. The set-up screen works the same
// way over its settings.
#include <span>
#include <string_view>

#include "core/screen_text.h"

namespace kavorin {

struct Context;
struct EntryField;

// Run right after a field's new value is stored and written back.
using AfterEdit = void (*)(Context& ctx, const EntryField& field);

// One line of a screen's field table; the table's order is the visiting order.
struct EntryField {
    int reviewRow, reviewCol;  // where the cursor waits for the user's key
    int editRow, editCol;      // where the new value is typed and written back
    int width;                 // cells blanked and offered for typing
    float* target;             // the value an edit replaces
    AfterEdit afterEdit = nullptr;
    std::string_view format = kAmountFormat;  // how the value is written back
    LineEnd end = LineEnd::Stay;              // after the written value
};

// The review prompt of every such screen, written at column 16.
inline constexpr std::string_view kReviewPrompt =
    "    Press SPACEBAR to Change or ENTER to Skip    ";

// Visits every field in order; the space bar edits a field, any other key
// skips it. Returns true when at least one field was edited (the new value
// may equal the old one).
bool reviewFields(Context& ctx, std::span<const EntryField> fields);

// The closing step: the cursor hidden as a thin line, the closing prompt at
// column 16 of promptRow, one key to go on; a second key already waiting is
// taken too, so the caller sees neither.
void finishEntry(Context& ctx, int promptRow, std::string_view prompt);

// The shadowed entry panel (rows 4 to 22) with its blank form area, the
// review prompt on row 20, and row 23 blanked from column 16 with the cursor
// hidden.
void drawEntryPanel(Context& ctx);

}  // namespace kavorin
