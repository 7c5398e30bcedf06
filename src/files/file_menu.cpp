/*
 * Shows the file menu notice, reads one answer, passes control to saving or opening, and clears
 * the notice once that returns.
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
    clearNotice(ctx, Notice::FileMenu);
    showNotice(ctx, Notice::FileMenu);
    const std::string choice = con.readLine("", LineEnd::Stay);

    // The whole answer must be the one letter: "save" or an empty line matches neither and opens
    // no dialogue.
    if (choice == "S" || choice == "s")
        saveWorksheet(ctx);
    else if (choice == "O" || choice == "o")
        openWorksheet(ctx);
    else
        clearNotice(ctx, Notice::NoFileChoice);
    clearNotice(ctx, Notice::FileMenu);
}

}  // namespace kavorin
