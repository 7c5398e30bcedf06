#include "files/file_menu.h"

#include <string>

#include "console/cp437.h"
#include "core/context.h"
#include "core/message_row.h"
#include "files/worksheet_dialogs.h"

namespace kavorin {
namespace {

constexpr std::string_view kMenuLine = "◄S► Save File  ◄O► Open File ◄Q► Quit"_cp;
static_assert(kMenuLine.size() == 37);

}  // namespace

void fileMenu(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    blankMessage(con, 20, 44, LineEnd::NewLine);
    attentionTone(con);
    con.placeCursor(kMessageRow, 20);
    con.writeText(kMenuLine, LineEnd::Stay);
    con.placeCursor(kMessageRow, 60);
    const std::string choice = con.readLine("", LineEnd::Stay);

    if (choice == "S" || choice == "s")
        saveWorksheet(ctx);
    else if (choice == "O" || choice == "o")
        openWorksheet(ctx);
    else
        blankMessage(con, 25, 34, LineEnd::NewLine);
    blankMessage(con, 20, 44, LineEnd::NewLine);
}

}  // namespace kavorin
