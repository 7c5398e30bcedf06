#include "files/worksheet_dialogs.h"

#include <string>

#include "console/cp437.h"
#include "core/context.h"
#include "core/message_row.h"
#include "core/screen_text.h"
#include "files/file_names.h"
#include "files/text_file.h"
#include "files/worksheet_file.h"

namespace kavorin {
namespace {

constexpr std::string_view kNamePrompt = "        Enter File Name ◄Q► Quit "_cp;
constexpr std::string_view kFileExists =
    "             File Exists  ◄ENTER► Overwrite ◄Q► Quit          "_cp;
constexpr std::string_view kSaving = "              SAVING FILE             ";
constexpr std::string_view kRetrieving = "              RETREIVING FILE                       ";
constexpr std::string_view kNotFound = "              File Not Found                        ";
constexpr std::string_view kExtension = ".kvr";

static_assert(kNamePrompt.size() == 33);
static_assert(kFileExists.size() == 62);
static_assert(kSaving.size() == 38);
static_assert(kRetrieving.size() == 52);
static_assert(kNotFound.size() == 52);

std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The name prompt on the message row from column 20; the name is used
// exactly as typed.
std::string askForName(Console& con) {
    con.placeCursor(kMessageRow, 20, 0);
    return con.readLine(kNamePrompt, false);
}

}  // namespace

void saveWorksheet(Context& ctx) {
    Console& con = ctx.console;
    blankMessage(con, 1, 80, LineEnd::Stay);
    const std::string typed = askForName(con);
    blankMessage(con, 1, 80, LineEnd::Stay);

    if (upperCased(typed) == "Q") {
        con.placeCursor(kMessageRow, 25, 0);
    } else {
        const std::string fileName = typed + std::string(kExtension);
        // One look at the directory answers the question and names the file.
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        bool keep = false;
        if (found.exists) {
            showNotice(con, 10, kFileExists, LineEnd::NewLine);
            keep = upperCased(con.waitKey()) == "Q";
            if (!keep) blankMessage(con, 10, 62, LineEnd::NewLine);
        }
        if (!keep) {
            bool saved = true;
            TextFile file(ctx.currentDirectory, [&](Failure f) {
                saved = false;
                ctx.fail(f);
            });
            file.openForWriting(found);
            {
                InColors bar(ctx, ctx.colors.bar);
                showNotice(con, 25, kSaving, LineEnd::NewLine);
                con.pauseOrKey(2);
            }
            writeWorksheetRecords(ctx, file);
            file.close();
            if (saved) {
                ctx.keptWorksheet = ctx.worksheet;
                ctx.worksheetJustKept = true;
            }
        }
    }
    blankMessage(con, 1, 80, LineEnd::NewLine);
}

void openWorksheet(Context& ctx) {
    Console& con = ctx.console;
    for (;;) {
        blankMessage(con, 20, 50, LineEnd::Stay);
        const std::string typed = askForName(con);
        blankMessage(con, 20, 50, LineEnd::Stay);

        if (upperCased(typed) == "Q") {
            con.placeCursor(kMessageRow, 25, 0);
            break;
        }
        const std::string fileName = typed + std::string(kExtension);
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        if (found.exists) {
            // Only a file that read cleanly replaces the worksheet in memory.
            if (auto read =
                    readWorksheetFile(found, ctx.worksheet, [&ctx](Failure f) { ctx.fail(f); })) {
                ctx.worksheet = std::move(*read);
                ctx.keptWorksheet = ctx.worksheet;
                ctx.worksheetJustKept = true;
            }
            con.placeCursor(kMessageRow, 20, 0);
            con.writeText(kRetrieving, LineEnd::NewLine);
            break;
        }
        showNotice(con, 20, kNotFound, LineEnd::Stay);
        con.pauseOrKey(2);
        con.placeCursor(kMessageRow, 25, 0);
    }
    blankMessage(con, 1, 80, LineEnd::NewLine);
}

}  // namespace kavorin
