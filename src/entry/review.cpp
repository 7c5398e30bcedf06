#include "entry/review.h"

#include <string>

#include "core/context.h"
#include "core/message_row.h"
#include "core/recovery.h"

namespace kavorin {

namespace {

void editField(Context& ctx, const EntryField& f) {
    const std::string typed = inputField(ctx, {f.editRow, f.editCol, f.width});
    // Once opened, the field takes whatever line was typed: an empty line or
    // text that is no number stores 0; a number too large is reported and the
    // old value stays, to be written back below.
    storeNumber(ctx, *f.target, typed);
    ctx.console.setColors(ctx.colors.normal);
    writeNumberAt(ctx, f.editRow, f.editCol, *f.target, f.format, f.end);
    if (f.afterEdit) f.afterEdit(ctx, f);
}

}  // namespace

bool reviewFields(Context& ctx, std::span<const EntryField> fields) {
    Console& con = ctx.console;
    bool edited = false;
    bool first = true;
    for (const EntryField& f : fields) {
        // The full block while a field waits for its key; the prompt after
        // the review shows the thin line again.
        if (first)
            con.placeCursor(f.reviewRow, f.reviewCol, Cursor::Block);
        else
            con.placeCursor(f.reviewRow, f.reviewCol, Cursor::Shown);
        first = false;
        // A key without a character comes as the one character 0: it skips
        // the field like any other key but the space bar.
        if (con.waitKey() == " ") {
            editField(ctx, f);
            edited = true;
        }
    }
    return edited;
}

void finishEntry(Context& ctx, int promptRow, std::string_view prompt) {
    Console& con = ctx.console;
    con.placeCursor(promptRow, kEntryPromptCol, Cursor::HiddenUnderline);
    con.setColors(ctx.colors.normal);
    con.writeText(prompt, LineEnd::Stay);
    con.waitKey();
    con.pollKey();  // a second key pressed with the first is not passed on
}

void drawEntryPanel(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    drawShadowedPanel(ctx, 4, 22, 13, 67, 14);

    con.setColors(ctx.colors.normal);
    for (int row = 6; row <= 19; ++row) writeAt(ctx, row, 16, std::string(49, ' '));
    writeAt(ctx, 20, 16, kReviewPrompt);
    clearNotice(ctx, Notice::YourSelection, LineEnd::Stay);
}

}  // namespace kavorin
