#pragma once
// The program context: the three records and the services, one object made
// by main (or by a test) and handed to every routine.
#include <filesystem>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/field_input.h"
#include "core/records.h"

namespace kavorin {

struct Context;
class PrinterPort;  // the printer back end, see reports/

// A screen the main loop can call; tests put lambdas in its place.
using Routine = std::function<void(Context&)>;

// The screens the main loop and the new-worksheet pass call. Each subsystem
// fills in its own; a selection whose screen is missing answers "Select Again!".
struct Screens {
    Routine fundsEntry = nullptr;         // item 1
    Routine reservesEntry = nullptr;      // item 2
    Routine incomeEntry = nullptr;        // item 3
    Routine expensesEntry = nullptr;      // item 4
    Routine ownershipEntry = nullptr;     // item 5
    Routine termEntry = nullptr;          // item 6
    Routine rateEntry = nullptr;          // item 7
    Routine nameEntry = nullptr;          // item 8
    Routine addressEntry = nullptr;       // item 9
    Routine cashCheckingEntry = nullptr;  // item 10
    Routine calculator = nullptr;         // "/"
    Routine printMenu = nullptr;          // P
    Routine fileMenu = nullptr;           // F
    Routine setupOptions = nullptr;       // O
    Routine loadSettings = nullptr;       // start-up, before any screen
};

struct Context {
    Context(Terminal& terminal, std::filesystem::path directory);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Console console;
    Worksheet worksheet;
    // The worksheet as it was last saved or opened (or as the program
    // started with it), with the figures the main screen works out from it:
    // Q keeps a worksheet that differs from it.
    Worksheet keptWorksheet;
    // Set where a save or an open has just kept the worksheet. The main loop
    // takes it as kept, in keptWorksheet, once it has worked out its figures:
    // the one place a kept worksheet is taken after the start.
    bool worksheetJustKept = false;
    Settings settings;
    ColorScheme colors;                      // all black on black until chooseColorScheme runs
    std::filesystem::path currentDirectory;  // where relative file names are looked up
    PrinterPort* printer = nullptr;
    Screens screens;
    // Set by Q: the main loop ends. Cleared again on the way out, so that
    // the next run of the program starts afresh.
    bool quitting = false;
    // Where failures go in a run without a screen (printing or exporting from
    // the command line); empty: recoveryHandler shows them on row 23.
    FailureHandler offScreenFailures;
    // The console's scroll count when the main worksheet screen was last
    // drawn: a window that scrolled since has moved its labels.
    long mainScreenScrolls = 0;

    // The one failure handler: every failing step anywhere reports here.
    void fail(Failure failure);
};

// inputField in the context's field and normal colours: the line typed there.
std::string inputField(Context& ctx, FieldPlace field);

}  // namespace kavorin
