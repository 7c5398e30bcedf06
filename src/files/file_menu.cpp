/*
 * Reads one typed line under the menu notice, runs the save or open dialog it picks, and blanks
 * the prompt area on every way out.
 */
#include "files/file_menu.h"

#include <string>

#include "core/context.h"
#include "core/message_row.h"
#include "files/worksheet_dialogs.h"

namespace kavorin {
void fileMenu(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    blankMessage(con, 20, 44, LineEnd::NewLine);
    showNotice(ctx, Notice::FileMenu);
    const std::string choice = con.readLine("", LineEnd::Stay);

    // The whole line must be the one letter: "save" or an empty line just leaves the menu.
    if (choice == "S" || choice == "s")
        saveWorksheet(ctx);
    else if (choice == "O" || choice == "o")
        openWorksheet(ctx);
    else
        blankMessage(con, 25, 34, LineEnd::NewLine);
    blankMessage(con, 20, 44, LineEnd::NewLine);
}

}  // namespace kavorin
