/*
 * Runs the save and open dialogues on the message row, turning a typed name into one directory
 * lookup and then a worksheet read or write. Both treat Q as the way out, and both pass failures
 * to the context as they happen. Saving asks once and ends whatever the outcome, while opening
 * goes round again until a name is found.
 */
#include "files/worksheet_dialogs.h"

#include <string>

#include "core/context.h"
#include "core/message_row.h"
#include "files/file_names.h"
#include "files/worksheet_file.h"

namespace kavorin {
namespace {

constexpr std::string_view kExtension = ".kvr";

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The name is used exactly as typed.
std::string askForName(Context& ctx) {
    return askOnMessageRow(ctx, Notice::FileNamePrompt);
}

}  // namespace

void saveWorksheet(Context& ctx) {
    Console& con = ctx.console;
    clearNotice(ctx, Notice::WholeRow, LineEnd::Stay);
    const std::string typed = askForName(ctx);
    clearNotice(ctx, Notice::WholeRow, LineEnd::Stay);

    // Tested before the extension goes on, so a bare q or Q cannot name a file here.
    if (upperCased(typed) == "Q") {
        con.placeCursor(kMessageRow, 25, Cursor::Hidden);
    } else {
        // Added even when typed: "A.kvr" becomes "A.kvr.kvr".
        const std::string fileName = typed + std::string(kExtension);
        // One look at the directory answers the question and names the file.
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        bool keep = false;
        if (found.exists) {
            showNotice(ctx, Notice::FileExists);
            // Q alone keeps the old file; another key goes on to overwrite it.
            keep = upperCased(con.waitKey()) == "Q";
            if (!keep) clearNotice(ctx, Notice::FileExists);
        }
        if (!keep) {
            const bool saved = writeWorksheetFile(
                found, ctx.worksheet, [&ctx](Failure f) { ctx.fail(f); },
                [&ctx] { showNotice(ctx, Notice::Saving); });
            // After a failed step the flag keeps its earlier value.
            if (saved) ctx.worksheetJustKept = true;
        }
    }
    clearNotice(ctx, Notice::WholeRow);
}

void openWorksheet(Context& ctx) {
    Console& con = ctx.console;
    for (;;) {
        clearNotice(ctx, Notice::FileNamePrompt, LineEnd::Stay);
        const std::string typed = askForName(ctx);
        clearNotice(ctx, Notice::FileNamePrompt, LineEnd::Stay);

        if (upperCased(typed) == "Q") {
            con.placeCursor(kMessageRow, 25, Cursor::Hidden);
            break;
        }
        const std::string fileName = typed + std::string(kExtension);
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        // A file that exists but fails to read also ends the loop; just a missing one brings the
        // prompt back.
        if (found.exists) {
            // Only a file that read cleanly replaces the worksheet in memory.
            if (auto read =
                    readWorksheetFile(found, ctx.worksheet, [&ctx](Failure f) { ctx.fail(f); })) {
                ctx.worksheet = std::move(*read);
                ctx.worksheetJustKept = true;
            }
            showNotice(ctx, Notice::Retrieving);
            break;
        }
        showNotice(ctx, Notice::NoSuchFile);
        con.placeCursor(kMessageRow, 25, Cursor::Hidden);
    }
    clearNotice(ctx, Notice::WholeRow);
}

}  // namespace kavorin
