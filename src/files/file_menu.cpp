#include "files/file_menu.h"

#include <string>

#include "console/cp437.h"
#include "core/context.h"
#include "files/worksheet_dialogs.h"

namespace kavorin {
namespace {

constexpr std::string_view kMenuLine = "◄S► Save File  ◄O► Open File ◄Q► Quit"_cp;
static_assert(kMenuLine.size() == 37);

void blanks(Console& con, int col, int count) {
    con.placeCursor(23, col, 0);
    con.writeText(std::string(static_cast<std::size_t>(count), ' '), true);
}

}  // namespace

void fileMenu(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    blanks(con, 20, 44);
    con.soundTone(1500, 6);
    con.placeCursor(23, 20);
    con.writeText(kMenuLine, false);
    con.placeCursor(23, 60);
    const std::string choice = con.readLine("", true);

    if (choice == "S" || choice == "s")
        saveWorksheet(ctx);
    else if (choice == "O" || choice == "o")
        openWorksheet(ctx);
    else
        blanks(con, 25, 34);
    blanks(con, 20, 44);
}

}  // namespace kavorin
