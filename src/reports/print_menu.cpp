/*
 * Runs one visit of the print menu: tests the printer's status word and, only if it passes, opens
 * a channel, reads one answer, passes the channel to the chosen page routine and closes it.
 */
#include "reports/print_menu.h"

#include <string>

#include "core/context.h"
#include "core/message_row.h"
#include "reports/printer_channel.h"
#include "reports/printer_port.h"
#include "reports/report_pages.h"

namespace kavorin {

std::int16_t printerReady(Context& ctx, std::int16_t printer) {
    // The status of a printer that is not there reads as 0.
    const std::uint16_t word = printer == 1 && ctx.printer ? ctx.printer->status() : 0;
    const auto signedWord = static_cast<std::int16_t>(word);
    // 0x9000 is -28672 when signed and gives -1, so ready; 0x3000 (12288) and 0x0800 (2048)
    // truncate to 0.
    return signedWord / 28672 != 0 ? 1 : 0;
}

void printMenu(Context& ctx) {
    Console& con = ctx.console;
    if (printerReady(ctx, 1) == 0) {
        clearNotice(ctx, Notice::WholeRow);
        showNotice(ctx, Notice::PrinterNotReady);
        clearNotice(ctx, Notice::WholeRow);
        return;
    }

    // Open for the whole visit, also when nothing is printed.
    PrinterChannel channel(ctx);
    channel.open();
    showNotice(ctx, Notice::PageMenu);
    const std::string page = con.readLine("", LineEnd::Stay);
    // Any other answer, an empty one included, prints nothing and falls through to the close.
    if (page == "1") {
        printIncomePage(ctx, channel);
    } else if (page == "2") {
        printAssetPage(ctx, channel);
    } else if (page == "3") {
        printAffordabilityPage(ctx, channel);
    } else if (page == "4") {
        printAllPages(ctx, channel);
    }
    clearNotice(ctx, Notice::WholeRow);
    // Closed explicitly so that a failure is reported; the destructor would close without a
    // report.
    channel.close();
}

}  // namespace kavorin
