/*
 * Turns one form table into three passes: drawing, review and totals. The passes share no state
 * but the table's pointers, through which edits and totals land directly in the amounts. Totals
 * are summed from the worksheet, so they belong after the review.
 */
#include "entry/form.h"

#include <vector>

#include "core/context.h"
#include "core/recovery.h"

namespace kavorin {

namespace {

void writeValue(Context& ctx, const FormPlace& p, LineEnd end) {
    writeNumberAt(ctx, p.row, p.col, *p.value, p.format.format, end);
}

// The place where the cursor waits for a field: its own, or that of the
// value it waits on.
const FormPlace& waitingPlace(std::span<const FormPlace> form, const FormPlace& field) {
    // Matched by address, so equal amounts are never confused; without a match the field's own
    // place serves. Item 5's annual taxes, typed at 8, 20, are waited for at 7, 46, where
    // monthlyTaxes stands.
    if (field.waitsOn)
        for (const FormPlace& p : form)
            if (p.value == field.waitsOn) return p;
    return field;
}

}  // namespace

void drawForm(Context& ctx, std::span<const FormPlace> form, LineEnd end) {
    drawEntryPanel(ctx);
    ctx.console.setColors(ctx.colors.normal);
    for (const FormPlace& p : form) {
        if (p.role == FormRole::Text) {
            writeAt(ctx, p.row, p.col, p.label, end);
            continue;
        }
        if (!p.label.empty()) writeAt(ctx, p.row, kFormLabelCol, p.label, end);
        writeValue(ctx, p, end);
    }
}

bool reviewForm(Context& ctx, std::span<const FormPlace> form, LineEnd end) {
    std::vector<EntryField> fields;
    for (const FormPlace& p : form) {
        if (p.role != FormRole::Field) continue;
        const FormPlace& waits = waitingPlace(form, p);
        // The waiting place goes along because afterEdit may write there, as deriveMonthly does.
        fields.push_back({waits.row, waits.col, p.row, p.col, p.format.width, p.value, p.afterEdit,
                          p.format.format, end});
    }
    return reviewFields(ctx, fields);
}

void writeTotals(Context& ctx, std::span<const FormPlace> form) {
    for (const FormPlace& p : form) {
        if (p.role != FormRole::Total) continue;
        // Stored before it is written, so a refused total shows the old amount.
        storeSingle(ctx, *p.value, p.sum(ctx.worksheet));
        ctx.console.setColors(ctx.colors.normal);
        writeValue(ctx, p, LineEnd::Stay);
    }
}

}  // namespace kavorin
