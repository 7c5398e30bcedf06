/*
 * Runs the program from start-up to quit. Settings and colours come first, then the notice, then
 * either the main screen or a guided pass through the entry screens, and last a loop that reads a
 * selection and runs the matching routine. The routines are reached through the members of
 * ctx.screens, and one that is unset is skipped or refused instead of called. All state travels in
 * the Context: recalculate runs again after entries that can change the figures, and ctx.quitting
 * ends the loop.
 */
#include "core/program.h"

#include <array>
#include <string>

#include "console/cp437.h"
#include "core/calculation.h"
#include "core/context.h"
#include "core/main_screen.h"
#include "core/message_row.h"
#include "core/screen_text.h"

namespace kavorin {

namespace {

// A notice line of the small frames: the text centred in 36 cells.
std::string framedNotice(std::string_view text) {
    std::string cells(36, ' ');
    // Text longer than 36 cells is cut, which also keeps the subtraction below from wrapping
    // round. An odd space goes to the right: the 33 characters of "Home-Loan Qualification
    // Worksheet" start at (36 - 33) / 2 = 1, leaving 1 blank before and 2 after.
    const std::size_t n = std::min<std::size_t>(text.size(), 36);
    cells.replace((36 - n) / 2, n, text.substr(0, n));
    // 17 + 1 + 36 + 1 + 15 gives 70 cells, the width of every other line of the notice. The border
    // is a single CP437 byte, so bytes and cells count alike.
    return std::string(17, ' ') + "\xba" + cells + "\xba" + std::string(15, ' ');
}

// Nothing is padded or cut here: the banner must be exactly 52 cells wide to make 8 + 1 + 52 + 1 +
// 8 = 70.
std::string bannerLine(std::string_view banner) {
    return std::string(8, ' ') + "\xba" + std::string(banner) + "\xba" + std::string(8, ' ');
}

constexpr std::array<std::string_view, 3> kBanner = {
    "          ╦     ╦╔═ ╔═╗ ╦  ╦ ╔═╗ ╦═╗ ╦ ╔╗╔          "_cp,
    "          ║     ╠╩╗ ╠═╣ ╚╗╔╝ ║ ║ ╠╦╝ ║ ║║║          "_cp,
    "          ╩     ╩ ╩ ╩ ╩  ╚╝  ╚═╝ ╩╚═ ╩ ╝╚╝          "_cp,
};

// An empty Routine is passed over, so start-up and the new-worksheet pass carry on without that
// step.
void runEntry(Context& ctx, const Routine& routine) {
    if (routine) routine(ctx);
}

}  // namespace

void noticeScreen(Context& ctx) {
    Console& con = ctx.console;
    con.setColors(ctx.colors.normal);
    drawShadowedPanel(ctx, 2, 23, 4, 77, 6);

    const std::string blank(70, ' ');
    const std::string lines[] = {
        blank,  // 3
        blank,  // 4
        std::string(
            "        ╔════════════════════════════════════════════════════╗        "_cp),  // 5
        std::string(
            "        ║                                                    ║        "_cp),  // 6
        bannerLine(kBanner[0]),                                                            // 7
        bannerLine(kBanner[1]),                                                            // 8
        bannerLine(kBanner[2]),                                                            // 9
        std::string(
            "        ║                                                    ║        "_cp),  // 10
        std::string(
            "        ╚════════════════════════════════════════════════════╝        "_cp),  // 11
        std::string(
            "                 ╓────────────────────────────────────╖               "_cp),  // 12
        framedNotice("Home-Loan Qualification Worksheet"),                                 // 13
        framedNotice("for the loan officer and client"),                                   // 14
        std::string(
            "                 ╙────────────────────────────────────╜               "_cp),  // 15
        blank,                                                                             // 16
        std::string(
            "                 ╓────────────────────────────────────╖               "_cp),  // 17
        framedNotice("kavorin - one client at a time"),                                    // 18
        std::string(
            "                 ╙────────────────────────────────────╜               "_cp),  // 19
        blank,                                                                             // 20
        std::string(
            "                         Press ENTER to continue                      "),  // 21
    };
    con.setColors(ctx.colors.normal);
    // The position in the array decides the row: 19 lines from row 3 end at row 21, where the
    // cursor is placed afterwards. Adding or removing a line shifts all those below it.
    int row = 3;
    for (const std::string& line : lines) {
        con.placeCursor(row++, 6);
        con.writeText(line, LineEnd::NewLine);
    }
    con.placeCursor(21, 46, Cursor::Hidden);
    // Any key goes on, and is not passed on to the next screen.
    con.waitForKeyPress();
    // Left unread, an Esc pressed here would answer the start-up choice, whose waitKey comes next.
    con.pollKey();
}

// Only draws the choice; runProgramFrom reads the key and acts on it.
void startupChoiceScreen(Context& ctx) {
    Console& con = ctx.console;
    drawShadowedPanel(ctx, 8, 13, 13, 67, 14);
    struct Line {
        int row;
        std::string_view text;
    };
    // Each line carries its own row because the two boxes are not adjacent: rows 9 to 11, then 15
    // to 23.
    static constexpr Line kLines[] = {
        {9, "╔═══════════════════════════════════════════════╗"_cp},
        {10, "║   ◄New Worksheet► ◄──┘   ◄Main Screen►  Esc   ║"_cp},
        {11, "╚═══════════════════════════════════════════════╝"_cp},
        {15, "┌─────────────────────────────────────────────────┐"_cp},
        {16, "│If you  press  (ENTER ◄──┘) the  program  will go│ "_cp},
        {17, "│through all the entry screens and  allow  you  to│ "_cp},
        {18, "│prepare a New Loan Qualifying Worksheet          │"_cp},
        {19, "├─────────────────────────────────────────────────┤"_cp},
        {20, "│If you press  Esc  the program will  display  the│"_cp},
        {21, "│Main  Worksheet  and you can choose from the Menu│"_cp},
        {22, "│options at the bottom of the screen              │"_cp},
        {23, "└─────────────────────────────────────────────────┘"_cp},
    };
    con.setColors(ctx.colors.normal);
    for (const Line& line : kLines) writeAt(ctx, line.row, 16, line.text, LineEnd::NewLine);
}

void runProgramFrom(Context& ctx, FirstScreen first) {
    Console& con = ctx.console;
    runEntry(ctx, ctx.screens.loadSettings);
    // Must follow loadSettings, since the scheme depends on monitorType, and come before the first
    // drawing. If no loader is set, the values already in ctx.settings decide.
    chooseColorScheme(ctx.settings, ctx.colors);
    con.setColors(ctx.colors.normal);
    con.clearScreen();
    noticeScreen(ctx);
    con.clearScreen();
    if (first == FirstScreen::MainScreen) {
        drawMainScreen(ctx);
        recalculate(ctx);
    } else {
        startupChoiceScreen(ctx);
        con.placeCursor(12, 16, Cursor::HiddenUnderline);
        // Only Esc leads straight to the main screen; any other key, not just ENTER, starts the
        // new-worksheet pass.
        if (con.waitKey() == "\x1b") {
            con.clearScreen();
            drawMainScreen(ctx);
            recalculate(ctx);
        } else {
            newWorksheetPass(ctx);
        }
    }
    mainLoop(ctx);
    // Cleared so that another run on the same Context enters mainLoop instead of falling straight
    // through it.
    ctx.quitting = false;
    con.setColors(ctx.colors.normal);
    con.clearScreen();
}

void runProgram(Context& ctx) {
    runProgramFrom(ctx, FirstScreen::StartupChoice);
}

// Takes items 1 to 9 in order; item 10 is not visited. The main screen is redrawn after funds,
// expenses and ownership, the same entries that mainLoop's table marks for redraw, so the two must
// be changed together. Quitting is not checked between entries.
void newWorksheetPass(Context& ctx) {
    const Screens& s = ctx.screens;
    drawMainScreen(ctx);
    recalculate(ctx);
    runEntry(ctx, s.fundsEntry);
    drawMainScreen(ctx);
    recalculate(ctx);
    runEntry(ctx, s.reservesEntry);
    recalculate(ctx);
    runEntry(ctx, s.incomeEntry);
    recalculate(ctx);
    runEntry(ctx, s.expensesEntry);
    drawMainScreen(ctx);
    recalculate(ctx);
    runEntry(ctx, s.ownershipEntry);
    drawMainScreen(ctx);
    recalculate(ctx);
    runEntry(ctx, s.termEntry);
    recalculate(ctx);
    runEntry(ctx, s.rateEntry);
    recalculate(ctx);
    // No recalculation follows the name and address here, because mainLoop starts with one before
    // its first prompt.
    runEntry(ctx, s.nameEntry);
    runEntry(ctx, s.addressEntry);
}

void selectAgain(Context& ctx) {
    showNotice(ctx, Notice::SelectAgain);
}

void mainLoop(Context& ctx) {
    Console& con = ctx.console;
    const Screens& s = ctx.screens;
    struct Selection {
        std::string_view typed;
        // A pointer to member lets the table be constant while the routine itself is looked up in
        // the Screens of the current Context.
        Routine Screens::*routine;
        bool redraw;  // the screen drew over the main worksheet screen
    };
    // The whole typed line is compared, so "10" does not match "1", and letters need an entry for
    // each case.
    static constexpr Selection kSelections[] = {
        {"1", &Screens::fundsEntry, true},     {"2", &Screens::reservesEntry, false},
        {"3", &Screens::incomeEntry, false},   {"4", &Screens::expensesEntry, true},
        {"5", &Screens::ownershipEntry, true}, {"6", &Screens::termEntry, false},
        {"7", &Screens::rateEntry, false},     {"8", &Screens::nameEntry, false},
        {"9", &Screens::addressEntry, false},  {"10", &Screens::cashCheckingEntry, false},
        {"/", &Screens::calculator, false},    {"p", &Screens::printMenu, false},
        {"P", &Screens::printMenu, false},     {"f", &Screens::fileMenu, true},
        {"F", &Screens::fileMenu, true},       {"o", &Screens::setupOptions, true},
        {"O", &Screens::setupOptions, true},
    };

    while (!ctx.quitting) {
        recalculate(ctx);
        // The copy is taken after recalculate because Worksheet equality covers the worked-out
        // figures too. Copied earlier, it could differ from the worksheet although nothing had
        // been entered since.
        if (ctx.worksheetJustKept) {
            ctx.keptWorksheet = ctx.worksheet;
            ctx.worksheetJustKept = false;
        }
        showNotice(ctx, Notice::YourSelection);
        con.placeCursor(kMessageRow, 52, Cursor::Underline);
        const std::string typed = con.readLine("", LineEnd::NewLine);
        // Q is handled before the table and leaves at once. A routine can also end the loop by
        // setting ctx.quitting, which is seen when the loop comes round.
        if (typed == "Q" || typed == "q") {
            ctx.quitting = true;
            break;
        }
        const Selection* chosen = nullptr;
        // A selection whose routine is unset counts as no match, so chosen never leads to calling
        // an empty Routine.
        for (const Selection& sel : kSelections)
            if (typed == sel.typed && s.*sel.routine) chosen = &sel;
        if (!chosen) {
            selectAgain(ctx);
            continue;
        }
        (s.*chosen->routine)(ctx);
        // Entries marked false left the main screen standing and need only the recalculation at
        // the top of the loop.
        if (chosen->redraw) {
            drawMainScreen(ctx);
            recalculate(ctx);
        }
    }
}

}  // namespace kavorin
