#include "app/screens.h"

#include "calculator/calculator.h"
#include "core/context.h"
#include "entry/amount_entries.h"
#include "entry/single_value.h"
#include "files/file_menu.h"
#include "files/rescue.h"
#include "reports/print_menu.h"
#include "setup/config_file.h"
#include "setup/setup_options.h"

namespace kavorin {

void installScreens(Context& ctx) {
    Screens& s = ctx.screens;
    s.fundsEntry = fundsEntry;
    s.reservesEntry = reservesEntry;
    s.incomeEntry = incomeEntry;
    s.expensesEntry = expensesEntry;
    s.ownershipEntry = ownershipEntry;
    s.termEntry = termEntry;
    s.rateEntry = rateEntry;
    s.nameEntry = nameEntry;
    s.addressEntry = addressEntry;
    s.cashCheckingEntry = cashCheckingEntry;
    s.calculator = calculator;
    s.printMenu = printMenu;
    s.fileMenu = fileMenu;
    s.setupOptions = setupOptions;
    s.loadSettings = loadSettings;
    // Not a screen, but wired with them: a program made to end keeps its
    // worksheet in kavorin.save.kvr.
    installRescue(ctx);
}

}  // namespace kavorin
