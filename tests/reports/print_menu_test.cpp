// The print menu on the scripted terminal: the readiness check, the menu
// line, the selections, and printers that fail on the way.
#include "reports/print_menu.h"

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "core/program.h"
#include "report_fixture.h"

namespace kavorin {
namespace {

using test::pagesPrinted;
using test::PrintRun;

// The full 80 columns, so a comparison with it fails if any cell of the row is left over, not just
// those of the prompt.
const std::string kBlankRow(80, ' ');

TEST(PrinterReady, TheRuleOverStatusBytes) {
    struct Case {
        std::uint8_t status;
        std::int16_t ready;
    };
    // The accepted bytes run from 0x70 to 0x90 with both ends included: 0x6F and 0x91 are the
    // nearest neighbours outside. It is a range and not a test of single bits, so 0x98 is refused
    // though it has every bit of 0x90.
    for (const Case c :
         {Case{0x90, 1}, Case{0x70, 1}, Case{0x80, 1}, Case{0x10, 0}, Case{0x30, 0}, Case{0x98, 0},
          Case{0xD0, 0}, Case{0x91, 0}, Case{0x6F, 0}, Case{0x00, 0}, Case{0xFF, 0}}) {
        PrintRun p;
        p.port.statusByte = c.status;
        EXPECT_EQ(printerReady(p.ctx, 1), c.ready) << std::hex << int(c.status);
    }
}

TEST(PrinterReady, AcceptsExactlyTheBytesFrom0x70To0x90) {
    PrintRun p;
    for (int status = 0; status < 256; ++status) {
        // One port serves the whole sweep, so each call has to read the status afresh; an answer
        // kept from an earlier call would fail at 0x70.
        p.port.statusByte = static_cast<std::uint8_t>(status);
        EXPECT_EQ(printerReady(p.ctx, 1), status >= 0x70 && status <= 0x90 ? 1 : 0)
            << std::hex << status;
    }
}

TEST(PrinterReady, TheBackEndsAnswersAreJudgedAsNamed) {
    PrintRun p;
    p.port.statusByte = printer_status::kReady;
    EXPECT_EQ(printerReady(p.ctx, 1), 1);
    p.port.statusByte = printer_status::kPaperOut;
    EXPECT_EQ(printerReady(p.ctx, 1), 0);
    p.port.statusByte = printer_status::kOffline;
    EXPECT_EQ(printerReady(p.ctx, 1), 0);
}

TEST(PrinterReady, OnlyPrinterOneIsThere) {
    PrintRun p;
    EXPECT_EQ(printerReady(p.ctx, 2), 0);
    EXPECT_EQ(printerReady(p.ctx, 0), 0);
    // Printer 1 without a port has to answer 0, which requires the null check to come before the
    // status is read.
    p.ctx.printer = nullptr;
    EXPECT_EQ(printerReady(p.ctx, 1), 0);
}

TEST(ParallelStatus, TheDriversRegisterBecomesThePcByte) {
    struct Case {
        int raw;
        std::uint8_t pc;
    };
    // Each pair fits one rule: drop the low three bits, then invert bits 6 and 3. So 0xDF becomes
    // 0xD8, and 0xD8 with 0x48 flipped is 0x90. Of the results here only 0x90 falls in the range
    // printerReady accepts.
    for (const Case c : {Case{0xD8, 0x90},  // idle, selected: ready
                         Case{0xDF, 0x90},  // the low bits carry nothing
                         Case{0x58, 0x10},  // busy
                         Case{0xF0, 0xB8},  // paper out, error line low
                         Case{0x98, 0xD0},  // acknowledge line low
                         Case{0xD0, 0x98},  // error line low
                         Case{0x00, 0x48}}) {
        EXPECT_EQ(pcStatusFromParallel(c.raw), c.pc) << std::hex << c.raw;
    }
}

TEST(PrintMenu, NotReadySaysSoForThreeSecondsAndOpensNothing) {
    PrintRun p;
    p.port.statusByte = 0x30;
    // Leaves a prompt on the row first, so that the checks below show it being overwritten and
    // then cleared.
    p.ctx.console.placeCursor(23, 29);
    p.ctx.console.writeText(" Your Selection Please   p", LineEnd::Stay);
    ASSERT_TRUE(p.run(printMenu));
    // 24 blanks, 26 cells of message and 30 blanks make up the 80 columns, so nothing of the
    // prompt from column 29 on may remain beside the message.
    EXPECT_TRUE(p.term.showed(
        23, 1, std::string(24, ' ') + "      Printer not ready   " + std::string(30, ' ')));
    EXPECT_EQ(p.term.bells().size(), 1u);
    // At the PC clock's rate of about 18.2 ticks a second, three seconds are 54.6 ticks, hence 55.
    // The scripted clock allows an exact comparison.
    EXPECT_EQ(p.term.nowMs(), ticksToMs(55)) << "three seconds of clock ticks";
    EXPECT_EQ(p.row(23), kBlankRow);
    EXPECT_FALSE(p.ctx.console.cursorVisible());
    EXPECT_EQ(p.port.opens, 0);
    EXPECT_TRUE(p.port.bytes.empty());
}

TEST(PrintMenu, AKeyEndsTheNotReadyPauseAndWaitsForTheNextRead) {
    PrintRun p;
    p.ctx.printer = nullptr;  // no printer at all reads as not ready
    p.term.pressAt(700, Key::character('p'));
    ASSERT_TRUE(p.run(printMenu));
    EXPECT_EQ(p.term.nowMs(), 700);
    EXPECT_EQ(p.row(23), kBlankRow);
    // The key that cuts the pause short is not swallowed: the next read gets it, so it acts as
    // input to whatever asks next.
    EXPECT_EQ(p.ctx.console.waitKey(), "p");
}

TEST(PrintMenu, TheMenuLineWaitsForTheSelectionAtColumn75WithTheChannelOpen) {
    PrintRun p;
    p.ctx.console.placeCursor(23, 29);
    p.ctx.console.writeText(" Your Selection Please   p", LineEnd::Stay);
    p.term.type("12");
    // With no Enter in the script the input runs out while the menu is still reading, so the run
    // returns false and the row and the port can be examined in mid-selection.
    EXPECT_FALSE(p.run(printMenu));  // waits for Enter
    // Each arrow is a single byte in the code page, which makes the text 62 cells long, from
    // column 10 to column 71.
    EXPECT_EQ(p.cells(23, 10, 62),
              "Page: ◄1► Income ◄2► Assets ◄3► Affordability ◄4► All ◄Q► Quit"_cp);
    EXPECT_EQ(p.cells(23, 1, 9), std::string(9, ' '));
    EXPECT_EQ(p.cells(23, 75, 2), "12");
    EXPECT_EQ(p.term.lastCursor().row, 23);
    // Two characters typed from column 75 leave the cursor at 77.
    EXPECT_EQ(p.term.lastCursor().col, 77);
    EXPECT_EQ(p.term.bells().size(), 1u);
    EXPECT_EQ(p.port.opens, 1) << "opened before the selection is read";
    EXPECT_TRUE(p.port.bytes.empty());
}

TEST(PrintMenu, EachSelectionPrintsItsPagesAndClosesTheChannel) {
    struct Case {
        const char* typed;
        std::vector<int> pages;
    };
    // The entry is compared whole, without trimming or reading it as a number: "1 ", " 4", "01"
    // and "44" print nothing. An entry that matches no page leaves the menu just as Q does, with
    // no second prompt.
    const Case cases[] = {{"1", {1}}, {"2", {2}}, {"3", {3}}, {"4", {1, 2, 3}}, {"q", {}},
                          {"Q", {}},  {"", {}},   {"1 ", {}}, {" 4", {}},       {"01", {}},
                          {"5", {}},  {"x", {}},  {"44", {}}};
    for (const Case& c : cases) {
        PrintRun p;
        ASSERT_TRUE(p.menu(c.typed)) << c.typed;
        EXPECT_EQ(pagesPrinted(p.port.bytes), c.pages) << "typed \"" << c.typed << "\"";
        // Holds for the entries that print nothing too, because the channel is opened before the
        // selection is known.
        EXPECT_EQ(p.port.opens, 1) << c.typed;
        EXPECT_EQ(p.port.closes, 1) << c.typed;
        EXPECT_FALSE(p.port.isOpen) << c.typed;
        EXPECT_EQ(p.row(23), kBlankRow) << c.typed;
        EXPECT_FALSE(p.ctx.console.cursorVisible()) << c.typed;
        EXPECT_EQ(p.term.bells().size(), 1u) << c.typed;
    }
}

TEST(PrintMenu, TheMainLoopReachesItWithP) {
    for (const char* key : {"p", "P"}) {
        PrintRun p;
        // The first entry picks the print menu, "3" its page, and "q" then goes to the main loop,
        // without which the run would not finish.
        p.term.type(std::string(key) + "\r3\rq\r");
        ASSERT_TRUE(p.run(mainLoop));
        EXPECT_EQ(pagesPrinted(p.port.bytes), std::vector<int>{3}) << key;
    }
}

TEST(PrintMenu, APrinterThatCannotBeOpenedReportsTheOpenAndEveryStep) {
    const std::size_t steps = test::stepsOf("4", true);
    PrintRun p;
    test::fillAwkwardWorksheet(p.ctx);
    // The status still reads as ready, so the menu gets past its readiness check and the failure
    // comes from the open itself.
    p.port.refuseOpen = true;
    ASSERT_TRUE(p.menu("4"));
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       "));
    // A refused open does not end the printing: the pages are still worked through, and each step
    // reports its own failure.
    EXPECT_EQ(p.term.bells().size(), 1 + 1 + steps) << "the menu's beep, the open, each step";
    EXPECT_TRUE(p.port.bytes.empty());
    EXPECT_EQ(p.port.closes, 0) << "a channel that is not open is not closed";
    EXPECT_EQ(p.row(23), kBlankRow);
}

TEST(PrintMenu, APrinterThatFailsInTheMiddleReportsEachFailingStepAndKeepsWhatWentOut) {
    const std::size_t steps = test::stepsOf("4", true);
    // A run without failures records what each write carries, for comparison with the run that
    // breaks off.
    PrintRun good;
    test::fillAwkwardWorksheet(good.ctx);
    ASSERT_TRUE(good.menu("4"));

    PrintRun p;
    test::fillAwkwardWorksheet(p.ctx);
    // Writes count from 0, so 0 to 69 succeed and 70 is the first to fail. The pages must take at
    // least 70 steps, or the unsigned steps - 70 below would wrap around.
    p.port.failWritesFrom = 70;
    ASSERT_TRUE(p.menu("4"));
    EXPECT_EQ(p.term.bells().size(), 1 + (steps - 70));
    std::string firstSteps;
    for (std::size_t i = 0; i < 70; ++i) firstSteps += good.port.writes[i];
    EXPECT_EQ(p.port.bytes, firstSteps);
    // Failed writes leave the channel open, so it still has to be closed once at the end.
    EXPECT_EQ(p.port.closes, 1);
    EXPECT_EQ(p.row(23), kBlankRow);
}

TEST(PrintMenu, AFailedCloseIsReportedAfterTheRowIsCleared) {
    PrintRun p;
    p.port.failClose = true;
    ASSERT_TRUE(p.menu("q"));
    EXPECT_EQ(p.term.bells().size(), 2u);
    // The message outlives the menu because the row is cleared before the close; the other way
    // round, the clearing would wipe out the report.
    EXPECT_EQ(p.cells(23, 29, 25), "     Invalid Entry       ");
}

// A saved worksheet opened through the file menu and printed with "4": the
// pages show the figures of the main screen's calculation, not the ones
// saved. The command line's --print is checked against the same golden file.
TEST(PrintMenu, AllPagesOfAWorksheetOpenedFromItsFile) {
    PrintRun p;
    p.writeFile("client.kvr", test::golden("opened_worksheet.kvr"));
    p.ctx.settings.printerType = 0;
    p.ctx.settings.maxMortgageRatio = 28;
    p.ctx.settings.maxTotalRatio = 36;
    // The name is typed without its extension, and client.kvr must still be found. After the file
    // menu, P and 4 print, and q ends the main loop.
    p.term.type("F\rO\rclient\rP\r4\rq\r");
    ASSERT_TRUE(p.run(mainLoop));
    EXPECT_TRUE(test::sameBytes(test::golden("all_pages_opened_worksheet.prn"), p.port.bytes));
    EXPECT_EQ(pagesPrinted(p.port.bytes), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace kavorin
