#include "files/worksheet_dialogs.h"

#include <string>

#include "console/cp437.h"
#include "core/context.h"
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

void blanks(Console& con, int row, int col, int count, bool lineEnd, bool hide = true) {
    if (hide)
        con.placeCursor(row, col, 0);
    else
        con.placeCursor(row, col);
    con.writeText(std::string(static_cast<std::size_t>(count), ' '), lineEnd);
}

// The name prompt on row 23 from column 20; the name is used exactly as typed.
std::string askForName(Console& con) {
    con.placeCursor(23, 20, 0);
    return con.readLine(kNamePrompt, false);
}

}  // namespace

bool fileExists(Context& ctx, std::string_view name) {
    return kavorin::fileExists(ctx.currentDirectory, name);
}

void saveWorksheet(Context& ctx) {
    Console& con = ctx.console;
    blanks(con, 23, 1, 80, false);
    const std::string typed = askForName(con);
    blanks(con, 23, 1, 80, false);

    if (upperCased(typed) == "Q") {
        con.placeCursor(23, 25, 0);
    } else {
        const std::string fileName = typed + std::string(kExtension);
        // One look at the directory answers the question and names the file.
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        bool keep = false;
        if (found.exists) {
            con.placeCursor(23, 10);
            con.soundTone(1500, 6);
            con.writeText(kFileExists, true);
            keep = upperCased(con.waitKey()) == "Q";
            if (!keep) blanks(con, 23, 10, 62, true, false);
        }
        if (!keep) {
            TextFile file(ctx);
            file.openForWriting(found);
            con.placeCursor(23, 25);
            con.setColors(ctx.colors.bar);
            con.soundTone(1500, 6);
            con.writeText(kSaving, true);
            con.pauseOrKey(2);
            con.setColors(ctx.colors.normal);
            writeWorksheetRecords(ctx, file);
            file.close();
        }
    }
    blanks(con, 23, 1, 80, true);
}

void openWorksheet(Context& ctx) {
    Console& con = ctx.console;
    for (;;) {
        blanks(con, 23, 20, 50, false);
        const std::string typed = askForName(con);
        blanks(con, 23, 20, 50, false);

        if (upperCased(typed) == "Q") {
            con.placeCursor(23, 25, 0);
            break;
        }
        const std::string fileName = typed + std::string(kExtension);
        const FoundFile found = findFile(ctx.currentDirectory, fileName);
        if (found.exists) {
            // Only a file that read cleanly replaces the worksheet in memory.
            if (auto read =
                    readWorksheetFile(found, ctx.worksheet, [&ctx](Failure f) { ctx.fail(f); }))
                ctx.worksheet = std::move(*read);
            con.placeCursor(23, 20, 0);
            con.writeText(kRetrieving, true);
            break;
        }
        con.placeCursor(23, 20, 0);
        con.soundTone(1500, 6);
        con.writeText(kNotFound, false);
        con.pauseOrKey(2);
        con.placeCursor(23, 25, 0);
    }
    blanks(con, 23, 1, 80, true);
}

}  // namespace kavorin
