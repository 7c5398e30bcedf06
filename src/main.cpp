// kavorin: a home-loan qualification worksheet on an 80x25 text screen.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/screens.h"
#include "cli/command_line.h"
#include "console/ncurses/ncurses_terminal.h"
#include "core/context.h"
#include "core/program.h"
#include "files/rescue.h"
#include "reports/printer_port.h"

int main(int argc, char** argv) {
    using namespace kavorin;
    ScreenStart start;
    if (const std::optional<int> status = runCommandLine(argc, argv, start)) return *status;
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) {
        std::fprintf(stderr,
                     "kavorin: cannot work in the current directory (%s): change to a directory "
                     "that exists and start kavorin again\n",
                     error.message().c_str());
        return 1;
    }
    std::unique_ptr<NcursesTerminal> terminal;
    try {
        terminal = std::make_unique<NcursesTerminal>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavorin: %s\n", e.what());
        return 1;
    }
    Context ctx(*terminal, directory);
    installScreens(ctx);
    const FirstScreen first = start.applyTo(ctx);
    // What the program starts with is not lost by Q: a worksheet opened here
    // is kept as the main screen works out its figures.
    ctx.keptWorksheet = ctx.worksheet;
    ctx.worksheetJustKept = first == FirstScreen::MainScreen;
    const std::unique_ptr<PrinterPort> printer = makePrinterPort(ctx.currentDirectory);
    ctx.printer = printer.get();
    runProgramFrom(ctx, first);
    return terminal->endOfItself([&ctx] { return keepOnQuit(ctx); });
}
