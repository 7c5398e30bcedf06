#pragma once
// An entry form as data: one table of its places (the labels, the values it
// shows, the fields the review visits, the totals it works out), each place
// written once, and one routine that walks any such table. The forms of
// items 1, 4 and 5 and the set-up screen are tables of this kind, drawn in
// the shadowed entry panel.
#include <span>
#include <string_view>

#include "core/records.h"
#include "core/screen_text.h"
#include "entry/review.h"

namespace kavorin {

struct Context;

// The label of a value stands at the first column of the form area.
inline constexpr int kFormLabelCol = 16;

// What stands in a place of a form.
enum class FormRole {
    Text,   // a label alone (a title, a rule, a label's second line), at the place itself
    Field,  // a value the review visits: the space bar opens it for typing there
    Shown,  // a value only shown
    Total,  // a value worked out once the review is over; shown as kept until then
};

// How a value is written, and the cells offered when it is typed.
struct ValueFormat {
    std::string_view format;
    int width = 0;
};

inline constexpr ValueFormat kAmountField{kAmountFormat, 11};

// A total of a form, from the worksheet's amounts.
using FormSum = double (*)(const Worksheet& w);

// One place of a form; the table's order is the order of drawing and of the
// review.
struct FormPlace {
    FormRole role;
    int row, col;  // where the value stands; where a Text's label stands
    float* value;  // none for a Text
    ValueFormat format;
    std::string_view label;  // a value's at column kFormLabelCol of its row, before it
    FormSum sum = nullptr;   // a Total's
    // A field typed in its own place but waited for on the place of another
    // value, and what its edit does besides (item 5's annual amounts).
    const float* waitsOn = nullptr;
    AfterEdit afterEdit = nullptr;
};

// The entry panel, then every label and value of the form as kept, in the
// normal colours, each write followed by end.
void drawForm(Context& ctx, std::span<const FormPlace> form, LineEnd end = LineEnd::Stay);

// The review over the form's fields in the table's order, each value typed
// written back followed by end. True when at least one field was edited.
bool reviewForm(Context& ctx, std::span<const FormPlace> form, LineEnd end = LineEnd::Stay);

// Each total of the form worked out, kept (a total too large for single
// precision is reported and stays as it was) and written in the normal
// colours.
void writeTotals(Context& ctx, std::span<const FormPlace> form);

}  // namespace kavorin
